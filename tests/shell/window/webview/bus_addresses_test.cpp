// Which bus addresses the web process sandbox can mount: a unix socket by
// path only when its folder exists; what needs no mount always.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "shell/window/webview/bus_addresses.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::shell {
namespace {

TEST(BusAddresses, KeepsWhatTheSandboxCanMount) {
  testing::TempDir dir;
  const std::string live = "unix:path=" + dir.file("bus");  // the socket itself need not exist yet
  const std::string gone = "unix:path=/nonexistent-session/bus";
  ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  struct Case {
    std::string address;
    std::string kept;
  };
  const Case cases[] = {
      {live, live},
      {live + ",guid=0123456789abcdef0123456789abcdef", live + ",guid=0123456789abcdef0123456789abcdef"},
      {gone, ""},
      {"unix:path=%2Fnonexistent-session%2Fbus", ""},  // escaped, as D-Bus allows
      {"unix:guid=42,path=/nonexistent-session/bus", ""},
      {"unix:abstract=/tmp/dbus-Xyz", "unix:abstract=/tmp/dbus-Xyz"},
      {"tcp:host=localhost,port=4000", "tcp:host=localhost,port=4000"},
      {"unix:runtime=yes", "unix:runtime=yes"},
      {gone + ";" + live, live},
      {live + ";" + gone + ";tcp:host=localhost,port=1", live + ";tcp:host=localhost,port=1"},
      {gone + ";unix:path=/also/nonexistent/at-spi", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(mountableBusAddress(c.address), c.kept) << c.address;

  ::setenv("XDG_RUNTIME_DIR", "/nonexistent-session/run", 1);
  EXPECT_EQ(mountableBusAddress("unix:runtime=yes"), "");
  ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace quorvel::shell
