#pragma once
// The desktop window shell: one window whose web view shows the page from the
// program's memory and binds it to the operation table. Linux runs it on GTK 3
// and WebKitGTK (gtk_shell.cpp); the parts that do not depend on the web view
// (the transport, the page's origin) are separate so that a WebView2 shell
// for Windows can reuse them.
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "app/operations.hpp"
#include "common/error.hpp"
#include "shell/window/diagnostics/ready_signal.hpp"

namespace quorvel::shell {

struct WindowSettings {
  std::string_view applicationId;  // a second start raises the running window
  std::string_view title;
  int width;
  int height;
  int minWidth;
  int minHeight;
  // The web view's background, behind the page. Alpha counts in 255ths; the
  // window itself is never translucent, so a see-through web view shows the
  // window's opaque background in the same colour.
  std::uint8_t red, green, blue, alpha;
};

inline constexpr WindowSettings kWindowSettings{
    .applicationId = "com.quorvel.Desktop",
    .title = "Quorvel",
    .width = 1280,
    .height = 800,
    .minWidth = 1024,
    .minHeight = 680,
    .red = 255,
    .green = 255,
    .blue = 255,
    .alpha = 1,
};

// Runs the window until it closes, on the program's main thread. Installs the
// native file dialog into `app`, calls `app.startup` once the window is up,
// and when the window closes (also on SIGINT and SIGTERM, which close it the
// same way) requests `stop` and waits for the calls still running before it
// returns. Fails, without writing anything, when the shell cannot run at all
// (no display). `ready` makes the window's start measurable (diagnostics/ready_signal.hpp);
// the run fails when the page was not ready within its time-out. `open`: the
// files and quorvel: links of the command line (frame/open_requests.hpp); a second
// start hands them to the running window and returns at once.
Result<void> RunWindow(app::App& app, const app::OperationTable& operations, std::stop_source& stop,
                       const ReadySignal& ready = {}, const std::vector<std::string>& open = {});

}  // namespace quorvel::shell
