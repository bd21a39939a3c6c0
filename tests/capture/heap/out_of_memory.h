// A capture whose heap refuses an allocation fails cleanly: E_OUTOFMEMORY, no file
// written (nor its temporary left), every reference it took given back, no
// host value left alive and every block it took freed. Each allocation of a
// whole capture is refused in turn, once (the walk goes on and must not write
// a file that lacks anything) and from then on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "capture_run.h"
#include "failing_heap.h"
#include "hostsim/session.h"

namespace lucompat_capture_test {

/// Captures a session `make` builds (a new one for every run) by `entry`:
/// once with room, expecting success, then with each of its allocations
/// refused in turn, both ways, expecting a clean failure. Returns the runs
/// with an allocation refused.
std::uint64_t ExpectEveryRefusalFailsCleanly(const std::function<std::unique_ptr<hostsim::Session>()>& make,
                                             hostsim::Entry entry);

}  // namespace lucompat_capture_test
