/*
 * Collects objects, links, types and faults through chained calls and turns them into a finished
 * Session in Build. Objects enter the session's state as they are added, while links given by name
 * wait in Impl's side lists, since their targets may not exist yet. AllObjectsAdded switches the
 * mode: after it no object can be added, and object links are resolved as they are given. An
 * ObjectBuilder is just a builder and a position, looked up again on each call. Bad input throws
 * BuildError with a JSON pointer to the faulty place; calls in the wrong order throw
 * std::logic_error.
 */
#include "hostsim/builder.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "hash_map.h"
#include "state.h"

namespace hostsim {
namespace {

using Obj = hostsim::Object;

// Every name DefaultTypeName can return is in this list, so Build has registered them all before
// it looks up the default type of each kind.
constexpr const char* kBuiltinTypes[] = {"PLMCoreReference", "PLMCoreRepReference", "PLMCoreInstance",
                                         "PLMCoreRepInstance", "PLMDMTDocument"};

// The id is escaped because it may hold a slash: "a/b" gives "/objects/a~1b", still one token.
std::string ObjectPath(std::string_view id) { return "/objects/" + JsonPointerToken(id); }

// Marks a slot that holds no position. Zero cannot do this, being the first valid position of each
// list.
constexpr std::uint32_t kNone = UINT32_MAX;

// What every object holds until Build: its type, and where its links given
// by name are, if it has any. Eight bytes, so that a million of them stay
// small beside the session being read.
struct Pending {
  // Shares the field with positions in `names`, so a real position must stay below both this value
  // and kNone.
  static constexpr std::uint32_t kNoIdentificator = UINT32_MAX - 1;
  std::uint32_t type = kNone;  // in Impl::names: a type name other than the kind's built-in one; or kNoIdentificator
  std::uint32_t by_name = kNone;  // in Impl::by_name
};

// Links of one object, by name, until Build resolves them (positions in the
// builder's lists of names and of link lists), and the count of its faults
// and null answers, which name the place of the next one. Only objects
// given one of them have one.
struct ByName {
  std::uint32_t of = kNone, instance = kNone, reference = kNone;  // in Impl::names
  std::uint32_t publications = kNone, opens = kNone;              // in Impl::lists
  // Means something only while child_count is not zero; forgetting an object's children resets the
  // count alone.
  std::uint32_t child_first = 0;                                  // in Impl::child_links
  std::uint32_t child_count = 0;
  int fail_count = 0;
  int null_count = 0;
};

}  // namespace

// Null means that an object of this kind has no type unless it is given one by name. Build and
// ObjectBuilder::Type both rely on telling this case apart.
const char* DefaultTypeName(Kind kind) {
  switch (kind) {
    case Kind::Reference:
      return "PLMCoreReference";
    case Kind::Instance:
      return "PLMCoreInstance";
    case Kind::RepReference:
      return "PLMCoreRepReference";
    case Kind::RepInstance:
      return "PLMCoreRepInstance";
    case Kind::Document:
      return "PLMDMTDocument";
    case Kind::Occurrence:
    case Kind::Publication:
    case Kind::Other:
      return nullptr;
  }
  return nullptr;
}

// The name serves both as the last token of an error path and as the key quoted in the message.
const char* LinkFieldName(LinkField field) {
  switch (field) {
    case LinkField::Children:
      return "children";
    case LinkField::Of:
      return "of";
    case LinkField::Instance:
      return "instance";
    case LinkField::Reference:
      return "reference";
    case LinkField::Publications:
      return "publications";
  }
  return "";
}

// The table of which link belongs to which kind. Applies turns a false answer into a BuildError,
// so a new link field or kind has to be entered here before its setter accepts it.
bool KindHas(Kind kind, LinkField field) {
  switch (field) {
    case LinkField::Children:
      return kind == Kind::Reference || kind == Kind::Occurrence;
    case LinkField::Of:
      return kind == Kind::Instance || kind == Kind::RepInstance;
    case LinkField::Instance:
    case LinkField::Reference:
      return kind == Kind::Occurrence;
    case LinkField::Publications:
      return kind == Kind::Reference || kind == Kind::RepReference;
  }
  return false;
}

namespace {

// A text of up to 64 bytes is shown whole; a longer one is cut to at most 48 and its length added.
// So 64 bytes stay as they are, while 65 become 48 bytes, an ellipsis and " (65 bytes)".
constexpr std::size_t kWholeText = 64;
constexpr std::size_t kShownText = 48;

// The first kShownText bytes of `text`, not cutting a UTF-8 character.
std::string_view Head(std::string_view text) {
  // The loop reads text[48], so the text must be longer than 48 bytes; both callers pass only
  // texts above kWholeText. Bytes of the form 10xxxxxx continue a character: if a three-byte one
  // starts at 47, the cut moves from 48 back to 47 and the character is dropped whole.
  std::size_t cut = kShownText;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

// Counts the bytes of the full text, not those of the part shown.
std::string Length(std::string_view text) { return " (" + std::to_string(text.size()) + " bytes)"; }

}  // namespace

std::string Shortened(std::string_view text) {
  if (text.size() <= kWholeText) return std::string(text);
  return std::string(Head(text)) + "…" + Length(text);
}

std::string Quoted(std::string_view text) {
  if (text.size() <= kWholeText) return "\"" + std::string(text) + "\"";
  return "\"" + std::string(Head(text)) + "…\"" + Length(text);
}

// Escapes in a single pass, so the tilde written for a slash is not escaped again: "a/b~c" becomes
// "a~1b~0c". Replacing slashes first and tildes second would spoil it.
std::string JsonPointerToken(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
  return out;
}

// `pending` runs parallel to the session's objects: entry i belongs to object i, and TryAdd must
// grow both or neither. The other lists are reached by position rather than by pointer, because
// they move their elements as they grow.
struct SessionBuilder::Impl {
  std::unique_ptr<Session> session{new Session()};
  std::vector<Pending> pending;
  std::vector<ByName> by_name;
  std::vector<std::string> names;        // type names and link targets of `pending`
  std::vector<std::vector<Link>> lists;  // publications and opened ids of `pending`
  std::vector<Link> child_links;         // the children of every object, one run each
  // In order of declaration, each type with its parent; no parent makes it a root.
  std::vector<std::pair<std::string, std::optional<std::string>>> types;
  hostsim_internal::HashMap<std::string, std::size_t> type_positions;  // in `types`
  // No value means a session without an editor; an empty list means an editor without roots.
  std::optional<std::vector<Link>> editor;
  int host_fail_count = 0;
  std::unordered_set<std::uint64_t> fail_call_numbers;  // of the call-numbered faults
  std::size_t fail_call_count = 0;
  bool all_added = false;  // links are resolved as they are given

  SessionState& state() { return session->state(); }

  // Links of an object of the wrong kind would be silently ignored by the
  // stand-in; they are refused as the session file refuses them.
  void Applies(const Obj& o, LinkField field) {
    if (!KindHas(o.kind, field))
      throw BuildError(ObjectPath(o.id) + "/" + LinkFieldName(field), std::string("key \"") + LinkFieldName(field) +
                                                                          "\" does not apply to an object of kind \"" +
                                                                          KindName(o.kind) + "\"");
  }

  // Stores `value` at a pending object's `slot` of `into` (names or lists),
  // reusing its place when it has one.
  template <class T>
  static void Store(std::uint32_t& slot, std::vector<T>& into, T value) {
    if (slot == kNone) {
      slot = static_cast<std::uint32_t>(into.size());
      into.push_back(std::move(value));
    } else {
      into[slot] = std::move(value);
    }
  }
  void SetName(std::uint32_t& slot, std::string name) { Store(slot, names, std::move(name)); }
  void SetList(std::uint32_t& slot, std::vector<Link> list) { Store(slot, lists, std::move(list)); }
  Obj& object(std::size_t i) { return state().objects[i]; }
  // The links by name of object `i`, made when it has none.
  ByName& ByNameOf(std::size_t i) {
    // A reference into `pending`, so the position assigned below is recorded for the object. The
    // ByName returned lives in a vector that may move when another object gets its first entry, so
    // callers must not hold on to it across such a call.
    std::uint32_t& at = pending[i].by_name;
    if (at == kNone) {
      at = static_cast<std::uint32_t>(by_name.size());
      by_name.emplace_back();
    }
    return by_name[at];
  }
  // The same, or null when it has none.
  ByName* ByNameIfAny(std::size_t i) {
    const std::uint32_t at = pending[i].by_name;
    return at == kNone ? nullptr : &by_name[at];
  }
  // Forgets what object `i` was given by name in `field` (`none` is the
  // field's empty value), for a link given again once every object is in.
  void Forget(std::size_t i, std::uint32_t ByName::*field, std::uint32_t none = kNone) {
    // Only the slot is reset; the stored text or list stays where it is, no longer referred to.
    // Without this, Build would resolve the old name over the newer link.
    if (ByName* links = ByNameIfAny(i)) links->*field = none;
  }

  // Parses an operation name and accepts it only if it works on a single object; `where` is the
  // path reported otherwise. HostOp is its counterpart for host-wide operations.
  OpKey ObjectOp(std::size_t i, std::string_view op, const std::string& where) {
    std::optional<OpKey> key = ParseOpName(op);
    if (!key) throw BuildError(where, "unknown operation " + Quoted(op));
    if (!IsPerObjectOp(key->op))
      throw BuildError(where, Quoted(op) + " is a host-wide operation, not one of object " + Quoted(object(i).id));
    return *key;
  }

  OpKey HostOp(std::string_view op, const std::string& where) {
    std::optional<OpKey> key = ParseOpName(op);
    if (!key) throw BuildError(where, "unknown operation " + Quoted(op));
    if (!IsHostWideOp(key->op))
      throw BuildError(where, Quoted(op) + " is an operation of objects, not a host-wide one");
    return *key;
  }

  // `where` makes the path of the link; it is called only on an error.
  template <class Where>
  Obj* Resolve(std::string_view id, Where&& where) {
    Obj* o = state().Find(id);
    if (!o) throw BuildError(where(), "unknown object " + Quoted(id));
    return o;
  }
  Obj* ResolveField(const Obj& o, std::string_view id, LinkField field) {
    return Resolve(id, [&] { return ObjectPath(o.id) + "/" + LinkFieldName(field); });
  }

  // Link `field` of object `i` to `id`: resolved at once when every object
  // is added, else kept by name (its slot `name` of the pending names) until
  // Build().
  void SetLink(std::size_t i, Obj*& target, std::uint32_t ByName::*name, std::string_view id, LinkField field) {
    // The kind is checked before anything is stored or forgotten, so a refused link leaves the
    // object as it was.
    Obj& o = object(i);
    Applies(o, field);
    if (all_added) {
      Forget(i, name);
      target = ResolveField(o, id, field);
    } else {
      // The slot lies in `by_name` while the text goes into `names`, a separate vector, so the
      // slot's reference stays valid when `names` grows.
      SetName(ByNameOf(i).*name, std::string(id));
    }
  }

  // Gives `o` the children `links[0, count)` as a run of the session's links.
  void ResolveChildren(Obj& o, const Link* links, std::size_t count) {
    SessionState& s = state();
    // The run starts at the present end of the shared list: with 5 links there and 3 children
    // given, the object gets first 5 and count 3, entries 5 to 7. An empty link still takes its
    // entry, as null, so the children keep their order and numbering.
    o.child_first = static_cast<std::uint32_t>(s.links.size());
    for (std::size_t k = 0; k < count; ++k)
      s.links.push_back(
          links[k] ? Resolve(*links[k], [&] { return ObjectPath(o.id) + "/children/" + std::to_string(k); }) : nullptr);
    // Counted once every link is resolved: an unknown id throws, and the
    // object must not claim links it does not have.
    o.child_count = static_cast<std::uint32_t>(count);
  }

  // The object at `position`, null for -1.
  Obj* AtPosition(std::int64_t position) {
    if (position < 0) return nullptr;
    // The sign is tested first, so the cast to unsigned cannot turn a negative position into a
    // huge one.
    if (static_cast<std::uint64_t>(position) >= state().objects.size())
      throw std::out_of_range("ObjectBuilder::LinksAt past the last object");
    return &state().objects[static_cast<std::size_t>(position)];
  }
  std::vector<Obj*> AtPositions(std::span<const std::int64_t> positions) {
    std::vector<Obj*> out;
    out.reserve(positions.size());
    for (std::int64_t position : positions) out.push_back(AtPosition(position));
    return out;
  }

  // Keeps one result per link, null for an empty one, so positions match the caller's list. The
  // index also ends the error path: an unknown third entry under "/objects/a/opens" is reported at
  // "/objects/a/opens/2".
  std::vector<Obj*> ResolveList(const std::vector<Link>& links, const std::string& where) {
    std::vector<Obj*> out;
    out.reserve(links.size());
    for (std::size_t k = 0; k < links.size(); ++k)
      out.push_back(links[k] ? Resolve(*links[k], [&] { return where + "/" + std::to_string(k); }) : nullptr);
    return out;
  }
};

SessionBuilder::SessionBuilder() : _impl(std::make_unique<Impl>()) {}
SessionBuilder::~SessionBuilder() = default;

ObjectBuilder SessionBuilder::Add(Kind kind, std::string id) {
  // TryAdd gives the id back when it refuses it, which is why `id` can still be used for the
  // message below.
  if (std::optional<ObjectBuilder> added = TryAdd(kind, id)) return *added;
  throw BuildError(ObjectPath(id), "duplicate object id " + Quoted(id));
}

std::optional<ObjectBuilder> SessionBuilder::TryAdd(Kind kind, std::string& id) {
  if (_impl->all_added) throw std::logic_error("SessionBuilder::Add after AllObjectsAdded");
  SessionState& s = _impl->state();
  // The object is appended first and indexed second, so a duplicate has to be undone. The id is
  // moved back to the caller before pop_back destroys the object holding it, and `pending` grows
  // only on success, which keeps the two lists in step.
  s.objects.emplace_back(&s, kind, std::move(id));
  if (!s.IndexLast()) {
    id = std::move(s.objects.back().id);
    s.objects.pop_back();
    return std::nullopt;
  }
  _impl->pending.emplace_back();
  return ObjectBuilder(this, s.objects.size() - 1);
}

ObjectBuilder SessionBuilder::Object(std::string_view id) {
  std::int64_t position = _impl->state().Position(id);
  if (position >= 0) return ObjectBuilder(this, static_cast<std::size_t>(position));
  throw BuildError(ObjectPath(id), "unknown object " + Quoted(id));
}

ObjectBuilder SessionBuilder::At(std::size_t position) {
  if (position >= _impl->state().objects.size()) throw std::out_of_range("SessionBuilder::At past the last object");
  return ObjectBuilder(this, position);
}

bool SessionBuilder::Has(std::string_view id) const { return _impl->state().Find(id) != nullptr; }

std::int64_t SessionBuilder::PositionOf(std::string_view id) const { return _impl->state().Position(id); }

std::size_t SessionBuilder::object_count() const { return _impl->state().objects.size(); }

void SessionBuilder::Prefetch(std::string_view id) const { _impl->state().PrefetchSlot(id); }

// Nothing sets the flag back for this session; only Build does, by starting a fresh Impl. Links
// given by name earlier are not resolved here but still wait for Build.
SessionBuilder& SessionBuilder::AllObjectsAdded() {
  _impl->all_added = true;
  return *this;
}

SessionBuilder& SessionBuilder::Type(std::string name, std::optional<std::string> parent) {
  // The name is copied into the map, so it can still be moved into `types` below. The size taken
  // here is the position the new entry will get. A name declared again keeps its first position
  // and only has its parent replaced.
  auto [at, fresh] = _impl->type_positions.try_emplace(name, _impl->types.size());
  if (fresh)
    _impl->types.emplace_back(std::move(name), std::move(parent));
  else
    _impl->types[at->second].second = std::move(parent);
  return *this;
}

// The roots stay by name until Build even after AllObjectsAdded, so an unknown root is reported
// only there.
SessionBuilder& SessionBuilder::Editor(std::vector<Link> roots) {
  _impl->editor = std::move(roots);
  return *this;
}

SessionBuilder& SessionBuilder::NoEditor() {
  _impl->editor.reset();
  return *this;
}

SessionBuilder& SessionBuilder::Ids(std::vector<std::string> ids) {
  _impl->state().ids = std::move(ids);
  return *this;
}

SessionBuilder& SessionBuilder::EntryPoint(hostsim::Entry entry) {
  _impl->state().entry = entry;
  return *this;
}

SessionBuilder& SessionBuilder::RepOnly(bool rep_only) {
  _impl->state().rep_only = rep_only;
  return *this;
}

// Refers to the settings of the session being built. Build hands that session to the caller, so
// ask again before setting up the next one.
HostSettings& SessionBuilder::Host() { return _impl->state().settings; }

SessionBuilder& SessionBuilder::Fail(std::string_view op) {
  // The path holds the position of this call among the Fail calls, from 0. The count moves on even
  // when HostOp then refuses the name, so the next call is numbered after it.
  std::string where = "/host/fail/" + std::to_string(_impl->host_fail_count++);
  _impl->state().host_faults.Set(_impl->HostOp(op, where), E_FAIL);
  _impl->state().FaultsChanged();
  return *this;
}

// The path names the operation itself, not a running number as in Fail, so no count is kept.
SessionBuilder& SessionBuilder::Result(std::string_view op, HRESULT result) {
  _impl->state().host_faults.Set(_impl->HostOp(op, "/host/results/" + JsonPointerToken(op)), result);
  _impl->state().FaultsChanged();
  return *this;
}

SessionBuilder& SessionBuilder::FailCall(std::uint64_t call, bool persistent, HRESULT result) {
  // A lambda, so that the path is built only for an error. It uses the count of the faults
  // accepted so far: a refused call does not move it, unlike the count in Fail.
  auto where = [&] { return "/host/fail_calls/" + std::to_string(_impl->fail_call_count) + "/call"; };
  if (call == 0) throw BuildError(where(), "call numbers count from 1");
  // insert reports false for a number already in the set, so a call can have only one fault,
  // whatever its result or persistence.
  if (!_impl->fail_call_numbers.insert(call).second)
    throw BuildError(where(), "call " + std::to_string(call) + " already has a fault");
  ++_impl->fail_call_count;
  _impl->state().call_faults.Add(call, persistent, result);
  _impl->state().FaultsChanged();
  return *this;
}

// Types come first because objects point to them, and names are resolved once the list of objects
// is complete. The session is then moved out and the builder starts over empty, ready for another
// one.
std::unique_ptr<Session> SessionBuilder::Build() {
  Impl& b = *_impl;
  SessionState& s = b.state();

  // Types: the built-ins, then the declared ones with their parents.
  for (const char* name : kBuiltinTypes) s.TypeNamed(name);
  for (const auto& [name, parent] : b.types) s.TypeNamed(name);
  // A second pass, because a parent may be declared after its child: by now every declared name is
  // registered, and FindType finds it.
  for (const auto& [name, parent] : b.types) {
    TypeInfo* t = s.FindType(name);
    t->parent = parent ? s.TypeNamed(*parent) : nullptr;
    s.declared_types.push_back(t);
  }
  // A type whose ancestors never end is left unnumbered by the walk down
  // from the types without parent: it is on a cycle or below one.
  s.NumberTypes();
  // With A under B, B under A, and C under B, the walk reaches none of the three, so each still
  // has 0 in `enter`; the error names the one declared first.
  for (const auto& [name, parent] : b.types)
    if (s.FindType(name)->enter == 0)
      throw BuildError("/types/" + JsonPointerToken(name), "cycle in the type hierarchy at " + Quoted(name));

  // The built-in type of each kind, looked up once: most objects have theirs.
  constexpr std::size_t kKinds = static_cast<std::size_t>(Kind::Other) + 1;
  // Indexed by the kind's value, so Kind::Other must remain the highest enumerator; one placed
  // after it would index past the end.
  TypeInfo* default_types[kKinds] = {};
  for (std::size_t k = 0; k < kKinds; ++k)
    if (const char* name = DefaultTypeName(static_cast<Kind>(k))) default_types[k] = s.FindType(name);

  for (std::size_t i = 0; i < s.objects.size(); ++i) {
    Obj& o = s.objects[i];
    const Pending& pending = b.pending[i];
    // Must be tested before the general case: this mark also differs from kNone and would be taken
    // for a position in `names`.
    if (pending.type == Pending::kNoIdentificator) {
      o.type = nullptr;
    } else if (pending.type != kNone) {
      o.type = s.TypeNamed(b.names[pending.type]);
    } else {
      o.type = default_types[static_cast<std::size_t>(o.kind)];  // null for a kind without one
    }
    // Links given after AllObjectsAdded are in place already.
    const ByName* links = b.ByNameIfAny(i);
    if (!links) continue;
    const ByName& p = *links;
    // The count is 0 for an object given no children, and also for one whose children were given
    // again after AllObjectsAdded; that one has its run already, and it must not be replaced.
    if (p.child_count) b.ResolveChildren(o, &b.child_links[p.child_first], p.child_count);
    if (p.of != kNone) o.of = b.ResolveField(o, b.names[p.of], LinkField::Of);
    if (p.instance != kNone) o.instance = b.ResolveField(o, b.names[p.instance], LinkField::Instance);
    if (p.reference != kNone) o.reference = b.ResolveField(o, b.names[p.reference], LinkField::Reference);
    // Replaces the empty list that SetPublications put on the object when the names were given.
    if (p.publications != kNone)
      o.extras().publications = b.ResolveList(b.lists[p.publications], ObjectPath(o.id) + "/publications");
    if (p.opens != kNone) o.extras().opens = b.ResolveList(b.lists[p.opens], ObjectPath(o.id) + "/opens");
  }

  // The flag is kept apart from the roots, so an editor with an empty root list still counts as
  // one.
  if (b.editor) {
    s.has_editor = true;
    s.editor_roots = b.ResolveList(*b.editor, "/editor/roots");
  }

  s.NumberTypes();  // again, with the types the objects named
  s.call_faults.Prepare();
  s.FaultsChanged();
  s.FinishBuilding();
  // Taken out before `_impl` is replaced, which destroys the Impl that `b` refers to.
  // ObjectBuilders made earlier now point into an empty builder and must not be used again.
  std::unique_ptr<Session> session = std::move(b.session);
  _impl = std::make_unique<Impl>();
  return session;
}

// Gives each setter `impl` and its object `o`. The object is looked up by position on every call,
// so a kept ObjectBuilder holds no pointer that could go stale while objects are being added. The
// cast to void avoids a warning in setters that do not use `o`.
#define HOSTSIM_OBJECT_PARTS                     \
  SessionBuilder::Impl& impl = *_builder->_impl; \
  Obj& o = impl.object(_index);                  \
  (void)o

ObjectBuilder& ObjectBuilder::Type(std::string name) {
  HOSTSIM_OBJECT_PARTS;
  std::uint32_t& type = impl.pending[_index].type;
  // The mark has to go before SetName, which would take it for an existing position and write far
  // outside `names`.
  if (type == Pending::kNoIdentificator) type = kNone;
  // The kind's built-in type is what an object without a type gets.
  const char* default_name = DefaultTypeName(o.kind);
  // Naming the built-in type of the kind, such as "PLMCoreReference" for a Reference, counts as
  // giving no type: nothing is stored, and Build fills in the default. For a kind without a
  // built-in type every name is stored.
  if (default_name && name == default_name)
    type = kNone;
  else
    impl.SetName(type, std::move(name));
  return *this;
}

ObjectBuilder& ObjectBuilder::NoIdentificator() {
  HOSTSIM_OBJECT_PARTS;
  // Overwrites a type given before, and a later call of Type undoes it: the last of the two calls
  // counts.
  impl.pending[_index].type = Pending::kNoIdentificator;
  return *this;
}

ObjectBuilder& ObjectBuilder::Status(int status) {
  HOSTSIM_OBJECT_PARTS;
  o.status = status;
  // A status given after StatusUnwritten cancels it. The other way round, StatusUnwritten leaves
  // the value of `status` in place and sets only the flag.
  o.status_unwritten = false;
  return *this;
}

ObjectBuilder& ObjectBuilder::StatusUnwritten() {
  HOSTSIM_OBJECT_PARTS;
  o.status_unwritten = true;
  return *this;
}

ObjectBuilder& ObjectBuilder::Bsf(bool bsf) {
  HOSTSIM_OBJECT_PARTS;
  o.bsf = bsf;
  return *this;
}

ObjectBuilder& ObjectBuilder::Workspace(std::optional<std::string> workspace) {
  HOSTSIM_OBJECT_PARTS;
  // Only a missing value gives null; an empty workspace is interned like any other. Extension
  // differs, as an empty text there means none.
  o.workspace = workspace ? o.session->Intern(*workspace) : nullptr;
  return *this;
}

ObjectBuilder& ObjectBuilder::Extension(std::string extension) {
  HOSTSIM_OBJECT_PARTS;
  o.extension = extension.empty() ? nullptr : o.session->Intern(extension);
  return *this;
}

// Serves both overloads of Children: a temporary list has its strings moved out, a const one is
// copied. Each call replaces the children given before rather than adding to them.
template <class List>
ObjectBuilder& ObjectBuilder::SetChildren(List&& children) {
  HOSTSIM_OBJECT_PARTS;
  impl.Applies(o, LinkField::Children);
  if (impl.all_added) {
    impl.Forget(_index, &ByName::child_count, 0);
    impl.ResolveChildren(o, children.data(), children.size());
    return *this;
  }
  ByName& p = impl.ByNameOf(_index);
  // The run is noted before the links are appended, so the present size is its start: with 2 links
  // stored and 3 given, first is 2 and count is 3. An object given children twice points to its
  // later run.
  p.child_first = static_cast<std::uint32_t>(impl.child_links.size());
  p.child_count = static_cast<std::uint32_t>(children.size());
  // A const argument makes List a reference to a const vector, which selects the copy; a moved one
  // selects the branch with move iterators.
  if constexpr (std::is_const_v<std::remove_reference_t<List>>)
    impl.child_links.insert(impl.child_links.end(), children.begin(), children.end());
  else
    impl.child_links.insert(impl.child_links.end(), std::make_move_iterator(children.begin()),
                            std::make_move_iterator(children.end()));
  return *this;
}

ObjectBuilder& ObjectBuilder::Children(std::vector<Link>&& children) { return SetChildren(std::move(children)); }
ObjectBuilder& ObjectBuilder::Children(const std::vector<Link>& children) { return SetChildren(children); }

ObjectBuilder& ObjectBuilder::Of(std::string_view id) {
  HOSTSIM_OBJECT_PARTS;
  // The two arguments name the same link in its two forms: the object's resolved pointer and the
  // slot of its pending name. They must match, here and in the two setters below.
  impl.SetLink(_index, o.of, &ByName::of, id, LinkField::Of);
  return *this;
}

ObjectBuilder& ObjectBuilder::Instance(std::string_view id) {
  HOSTSIM_OBJECT_PARTS;
  impl.SetLink(_index, o.instance, &ByName::instance, id, LinkField::Instance);
  return *this;
}

ObjectBuilder& ObjectBuilder::Reference(std::string_view id) {
  HOSTSIM_OBJECT_PARTS;
  impl.SetLink(_index, o.reference, &ByName::reference, id, LinkField::Reference);
  return *this;
}

// The kind is checked in both modes, but unknown ids are reported at once only after
// AllObjectsAdded; before that, they surface in Build.
template <class List>
ObjectBuilder& ObjectBuilder::SetPublications(List&& items) {
  HOSTSIM_OBJECT_PARTS;
  impl.Applies(o, LinkField::Publications);
  if (impl.all_added) {
    impl.Forget(_index, &ByName::publications);
    o.extras().publications = impl.ResolveList(items, ObjectPath(o.id) + "/publications");
  } else {
    impl.SetList(impl.ByNameOf(_index).publications, std::vector<Link>(std::forward<List>(items)));
    o.extras().publications.emplace();  // offers PLMIPublications from now on
  }
  return *this;
}

ObjectBuilder& ObjectBuilder::Publications(std::vector<Link>&& items) { return SetPublications(std::move(items)); }
ObjectBuilder& ObjectBuilder::Publications(const std::vector<Link>& items) { return SetPublications(items); }

// Makes no check of the kind, unlike the other link setters: `opens` is not a LinkField and is
// accepted for every object. Its paths are therefore spelled out here and in Build.
template <class List>
ObjectBuilder& ObjectBuilder::SetOpens(List&& ids) {
  HOSTSIM_OBJECT_PARTS;
  if (impl.all_added) {
    impl.Forget(_index, &ByName::opens);
    o.extras().opens = impl.ResolveList(ids, ObjectPath(o.id) + "/opens");
  } else {
    impl.SetList(impl.ByNameOf(_index).opens, std::vector<Link>(std::forward<List>(ids)));
  }
  return *this;
}

ObjectBuilder& ObjectBuilder::Opens(std::vector<Link>&& ids) { return SetOpens(std::move(ids)); }
ObjectBuilder& ObjectBuilder::Opens(const std::vector<Link>& ids) { return SetOpens(ids); }

ObjectBuilder& ObjectBuilder::Fail(std::string_view op) {
  HOSTSIM_OBJECT_PARTS;
  // The count lives in the object's ByName, so a first fault creates one even for an object
  // without links. Build then finds every slot in it empty and resolves nothing.
  std::string where = ObjectPath(o.id) + "/fail/" + std::to_string(impl.ByNameOf(_index).fail_count++);
  OpKey key = impl.ObjectOp(_index, op, where);
  impl.state().FaultsOf(o).Set(key, E_FAIL);
  impl.state().FaultsChanged();
  return *this;
}

ObjectBuilder& ObjectBuilder::Result(std::string_view op, HRESULT result) {
  HOSTSIM_OBJECT_PARTS;
  OpKey key = impl.ObjectOp(_index, op, ObjectPath(o.id) + "/results/" + JsonPointerToken(op));
  impl.state().FaultsOf(o).Set(key, result);
  impl.state().FaultsChanged();
  return *this;
}

ObjectBuilder& ObjectBuilder::AnswerNull(std::string_view op) {
  HOSTSIM_OBJECT_PARTS;
  std::string where = ObjectPath(o.id) + "/null/" + std::to_string(impl.ByNameOf(_index).null_count++);
  OpKey key = impl.ObjectOp(_index, op, where);
  // Checked after ObjectOp, so an unknown or host-wide name gets its own message and only a valid
  // operation other than a query ends here.
  if (key.op != Op::QueryInterface)
    throw BuildError(where, Quoted(op) + " is not a query: only QueryInterface:<interface> can answer null");
  // One bit for each interface, so calls add up: an argument of 3 sets 0x0008. The mask has 16
  // bits, and an argument of 16 or more would be lost in the cast.
  o.null_queries |= static_cast<std::uint16_t>(1u << key.arg);
  impl.state().has_null_answers = true;
  return *this;
}

// The same links as the setters by name, given as positions of objects, which saves the lookup of
// each id. It needs the complete list of objects, hence the check of the mode.
ObjectBuilder& ObjectBuilder::LinksAt(LinkField field, std::span<const std::int64_t> positions) {
  HOSTSIM_OBJECT_PARTS;
  if (!impl.all_added) throw std::logic_error("ObjectBuilder::LinksAt before AllObjectsAdded");
  impl.Applies(o, field);
  // What was given by name before is replaced.
  switch (field) {
    case LinkField::Children: {
      SessionState& s = impl.state();
      impl.Forget(_index, &ByName::child_count, 0);
      // The same layout as in ResolveChildren: a new run at the end of the shared list, with the
      // count set only once every position has been accepted.
      o.child_first = static_cast<std::uint32_t>(s.links.size());
      for (std::int64_t position : positions) s.links.push_back(impl.AtPosition(position));
      o.child_count = static_cast<std::uint32_t>(positions.size());
      break;
    }
    case LinkField::Of:
    case LinkField::Instance:
    case LinkField::Reference: {
      // These links hold exactly one object, so the -1 that stands for null in the lists is
      // refused here.
      if (positions.size() != 1 || positions[0] < 0)
        throw std::invalid_argument("ObjectBuilder::LinksAt: one position for of, instance or reference");
      // Looked up before any Forget, so a position past the end throws while the earlier link is
      // still in place.
      Obj* target = impl.AtPosition(positions[0]);
      if (field == LinkField::Of) {
        impl.Forget(_index, &ByName::of);
        o.of = target;
      } else if (field == LinkField::Instance) {
        impl.Forget(_index, &ByName::instance);
        o.instance = target;
      } else {
        impl.Forget(_index, &ByName::reference);
        o.reference = target;
      }
      break;
    }
    case LinkField::Publications:
      impl.Forget(_index, &ByName::publications);
      o.extras().publications = impl.AtPositions(positions);
      break;
  }
  return *this;
}

// Takes -1 for a null entry and, like Opens, any kind of object.
ObjectBuilder& ObjectBuilder::OpensAt(std::span<const std::int64_t> positions) {
  HOSTSIM_OBJECT_PARTS;
  if (!impl.all_added) throw std::logic_error("ObjectBuilder::OpensAt before AllObjectsAdded");
  impl.Forget(_index, &ByName::opens);
  o.extras().opens = impl.AtPositions(positions);
  return *this;
}

const std::string& ObjectBuilder::id() const { return _builder->_impl->object(_index).id; }

}  // namespace hostsim
