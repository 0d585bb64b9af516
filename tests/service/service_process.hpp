// Runs quorvel-content-service for a test: a fresh data folder, a port the
// system picks, the demo data, and a stop with SIGTERM at the end.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quorvel::service_test {

// The demo data's two users: one signs in with a password alone, the other
// also with a second factor.
inline constexpr const char* kDemoEmail = "demo@quorvel.test";
inline constexpr const char* kMfaEmail = "mfa@quorvel.test";

// Demo secrets of the test run, handed to the service on its command line.
struct DemoSecrets {
  std::string password;
  std::string totpSecret;  // the raw bytes
  std::string totpBase32;
};
const DemoSecrets& demoSecrets();

class ServiceProcess {
 public:
  // Starts the service with the demo data and these extra flags. Throws when
  // it cannot start.
  explicit ServiceProcess(const std::vector<std::string>& extraFlags = {});
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  // Waits for the address line (seeding takes a moment); throws when the
  // service does not print it. Call before the accessors below.
  ServiceProcess& ready();
  const std::string& baseUrl() const { return baseUrl_; }  // http://127.0.0.1:P/api/v1
  const std::string& origin() const { return origin_; }    // http://127.0.0.1:P
  int port() const { return port_; }
  std::filesystem::path dataFolder() const { return dataDir_ / "data"; }  // the service's --data

  // Stops the service with SIGTERM and starts it again on the same data
  // folder (the demo data is not loaded twice); the port changes.
  ServiceProcess& restart();

 private:
  void start();
  void stop();
  void shutdown();

  std::vector<std::string> args_;
  pid_t pid_ = -1;
  int output_ = -1;  // the service's stdout, until its address line came
  std::filesystem::path dataDir_;
  std::string baseUrl_, origin_;
  int port_ = 0;
};

std::string base32(std::string_view bytes);
std::string totpCode(std::string_view secret, int64_t unixSeconds);

}  // namespace quorvel::service_test
