// The program's exit status, and the one line it writes when it cannot start.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

struct Outcome {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string output;
};

// Runs the program with `arguments` (trusted text, given to a shell) and
// takes standard output and error together.
Outcome runProgram(const std::string& arguments) {
  const std::string command = std::string(QUORVEL_BIN) + " " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  Outcome outcome;
  char buffer[512];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) outcome.output.append(buffer, n);
  const int status = ::pclose(pipe);
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  return outcome;
}

// A port on 127.0.0.1 that this process holds while the object lives.
class TakenPort {
 public:
  TakenPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd_, 1) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~TakenPort() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(Main, APortThatIsTakenEndsTheProgramWithOneLine) {
  TakenPort taken;
  ASSERT_NE(taken.port(), 0);
  const std::string port = std::to_string(taken.port());
  const Outcome outcome = runProgram("--serve --port " + port);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.output, "Error: cannot listen on 127.0.0.1:" + port + "\n");
}

TEST(Main, AWrongCommandLineShowsTheUsage) {
  for (const char* arguments : {"--bogus", "--serve --port 70000", "--serve --port x", "--serve clip.mp4"}) {
    const Outcome outcome = runProgram(arguments);
    EXPECT_EQ(outcome.status, 2) << arguments;
    EXPECT_TRUE(outcome.output.starts_with("Error: ")) << outcome.output;
    EXPECT_NE(outcome.output.find("\nusage: quorvel [FILE | quorvel://...]...\n       quorvel --serve [--port N]\n"),
              std::string::npos)
        << outcome.output;
  }
}

}  // namespace
