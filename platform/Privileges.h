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

// True when `capability` is in the process's effective set.
bool HasEffectiveCapability(int capability);

}  // namespace platform
