// Private state of the in-memory session: its COM objects, their reference
// ledgers, the interned PLM types and the fault tables.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "VEXHost.h"
#include "hash_map.h"
#include "hostsim/arena.h"
#include "hostsim/ops.h"
#include "hostsim/session.h"
#include "values.h"

namespace hostsim {

/// AddRef and Release calls made on the objects of every session (see
/// ReferenceCalls in session.h).
extern ReferenceCallCount g_reference_calls;

/// Reference count of one COM object of the session. `released` tells that
/// the last reference handed out was given back and none was handed out since:
/// a client that calls the object then uses what it no longer holds. Add and
/// Drop are the session's own bookkeeping (a reference handed out, one given
/// back); a client's AddRef and Release also count the call.
struct Ledger {
  std::uint32_t outstanding = 0;
  std::uint32_t below_zero : 31 = 0;
  std::uint32_t released : 1 = 0;

  ULONG Add() {
    released = 0;
    return ++outstanding;
  }
  ULONG Drop() {
    if (outstanding == 0) {
      ++below_zero;
      return 0;
    }
    if (--outstanding == 0) released = 1;
    return outstanding;
  }
  /// Given back entirely and not handed out again.
  bool Released() const { return released != 0 && outstanding == 0; }
  ULONG AddRefCall() {
    ++g_reference_calls.add_refs;
    return Add();
  }
  ULONG ReleaseCall() {
    ++g_reference_calls.releases;
    return Drop();
  }
};

/// Results injected for operations, on one object or host-wide, by operation.
struct FaultTable {
  struct KeyHash {
    std::size_t operator()(const OpKey& key) const {
      return hostsim_internal::HashOf(static_cast<int>(key.op), key.arg);
    }
  };
  hostsim_internal::HashMap<OpKey, HRESULT, KeyHash> entries;

  bool empty() const { return entries.empty(); }
  const HRESULT* Find(const OpKey& key) const {
    auto it = entries.find(key);
    return it == entries.end() ? nullptr : &it->second;
  }
  void Set(const OpKey& key, HRESULT result) { entries.insert_or_assign(key, result); }
  void Clear(const OpKey& key) { entries.erase(key); }
};

/// Call-numbered faults: the k-th fallible call of the session returns an
/// injected result, once or from then on; a later entry decides its own call,
/// and a later persistent one every call from its number on.
struct CallFaults {
  struct Entry {
    std::uint64_t call;
    HRESULT result;
    bool persistent;
    std::uint32_t in_force;  // the last persistent entry up to this one, or kNone
  };
  static constexpr std::uint32_t kNone = UINT32_MAX;
  std::vector<Entry> entries;  // by call number, each number once

  bool empty() const { return entries.empty(); }
  void Clear() { entries.clear(); }
  /// Adds the fault of call `k` (k >= 1); Prepare() before the next Find.
  void Add(std::uint64_t k, bool persistent, HRESULT result) { entries.push_back(Entry{k, result, persistent, kNone}); }
  /// Orders the entries by call number, the one added last winning where a
  /// number was added twice.
  void Prepare() {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.call < b.call; });
    std::vector<Entry> kept;
    kept.reserve(entries.size());
    for (const Entry& e : entries) {
      if (!kept.empty() && kept.back().call == e.call)
        kept.back() = e;
      else
        kept.push_back(e);
    }
    std::uint32_t in_force = kNone;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (kept[i].persistent) in_force = static_cast<std::uint32_t>(i);
      kept[i].in_force = in_force;
    }
    entries = std::move(kept);
  }
  /// The result injected for call `k`, or null.
  const HRESULT* Find(std::uint64_t k) const {
    auto after = std::upper_bound(entries.begin(), entries.end(), k,
                                  [](std::uint64_t call, const Entry& e) { return call < e.call; });
    if (after == entries.begin()) return nullptr;
    const Entry& last = *(after - 1);
    if (last.call == k) return &last.result;
    return last.in_force == kNone ? nullptr : &entries[last.in_force].result;
  }
};

/// An interned PLM type; VEXPLMTypeH holds a pointer to one.
class TypeInfo final : public VEXIAdpType {
 public:
  TypeInfo(std::string name_, SessionState* session_) : name(std::move(name_)), parent(nullptr), session(session_) {}
  virtual ~TypeInfo() = default;
  HRESULT QueryInterface(const IID& iid, void** ppv) override;
  ULONG AddRef() override { return ledger.AddRefCall(); }
  ULONG Release() override;

  std::string name;
  const TypeInfo* parent;
  SessionState* session;
  Ledger ledger;
  // The span of this type in a depth-first walk of the type forest: a type
  // is of kind K when K's span holds its own. 0: not numbered (on a cycle, or
  // made after the walk).
  std::uint32_t enter = 0, leave = 0;
  /// Releases so far: a type handle made from this type notes the count, so
  /// that it can tell whether the type was released while it lived.
  std::uint64_t drops = 0;
};

class Object;

/// The adapter identificator embedded in every object.
class Identificator final : public VEXIAdpPLMIdentificator {
 public:
  explicit Identificator(Object* owner_) : owner(owner_) {}
  virtual ~Identificator() = default;
  HRESULT QueryInterface(const IID& iid, void** ppv) override;
  ULONG AddRef() override { return ledger.AddRefCall(); }
  ULONG Release() override;
  HRESULT GetAdpType(VEXIAdpType*& type) override;

  Object* owner;
  Ledger ledger;
};

/// Iterator over the publications of one object, made per ListPublications.
class PubIterator final : public PublicationIterator {
 public:
  PubIterator(Object* owner_, std::uint32_t number_) : owner(owner_), number(number_) {}
  virtual ~PubIterator() = default;
  HRESULT QueryInterface(const IID& iid, void** ppv) override;
  ULONG AddRef() override { return ledger.AddRefCall(); }
  ULONG Release() override { return ledger.ReleaseCall(); }
  HRESULT Next(VEXBaseUnknown*& item) override;

  Object* owner;
  std::uint32_t number;
  int draws = 0;
  Ledger ledger;
};

class SaveScope final : public VEXIPLMSaveScope {
 public:
  virtual ~SaveScope() = default;
  HRESULT QueryInterface(const IID& iid, void** ppv) override;
  ULONG AddRef() override { return ledger.AddRefCall(); }
  ULONG Release() override { return ledger.ReleaseCall(); }
  Ledger ledger;
};

class CompletionParameters final : public VEXIAdpProtectedCompletionParameters {
 public:
  virtual ~CompletionParameters() = default;
  HRESULT QueryInterface(const IID& iid, void** ppv) override;
  ULONG AddRef() override { return ledger.AddRefCall(); }
  ULONG Release() override { return ledger.ReleaseCall(); }
  Ledger ledger;
};

/// Rarely used fields of an object, kept apart to keep objects small.
struct ObjectExtras {
  std::optional<std::vector<Object*>> publications;
  std::optional<std::vector<Object*>> opens;
  std::vector<std::unique_ptr<PubIterator>> iterators;
};

/// One object of the session, whatever its kind: every interface by multiple
/// inheritance, answering queries only for those its kind offers.
class Object final : public VEXIPLMComponent,
                     public VEXIPLMNavEntity,
                     public VEXIPLMNavReference,
                     public VEXIPLMNavInstance,
                     public VEXIPLMNavRepInstance,
                     public VEXIPLMNavRepReference,
                     public VEXIPLMNavOccurrence,
                     public PLMIPublications,
                     public PLMIPublication {
 public:
  Object(SessionState* session_, Kind kind_, std::string id_)
      : session(session_), kind(kind_), identificator(this), id(std::move(id_)) {}
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  HRESULT QueryInterface(const IID& iid, void** ppv) override;
  ULONG AddRef() override { return ledger.AddRefCall(); }
  ULONG Release() override;

  HRESULT GetAdpID(VEXIAdpPLMIdentificator*& out) override;
  HRESULT ListChildren(VEXListPtrVEXIPLMNavEntity& children, int* options, int flags) override;
  HRESULT GetReferenceInstanceOf(VEXIPLMNavReference*& reference) override;
  HRESULT GetRepReferenceInstanceOf(VEXIPLMNavRepReference*& rep_reference) override;
  HRESULT ListChildren(VEXListPtrVEXIPLMNavOccurrence& children) override;
  HRESULT GetRelatedInstance(VEXBaseUnknown*& instance) override;
  HRESULT GetRelatedReference(VEXIPLMNavReference*& reference) override;
  HRESULT ListPublications(PublicationIterator*& iterator) override;

  /// Whether the kind (and, for the component, the fault table) offers it.
  bool Offers(Iface iface) const;
  /// The sub-object of `iface`, no reference added.
  VEXBaseUnknown* Sub(Iface iface);
  VEXIPLMComponent* AsComponent() { return this; }
  VEXIPLMNavEntity* AsEntity() { return this; }
  VEXIPLMNavOccurrence* AsOccurrence() { return this; }
  VEXIPLMNavInstance* AsInstance() { return this; }
  VEXIPLMNavReference* AsReference() { return this; }
  VEXIPLMNavRepReference* AsRepReference() { return this; }
  bool has_identificator() const { return type != nullptr; }
  ObjectExtras& extras() {
    if (!more) more = std::make_unique<ObjectExtras>();
    return *more;
  }

  /// Navigation children (reference) or child occurrences (occurrence).
  std::span<Object* const> children() const;

  // What nearly every operation reads comes first, next to the interface
  // pointers, so that a walk over many objects touches few cache lines of
  // each.
  SessionState* session;
  const TypeInfo* type = nullptr;  // null: no identificator
  std::unique_ptr<FaultTable> faults;
  Ledger ledger;
  Kind kind;
  bool bsf = true;
  bool status_unwritten = false;
  // Queries answered with success and a null pointer: bit i for Iface i.
  std::uint16_t null_queries = 0;
  static_assert(kIfaceCount <= 16);
  int status = 0;
  Identificator identificator;
  std::string id;
  const std::string* workspace = nullptr;
  const std::string* extension = nullptr;
  Object* of = nullptr;
  Object* instance = nullptr;
  Object* reference = nullptr;
  // The children are links[child_first, child_first + child_count) of the
  // session, so that an object pays no allocation of its own for them.
  std::uint32_t child_first = 0;
  std::uint32_t child_count = 0;
  std::unique_ptr<ObjectExtras> more;
};

/// The interface `iid` names among those an object may offer.
std::optional<Iface> IfaceOf(const IID& iid);

/// The object behind an interface pointer the session handed out, or null.
Object* ObjectOf(VEXBaseUnknown* p);
/// The object whose identificator `p` is, or null.
Object* OwnerOf(VEXIAdpPLMIdentificator* p);

class SessionState {
 public:
  explicit SessionState(Session* owner_) : owner(owner_) {}

  Session* owner;
  HostSettings settings;
  Entry entry = Entry::Editor;
  bool rep_only = false;
  std::vector<std::string> ids;
  // The types declared with SessionBuilder::Type, in their order.
  std::vector<const TypeInfo*> declared_types;
  bool has_editor = false;
  std::vector<Object*> editor_roots;
  // Some object answers a query with a null pointer.
  bool has_null_answers = false;

  Arena<Object> objects;
  // Objects by id: open addressing over one array, so that the index costs
  // no allocation per object.
  std::vector<Object*> index;
  // While building, the index is `building` instead: each slot keeps the low
  // bits of its id's hash and its object's position beside the object, so
  // that a probe reads one slot and visits an object only on a hash match.
  struct BuildSlot {
    Object* object;  // null: unused
    std::uint32_t hash;
    std::uint32_t position;  // in `objects`
  };
  std::vector<BuildSlot> building;
  std::vector<Object*> links;  // every object's children, one run each
  std::deque<TypeInfo> types;
  std::unordered_map<std::string_view, TypeInfo*> types_by_name;
  std::unordered_set<std::string> names;  // interned workspace and extension names

  SaveScope save_scope;
  CompletionParameters completion;

  FaultTable host_faults;
  std::uint64_t calls_made = 0;
  CallFaults call_faults;
  // Objects that have a fault table of their own.
  std::size_t object_fault_tables = 0;
  // No fault of any kind is set (call-numbered, an object's, host-wide): the
  // fault test of every fallible call is then one branch.
  bool faultless = true;

  /// To be called after any change to the fault tables above.
  void FaultsChanged() { faultless = object_fault_tables == 0 && call_faults.empty() && host_faults.empty(); }
  /// The fault table of `o`, made if it has none.
  FaultTable& FaultsOf(Object& o) {
    if (!o.faults) {
      o.faults = std::make_unique<FaultTable>();
      ++object_fault_tables;
    }
    return *o.faults;
  }
  /// Drops the fault table of `o` if it is empty.
  void DropEmptyFaults(Object& o) {
    if (!o.faults || !o.faults->empty()) return;
    o.faults.reset();
    --object_fault_tables;
  }

  bool recording = false;
  CallFilter recorded = CallFilter::All();
  CallLog calls{this};

  Session::ValueCount values[7];
  std::vector<int> unlocker_modes;

  // Misuses of references or handles, by ledger entry and kind, in the order
  // first seen.
  std::vector<Session::Misuse> misuses;
  void Misuse(std::string name, const char* what) {
    for (Session::Misuse& m : misuses)
      if (m.name == name && m.what == what) {
        ++m.count;
        return;
      }
    misuses.push_back({std::move(name), what, 1});
  }

  // Lifetime events (value objects made and destroyed, references given
  // back), recorded only when asked for.
  bool recording_lifetimes = false;
  std::vector<std::string> lifetimes;
  void Lifetime(std::string event) {
    if (recording_lifetimes) [[unlikely]]
      lifetimes.push_back(std::move(event));
  }
  /// A fixed event: no text is made unless the log records.
  void Lifetime(const char* event) {
    if (recording_lifetimes) [[unlikely]]
      lifetimes.emplace_back(event);
  }

  const std::string* Intern(const std::string& name) { return &*names.insert(name).first; }
  TypeInfo* FindType(std::string_view name) const {
    auto it = types_by_name.find(name);
    return it == types_by_name.end() ? nullptr : it->second;
  }
  TypeInfo* TypeNamed(const std::string& name) {
    if (TypeInfo* t = FindType(name)) return t;
    TypeInfo& t = types.emplace_back(name, this);
    types_by_name.emplace(t.name, &t);
    return &t;
  }
  /// Numbers every type reachable from a type without parent (TypeInfo::enter
  /// and leave), in one walk; those on or above a cycle stay at 0.
  void NumberTypes() {
    std::unordered_map<const TypeInfo*, std::vector<TypeInfo*>> children;
    std::vector<TypeInfo*> roots;
    for (TypeInfo& t : types) {
      t.enter = t.leave = 0;
      if (t.parent)
        children[t.parent].push_back(&t);
      else
        roots.push_back(&t);
    }
    std::uint32_t clock = 0;
    std::vector<std::pair<TypeInfo*, std::size_t>> stack;  // a type and its next child
    for (TypeInfo* root : roots) {
      root->enter = ++clock;
      stack.emplace_back(root, 0);
      while (!stack.empty()) {
        auto& [t, next] = stack.back();
        auto it = children.find(t);
        if (it != children.end() && next < it->second.size()) {
          TypeInfo* child = it->second[next++];
          child->enter = ++clock;
          stack.emplace_back(child, 0);
        } else {
          t->leave = ++clock;
          stack.pop_back();
        }
      }
    }
  }
  static std::size_t Hash(std::string_view id) { return std::hash<std::string_view>()(id); }
  // The slot of `id` in `building`: its object or the empty slot it would take.
  std::size_t BuildingSlot(std::string_view id, std::size_t hash) const {
    const std::size_t mask = building.size() - 1;
    const auto tag = static_cast<std::uint32_t>(hash);
    std::size_t i = hash & mask;
    while (building[i].object && (building[i].hash != tag || building[i].object->id != id)) i = (i + 1) & mask;
    return i;
  }
  Object* Find(std::string_view id) const {
    if (!building.empty()) return building[BuildingSlot(id, Hash(id))].object;
    if (index.empty()) return nullptr;
    const std::size_t mask = index.size() - 1;
    std::size_t i = Hash(id) & mask;
    while (index[i] && index[i]->id != id) i = (i + 1) & mask;
    return index[i];
  }
  /// While building: starts fetching the index's slot for `id` into the
  /// cache, for an IndexLast or Find of it soon after (a hint; it changes
  /// nothing).
  void PrefetchSlot(std::string_view id) const {
    if (!building.empty()) __builtin_prefetch(&building[Hash(id) & (building.size() - 1)]);
  }
  /// While building: the position of object `id` in `objects`, or -1.
  std::int64_t Position(std::string_view id) const {
    if (building.empty()) return -1;
    const BuildSlot& slot = building[BuildingSlot(id, Hash(id))];
    return slot.object ? static_cast<std::int64_t>(slot.position) : -1;
  }
  /// While building: adds the object made last, unless its id is taken
  /// (then it returns false and the object stays out of the index).
  bool IndexLast() {
    if (objects.size() * 2 > building.size()) Rehash(std::max<std::size_t>(16, building.size() * 2));
    const Object& o = objects.back();
    const std::size_t hash = Hash(o.id);
    BuildSlot& slot = building[BuildingSlot(o.id, hash)];
    if (slot.object) return false;
    slot = BuildSlot{&objects.back(), static_cast<std::uint32_t>(hash), static_cast<std::uint32_t>(objects.size() - 1)};
    return true;
  }
  /// Keeps the index of the objects and drops what only the builder needs.
  void FinishBuilding() {
    index.assign(building.size(), nullptr);
    for (std::size_t i = 0; i < building.size(); ++i) index[i] = building[i].object;
    std::vector<BuildSlot>().swap(building);
    links.shrink_to_fit();
  }

 private:
  // Full hashes are not kept; only the low 32 bits, which pick the slot as
  // long as the table has at most 2^32 slots.
  void Rehash(std::size_t size) {
    std::vector<BuildSlot> old(size, BuildSlot{nullptr, 0, 0});
    old.swap(building);
    const std::size_t mask = building.size() - 1;
    for (const BuildSlot& slot : old) {
      if (!slot.object) continue;
      std::size_t i = slot.hash & mask;
      while (building[i].object) i = (i + 1) & mask;
      building[i] = slot;
    }
  }

 public:
  /// Counts a fallible call and gives the result injected for it, if any:
  /// the call-numbered faults first, then the objects' tables, then the host-wide one.
  std::optional<HRESULT> Fault(Object* const* targets, std::size_t n, const OpKey& key) {
    std::uint64_t k = ++calls_made;
    if (faultless) [[likely]]
      return std::nullopt;
    if (!call_faults.empty())
      if (const HRESULT* r = call_faults.Find(k)) return *r;
    for (std::size_t i = 0; i < n; ++i)
      if (targets[i] && targets[i]->faults)
        if (const HRESULT* r = targets[i]->faults->Find(key)) return *r;
    if (!host_faults.empty())
      if (const HRESULT* r = host_faults.Find(key)) return *r;
    return std::nullopt;
  }
  std::optional<HRESULT> Fault(Object* object, const OpKey& key) { return Fault(&object, 1, key); }

  /// Runs fallible operation `key` on `object`: an injected failure is
  /// returned without running `work`; otherwise `work` runs and its failure is
  /// returned, or, on success, the injected non-negative result (S_OK when
  /// none). The call is recorded either way.
  template <class Work>
  HRESULT Perform(Object* object, const OpKey& key, Work&& work) {
    const std::optional<HRESULT> injected = Fault(object, key);
    HRESULT hr = (injected && FAILED(*injected)) ? *injected : work();
    if (SUCCEEDED(hr) && injected) hr = *injected;
    Record(key, object, hr);
    return hr;
  }

  void Record(const OpKey& key, const Object* object, HRESULT result) {
    if (recording || recording_lifetimes) [[unlikely]]
      RecordCall(key, object, result);
  }
  void RecordCall(const OpKey& key, const Object* object, HRESULT result);
  void Made(Session::Value v) {
    ++values[static_cast<int>(v)].made;
    ++values[static_cast<int>(v)].live;
  }
  void Gone(Session::Value v) {
    if (values[static_cast<int>(v)].live > 0) --values[static_cast<int>(v)].live;
  }
};

/// Sessions recording lifetime events: a release looks at its own session only
/// while there is one, so that the common case reads one hot global.
extern int g_lifetime_sessions;

// Releases note themselves as lifetime events when the session records them.
inline ULONG Object::Release() {
  if (g_lifetime_sessions != 0 && session->recording_lifetimes) [[unlikely]]
    session->Lifetime("release " + id);
  return ledger.ReleaseCall();
}
inline ULONG Identificator::Release() {
  if (g_lifetime_sessions != 0 && owner->session->recording_lifetimes) [[unlikely]]
    owner->session->Lifetime("release " + owner->id + ".identificator");
  return ledger.ReleaseCall();
}
inline ULONG TypeInfo::Release() {
  ++drops;
  if (g_lifetime_sessions != 0 && session->recording_lifetimes) [[unlikely]]
    session->Lifetime("release type " + name);
  return ledger.ReleaseCall();
}

inline std::span<Object* const> Object::children() const { return {session->links.data() + child_first, child_count}; }

/// The state of the installed session, or null; read by every service, so in
/// line rather than through the session.
extern SessionState* g_current_state;
inline SessionState* Current() { return g_current_state; }

/// Reaches the private members of the stand-in's batch context.
struct Access {
  static BatchContext& batch(VEXIAdpPLMBatchContext* c) { return *static_cast<BatchContext*>(c); }
  static int& set_selected_calls(BatchContext& c) { return c._set_selected_calls; }
  static std::vector<std::string>& selected(BatchContext& c) { return c._selected; }
  static int& last_mode(BatchContext& c) { return c._last_mode; }
  static std::optional<int>& dws_mode(BatchContext& c) { return c._dws_mode; }
  static int& object_managers(BatchContext& c) { return c._object_managers; }
};

}  // namespace hostsim
