// The failing heap's definition of the plug-in heap's two functions, linked
// into the test build of the engine in place of runtime/PluginHeap.cpp.
#include "failing_heap.h"

#include "PluginHeap.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace {

std::uint64_t g_asked = 0;
std::uint64_t g_failed = 0;
std::uint64_t g_fail_at = 0;
lucompat_failing_heap::Failure g_failure = lucompat_failing_heap::Failure::kOnce;
// The blocks this heap gave out and has not had back. The library also
// deletes what the host made for it to delete (the batch object manager),
// which a Windows host made on the process heap: a block that is not here is
// given to the system as the library's own heap would.
void* g_blocks[1 << 16];
std::size_t g_block_count = 0;

bool Fails(std::uint64_t n) {
  if (g_fail_at == 0) return false;
  return n == g_fail_at || (g_failure == lucompat_failing_heap::Failure::kFromThenOn && n > g_fail_at);
}

}  // namespace

void lucompat_failing_heap::FailAllocation(std::uint64_t n, Failure failure) {
  g_asked = 0;
  g_failed = 0;
  g_fail_at = n;
  g_failure = failure;
}

std::uint64_t lucompat_failing_heap::Allocations() { return g_asked; }
std::uint64_t lucompat_failing_heap::Failures() { return g_failed; }
std::int64_t lucompat_failing_heap::OutstandingBlocks() { return static_cast<std::int64_t>(g_block_count); }

void* lucompat_runtime::AllocateBlock(std::size_t bytes) noexcept {
  if (Fails(++g_asked)) {
    ++g_failed;
    return nullptr;
  }
#if defined(_WIN32)
  void* block = HeapAlloc(GetProcessHeap(), 0, bytes == 0 ? 1 : bytes);
#else
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
#endif
  if (block != nullptr) {
    // A test makes far fewer blocks at a time; more would end it here.
    if (g_block_count == sizeof g_blocks / sizeof g_blocks[0]) __builtin_trap();
    g_blocks[g_block_count++] = block;
  }
  return block;
}

void lucompat_runtime::FreeBlock(void* block) noexcept {
  if (block == nullptr) return;
  // Most blocks go back in the reverse order of their making.
  for (std::size_t i = g_block_count; i > 0; --i) {
    if (g_blocks[i - 1] != block) continue;
    g_blocks[i - 1] = g_blocks[--g_block_count];
    break;
  }
#if defined(_WIN32)
  HeapFree(GetProcessHeap(), 0, block);
#else
  std::free(block);
#endif
}
