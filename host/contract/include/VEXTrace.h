// The batch trace channel. Callers test IsActive() (the indicator pointer is
// set and the integer it points to is non-zero) right before every trace call.
// The trace functions format like printf for the two conversions the host
// supports: %d (a 32-bit signed int) and %08X (a pointer, printed in
// upper-case hexadecimal, at least eight digits), plus %%.
#pragma once

#include "VEXHostExport.h"

class VEXHOST_API VEXTrace {
 public:
  /// Null or pointing at 0: the channel is inactive.
  int* ActivityIndicator = nullptr;

  bool IsActive() const { return ActivityIndicator != nullptr && *ActivityIndicator != 0; }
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
