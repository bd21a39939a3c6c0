/*
 * Gives outside callers access to one simulated session over the state it owns: lookups by id or
 * position, reference-balance reports, call logs and injected failures. Install publishes the
 * state through one global pointer, and the destructor withdraws it if it is still there. Objects
 * link to each other by pointer, and the position-based accessors turn those links into arena
 * positions, with -1 for no target. The ledger reports share one walk, so they agree on order and
 * names. Every change to injected results ends with FaultsChanged, because fallible calls skip the
 * fault tables while the state counts as faultless.
 */
#include "hostsim/session.h"

#include <array>

#include "hostsim/trace.h"
#include "state.h"

namespace hostsim {
namespace {

// Indexed by the numeric value of Kind, so the order here must follow the enumerators: KindName
// and ParseKind both convert by position alone.
constexpr std::array<const char*, 8> kKindNames = {"reference",  "instance",    "rep_reference", "rep_instance",
                                                   "occurrence", "publication", "document",      "other"};

// Visits every ledger entry in a stable order: objects as they were added,
// each followed by its identificator and iterators; then the types, the save
// scope and the completion parameters. `f` gets the ledger and a callable
// that makes the entry's name, so that names are built only when needed.
template <class F>
void ForEachLedger(const SessionState& s, F&& f) {
  for (const Object& o : s.objects) {
    f(o.ledger, [&] { return o.id; });
    // An object without a type offers no identificator, yet its embedded ledger is still visited
    // once it holds a count, so that stray references are not lost from the reports.
    if (o.has_identificator() || o.identificator.ledger.outstanding || o.identificator.ledger.below_zero)
      f(o.identificator.ledger, [&] { return o.id + ".identificator"; });
    // Iterators live in the extras, which are allocated on first use; many objects have none to
    // walk.
    if (o.more)
      for (const auto& it : o.more->iterators)
        f(it->ledger, [&] { return o.id + ".iterator#" + std::to_string(it->number); });
  }
  for (const TypeInfo& t : s.types) f(t.ledger, [&] { return "type " + t.name; });
  f(s.save_scope.ledger, [] { return std::string("save scope"); });
  f(s.completion.ledger, [] { return std::string("completion parameters"); });
}

}  // namespace

// Not owning: the Session keeps its state alive and must clear this pointer before the state goes.
SessionState* g_current_state = nullptr;
// Release tests this before it looks at its own session, so it has to equal the number of sessions
// with recording_lifetimes set.
int g_lifetime_sessions = 0;
ReferenceCallCount g_reference_calls;

namespace {
bool g_huge_page_advice = true;
}  // namespace

void SetHugePageAdvice(bool on) { g_huge_page_advice = on; }
bool HugePageAdvice() { return g_huge_page_advice; }

ReferenceCallCount ReferenceCalls() { return g_reference_calls; }

// Reached when either log is on, so each flag is tested again here. The filter limits only the
// call log; the lifetime log takes every call, which keeps calls and releases in one sequence.
void SessionState::RecordCall(const OpKey& key, const Object* object, HRESULT result) {
  if (recording && recorded.Keeps(key.op, result))
    calls.push_back(
        {key, object ? static_cast<std::uint32_t>(objects.PositionOf(object)) : CallLog::kHostWide, result});
  if (recording_lifetimes) lifetimes.push_back(object ? OpName(key) + " " + object->id : OpName(key));
}

const char* KindName(Kind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

// Exact, case-sensitive match; the index found is the enumerator's value, so "rep_reference" gives
// the Kind with value 2.
std::optional<Kind> ParseKind(std::string_view name) {
  for (std::size_t i = 0; i < kKindNames.size(); ++i)
    if (name == kKindNames[i]) return static_cast<Kind>(i);
  return std::nullopt;
}

// The state keeps this address as its owner, and Current() returns it, so the session must stay
// where it was constructed.
Session::Session() : _state(std::make_unique<SessionState>(this)) {}

Session::~Session() {
  // Takes this session out of the global count if it was still recording; otherwise releases in
  // other sessions would keep paying for the extra test.
  RecordLifetimes(false);
  Uninstall();
}

Session* Session::Current() { return g_current_state ? g_current_state->owner : nullptr; }

// Replaces whichever session was installed, without remembering it. The trace setting is read at
// this moment, so a later change to settings() does not reach SetTraceActive from here until the
// next Install.
void Session::Install() {
  g_current_state = _state.get();
  SetTraceActive(_state->settings.trace);
}

void Session::Uninstall() {
  // Clears the pointer only if it is this session's, so destroying an older session leaves one
  // installed after it in place.
  if (g_current_state == _state.get()) g_current_state = nullptr;
}

HostSettings& Session::settings() { return _state->settings; }
const HostSettings& Session::settings() const { return _state->settings; }
Entry Session::entry() const { return _state->entry; }
bool Session::rep_only() const { return _state->rep_only; }
const std::vector<std::string>& Session::ids() const { return _state->ids; }

void Session::AppendIds(VEXListValVEXPLMID& list) const { AppendIds(list, _state->ids); }

// Keeps the order and any duplicates of `names`. A name without an object is not skipped: its null
// lookup result goes to MakePlmId.
void Session::AppendIds(VEXListValVEXPLMID& list, const std::vector<std::string>& names) const {
  for (const std::string& name : names) Append(list, MakeId(name));
}

VEXPLMID Session::MakeId(std::string_view name) const { return MakePlmId(_state->Find(name)); }

std::size_t Session::object_count() const { return _state->objects.size(); }
Object* Session::Find(std::string_view id) const { return _state->Find(id); }

// Hands out the interface without QueryInterface: no reference is added, no call is recorded and
// the object's kind is not consulted.
VEXIPLMComponent* Session::Component(std::string_view id) const {
  Object* o = _state->Find(id);
  return o ? o->AsComponent() : nullptr;
}

VEXIAdpPLMIdentificator* Session::Identificator(std::string_view id) const {
  Object* o = _state->Find(id);
  return o && o->has_identificator() ? &o->identificator : nullptr;
}

// The position is not checked here, and the same holds for the other accessors by position except
// LinkAt; callers keep it below object_count().
VEXIPLMComponent* Session::ComponentAt(std::size_t position) const {
  return _state->objects[position].AsComponent();
}

VEXIAdpPLMIdentificator* Session::IdentificatorAt(std::size_t position) const {
  Object& o = _state->objects[position];
  return o.has_identificator() ? &o.identificator : nullptr;
}

// Tries the pointer as an object's interface, then as an identificator, then as a publication
// iterator; the last two lead to the owning object. Types, the save scope and the completion
// parameters have no object behind them and give null.
const Object* Session::Behind(const void* iface) const {
  if (!iface) return nullptr;
  // Every interface of the session starts with its VEXBaseUnknown part.
  auto* unknown = static_cast<VEXBaseUnknown*>(const_cast<void*>(iface));
  // The session test keeps out pointers that belong to another live session, whose positions and
  // ids would mean nothing here.
  if (Object* o = ObjectOf(unknown); o && o->session == _state.get()) return o;
  if (Object* o = OwnerOf(dynamic_cast<VEXIAdpPLMIdentificator*>(unknown)); o && o->session == _state.get()) return o;
  if (auto* it = dynamic_cast<PubIterator*>(unknown); it && it->owner->session == _state.get()) return it->owner;
  return nullptr;
}

std::string Session::NameOf(const void* iface) const {
  const Object* o = Behind(iface);
  return o ? o->id : std::string();
}

// Lists references still held. Surplus releases are counted apart and never offset these: one Add
// and two Drops leave outstanding 0 and below_zero 1, so the entry shows up in ReleasesBelowZero
// and not here.
std::vector<Session::Imbalance> Session::Imbalances() const {
  std::vector<Imbalance> out;
  ForEachLedger(*_state, [&](const Ledger& l, auto name) {
    if (l.outstanding != 0) out.push_back({name(), static_cast<std::int64_t>(l.outstanding)});
  });
  return out;
}

// Stricter than an empty Imbalances(): a release below zero or a recorded misuse also makes it
// false.
bool Session::Balanced() const {
  bool balanced = true;
  ForEachLedger(*_state, [&](const Ledger& l, auto) {
    if (l.outstanding != 0 || l.below_zero != 0) balanced = false;
  });
  return balanced && _state->misuses.empty();
}

// Takes names as ForEachLedger builds them, such as "type " plus the type's name, or an id plus
// ".identificator". An unknown name and a balanced entry both give 0; if two entries share a name,
// the later one with references wins.
std::int64_t Session::References(std::string_view name) const {
  std::int64_t count = 0;
  ForEachLedger(*_state, [&](const Ledger& l, auto entry) {
    if (l.outstanding != 0 && entry() == name) count = l.outstanding;
  });
  return count;
}

std::vector<Session::Imbalance> Session::ReleasesBelowZero() const {
  std::vector<Imbalance> out;
  ForEachLedger(*_state, [&](const Ledger& l, auto name) {
    if (l.below_zero != 0) out.push_back({name(), static_cast<std::int64_t>(l.below_zero)});
  });
  return out;
}

const std::vector<Session::Misuse>& Session::Misuses() const { return _state->misuses; }

Session::ValueCount Session::Values(Value value) const { return _state->values[static_cast<int>(value)]; }
const std::vector<int>& Session::unlocker_modes() const { return _state->unlocker_modes; }

// Resets the filter to all calls, whether switching on or off; calls already logged stay until
// ClearCalls.
void Session::RecordCalls(bool on) {
  _state->recording = on;
  _state->recorded = CallFilter::All();
}
void Session::RecordCalls(const CallFilter& filter) {
  _state->recording = true;
  _state->recorded = filter;
}
void Session::RecordLifetimes(bool on) {
  // Counts only a real change, so switching on twice adds one and not two. The comparison must
  // come before the flag is overwritten.
  if (on != _state->recording_lifetimes) g_lifetime_sessions += on ? 1 : -1;
  _state->recording_lifetimes = on;
}
const std::vector<std::string>& Session::lifetimes() const { return _state->lifetimes; }
void Session::ClearLifetimes() { _state->lifetimes.clear(); }
const CallLog& Session::calls() const { return _state->calls; }

LoggedCall CallLog::operator[](std::size_t i) const {
  const Entry& e = entry(i);
  // kHostWide marks a call without an object and is no position, so it is tested before indexing.
  // The id is a view into the object's own string and lives no longer than that.
  return {e.key, e.object == kHostWide ? std::string_view() : std::string_view(_state->objects[e.object].id), e.result};
}

std::int64_t Session::PositionOf(std::string_view id) const {
  const Object* o = _state->Find(id);
  return o ? static_cast<std::int64_t>(_state->objects.PositionOf(o)) : -1;
}

std::int64_t Session::PositionBehind(const void* iface) const {
  const Object* o = Behind(iface);
  return o ? static_cast<std::int64_t>(_state->objects.PositionOf(o)) : -1;
}

const std::string& Session::IdAt(std::size_t position) const { return _state->objects[position].id; }

// Gives -1 for a position or `k` out of range as well as for an absent link. Of, Instance and
// Reference hold at most one target, so only `k` 0 can find it.
std::int64_t Session::LinkAt(std::size_t position, LinkField field, std::size_t k) const {
  if (position >= _state->objects.size()) return -1;
  const Object& o = _state->objects[position];
  const Object* target = nullptr;
  switch (field) {
    case LinkField::Children:
      if (const auto children = o.children(); k < children.size()) target = children[k];
      break;
    case LinkField::Of:
      target = k == 0 ? o.of : nullptr;
      break;
    case LinkField::Instance:
      target = k == 0 ? o.instance : nullptr;
      break;
    case LinkField::Reference:
      target = k == 0 ? o.reference : nullptr;
      break;
    case LinkField::Publications:
      if (o.more && o.more->publications && k < o.more->publications->size()) target = (*o.more->publications)[k];
      break;
  }
  return target ? static_cast<std::int64_t>(_state->objects.PositionOf(target)) : -1;
}

Kind Session::KindAt(std::size_t position) const { return _state->objects[position].kind; }

const std::string* Session::TypeNameAt(std::size_t position) const {
  const TypeInfo* type = _state->objects[position].type;
  return type ? &type->name : nullptr;
}

// Keeps a status that was never written apart from a written status of 0.
std::optional<int> Session::StatusAt(std::size_t position) const {
  const Object& o = _state->objects[position];
  return o.status_unwritten ? std::nullopt : std::optional<int>(o.status);
}

bool Session::BsfAt(std::size_t position) const { return _state->objects[position].bsf; }

const std::string* Session::WorkspaceAt(std::size_t position) const { return _state->objects[position].workspace; }

std::string_view Session::ExtensionAt(std::size_t position) const {
  const std::string* extension = _state->objects[position].extension;
  return extension ? std::string_view(*extension) : std::string_view();
}

// Publications give 0 both for no list and for an empty one; HasPublicationsAt tells the two
// apart.
std::size_t Session::LinkCountAt(std::size_t position, LinkField field) const {
  const Object& o = _state->objects[position];
  switch (field) {
    case LinkField::Children:
      return o.child_count;
    case LinkField::Of:
      return o.of ? 1 : 0;
    case LinkField::Instance:
      return o.instance ? 1 : 0;
    case LinkField::Reference:
      return o.reference ? 1 : 0;
    case LinkField::Publications:
      return o.more && o.more->publications ? o.more->publications->size() : 0;
  }
  return 0;
}

bool Session::HasPublicationsAt(std::size_t position) const {
  const Object& o = _state->objects[position];
  return o.more && o.more->publications;
}

bool Session::HasOpensAt(std::size_t position) const {
  const Object& o = _state->objects[position];
  return o.more && o.more->opens;
}

std::size_t Session::OpensCountAt(std::size_t position) const {
  const Object& o = _state->objects[position];
  return o.more && o.more->opens ? o.more->opens->size() : 0;
}

// An entry may itself be null, which also gives -1; compare `k` with OpensCountAt to tell it from
// the end of the list.
std::int64_t Session::OpensAt(std::size_t position, std::size_t k) const {
  const Object& o = _state->objects[position];
  if (!o.more || !o.more->opens || k >= o.more->opens->size()) return -1;
  const Object* target = (*o.more->opens)[k];
  return target ? static_cast<std::int64_t>(_state->objects.PositionOf(target)) : -1;
}

// Points into the object's fault table, which ClearResult may drop, so do not hold the result
// across a change. Call-numbered and host-wide faults are not considered.
const HRESULT* Session::InjectedAt(std::size_t position, const OpKey& key) const {
  const Object& o = _state->objects[position];
  return o.faults ? o.faults->Find(key) : nullptr;
}

const HRESULT* Session::HostInjected(const OpKey& key) const { return _state->host_faults.Find(key); }

bool Session::AnswersNullAt(std::size_t position, const OpKey& key) const {
  // The range test comes first because a shift by a negative or too large amount is undefined.
  // With null_queries 5 (binary 101), arguments 0 and 2 give true and 1 gives false.
  return key.op == Op::QueryInterface && key.arg >= 0 && key.arg < kIfaceCount &&
         ((_state->objects[position].null_queries >> key.arg) & 1) != 0;
}

std::size_t Session::call_fault_count() const { return _state->call_faults.entries.size(); }

std::vector<Session::DeclaredType> Session::DeclaredTypes() const {
  std::vector<DeclaredType> out;
  out.reserve(_state->declared_types.size());
  for (const TypeInfo* t : _state->declared_types) out.push_back({t->name, t->parent ? &t->parent->name : nullptr});
  return out;
}

bool Session::IsKindOf(std::string_view name, std::string_view kind) const {
  const TypeInfo* type = _state->FindType(name);
  const TypeInfo* of = _state->FindType(kind);
  if (!type || !of) return false;
  // Nested spans mean descent. If A has children B and C, the walk numbers A 1 to 6, B 2 to 3 and
  // C 4 to 5: B is of kind A since 1 <= 2 and 3 <= 6, but C is not of kind B since 5 > 3. An enter
  // of 0 means no span, so both must be numbered.
  if (type->enter != 0 && of->enter != 0) return of->enter <= type->enter && type->leave <= of->leave;
  for (const TypeInfo* t = type; t; t = t->parent)
    if (t == of) return true;
  return false;
}

bool Session::has_editor() const { return _state->has_editor; }

std::size_t Session::EditorRootCount() const { return _state->editor_roots.size(); }

std::int64_t Session::EditorRootAt(std::size_t k) const {
  if (k >= _state->editor_roots.size()) return -1;
  const Object* root = _state->editor_roots[k];
  return root ? static_cast<std::int64_t>(_state->objects.PositionOf(root)) : -1;
}

bool Session::HasInjectionsAt(std::size_t position) const {
  const Object& o = _state->objects[position];
  return (o.faults && !o.faults->empty()) || o.null_queries != 0;
}

bool Session::has_null_answers() const { return _state->has_null_answers; }

void Session::ClearCalls() { _state->calls.clear(); }

std::string Session::CallText(const Call& call) {
  std::string text = OpName(call.key);
  if (!call.object.empty()) text.append(" ").append(call.object);
  return text + " -> " + std::to_string(call.result);
}

// An empty `object` counts calls on any object, host-wide ones included. `op_name` matches the
// full name or the part before '@', so "X" counts "X@Y" and "X@Z" while "X@Y" counts only itself.
std::size_t Session::CountCalls(std::string_view op_name, std::string_view object) const {
  std::size_t n = 0;
  for (const Call& c : _state->calls) {
    if (!object.empty() && c.object != object) continue;
    std::string name = OpName(c.key);
    if (name == op_name || name.substr(0, name.find('@')) == op_name) ++n;
  }
  return n;
}

// An empty `object` sets the host-wide result, which Fault consults last; an id that is not found
// changes no table.
void Session::SetResult(std::string_view object, OpKey key, HRESULT result) {
  if (object.empty()) {
    _state->host_faults.Set(key, result);
  } else if (Object* o = _state->Find(object)) {
    _state->FaultsOf(*o).Set(key, result);
  }
  _state->FaultsChanged();
}

void Session::ClearResult(std::string_view object, OpKey key) {
  if (object.empty()) {
    _state->host_faults.Clear(key);
  } else if (Object* o = _state->Find(object); o && o->faults) {
    o->faults->Clear(key);
    // A table left empty would still be counted in object_fault_tables and keep every fallible
    // call off the fast path.
    _state->DropEmptyFaults(*o);
  }
  _state->FaultsChanged();
}

// Counted even when no fault is set, so a clean run tells which numbers FailCall can aim at; the
// next fallible call is this value plus one.
std::uint64_t Session::fallible_calls() const { return _state->calls_made; }

// Replaces all call-numbered faults; `k` 0 just removes them. Numbers run from the start of the
// session, not from this call, so a one-time fault at a number already passed never fires.
void Session::FailCall(std::uint64_t k, bool persistent, HRESULT result) {
  _state->call_faults.Clear();
  if (k != 0) _state->call_faults.Add(k, persistent, result);
  _state->call_faults.Prepare();
  _state->FaultsChanged();
}

// Adds to the faults already set. With a persistent fault at 3 and a one-time fault at 5, calls 3
// and 4 get the first result, 5 gets its own, and 6 onwards get the first again.
void Session::AddFailCall(std::uint64_t k, bool persistent, HRESULT result) {
  if (k == 0) return;
  _state->call_faults.Add(k, persistent, result);
  // Find does a binary search and reads in_force, so the entries must be sorted and relinked after
  // each addition.
  _state->call_faults.Prepare();
  _state->FaultsChanged();
}

SessionState& Session::state() { return *_state; }

BatchContext::BatchContext() = default;
BatchContext::~BatchContext() = default;
// The fields behind this and the following getters are changed through the references that Access
// hands out.
int BatchContext::set_selected_calls() const { return _set_selected_calls; }
const std::vector<std::string>& BatchContext::selected() const { return _selected; }
int BatchContext::last_selection_mode() const { return _last_mode; }
std::optional<int> BatchContext::dws_mode() const { return _dws_mode; }
int BatchContext::object_managers() const { return _object_managers; }

}  // namespace hostsim
