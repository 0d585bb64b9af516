#pragma once
// A fixture for tests that run the program itself on an X display (Xvfb)
// and a session bus of the test's own, with a fresh home folder and none of
// the desktop's or the tests' own settings from the environment.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "shell/window/display/processes.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::testing {

class ProgramOnOwnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(tmp_.file("home"));
    env_ = currentEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR",
                             "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "QUORVEL_TRACE_CALLS",
                             "QUORVEL_BENCH"}) {
      env_.erase(name);
    }
    env_["HOME"] = tmp_.file("home");
    std::string display, bus;
    ASSERT_TRUE(startXvfb(xvfb_, env_, tmp_.file("xvfb.log"), display)) << readFile(tmp_.file("xvfb.log"));
    ASSERT_TRUE(startSessionBus(bus_, env_, tmp_.file("dbus.log"), bus)) << readFile(tmp_.file("dbus.log"));
    env_["DISPLAY"] = display;
    env_["DBUS_SESSION_BUS_ADDRESS"] = bus;
  }

  TempDir tmp_;
  Environment env_;  // what the program is started with
  std::optional<Child> xvfb_, bus_;
};

}  // namespace quorvel::testing
