#pragma once
// Whether the user's session has a message bus the D-Bus library can find on its own.
//
// Without one (a root shell, su or sudo, a service, CI), the D-Bus library that the window
// framework's accessibility and tray code ask for the session bus falls back to "autolaunch":
// it forks the whole program and runs dbus-launch, which costs the start a fork of a large
// process and, where dbus-launch is installed, leaves a bus daemon of its own running after
// the program ended. The window program tells the library instead that there is no session
// bus, which is what it would end up without anyway.

#include <string>

namespace platform {

// The bus address that says "no session bus" (the library then fails at once).
inline constexpr const char* kNoSessionBus = "disabled:";

// True when neither `bus_address` ($DBUS_SESSION_BUS_ADDRESS) names a bus nor `runtime_dir`
// ($XDG_RUNTIME_DIR) holds the user's own bus socket "bus".
bool SessionBusMissing(const char* bus_address, const std::string& runtime_dir);

}  // namespace platform
