#pragma once
// Least privilege for the installed programs. The package gives each program that needs it
// exactly one capability with setcap; where the file system cannot hold file capabilities the
// package falls back to a setuid-root executable instead. Such a run calls
// KeepOnlyCapability first thing: it becomes the user who started it again and keeps just the
// one capability it needs, so nothing else runs as root.

#include <string>

namespace platform {

// When the process runs setuid root (effective user root, real user someone else): switch every
// user and group id to the real ones and keep only `capability` (a CAP_* number from
// <linux/capability.h>) in the permitted and effective sets. Does nothing for a normal or a
// plain root run. False, with the reason in `why`, when the switch fails; the caller must then
// stop, because it would otherwise go on as root.
bool KeepOnlyCapability(int capability, std::string* why);

// Empties the effective, permitted and inheritable sets and the ambient set of the calling thread
// (call it while the process has one thread). For the moment the one privileged step (a bind,
// opening a raw socket) is done. With `noNewPrivileges` no program it executes gains privilege
// either (not for a process that still starts the file server, whose own file capability it
// needs). False, with the reason, when the capabilities are still there.
bool DropAllCapabilities(std::string* why, bool noNewPrivileges = true);

// The start of merrowin and merrowin-cli, before any library code runs: a setuid-root start
// becomes the user fully; the ARP announcement's raw socket is opened (platform/FrameSocket.h)
// while CAP_NET_RAW is there; then every capability goes. A plain root run is left alone. False,
// with the reason, when privilege could not be given up (the program must then stop);
// `socketProblem` says why no raw socket was made, if none was.
bool StartWithoutCapabilities(std::string* why, std::string* socketProblem);

// True when `capability` is in the process's effective set.
bool HasEffectiveCapability(int capability);

// True when executing `program` gives it `capability` in its effective set through its file
// capabilities (setcap CAP+ep), or when it is setuid root.
bool ProgramGetsCapability(const std::string& program, int capability);

// Whether `program`, started by this process, may listen on UDP `port` (for the firmware file
// server's port 69): any port from the unprivileged range of this network namespace, and any
// port for a root caller or a program that gets CAP_NET_BIND_SERVICE. Lets the window tell the
// user before an upgrade starts, instead of after the devices fail to fetch their firmware.
bool ProgramCanListenOn(const std::string& program, unsigned port);

}  // namespace platform
