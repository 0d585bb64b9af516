#pragma once
// Whether WebKit composites the page with OpenGL. It does by default; on a
// machine without a GPU that GL is Mesa's software rasterizer, whose
// threads then compete with the page's own for the processor on every
// frame: the window takes more than twice as long to show its first screen,
// and a spinner that turns while a month loads slows the month's script and
// layout. Without a GPU the page is painted directly instead.
#include <string>

namespace quorvel::shell {

// True when `driFolder` (the kernel's DRM devices) holds a render node
// ("renderD128", ...), the device a GPU's GL driver renders through.
bool hasGpuRenderNode(const std::string& driFolder = "/dev/dri");

}  // namespace quorvel::shell
