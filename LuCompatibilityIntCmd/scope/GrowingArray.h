// An array that grows by adding blocks, never by moving what it holds: the
// cycle guard's records of a deep expansion (a million levels and more).
#pragma once

#include <bit>
#include <cstddef>
#include <type_traits>

namespace lucompat_scope {

/// Elements lie in blocks of 64, 128, 256, ... elements, each block twice the
/// one before, made when the first element of it is appended. Where a vector
/// that doubles copies everything into fresh memory at each step (touching
/// twice the pages it keeps, page faults included), this array touches each
/// element's memory once. Element i is found without a search: i + 64 has
/// its highest bit in block (bit width - 7). Clearing keeps the blocks.
template <class T>
class GrowingArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>,
                "the blocks are made without constructing their elements");

 public:
  GrowingArray() = default;
  GrowingArray(const GrowingArray&) = delete;
  GrowingArray& operator=(const GrowingArray&) = delete;
  ~GrowingArray() {
    for (unsigned block = 0; block < _blocks_made; ++block) delete[] _blocks[block];
  }

  T& operator[](std::size_t i) { return At(i); }
  const T& operator[](std::size_t i) const { return const_cast<GrowingArray*>(this)->At(i); }

  std::size_t size() const { return _size; }

  void push_back(const T& value) {
    const std::size_t j = _size + kFirst;
    const unsigned block = Block(j);
    if (block == _blocks_made) {
      // Made with `new T[]`: the elements are not initialised, so the
      // system's pages are touched only as elements are appended.
      _blocks[block] = new T[kFirst << block];
      ++_blocks_made;
    }
    _blocks[block][j - (kFirst << block)] = value;
    ++_size;
  }

  /// Forgets every element; the blocks stay for the next ones.
  void clear() { _size = 0; }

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
  std::size_t _size = 0;
};

}  // namespace lucompat_scope
