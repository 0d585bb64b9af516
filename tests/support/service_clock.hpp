#pragma once
// Moves the local content service's clock forward, so a test passes a token's
// or an address's lifetime at once instead of waiting it out. The service
// reads the file named by `flags()` at every look at its clock.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace quorvel::testing {

class ServiceClock {
 public:
  // The service's command-line flags that tie it to this clock.
  std::vector<std::string> flags() const { return {"--clock-offset-file", file()}; }

  // Written beside and renamed over, so the service never reads half a number.
  void advance(int seconds) {
    ahead_ += seconds;
    const std::string next = file() + ".next";
    std::ofstream(next) << ahead_;
    std::filesystem::rename(next, file());
  }

 private:
  std::string file() const { return folder_.file("clock-offset"); }

  TempDir folder_;
  long long ahead_ = 0;
};

}  // namespace quorvel::testing
