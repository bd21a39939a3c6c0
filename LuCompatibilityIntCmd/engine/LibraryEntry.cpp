// Library-level entries: the exported marker and the load entry.
#include "LuCompatibilityIntCmdEngine.h"
#include "VEXWin32.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

extern "C" int ORVALIS_QMA2_INTERNAL_LuCompatibilityIntCmd() { return 1; }

// The library keeps no per-thread state, so it asks not to be told about
// threads; every notification succeeds.
extern "C" BOOL APIENTRY DllMain(HMODULE module, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);
  return TRUE;
}

#if !defined(_WIN32)
namespace {

// Stands in for the Windows loader: calls the load entry once, with the
// library's base address as its module handle.
__attribute__((constructor)) void AttachLibrary() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&DllMain), &info) != 0) {
    DllMain(info.dli_fbase, DLL_PROCESS_ATTACH, nullptr);
  }
}

}  // namespace
#endif
