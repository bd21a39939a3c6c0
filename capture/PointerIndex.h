// Which object an interface pointer is known as: a hash table from pointers
// to object indexes on the plug-in heap, open addressing with linear probes.
// A pointer is recorded once; its first index stays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CapturedSession.h"
#include "PluginArray.h"

namespace lucompat_capture {

class PointerIndex {
 public:
  /// The index `p` is recorded with, or kNull.
  int Find(const void* p) const {
    if (_slots.empty()) return kNull;
    for (std::size_t at = Home(p, _slots.size());; at = (at + 1) & (_slots.size() - 1)) {
      if (_slots[at].key == p) return _slots[at].index;
      if (_slots[at].key == nullptr) return kNull;
    }
  }

  /// Records `p` (not null) with `index`, unless it is recorded already.
  /// False, nothing changed, when the heap has no room.
  [[nodiscard]] bool Insert(const void* p, int index) {
    if (Find(p) != kNull) return true;
    // At most half full.
    if (2 * (_size + 1) > _slots.size() && !Grow()) return false;
    Place(_slots, p, index);
    ++_size;
    return true;
  }

 private:
  struct Slot {
    const void* key;
    int index;
  };

  static std::size_t Home(const void* p, std::size_t slots) {
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
    return static_cast<std::size_t>((bits >> 3) * 0x9E3779B97F4A7C15ull >> 20) & (slots - 1);
  }

  static void Place(lucompat_runtime::PluginArray<Slot>& slots, const void* p, int index) {
    std::size_t at = Home(p, slots.size());
    while (slots[at].key != nullptr) at = (at + 1) & (slots.size() - 1);
    slots[at] = {p, index};
  }

  bool Grow() {
    lucompat_runtime::PluginArray<Slot> bigger;
    if (!bigger.assign(_slots.empty() ? 64 : 2 * _slots.size(), Slot{nullptr, kNull})) return false;
    for (const Slot& slot : _slots)
      if (slot.key != nullptr) Place(bigger, slot.key, slot.index);
    _slots.swap(bigger);
    return true;
  }

  lucompat_runtime::PluginArray<Slot> _slots;  // a power of two of them, or none
  std::size_t _size = 0;
};

}  // namespace lucompat_capture
