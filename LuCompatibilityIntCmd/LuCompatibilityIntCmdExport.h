// Visibility of the library's symbols: everything is hidden except what is
// marked with LUCOMPAT_API.
#pragma once

#if defined(_WIN32)
#if defined(LUCOMPAT_BUILDING)
#define LUCOMPAT_API __declspec(dllexport)
#else
#define LUCOMPAT_API __declspec(dllimport)
#endif
#else
#define LUCOMPAT_API __attribute__((visibility("default")))
#endif
