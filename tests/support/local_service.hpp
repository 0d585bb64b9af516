#pragma once
// The real local content service as a child process of a test: the demo
// data on a fresh data folder, a port the system picks, stopped with SIGTERM
// when the test is done. Its first line is its base URL.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace quorvel::testing {

class LocalService {
 public:
  // `flags` go after the port, the data folder and the demo seed. The
  // executable is QUORVEL_SERVICE_BIN, which the test's build defines.
  LocalService(const std::string& dataDir, const std::vector<std::string>& flags) {
    std::vector<std::string> args{QUORVEL_SERVICE_BIN, "--port", "0", "--data", dataDir, "--seed", "demo"};
    args.insert(args.end(), flags.begin(), flags.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') baseURL_ += c;
    close(out[0]);
  }
  ~LocalService() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  LocalService(const LocalService&) = delete;
  LocalService& operator=(const LocalService&) = delete;

  const std::string& baseURL() const { return baseURL_; }  // http://127.0.0.1:P/api/v1

 private:
  pid_t pid_ = -1;
  std::string baseURL_;
};

}  // namespace quorvel::testing
