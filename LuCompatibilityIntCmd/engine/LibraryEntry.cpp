// Library-level entries: the exported marker and the load entry.
#include "LuCompatibilityIntCmdEngine.h"
#include "VEXWin32.h"

#if defined(__MINGW32__)
// Fills in the library's references to data of the DLLs it imports from
// (the C++ run-time's type information), which the linker leaves to be made
// once the library is mapped. The load entry is the library's entry point, so
// it makes them itself, first.
extern "C" void _pei386_runtime_relocator();
#endif

extern "C" int ORVALIS_QMA2_INTERNAL_LuCompatibilityIntCmd() { return 1; }

// Called by the loader that maps the library. The library keeps no per-thread
// state, so it asks not to be told about threads; every notification
// succeeds.
extern "C" BOOL APIENTRY DllMain(HMODULE module, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
#if defined(__MINGW32__)
    _pei386_runtime_relocator();
#endif
    DisableThreadLibraryCalls(module);
  }
  return TRUE;
}
