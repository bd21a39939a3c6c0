// The batch trace channel. The channel is active when its activity indicator
// is set and the integer it points to is non-zero; callers test that right
// before every trace call. The trace functions format like printf for %d (a
// 32-bit signed int) and %08X (a pointer, in upper-case hexadecimal, at least
// eight digits), plus %%.
#pragma once

#include "VEXHostExport.h"

class VEXHOST_API VEXTrace {
 public:
  /// Null or pointing at 0: the channel is inactive.
  int* ActivityIndicator = nullptr;
};

extern VEXHOST_API VEXTrace BatchTrace;

/// Start of a traced operation.
VEXHOST_API void TraceEnter(const char* format, ...);
/// End of a traced operation.
VEXHOST_API void TraceLeave(const char* format, ...);
/// Information.
VEXHOST_API void TraceLog(const char* format, ...);
VEXHOST_API void TraceWarning(const char* format, ...);
VEXHOST_API void TraceError(const char* format, ...);
