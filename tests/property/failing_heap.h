// The plug-in heap of a test build of the engine (lucompat_engine_failing_heap):
// the system's heap, counting what is asked of it, with one allocation, or
// every one from it on, made to fail on request. A single thread uses it.
#pragma once

#include <cstdint>

// The heap is a part of the test build of the engine, whose DLL exports its
// controls, or linked into a test program itself (LUCOMPAT_FAILING_HEAP_STATIC).
#if defined(_WIN32) && !defined(LUCOMPAT_FAILING_HEAP_STATIC)
#if defined(LUCOMPAT_FAILING_HEAP_BUILDING)
#define LUCOMPAT_FAILING_HEAP_API __declspec(dllexport)
#else
#define LUCOMPAT_FAILING_HEAP_API __declspec(dllimport)
#endif
#else
#define LUCOMPAT_FAILING_HEAP_API __attribute__((visibility("default")))
#endif

namespace lucompat_failing_heap {

enum class Failure {
  /// Only the allocation named fails.
  kOnce,
  /// It and every allocation after it fail.
  kFromThenOn,
};

/// Starts counting allocations again from 0; allocation `n` (from 1) fails as
/// `failure` says. 0: none fails.
LUCOMPAT_FAILING_HEAP_API void FailAllocation(std::uint64_t n, Failure failure = Failure::kOnce);

/// Allocations asked for since FailAllocation, the failed ones included.
LUCOMPAT_FAILING_HEAP_API std::uint64_t Allocations();

/// Allocations that failed since FailAllocation.
LUCOMPAT_FAILING_HEAP_API std::uint64_t Failures();

/// Blocks given out and not given back, over the program's life.
LUCOMPAT_FAILING_HEAP_API std::int64_t OutstandingBlocks();

}  // namespace lucompat_failing_heap
