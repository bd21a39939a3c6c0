// Trace calls of the engine. The channel is tested right before every call, so
// nothing is formatted when it is off.
#pragma once

#include "VEXTrace.h"

namespace lucompat {

/// The channel is active when its indicator is set and points at non-zero.
inline bool TraceActive() { return BatchTrace.ActivityIndicator != nullptr && *BatchTrace.ActivityIndicator != 0; }

}  // namespace lucompat

#define LUCOMPAT_TRACE(function, ...)                   \
  do {                                                  \
    if (lucompat::TraceActive()) function(__VA_ARGS__); \
  } while (0)

#define LUCOMPAT_ENTER(...) LUCOMPAT_TRACE(TraceEnter, __VA_ARGS__)
#define LUCOMPAT_LEAVE(...) LUCOMPAT_TRACE(TraceLeave, __VA_ARGS__)
#define LUCOMPAT_LOG(...) LUCOMPAT_TRACE(TraceLog, __VA_ARGS__)
#define LUCOMPAT_WARNING(...) LUCOMPAT_TRACE(TraceWarning, __VA_ARGS__)
#define LUCOMPAT_ERROR(...) LUCOMPAT_TRACE(TraceError, __VA_ARGS__)
