// The command line of quorvel-content-service.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvel::service {

struct Options {
  int port = 0;                        // 0: the operating system picks one
  std::filesystem::path dataDir;       // the database and the stored files
  bool seedDemo = false;               // load the demo data into an empty database
  int64_t accessTtl = 900;             // seconds an access token lives
  int64_t refreshTtl = 30 * 86400;     // seconds a refresh token lives
  // A refresh token that was just rotated is still accepted this many
  // seconds, so that two requests of one client that meet a 401 together
  // and both refresh do not sign the user out. 0 makes rotation strict.
  int64_t refreshReuseWindow = 10;
  int64_t uploadUrlTtl = 900;          // seconds a presigned upload URL is valid
  int64_t publishIntervalMs = 5000;    // how often the publisher looks for due posts
  // Connections: seconds one read or write may wait, and how many are served
  // at once (the rest wait their turn).
  int64_t readTimeout = 30;
  int64_t writeTimeout = 30;
  int64_t maxConnections = 32;
  // Wrong passwords allowed per account and per address within the window
  // before sign-in from there is refused for the rest of it.
  int64_t signInAttempts = 5;
  int64_t signInAttemptsPerAddress = 50;
  int64_t signInWindow = 300;
  // Host headers the web pages answer besides 127.0.0.1:<port> and
  // localhost:<port>, lower case, as "name" or "name:port".
  std::vector<std::string> allowedHosts;
  // The demo accounts' password and second-factor secret (base32). Demo
  // fixtures only; they can be changed here without touching the code.
  std::string demoPassword;
  std::string demoTotpSecret;
  // Tests only: a file holding how many seconds the clock runs ahead.
  std::string clockOffsetFile;
};

// Parses argv; on a bad command line gives the text to print.
std::expected<Options, std::string> parseOptions(int argc, char** argv);

std::string usage();

}  // namespace quorvel::service
