// Visibility of the host framework's symbols, and the hook through which the
// framework's implementation reaches the representation of its value classes.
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

/// Defined by the framework's implementation only: every value class
/// befriends it, so that the implementation may read and make the opaque data
/// behind a value. A plug-in never names it.
template <class T>
struct VEXHostImpl;
