/*
 * Backs the plug-in's block allocator with malloc and free plus counters, so a test can refuse a
 * chosen allocation and look for leaks. Refused requests count as asked but not as live, and
 * RefuseAllocation leaves the live count untouched.
 */
#include "counted_heap.h"

#include <cstdlib>

#include "PluginHeap.h"

namespace lucompat_capture_test {

namespace {

struct Counts {
  long asked = 0, live = 0, refuse_at = 0;
  Refusal how = Refusal::Once;
};

Counts counts;

}  // namespace

void RefuseAllocation(long n, Refusal how) {
  counts.asked = 0;
  counts.refuse_at = n;
  counts.how = how;
}

long Allocations() { return counts.asked; }

long LiveBlocks() { return counts.live; }

}  // namespace lucompat_capture_test

using lucompat_capture_test::counts;
using lucompat_capture_test::Refusal;

void* lucompat_runtime::AllocateBlock(std::size_t bytes) noexcept {
  ++counts.asked;
  // With refuse_at 3, Once fails request 3 alone; FromThenOn fails 3, 4 and so on.
  if (counts.refuse_at != 0 &&
      (counts.how == Refusal::Once ? counts.asked == counts.refuse_at : counts.asked >= counts.refuse_at))
    return nullptr;
  // malloc(0) may return null, which would look like a refusal.
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block != nullptr) ++counts.live;
  return block;
}

void lucompat_runtime::FreeBlock(void* block) noexcept {
  if (block == nullptr) return;
  --counts.live;
  std::free(block);
}
