// Library-level entries: the exported marker and the load entry.
#include "LuCompatibilityIntCmdEngine.h"
#include "VEXWin32.h"

extern "C" int ORVALIS_QMA2_INTERNAL_LuCompatibilityIntCmd() { return 1; }

// Called by the loader that maps the library. The library keeps no per-thread
// state, so it asks not to be told about threads; every notification
// succeeds.
extern "C" BOOL APIENTRY DllMain(HMODULE module, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);
  return TRUE;
}
