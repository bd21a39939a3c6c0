// A growable array of plain values on the plug-in heap, for a library that
// must turn a failed allocation into a result: every operation that may need
// more room says whether it got it, and leaves the array as it was when it
// did not. Nothing throws; elements are copied as bytes, so they must be
// trivially copyable (integers, pointers, plain structs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "PluginHeap.h"

namespace lucompat_runtime {

template <class T>
class PluginArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "PluginArray holds plain values only");

 public:
  PluginArray() = default;
  PluginArray(const PluginArray&) = delete;
  PluginArray& operator=(const PluginArray&) = delete;
  /// Gives the room back to the plug-in heap.
  ~PluginArray() { FreeBlock(_elements); }

  std::size_t size() const { return _size; }
  bool empty() const { return _size == 0; }
  std::size_t capacity() const { return _capacity; }

  /// The element at 0-based `i`, which must be below size().
  T& operator[](std::size_t i) { return _elements[i]; }
  const T& operator[](std::size_t i) const { return _elements[i]; }
  T& back() { return _elements[_size - 1]; }
  T* begin() { return _elements; }
  T* end() { return _elements + _size; }
  const T* begin() const { return _elements; }
  const T* end() const { return _elements + _size; }

  /// Room for at least `count` elements in all. False, nothing changed, when
  /// the heap has none.
  [[nodiscard]] bool reserve(std::size_t count) { return Grow(count, _size); }

  /// Room for `more` elements beyond size(), at least doubling the room when
  /// it must grow, so that elements added a few at a time are copied O(1)
  /// times each. False, nothing changed, when the heap has no room.
  [[nodiscard]] bool make_room(std::size_t more) {
    if (more <= _capacity - _size) return true;
    if (more > SIZE_MAX / sizeof(T) - _size) return false;
    std::size_t count = _capacity < kFirstRoom ? kFirstRoom : _capacity;
    while (count < _size + more) count = count > SIZE_MAX / 2 / sizeof(T) ? _size + more : 2 * count;
    return reserve(count);
  }

  /// Adds `value` at the end, growing the room when it is full. False,
  /// nothing changed, when the heap has no room.
  [[nodiscard]] bool push_back(const T& value) {
    if (!make_room(1)) return false;
    _elements[_size++] = value;
    return true;
  }

  /// Adds `value` at the end, where room was made (make_room, reserve).
  void push_back_in_room(const T& value) { _elements[_size++] = value; }

  /// Makes the array `count` long; elements added are `fill`. False, nothing
  /// changed, when the heap has no room.
  [[nodiscard]] bool resize(std::size_t count, const T& fill = T()) {
    if (!reserve(count)) return false;
    for (std::size_t i = _size; i < count; ++i) _elements[i] = fill;
    _size = count;
    return true;
  }

  /// `count` copies of `value` in place of the elements. False, nothing
  /// changed, when the heap has no room.
  [[nodiscard]] bool assign(std::size_t count, const T& value) {
    if (!Grow(count, 0)) return false;
    for (std::size_t i = 0; i < count; ++i) _elements[i] = value;
    _size = count;
    return true;
  }

  /// The elements of [first, last) in place of the elements; the range must
  /// not lie in this array. False, nothing changed, when the heap has no room.
  template <class U>
  [[nodiscard]] bool assign(const U* first, const U* last) {
    const auto count = static_cast<std::size_t>(last - first);
    if (!Grow(count, 0)) return false;
    for (std::size_t i = 0; i < count; ++i) _elements[i] = first[i];
    _size = count;
    return true;
  }

  /// Drops the last element, of which there must be one.
  void pop_back() { --_size; }

  /// Empties the array; it keeps its room.
  void clear() { _size = 0; }

  /// Trades contents and room with `other`.
  void swap(PluginArray& other) {
    std::swap(_elements, other._elements);
    std::swap(_size, other._size);
    std::swap(_capacity, other._capacity);
  }

 private:
  // Room for `count` elements in all, keeping the first `keep` elements when
  // it must move (the others are about to be overwritten).
  bool Grow(std::size_t count, std::size_t keep) {
    if (count <= _capacity) return true;
    if (count > SIZE_MAX / sizeof(T)) return false;
    T* room = static_cast<T*>(AllocateBlock(count * sizeof(T)));
    if (room == nullptr) return false;
    for (std::size_t i = 0; i < keep; ++i) room[i] = _elements[i];
    FreeBlock(_elements);
    _elements = room;
    _capacity = count;
    return true;
  }

  // Most arrays of a check hold the children of one element or one level.
  static constexpr std::size_t kFirstRoom = 8;

  T* _elements = nullptr;
  std::size_t _size = 0;
  std::size_t _capacity = 0;
};

}  // namespace lucompat_runtime
