#pragma once
// The web context the window's web view runs in: the page's own scheme,
// served from the program's memory, persistent storage for the page, and the
// web process sandbox.
#include <webkit2/webkit2.h>

namespace quorvel::shell {

// A new context with app://localhost/ registered; before any web view exists.
// Leaves out of the environment the bus addresses the sandbox cannot mount
// (bus_addresses.hpp).
WebKitWebContext* createWebContext();

}  // namespace quorvel::shell
