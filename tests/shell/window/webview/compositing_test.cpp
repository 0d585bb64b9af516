// Whether the machine has a GPU to composite with: a DRM render node, not
// just any device of the DRM folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/window/webview/compositing.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::shell {
namespace {

TEST(Compositing, OnlyARenderNodeCountsAsAGpu) {
  struct Case {
    std::vector<std::string> devices;
    bool gpu;
  };
  const Case cases[] = {
      {{}, false},
      {{"card0"}, false},               // a display controller alone: scanout, no rendering
      {{"card0", "renderD128"}, true},  // a GPU
      {{"by-path", "renderD129"}, true},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    for (const auto& device : c.devices) std::ofstream(dir.file(device)).put('\0');
    EXPECT_EQ(hasGpuRenderNode(dir.path()), c.gpu) << ::testing::PrintToString(c.devices);
  }
  EXPECT_FALSE(hasGpuRenderNode("/nonexistent-dri"));  // no DRM at all, as in a container
}

}  // namespace
}  // namespace quorvel::shell
