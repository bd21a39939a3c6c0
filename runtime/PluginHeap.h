// The heap a plug-in library takes its own memory from: the process heap of
// the system (HeapAlloc on Windows, malloc elsewhere), with nothing of a C++
// run-time in between. Both functions may be called on any thread; neither
// throws.
#pragma once

#include <cstddef>

namespace lucompat_runtime {

/// A block of at least `bytes` bytes (one, for 0), aligned for any scalar
/// type, or null when the heap has no room. The caller must give it back with
/// FreeBlock.
void* AllocateBlock(std::size_t bytes) noexcept;

/// Gives back a block AllocateBlock returned; null is ignored.
void FreeBlock(void* block) noexcept;

}  // namespace lucompat_runtime
