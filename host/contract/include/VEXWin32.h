// The Windows loader interface the library's load entry uses. On Windows this
// is the real one; elsewhere a stand-in records the calls so they can be
// checked.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include "VEXHostExport.h"

using BOOL = int;
using DWORD = unsigned long;
using LPVOID = void*;
using HINSTANCE = void*;
using HMODULE = void*;
#define WINAPI
#define APIENTRY
#define TRUE 1
#define FALSE 0
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

/// Records that `module` asked not to receive thread notifications.
extern "C" VEXHOST_API BOOL DisableThreadLibraryCalls(HMODULE module);
#endif
