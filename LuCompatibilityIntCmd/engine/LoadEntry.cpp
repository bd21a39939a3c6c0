// The load entry of a plug-in library: the engine's, and every other plug-in
// library's that lucompat_plugin_load_entry() makes it the entry point of.
#include "VEXWin32.h"

#if defined(__MINGW32__) && !defined(LUCOMPAT_RUNTIME_FREE)
// Fills in the library's references to data of the DLLs it imports from
// (the C++ run-time's type information), which the linker leaves to be made
// once the library is mapped. The load entry is the library's entry point, so
// it makes them itself, first.
extern "C" void _pei386_runtime_relocator();
#endif

// Called by the loader that maps the library. The library keeps no per-thread
// state, so it asks not to be told about threads; every notification
// succeeds.
extern "C" BOOL APIENTRY DllMain(HMODULE module, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
#if defined(__MINGW32__) && !defined(LUCOMPAT_RUNTIME_FREE)
    _pei386_runtime_relocator();
#endif
    DisableThreadLibraryCalls(module);
  }
  return TRUE;
}
