// An array that grows by adding blocks, never by moving what it holds: the
// cycle guard's records of a deep expansion (a million levels and more).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "PluginHeap.h"

namespace lucompat_scope {

/// Elements lie in blocks of 64, 128, 256, ... elements, each block twice the
/// one before, taken from the plug-in heap when room is made for the first
/// element of it. Where an array that doubles copies everything into fresh
/// memory at each step (touching twice the pages it keeps, page faults
/// included), this array touches each element's memory once. Element i is
/// found without a search: i + 64 has its highest bit in block (bit width -
/// 7). Clearing keeps the blocks. An operation that needs a block the heap
/// has no room for answers false and leaves the array as it was.
template <class T>
class GrowingArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "the blocks are made without constructing their elements");

 public:
  GrowingArray() = default;
  GrowingArray(const GrowingArray&) = delete;
  GrowingArray& operator=(const GrowingArray&) = delete;
  /// Gives every block back to the plug-in heap.
  ~GrowingArray() {
    for (unsigned block = 0; block < _blocks_made; ++block) lucompat_runtime::FreeBlock(_blocks[block]);
  }

  T& operator[](std::size_t i) { return At(i); }
  const T& operator[](std::size_t i) const { return const_cast<GrowingArray*>(this)->At(i); }

  std::size_t size() const { return _size; }

  /// Room for `more` elements beyond size(). False when the heap has none;
  /// the blocks made before the failure stay for later.
  [[nodiscard]] bool make_room(std::size_t more) {
    if (more <= _room - _size) return true;
    if (more > SIZE_MAX - kFirst - _size) return false;
    const unsigned last = Block(_size + more - 1 + kFirst);
    if (last >= kMaxBlocks) return false;
    while (_blocks_made <= last) {
      const std::size_t count = kFirst << _blocks_made;
      if (count > SIZE_MAX / sizeof(T)) return false;
      void* block = lucompat_runtime::AllocateBlock(sizeof(T) * count);
      if (block == nullptr) return false;
      _blocks[_blocks_made++] = static_cast<T*>(block);
      _room += count;
    }
    return true;
  }

  /// Adds `value` at the end. False, nothing added, when the heap has no room.
  [[nodiscard]] bool push_back(const T& value) {
    if (!make_room(1)) return false;
    push_back_in_room(value);
    return true;
  }

  /// Adds `value` at the end, where room was made (make_room).
  void push_back_in_room(const T& value) {
    if (_next == _block_end) {
      // The end lies at the start of a block: the next one.
      const unsigned block = Block(_size + kFirst);
      _next = _blocks[block];
      _block_end = _next + (kFirst << block);
    }
    *_next++ = value;
    ++_size;
  }

  /// Forgets every element; the blocks stay for the next ones.
  void clear() {
    _size = 0;
    _next = _block_end = nullptr;
  }

 private:
  static constexpr unsigned kFirstBits = 6;
  static constexpr std::size_t kFirst = std::size_t{1} << kFirstBits;
  static constexpr unsigned kMaxBlocks = 64 - kFirstBits;

  static unsigned Block(std::size_t j) { return static_cast<unsigned>(std::bit_width(j)) - 1 - kFirstBits; }

  T& At(std::size_t i) {
    const std::size_t j = i + kFirst;
    const unsigned block = Block(j);
    return _blocks[block][j - (kFirst << block)];
  }

  T* _blocks[kMaxBlocks] = {};
  unsigned _blocks_made = 0;
  std::size_t _room = 0;  // elements the blocks made hold
  std::size_t _size = 0;
  // Where the next element goes and the end of its block; equal (null at
  // first) when the end of the array lies at the start of a block.
  T* _next = nullptr;
  T* _block_end = nullptr;
};

}  // namespace lucompat_scope
