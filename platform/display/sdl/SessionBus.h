// Which session message bus SDL's start looks for.
#pragma once

#include <string>

namespace session_bus {

// When the environment names no session bus (DBUS_SESSION_BUS_ADDRESS unset) and no program to
// start one (dbus-launch) can be found, names the bus's usual place, $XDG_RUNTIME_DIR/bus, in
// DBUS_SESSION_BUS_ADDRESS and returns the address it named. Otherwise, or without
// XDG_RUNTIME_DIR, leaves the environment alone and returns an empty string. Call before the
// display connects, while no other thread changes the environment.
std::string Choose();

}  // namespace session_bus
