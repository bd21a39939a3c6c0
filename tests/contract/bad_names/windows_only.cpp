// Sources that call the system behind the contract's back in code only a
// Windows build compiles: a message box and the thread's id, the second
// through a macro of the file's own.
#include "VEXHost.h"

#define CURRENT_THREAD() GetCurrentThreadId()

int Report() {
  if (VEXGetEnv("XKR_ODT_OUT") == nullptr) return 0;
#if defined(_WIN32)
  MessageBoxA(nullptr, "checked", "LuCompatibilityIntCmd", 0);
  return static_cast<int>(CURRENT_THREAD());
#else
  return 0;
#endif
}
