// Visibility of the host stand-in's symbols. The host library is built with
// default visibility; the macro exists so that declarations read the same as
// those of a host that hides everything else.
#pragma once

#if defined(_WIN32)
#if defined(VEXHOST_BUILDING)
#define VEXHOST_API __declspec(dllexport)
#else
#define VEXHOST_API __declspec(dllimport)
#endif
#else
#define VEXHOST_API __attribute__((visibility("default")))
#endif
