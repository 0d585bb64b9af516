#pragma once
// Paths that name something other than a regular file, each with the reason
// a refusal gives: a named pipe called clip.mp4 (nothing ever writes to it),
// a device that never ends, a socket and a folder. Made in a test's folder.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvel::testing {

struct SpecialPath {
  std::string kind;
  std::string path;
  std::string reason;  // after "open <path>: "
};

inline std::vector<SpecialPath> makeSpecialPaths(const std::string& dir) {
  const std::string pipe = dir + "/clip.mp4";
  ::mkfifo(pipe.c_str(), 0600);
  const std::string socket = dir + "/live.mov";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  (void)::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::close(fd);  // the socket's file stays
  const std::string folder = dir + "/album.mp4";
  std::filesystem::create_directory(folder);
  return {{"named pipe", pipe, "not a regular file (named pipe)"},
          {"device", "/dev/zero", "not a regular file (device)"},
          {"socket", socket, "not a regular file (socket)"},
          {"folder", folder, "is a directory"}};
}

}  // namespace quorvel::testing
