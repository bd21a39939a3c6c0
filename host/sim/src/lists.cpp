#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "VEXLists.h"
#include "VEXPLMTypes.h"
#include "values.h"

namespace {

[[noreturn]] void OutOfRange(const char* list, int i, std::size_t size) {
  std::fprintf(stderr, "%s: position %d outside 1..%zu\n", list, i, size);
  std::fflush(stderr);
  std::abort();
}

template <class V>
std::size_t Index(const char* list, const V& items, int i) {
  if (i < 1 || static_cast<std::size_t>(i) > items.size()) OutOfRange(list, i, items.size());
  return static_cast<std::size_t>(i - 1);
}

// Mode 1, the only one, empties a list and leaves its room to it: a list
// emptied and filled again, level after level or pass after pass, grows once.
template <class V>
void Clear(V& items, VEXCollec::MemoryHandling) {
  items.clear();
}

// Rooms the pointer lists of this thread took from the allocator.
thread_local std::uint64_t t_rooms_allocated = 0;

// The room of the pointer lists. A destroyed list's room is kept, by size
// class, for the next list made on the same thread, up to a bound: a check
// makes and drops a list for the children of every reference and two for the
// levels of every root, and would otherwise go to the allocator for each.
// Rooms larger than the largest class go straight back to the allocator:
// they are few, and keeping them would hold the memory of the largest lists
// beyond their use.
class ListRooms {
 public:
  using Items = std::vector<void*>;
  static constexpr std::size_t kSmallest = 8;  // elements of the smallest class
  static constexpr std::size_t kClasses = 10;  // 8, 16, ..., 4096 elements
  static constexpr std::size_t kLargest = kSmallest << (kClasses - 1);
  static constexpr std::size_t kKeptPerClass = 64;

  ListRooms() {
    for (std::vector<Items>& kept : _kept) kept.reserve(kKeptPerClass);
  }

  /// An empty vector with room for at least `n` elements.
  Items Take(std::size_t n) {
    if (n > kLargest) return Allocate(n);
    const std::size_t c = ClassFor(n);
    if (_kept[c].empty()) return Allocate(kSmallest << c);
    Items items = std::move(_kept[c].back());
    _kept[c].pop_back();
    return items;
  }

  /// An empty vector with room for `n` elements, from the allocator.
  static Items Allocate(std::size_t n) {
    ++t_rooms_allocated;
    Items items;
    items.reserve(n);
    return items;
  }

  /// Keeps the room of `items`, which are dropped, or frees it.
  void Give(Items& items) {
    const std::size_t room = items.capacity();
    if (room < kSmallest || room > kLargest) return;
    std::vector<Items>& kept = _kept[ClassOf(room)];
    if (kept.size() == kKeptPerClass) return;
    items.clear();
    kept.push_back(std::move(items));
  }

 private:
  // The smallest class whose rooms hold `n` elements (n <= kLargest).
  static std::size_t ClassFor(std::size_t n) {
    std::size_t c = 0;
    while ((kSmallest << c) < n) ++c;
    return c;
  }
  // The largest class that a room of `room` elements serves.
  static std::size_t ClassOf(std::size_t room) {
    std::size_t c = kClasses - 1;
    while ((kSmallest << c) > room) --c;
    return c;
  }

  std::vector<Items> _kept[kClasses];
};

// The calling thread's rooms; null once the thread's rooms are gone (a list
// destroyed by a thread-local or static destructor after them), when lists
// use the allocator alone.
thread_local ListRooms* t_rooms = nullptr;
thread_local bool t_rooms_gone = false;

ListRooms* Rooms() {
  if (t_rooms == nullptr && !t_rooms_gone) {
    struct Owner {
      ~Owner() {
        delete t_rooms;
        t_rooms = nullptr;
        t_rooms_gone = true;
      }
    };
    static thread_local Owner owner;
    (void)owner;
    t_rooms = new ListRooms;
  }
  return t_rooms;
}

std::vector<void*> TakeRoom(std::size_t n) {
  if (ListRooms* rooms = Rooms()) return rooms->Take(n);
  return ListRooms::Allocate(n);
}

void GiveRoom(std::vector<void*>& items) {
  if (items.capacity() == 0) return;
  if (ListRooms* rooms = Rooms()) rooms->Give(items);
}

}  // namespace

VEXRawCollPV::VEXRawCollPV(int initial_size) {
  if (initial_size > 0) _items = TakeRoom(static_cast<std::size_t>(initial_size));
}
VEXRawCollPV::VEXRawCollPV(const VEXRawCollPV& other) {
  if (other._items.empty()) return;
  _items = TakeRoom(other._items.size());
  _items.assign(other._items.begin(), other._items.end());
}
VEXRawCollPV::~VEXRawCollPV() { GiveRoom(_items); }
void VEXRawCollPV::RemoveAll(VEXCollec::MemoryHandling mode) { Clear(_items, mode); }
void VEXRawCollPV::OutOfRange(int i) const { ::OutOfRange("VEXRawCollPV", i, _items.size()); }
void VEXRawCollPV::Grow() {
  std::vector<void*> larger = TakeRoom(std::max(ListRooms::kSmallest, 2 * _items.size()));
  larger.assign(_items.begin(), _items.end());
  GiveRoom(_items);
  _items.swap(larger);
}

VEXOmxBaseArray::~VEXOmxBaseArray() = default;

VEXListPtrVEXBaseUnknown::~VEXListPtrVEXBaseUnknown() = default;
VEXListPtrVEXIAdpPLMIdentificator::~VEXListPtrVEXIAdpPLMIdentificator() = default;
VEXListPtrVEXIPLMComponent::~VEXListPtrVEXIPLMComponent() = default;
VEXListPtrVEXIPLMNavEntity::~VEXListPtrVEXIPLMNavEntity() = default;
VEXListPtrVEXIPLMNavOccurrence::~VEXListPtrVEXIPLMNavOccurrence() = default;
VEXListPtrVEXIPLMNavReference::~VEXListPtrVEXIPLMNavReference() = default;

using IdsImpl = VEXHostImpl<VEXListValVEXPLMID>;
VEXListValVEXPLMID::VEXListValVEXPLMID() : _data(new VEXListValVEXPLMIDData) {}
VEXListValVEXPLMID::~VEXListValVEXPLMID() { delete _data; }
int VEXListValVEXPLMID::Size() const { return static_cast<int>(_data->items.size()); }
VEXPLMID& VEXListValVEXPLMID::operator[](int i) { return _data->items[Index("VEXListValVEXPLMID", _data->items, i)]; }

using BooleansImpl = VEXHostImpl<VEXListValVEXBoolean>;
VEXListValVEXBoolean::VEXListValVEXBoolean() : _data(new VEXListValVEXBooleanData) {}
VEXListValVEXBoolean::~VEXListValVEXBoolean() { delete _data; }

using HandlesImpl = VEXHostImpl<VEXListValVEXIAdpPLMIdentificator_var>;
VEXListValVEXIAdpPLMIdentificator_var::VEXListValVEXIAdpPLMIdentificator_var()
    : _data(new VEXListValVEXIAdpPLMIdentificator_varData) {}
VEXListValVEXIAdpPLMIdentificator_var::~VEXListValVEXIAdpPLMIdentificator_var() {
  RemoveAll(hostsim::kEmptyOnly);
  delete _data;
}
int VEXListValVEXIAdpPLMIdentificator_var::Size() const { return static_cast<int>(_data->items.size()); }
void VEXListValVEXIAdpPLMIdentificator_var::Append(const VEXIAdpPLMIdentificator_var& id) {
  auto* p = static_cast<VEXIAdpPLMIdentificator*>(id.GetPointer());
  if (p) p->AddRef();
  _data->items.push_back(p);
}
void VEXListValVEXIAdpPLMIdentificator_var::RemoveAll(VEXCollec::MemoryHandling mode) {
  for (VEXIAdpPLMIdentificator* p : _data->items)
    if (p) p->Release();
  Clear(_data->items, mode);
}

namespace hostsim {

void Append(VEXListValVEXPLMID& list, const VEXPLMID& plm_id) { IdsImpl::data(list)->items.push_back(plm_id); }

VEXIAdpPLMIdentificator* At(const VEXListValVEXIAdpPLMIdentificator_var& list, int i) {
  const auto& items = HandlesImpl::data(list)->items;
  return items[Index("VEXListValVEXIAdpPLMIdentificator_var", items, i)];
}

std::uint64_t PointerListRoomsAllocated() { return t_rooms_allocated; }

int Size(const VEXListValVEXBoolean& list) { return static_cast<int>(BooleansImpl::data(list)->items.size()); }

VEXBoolean At(const VEXListValVEXBoolean& list, int i) {
  const auto& items = BooleansImpl::data(list)->items;
  return items[Index("VEXListValVEXBoolean", items, i)];
}

}  // namespace hostsim
