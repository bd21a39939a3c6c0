// The primitive under every allocation of a plug-in library. A test build
// links another definition of these two functions in place of this file to
// make allocations fail; nothing else in the library reaches the heap.
#include "PluginHeap.h"

#if defined(_WIN32)
#include <windows.h>

void* lucompat_runtime::AllocateBlock(std::size_t bytes) noexcept {
  return HeapAlloc(GetProcessHeap(), 0, bytes == 0 ? 1 : bytes);
}

void lucompat_runtime::FreeBlock(void* block) noexcept {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}
#else
#include <cstdlib>

void* lucompat_runtime::AllocateBlock(std::size_t bytes) noexcept { return std::malloc(bytes == 0 ? 1 : bytes); }

void lucompat_runtime::FreeBlock(void* block) noexcept { std::free(block); }
#endif
