// The table of the cycle guard of root expansion: for each identity (a
// component pointer, never null) the first node recorded with it.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "PluginArray.h"
#include "engine/Prefetch.h"
#include "scope/GrowingArray.h"

namespace lucompat_scope {

/// Open addressing over one array of slots, kept at most half full, so that a
/// search for an identity that is not there (most searches) ends after a
/// probe or two. Nodes are recorded in order, numbered from 0, each with its
/// identity (kept in that order); a slot holds the number of the first node
/// recorded with an identity (4 bytes). The table has no room until the first
/// Reserve; an operation that needs more room than the heap gives answers
/// false and leaves the table as it was.
class FirstNodes {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  /// The first node recorded with `identity`, or kNone. Room must have been
  /// made. The table remembers where an identity it did not find would go,
  /// so that recording it next (as a chain does: the element searched at one
  /// level is the one recorded at the next) takes no second search.
  std::uint32_t Find(const void* identity) {
    const std::size_t slot = Probe(identity);
    if (_slots[slot] != kNone) return _slots[slot];
    _missed = identity;
    _missed_slot = slot;
    return kNone;
  }

  /// Records the next node (numbered on from those before it) with `identity`,
  /// whose first node it is unless one was recorded with it before. Room
  /// must have been made (Reserve).
  void Add(const void* identity) {
    const auto node = static_cast<std::uint32_t>(_identity.size());
    _identity.push_back_in_room(identity);
    // Slots are only ever filled until the table is cleared or rehashed
    // (which forget the missed identity): while the slot found for the missed
    // identity is still empty, a search for it would end there again.
    std::uint32_t& slot =
        _slots[identity == _missed && _slots[_missed_slot] == kNone ? _missed_slot : Probe(identity)];
    if (slot != kNone) return;
    slot = node;
    ++_distinct;
  }

  /// Identities recorded.
  std::size_t size() const { return _distinct; }

  /// Forgets every node; the table keeps its room. Only the slots in use are
  /// visited when they are few.
  void Clear() {
    if (_identity.size() * 8 < _slots.size()) {
      // The last first node first: the probe run that placed a first node
      // crossed only slots of earlier ones, which are still there when it is
      // emptied. A search for a later node's identity finds its first node.
      for (std::size_t node = _identity.size(); node-- > 0;) {
        std::uint32_t& slot = _slots[Probe(_identity[node])];
        if (slot == node) slot = kNone;
      }
    } else {
      std::fill(_slots.begin(), _slots.end(), kNone);
    }
    _identity.clear();
    _distinct = 0;
    _missed = nullptr;
  }

  /// Makes room for `more` nodes in one step, so that the table does not move
  /// while they are recorded.
  [[nodiscard]] bool Reserve(std::size_t more) {
    std::size_t slots = _slots.empty() ? kFirstSlots : _slots.size();
    while (2 * (size() + more) > slots) slots *= 2;
    return (slots == _slots.size() || Rehash(slots)) && _identity.make_room(more);
  }

  /// Starts loading the slot where a search for `identity` begins.
  void Prefetch(const void* identity) const { lucompat::Prefetch(&_slots[Home(identity)]); }

 private:
  // Identities near each other in memory (objects made one after the other,
  // which a breadth-first walk meets in that order) go to slots near each
  // other, so that the table is read in order as the objects are: each
  // stretch of the address space as large as the table covers (16 bytes a
  // slot) is laid over the table from an offset of its own, drawn from its
  // place, so that identities a multiple of that span apart do not pile up.
  std::size_t Home(const void* identity) const {
    const std::uint64_t a = reinterpret_cast<std::uintptr_t>(identity) >> 4;
    const std::uint64_t offset = ((a >> _bits) * 0x9E3779B97F4A7C15ULL) >> 32;
    return static_cast<std::size_t>(a + offset) & (_slots.size() - 1);
  }

  // The slot of `identity`, or the empty slot where it would go.
  std::size_t Probe(const void* identity) const {
    const std::size_t mask = _slots.size() - 1;
    std::size_t i = Home(identity);
    while (_slots[i] != kNone && _identity[_slots[i]] != identity) i = (i + 1) & mask;
    return i;
  }

  bool Rehash(std::size_t slots) {
    if (!_slots.assign(slots, kNone)) return false;
    _missed = nullptr;
    _bits = static_cast<unsigned>(std::countr_zero(slots));
    // Every first node again, in the order recorded.
    for (std::size_t node = 0; node < _identity.size(); ++node) {
      std::uint32_t& slot = _slots[Probe(_identity[node])];
      if (slot == kNone) slot = static_cast<std::uint32_t>(node);
    }
    return true;
  }

  static constexpr std::size_t kFirstSlots = 64;

  lucompat_runtime::PluginArray<std::uint32_t> _slots;
  unsigned _bits = 6;  // log2 of the number of slots
  // The identity of each node, by blocks: a deep expansion records a node
  // per level, and an array's doubling would copy them all again and again.
  GrowingArray<const void*> _identity;
  std::size_t _distinct = 0;  // identities recorded
  // The identity the last Find did not find (null: none) and its empty slot.
  const void* _missed = nullptr;
  std::size_t _missed_slot = 0;
};

}  // namespace lucompat_scope
