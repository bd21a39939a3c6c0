// The plug-in heap of the capture's sources in capture_heap_tests: the
// system's, counting the blocks it gives and refusing one when told.
#pragma once

namespace lucompat_capture_test {

/// How the heap refuses: the n-th allocation from now on only, or it and
/// every one after it.
enum class Refusal { Once, FromThenOn };

/// Counts allocations from 0 again; the `n`-th is refused (`n` 0: none).
void RefuseAllocation(long n, Refusal how = Refusal::Once);
/// Allocations asked for since RefuseAllocation, refused ones included.
long Allocations();
/// Blocks given and not yet given back.
long LiveBlocks();

}  // namespace lucompat_capture_test
