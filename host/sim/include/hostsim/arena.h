// Storage of many objects of one type in a few large blocks, in the order
// they were added, with stable addresses.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace hostsim {

/// Whether arenas offer their blocks of 2 MiB and more transparent huge pages
/// (on unless turned off; read when a block is made). Huge pages make a walk
/// over many objects cheaper and fresh memory dearer to touch: a process that
/// builds a session once and checks it once may do better without them.
void SetHugePageAdvice(bool on);
bool HugePageAdvice();

/// Sets the huge-page advice for its lifetime and puts the previous setting
/// back.
class ScopedHugePageAdvice {
 public:
  explicit ScopedHugePageAdvice(bool on) : _previous(HugePageAdvice()) { SetHugePageAdvice(on); }
  ~ScopedHugePageAdvice() { SetHugePageAdvice(_previous); }
  ScopedHugePageAdvice(const ScopedHugePageAdvice&) = delete;
  ScopedHugePageAdvice& operator=(const ScopedHugePageAdvice&) = delete;

 private:
  bool _previous;
};

/// Objects in blocks of contiguous storage, in the order they were added,
/// with stable addresses: a walk in that order reads memory in order, where a
/// deque of objects of a few hundred bytes keeps one or two per separate
/// allocation. Block b holds kFirst << b objects, so a small arena stays small
/// and a large one has few blocks; a block of 2 MiB or more starts on a 2 MiB
/// boundary and is offered transparent huge pages, since a walk over a
/// million objects (a check over the session's, a lookup by id over the
/// session file's) spans many times the reach of the address cache in small
/// pages.
template <class T>
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  /// Takes the objects of `other`, which is left empty; addresses stay.
  Arena(Arena&& other) noexcept : _blocks(std::move(other._blocks)), _size(std::exchange(other._size, 0)) {
    other._blocks.clear();
  }
  Arena& operator=(Arena&& other) noexcept {
    if (this != &other) {
      Release();
      _blocks = std::move(other._blocks);
      other._blocks.clear();
      _size = std::exchange(other._size, 0);
    }
    return *this;
  }
  ~Arena() { Release(); }

  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (_size == Start(_blocks.size())) Grow();
    T* slot = new (Slot(_size)) T(std::forward<Args>(args)...);
    ++_size;
    return *slot;
  }
  void push_back(T&& value) { emplace_back(std::move(value)); }
  void pop_back() {
    back().~T();
    --_size;
  }
  std::size_t size() const { return _size; }
  bool empty() const { return _size == 0; }
  T& operator[](std::size_t i) { return *std::launder(static_cast<T*>(Slot(i))); }
  const T& operator[](std::size_t i) const { return *std::launder(static_cast<const T*>(Slot(i))); }
  T& back() { return (*this)[_size - 1]; }
  const T& back() const { return (*this)[_size - 1]; }
  /// Position of the element at `p`, which must be one of this arena's.
  std::size_t PositionOf(const T* p) const {
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    // The last blocks hold most elements: look there first.
    for (std::size_t b = _blocks.size(); b-- > 0;) {
      const auto first = reinterpret_cast<std::uintptr_t>(_blocks[b]);
      if (at >= first && at < first + Capacity(b) * sizeof(T)) return Start(b) + (at - first) / sizeof(T);
    }
    return _size;
  }

  template <class A, class R>
  class Iterator {
   public:
    Iterator(A* arena, std::size_t i) : _arena(arena), _i(i) {}
    R& operator*() const { return (*_arena)[_i]; }
    Iterator& operator++() {
      ++_i;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return _i != other._i; }

   private:
    A* _arena;
    std::size_t _i;
  };
  Iterator<Arena, T> begin() { return {this, 0}; }
  Iterator<Arena, T> end() { return {this, _size}; }
  Iterator<const Arena, const T> begin() const { return {this, 0}; }
  Iterator<const Arena, const T> end() const { return {this, _size}; }

 private:
  static constexpr std::size_t kFirst = 256;
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;

  static std::size_t Capacity(std::size_t block) { return kFirst << block; }
  // Position of the first object of `block`.
  static std::size_t Start(std::size_t block) { return kFirst * ((std::size_t{1} << block) - 1); }
  static std::size_t Alignment(std::size_t block) {
    return Capacity(block) * sizeof(T) >= kHugePage ? kHugePage : alignof(T);
  }

  void* Slot(std::size_t i) const {
    const auto block = static_cast<std::size_t>(std::bit_width(i / kFirst + 1) - 1);
    return static_cast<std::byte*>(_blocks[block]) + (i - Start(block)) * sizeof(T);
  }

  void Release() {
    for (std::size_t i = 0; i < _size; ++i) (*this)[i].~T();
    for (std::size_t b = 0; b < _blocks.size(); ++b) ::operator delete (_blocks[b], std::align_val_t{Alignment(b)});
    _blocks.clear();
    _size = 0;
  }

  void Grow() {
    const std::size_t block = _blocks.size();
    const std::size_t bytes = Capacity(block) * sizeof(T);
    void* storage = ::operator new (bytes, std::align_val_t{Alignment(block)});
#ifdef __linux__
    if (Alignment(block) == kHugePage && HugePageAdvice())
      madvise(storage, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
#endif
    _blocks.push_back(storage);
  }

  std::vector<void*> _blocks;
  std::size_t _size = 0;
};

}  // namespace hostsim
