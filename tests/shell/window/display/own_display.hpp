#pragma once
// An X display (Xvfb) and a session bus of the test's own, handed to this
// process through its environment so that GTK and WebKit find them there
// and nowhere else.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "shell/window/display/processes.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::testing {

class OwnDisplay {
 public:
  // Call through ASSERT_NO_FATAL_FAILURE: a display or bus that does not
  // start fails the caller with its log.
  void start() {
    auto env = currentEnvironment();
    env.erase("DISPLAY");
    env.erase("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(startXvfb(xvfb_, env, tmp_.file("xvfb.log"), display_)) << readFile(tmp_.file("xvfb.log"));
    ASSERT_TRUE(startSessionBus(bus_, env, tmp_.file("dbus.log"), busAddress_)) << readFile(tmp_.file("dbus.log"));
    ::setenv("DISPLAY", display_.c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", busAddress_.c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);  // no settings daemon to start or leave behind
    ::unsetenv("WAYLAND_DISPLAY");
  }

  void stop() {
    bus_.reset();
    xvfb_.reset();
  }

  const std::string& busAddress() const { return busAddress_; }

 private:
  TempDir tmp_;
  std::optional<Child> xvfb_, bus_;
  std::string display_, busAddress_;
};

}  // namespace quorvel::testing
