// Starting other programs: the system's opener for links, documents and
// folders. Programs are started directly (never through a shell) and the
// call returns at once.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// Starts args[0] (looked up in PATH) with the given arguments, without a
// shell, with only the standard descriptors inherited; the child is reaped
// in the background. False when it could not be started.
bool SpawnDetached(const std::vector<std::string>& args);

// What Launch calls: SpawnDetached unless tests put a recorder in its place.
using TLauncher = std::function<bool(const std::vector<std::string>& args)>;
// Replaces the launcher; an empty function restores SpawnDetached.
void SetLauncher(TLauncher launcher);
bool Launch(const std::vector<std::string>& args);

}  // namespace platform
