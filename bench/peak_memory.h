// Peak memory of one editor check on a session of n components: what the
// builder takes, what the built session keeps, and the high-water mark of the
// resident set while the engine runs its check (stand-in and engine together).
#pragma once

#include <cstddef>

#include "sessions.h"

namespace lucompat_bench {

/// Builds the session, runs one check, prints the figures; returns the exit
/// status (0, or 1 when the peak could not be measured).
int RunPeakMemory(Shape shape, std::size_t n);

/// The resident set now, in bytes, after the C library has given back what it
/// can; -1 when unknown.
long long ResidentNow();
/// Resets the resident-set high-water mark to the current resident set; false
/// when the system does not allow it.
bool ResetPeakMark();
/// The resident-set high-water mark, in bytes; -1 when unknown.
long long HighWaterMark();

}  // namespace lucompat_bench
