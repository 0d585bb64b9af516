// Where the window opens, the file that keeps its place, and the items of
// "app:open": the parts that need no display.
#include <gtest/gtest.h>

#include <fstream>

#include "shell/window/frame/open_requests.hpp"
#include "shell/window/frame/window_state.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::shell {
namespace {

// Checks where a window is placed, how its place survives on disk, and when open requests reach
// the page. The placement table runs kept geometries and monitor lists through placeWindow with
// the sizes below, a default of 1280x800 and a minimum of 1024x680. The file test saves, reads and
// then overwrites one file with bad text, and the last test collects what OpenRequests emits in a
// vector.
constexpr WindowSizes kSizes{1280, 800, 1024, 680};

TEST(WindowPlace, KeptPlacesAreFittedToTheMonitorsOfNow) {
  const std::vector<ScreenArea> laptop{{0, 0, 1920, 1080}};
  const std::vector<ScreenArea> small{{0, 0, 1366, 700}};
  const std::vector<ScreenArea> tiny{{0, 0, 1000, 600}};
  const std::vector<ScreenArea> twoMonitors{{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}};
  struct Case {
    const char* name;
    std::optional<WindowGeometry> kept;
    std::vector<ScreenArea> areas;
    WindowGeometry placed;
  };
  // Centring halves the spare room: on 1920x1080 the default lands at x = (1920 - 1280) / 2 = 320
  // and y = (1080 - 800) / 2 = 140. A place at 1900,1070 shows only 20x10 pixels and is dropped
  // for the centre, while one at 1000,-10 keeps its size and moves to x = 1920 - 1280 = 640, y =
  // 0.
  const Case cases[] = {
      {"first run: default size, centred", std::nullopt, laptop, {320, 140, 1280, 800, false}},
      {"first run on a small monitor: fitted", std::nullopt, small, {43, 0, 1280, 700, false}},
      {"a monitor below the minimum: the minimum, from its corner", std::nullopt, tiny, {0, 0, 1024, 680, false}},
      {"kept place on the monitor", WindowGeometry{100, 50, 1500, 900, false}, laptop, {100, 50, 1500, 900, false}},
      {"kept maximised", WindowGeometry{100, 50, 1500, 900, true}, laptop, {100, 50, 1500, 900, true}},
      {"kept on the second monitor", WindowGeometry{2100, 100, 2000, 1200, false}, twoMonitors,
       {2100, 100, 2000, 1200, false}},
      {"second monitor gone: back to the default, centred, still maximised",
       WindowGeometry{2100, 100, 2000, 1200, true}, laptop, {320, 140, 1280, 800, true}},
      {"larger than the monitor now: fitted and pulled onto it", WindowGeometry{600, 300, 2500, 1400, false}, laptop,
       {0, 0, 1920, 1080, false}},
      {"hanging off the edge by a sliver: centred again", WindowGeometry{1900, 1070, 1280, 800, false}, laptop,
       {320, 140, 1280, 800, false}},
      {"partly off the edge: pulled onto the monitor", WindowGeometry{1000, -10, 1280, 800, false}, laptop,
       {640, 0, 1280, 800, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(placeWindow(c.kept, c.areas, kSizes), c.placed) << c.name;
  }
}

TEST(WindowPlace, TheFileKeepsThePlaceAndBadFilesAreIgnored) {
  testing::TempDir dir;
  const std::string file = dir.file("config/quorvel/window.ini");
  EXPECT_EQ(loadWindowGeometry(file), std::nullopt);  // the first run

  // The negative x must survive the round trip, since a window may start left of the monitor's
  // edge.
  const WindowGeometry g{-40, 25, 1400, 900, true};
  ASSERT_TRUE(saveWindowGeometry(file, g));  // the folders are made
  EXPECT_EQ(loadWindowGeometry(file), g);

  // Each text fails for its own reason: no key file syntax, a zero width, a width that is no
  // number, and missing x and y.
  const char* bad[] = {
      "not a key file {",
      "[Window]\nx=1\ny=2\nwidth=0\nheight=800\n",
      "[Window]\nx=1\ny=2\nwidth=wide\nheight=800\n",
      "[Window]\nwidth=1200\nheight=800\n",
  };
  for (const char* text : bad) {
    std::ofstream(file, std::ios::trunc) << text;
    EXPECT_EQ(loadWindowGeometry(file), std::nullopt) << text;
  }
}

TEST(OpenRequests, LinksAndFilesWaitForThePage) {
  std::vector<Json> emitted;
  OpenRequests requests([&](const Json& item) { emitted.push_back(item); });

  GFile* link = g_file_new_for_commandline_arg("quorvel://calendar/2026-12-16?view=month");
  GFile* file = g_file_new_for_commandline_arg("/home/ana/My Clips/clip.mp4");
  // Added before pageLoaded, so it has to be held back; the file added later must go out without a
  // second pageLoaded.
  requests.add(link);
  EXPECT_TRUE(emitted.empty());
  requests.pageLoaded();
  requests.add(file);
  g_object_unref(link);
  g_object_unref(file);

  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(emitted[0], Json({{"uri", "quorvel://calendar/2026-12-16?view=month"}}));
  EXPECT_EQ(emitted[1], Json({{"uri", "file:///home/ana/My%20Clips/clip.mp4"}, {"path", "/home/ana/My Clips/clip.mp4"}}));
}

}  // namespace
}  // namespace quorvel::shell
