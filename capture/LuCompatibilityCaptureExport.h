// Visibility of the capture library's symbols: everything is hidden except
// what is marked with LUCAPTURE_API.
#pragma once

#if defined(_WIN32)
#if defined(LUCAPTURE_BUILDING)
#define LUCAPTURE_API __declspec(dllexport)
#else
#define LUCAPTURE_API __declspec(dllimport)
#endif
#else
#define LUCAPTURE_API __attribute__((visibility("default")))
#endif
