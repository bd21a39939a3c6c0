// The host's loader of plug-in libraries: maps a library and calls its load
// entry the way the Windows loader does (once, with the module handle, when
// the library is first loaded, and again when the last load is undone). On
// Windows it is the system's loader; elsewhere the stand-in's own, which
// calls the library's entry point, the DllMain the library was linked with as
// its entry.
#pragma once

#include <string>
#include <vector>

namespace hostsim {

/// A loaded plug-in: the module handle (the library's base address) and the
/// loader's handle, or nothing when the library could not be loaded.
struct LoadedPlugin {
  void* module = nullptr;
  void* handle = nullptr;
  std::string error;  // why the library could not be loaded
};

/// Loads the library at `path`. The first load of a library calls its entry
/// point with DLL_PROCESS_ATTACH; an entry that answers FALSE undoes the load.
LoadedPlugin LoadPlugin(const std::string& path);

/// Undoes one load; the last one calls the entry point with
/// DLL_PROCESS_DETACH. False for a plug-in that is not loaded.
bool UnloadPlugin(LoadedPlugin& plugin);

/// The module handles DisableThreadLibraryCalls was called with, in order
/// (this stand-in's record; not kept on Windows, where the system answers).
const std::vector<void*>& DisabledThreadLibraryCalls();

/// Whether the loader sends `module` no thread notifications, because its
/// load entry asked for that.
bool ThreadNotificationsOff(void* module);

}  // namespace hostsim
