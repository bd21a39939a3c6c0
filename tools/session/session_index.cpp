/*
 * Implements the id index and the type-ancestry index of a session model, plus the deep copy of
 * its objects. Objects live in an arena, and a power-of-two table of slots finds them by hashed id
 * with linear probing; a slot holds a position, so objects and slots must stay in step. Type
 * questions are answered from numbered spans of a depth-first walk, built on first use and kept
 * until the number of types changes.
 */
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "session_model.h"

namespace lucompat {

const ObjectSpec::Extra ObjectSpec::kNoExtra{};

// The copy gets its own Extra, so changing one object's rare fields leaves the other's alone; the
// type name stays shared through its holder count.
ObjectSpec::ObjectSpec(const ObjectSpec& other)
    : id(other.id),
      children(other.children),
      type(other.type),
      status(other.status),
      kind(other.kind),
      bsf(other.bsf),
      _has_of(other._has_of),
      _of(other._of),
      _extra(other._extra ? std::make_unique<Extra>(*other._extra) : nullptr) {}

ObjectSpec& ObjectSpec::operator=(const ObjectSpec& other) {
  // Copies into a temporary, then moves it in: if the copy throws, this object is still unchanged.
  if (this != &other) *this = ObjectSpec(other);
  return *this;
}

const ObjectSpec* SessionFile::Find(std::string_view id) const {
  const std::int64_t position = PositionOf(id);
  return position < 0 ? nullptr : &objects[static_cast<std::size_t>(position)];
}

// A probe ends at an unused slot, which the fill limit guarantees; an empty table must return
// first, since its mask would wrap.
std::int64_t SessionFile::PositionOf(std::string_view id) const {
  if (_slots.empty()) return -1;
  std::uint64_t hash = std::hash<std::string_view>{}(id);
  auto tag = static_cast<std::uint32_t>(hash >> 32);
  std::size_t mask = _slots.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = _slots[i];
    if (!slot.place) return -1;
    // The tag spares most probes of other ids a visit to the object; the id itself still decides.
    if (slot.tag == tag && objects[slot.place - 1].id == id) return std::int64_t{slot.place} - 1;
  }
}

void SessionFile::Prefetch(std::string_view id) const {
  if (_slots.empty()) return;
  std::uint64_t hash = std::hash<std::string_view>{}(id);
  __builtin_prefetch(&_slots[hash & (_slots.size() - 1)]);
}

void SessionFile::Rehash(std::size_t slots) {
  std::vector<Slot> grown(slots, Slot{0, 0});
  std::size_t mask = grown.size() - 1;
  for (const Slot& slot : _slots) {
    if (!slot.place) continue;
    // The slot keeps only the hash's high half, so the low bits that choose its new place are
    // computed again.
    std::size_t i = std::hash<std::string_view>{}(objects[slot.place - 1].id) & mask;
    while (grown[i].place) i = (i + 1) & mask;
    grown[i] = slot;
  }
  _slots = std::move(grown);
}

// Slots stay at most 70% full.
void SessionFile::Reserve(std::size_t count) {
  // For 100 objects: 64 * 7 = 448 and 128 * 7 = 896 fall short of 1000, so 256 slots are taken.
  std::size_t slots = 64;
  while (slots * 7 < count * 10 && slots < (std::size_t{1} << 31)) slots *= 2;
  if (slots > _slots.size()) Rehash(slots);
}

bool SessionFile::AddObject(ObjectSpec object) {
  objects.push_back(std::move(object));
  if (IndexLast()) return true;
  objects.pop_back();
  return false;
}

bool SessionFile::IndexLast() {
  // With 64 slots, 44 objects fit (440 <= 448) and the 45th doubles the table. An empty table gets
  // its first 64 slots here, before the mask is taken.
  if (objects.size() * 10 > _slots.size() * 7) Rehash(std::max<std::size_t>(64, _slots.size() * 2));
  const ObjectSpec& last = objects.back();
  std::uint64_t hash = std::hash<std::string_view>{}(last.id);
  auto tag = static_cast<std::uint32_t>(hash >> 32);
  std::size_t mask = _slots.size() - 1;
  std::size_t i = hash & mask;
  for (; _slots[i].place; i = (i + 1) & mask)
    if (_slots[i].tag == tag && objects[_slots[i].place - 1].id == last.id) return false;
  _slots[i] = Slot{static_cast<std::uint32_t>(objects.size()), tag};
  return true;
}

struct SessionFile::TypeIndex {
  std::size_t declared = 0;                                  // types.size() when it was made
  absl::flat_hash_map<std::string, std::uint32_t> position;  // in `nodes`
  std::vector<TypeNode> nodes;
};

const SessionFile::TypeIndex& SessionFile::IndexTypes() const {
  if (_type_index && _type_index->declared == types.size()) return *_type_index;
  auto index = std::make_shared<TypeIndex>();
  index->declared = types.size();
  auto node = [&](const std::string& name) {
    auto [it, fresh] = index->position.try_emplace(name, static_cast<std::uint32_t>(index->nodes.size()));
    if (fresh) index->nodes.push_back(TypeNode{kNoParent});
    return it->second;
  };
  for (const TypeSpec& t : types) {
    std::uint32_t self = node(t.name);
    std::uint32_t parent = t.parent ? node(*t.parent) : kNoParent;
    // Indexed afresh because adding the parent may have moved the nodes.
    index->nodes[self].parent = parent;  // the last declaration wins, as in the builder
  }
  std::vector<TypeNode>& nodes = index->nodes;
  // Children as runs of one array, then one walk down from every root.
  std::vector<std::uint32_t> first(nodes.size() + 1, 0), children(nodes.size());
  // With A the parent of B and C, numbered 0, 1, 2, the sums make `first` 0, 2, 2, 2: A's run is
  // [0, 2), the others' are empty.
  for (const TypeNode& n : nodes)
    if (n.parent != kNoParent) ++first[n.parent + 1];
  for (std::size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
  std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
  for (std::uint32_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].parent != kNoParent) children[fill[nodes[i].parent]++] = i;
  std::uint32_t clock = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stack;  // a node and its next child
  for (std::uint32_t root = 0; root < nodes.size(); ++root) {
    if (nodes[root].parent != kNoParent) continue;
    nodes[root].enter = ++clock;
    stack.emplace_back(root, first[root]);
    while (!stack.empty()) {
      auto& [at, next] = stack.back();
      if (next < first[at + 1]) {
        // Read and advanced before the push below, which may move the stack and leave `at` and
        // `next` dangling.
        std::uint32_t child = children[next++];
        nodes[child].enter = ++clock;
        stack.emplace_back(child, first[child]);
      } else {
        nodes[at].leave = ++clock;
        stack.pop_back();
      }
    }
  }
  _type_index = std::move(index);
  return *_type_index;
}

bool SessionFile::IsKindOf(std::string_view name, std::string_view kind) const {
  if (name == kind) return true;
  const TypeIndex& index = IndexTypes();
  // The library's string view may be a type of its own.
  auto type = index.position.find(absl::string_view(name.data(), name.size()));
  auto wanted = index.position.find(absl::string_view(kind.data(), kind.size()));
  // A type named nowhere in `types` has no parent; a kind named nowhere is
  // nobody's ancestor.
  if (type == index.position.end() || wanted == index.position.end()) return false;
  const TypeNode& t = index.nodes[type->second];
  const TypeNode& k = index.nodes[wanted->second];
  // With spans A 1-6 and B 2-3, B is a kind of A, but A is not a kind of B.
  if (t.leave != 0 && k.leave != 0) return k.enter <= t.enter && t.leave <= k.leave;
  // On or below a cycle: walk up, at most once around.
  std::uint32_t at = type->second;
  for (std::size_t steps = 0; steps <= index.nodes.size() && at != kNoParent; ++steps) {
    if (at == wanted->second) return true;
    at = index.nodes[at].parent;
  }
  return false;
}

}  // namespace lucompat
