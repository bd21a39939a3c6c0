// What the compiler and the standard library's header-only parts ask of a C++
// run-time, for a plug-in library built without one (-fno-exceptions,
// -fno-rtti, no C++ run-time DLL): the global operator new and delete, on the
// plug-in heap, and the functions the containers call where they would
// throw. operator delete also gets what the host makes for the library to
// delete (the batch object manager); a host built with Microsoft's C run-time
// makes it on the process heap, where the plug-in heap is.
//
// Code that can report a failure takes its memory from the plug-in heap
// itself and checks it; operator new is left to code that cannot (the host's
// own inline list code), so, with no exception to throw, it ends the process
// when the heap has no room, as an uncaught std::bad_alloc would. The
// std::__throw_* functions do the same: they are reached only where the
// library's code broke a container's precondition.
#include <bits/functexcept.h>

#include <cstddef>
#include <new>

#include "PluginHeap.h"

namespace {

[[noreturn]] void Abandon() { __builtin_trap(); }

void* AllocateOrAbandon(std::size_t bytes) {
  void* block = lucompat_runtime::AllocateBlock(bytes);
  if (block == nullptr) Abandon();
  return block;
}

}  // namespace

void* operator new(std::size_t bytes) { return AllocateOrAbandon(bytes); }
void* operator new[](std::size_t bytes) { return AllocateOrAbandon(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return lucompat_runtime::AllocateBlock(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
  return lucompat_runtime::AllocateBlock(bytes);
}
void operator delete(void* block) noexcept { lucompat_runtime::FreeBlock(block); }
void operator delete[](void* block) noexcept { lucompat_runtime::FreeBlock(block); }
void operator delete(void* block, std::size_t) noexcept { lucompat_runtime::FreeBlock(block); }
void operator delete[](void* block, std::size_t) noexcept { lucompat_runtime::FreeBlock(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { lucompat_runtime::FreeBlock(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { lucompat_runtime::FreeBlock(block); }

namespace std {

void __throw_bad_alloc() { Abandon(); }
void __throw_bad_array_new_length() { Abandon(); }
void __throw_bad_function_call() { Abandon(); }
void __throw_length_error(const char*) { Abandon(); }
void __throw_logic_error(const char*) { Abandon(); }
void __throw_invalid_argument(const char*) { Abandon(); }
void __throw_out_of_range(const char*) { Abandon(); }
void __throw_out_of_range_fmt(const char*, ...) { Abandon(); }

}  // namespace std
