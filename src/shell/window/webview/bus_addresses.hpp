#pragma once
// The message buses the web process sandbox reaches, checked before WebKit
// starts. The sandbox mounts the socket folder of each bus address it
// inherits (the session bus, the accessibility bus) and aborts the whole
// program when one is missing, as happens with an address left behind by an earlier session
// whose folders are gone. Such entries are left out, and a stale
// accessibility bus of the display is replaced by the live one when there is
// one, so that accessibility keeps working.
#include <string>
#include <string_view>

namespace quorvel::shell {

// The entries of a D-Bus address list (";"-separated) the sandbox can use:
// an entry naming a unix socket by path (path=, or runtime=yes under
// XDG_RUNTIME_DIR) is kept only when the socket's folder exists; abstract
// sockets, tcp and the other transports need no mount and are kept as they
// are. Empty when nothing is left.
std::string mountableBusAddress(std::string_view address);

// Adjusts this program's environment before the first web context is made:
// DBUS_SESSION_BUS_ADDRESS and AT_SPI_BUS_ADDRESS keep only their mountable
// entries (unset when none is left); when the display's AT_SPI_BUS property
// names a missing socket, AT_SPI_BUS_ADDRESS is set to the live accessibility
// bus the session bus knows, or, without one, the accessibility bridge is
// turned off (NO_AT_BRIDGE=1) and the property is overridden by an address
// that needs no mount.
void prepareSandboxBuses();

}  // namespace quorvel::shell
