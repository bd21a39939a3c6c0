// An in-memory PLM session behind the host contract. A Session owns every
// object it hands out; objects live as long as the session, so a stray
// Release is counted, never undefined behaviour.
//
// Reference ledger: every COM object of the session (components, their
// identificators, types, iterators, the save scope, completion parameters)
// counts the references it handed out and got back. At rest the session holds
// none, so after a client has given everything back References(name) is 0 for
// every entry and Balanced() is true. A Release on an object whose count is 0
// is recorded and leaves the count at 0.
//
// Fault injection: any fallible operation (ops.h) can be made to fail with
// E_FAIL, or to return a chosen HRESULT, on one object or host-wide. A failing
// operation writes nothing into its out-arguments; a non-negative chosen
// result still does the work. FailCall() fails the k-th fallible call. A
// query of one object can also be made to answer S_OK with a null pointer
// (ObjectBuilder::AnswerNull).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VEXHost.h"
#include "hostsim/ops.h"
#include "hostsim/values.h"

namespace hostsim {

class Object;
class SessionState;

/// A set of operations (by Op, whatever the argument), with whether calls
/// that failed count whatever their operation.
class CallFilter {
 public:
  /// Every call.
  static constexpr CallFilter All() {
    CallFilter f;
    f._ops = ~std::uint64_t{0};
    return f;
  }
  constexpr CallFilter& Add(Op op) {
    _ops |= std::uint64_t{1} << static_cast<unsigned>(op);
    return *this;
  }
  /// Keeps every call that failed as well.
  constexpr CallFilter& AndFailures() {
    _failures = true;
    return *this;
  }
  constexpr bool Keeps(Op op, HRESULT result) const {
    return ((_ops >> static_cast<unsigned>(op)) & 1) != 0 || (_failures && result < 0);
  }

 private:
  std::uint64_t _ops = 0;
  bool _failures = false;
};

/// A recorded call: `object` is the id of the object called, "" for a
/// host-wide call: a view of the session's own copy, valid while the session
/// lives.
struct LoggedCall {
  OpKey key;
  std::string_view object;
  HRESULT result;  // what the call returned (0 for calls without HRESULT)
};

/// The calls a session recorded, in order, kept in blocks of fixed size: the
/// log grows without copying what it holds, and an entry is 16 bytes, the
/// object called named by its position among the session's objects. Indexing
/// and iteration give LoggedCall values, which name the object by id.
class CallLog {
 public:
  /// One recorded call; `object` is a position or kHostWide.
  struct Entry {
    OpKey key;
    std::uint32_t object;
    HRESULT result;
  };
  static constexpr std::uint32_t kHostWide = UINT32_MAX;

  explicit CallLog(const SessionState* state) : _state(state) {}
  CallLog(const CallLog&) = delete;
  CallLog& operator=(const CallLog&) = delete;

  std::size_t size() const { return _size; }
  bool empty() const { return _size == 0; }
  const Entry& entry(std::size_t i) const { return _blocks[i >> kShift][i & kMask]; }
  /// Call `i`, its object named by id.
  LoggedCall operator[](std::size_t i) const;

  class Iterator {
   public:
    Iterator(const CallLog* log, std::size_t i) : _log(log), _i(i) {}
    LoggedCall operator*() const { return (*_log)[_i]; }
    Iterator& operator++() {
      ++_i;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return _i != other._i; }
    bool operator==(const Iterator& other) const { return _i == other._i; }

   private:
    const CallLog* _log;
    std::size_t _i;
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, _size}; }

  void push_back(const Entry& e) {
    if ((_size >> kShift) == _blocks.size()) _blocks.push_back(std::make_unique_for_overwrite<Entry[]>(kBlock));
    _blocks[_size >> kShift][_size & kMask] = e;
    ++_size;
  }
  /// Empties the log and gives its blocks back.
  void clear() {
    std::vector<std::unique_ptr<Entry[]>>().swap(_blocks);
    _size = 0;
  }

 private:
  static constexpr unsigned kShift = 12;  // 4096 entries, 64 KiB a block
  static constexpr std::size_t kBlock = std::size_t{1} << kShift;
  static constexpr std::size_t kMask = kBlock - 1;
  const SessionState* _state;
  std::vector<std::unique_ptr<Entry[]>> _blocks;
  std::size_t _size = 0;
};

enum class Kind : std::uint8_t {
  Reference,
  Instance,
  RepReference,
  RepInstance,
  Occurrence,
  Publication,
  Document,
  Other
};
/// "reference", "instance", "rep_reference", "rep_instance", "occurrence",
/// "publication", "document", "other".
const char* KindName(Kind kind);
std::optional<Kind> ParseKind(std::string_view name);
/// The PLM type an object of `kind` has unless the session names another:
/// the built-in core type of its kind, "PLMDMTDocument" for a document, null
/// for the kinds without a type.
const char* DefaultTypeName(Kind kind);

/// The fields of an object that link to others by id beside `opens`, which
/// every kind has. Each applies only to some kinds (KindHas).
enum class LinkField : std::uint8_t { Children, Of, Instance, Reference, Publications };
/// "children", "of", "instance", "reference", "publications".
const char* LinkFieldName(LinkField field);
/// Whether an object of `kind` has `field`: children a reference or an
/// occurrence, of an instance or a rep instance, instance and reference an
/// occurrence, publications a reference or a rep reference.
bool KindHas(Kind kind, LinkField field);

enum class Entry { Editor, Ids };

/// Host-wide state the contract's functions answer from.
struct HostSettings {
  bool trace = true;  // BatchTrace is active
  bool frame = true;  // an application frame exists
  std::string workshop = "UNIWorkshop";
  bool save_scope = true;          // GetSaveScope gives a scope
  bool process_any_minor = false;  // IsProcessAnyMinorActive
  int dws_support = 0;             // IsVEXQRT_DWSSuppActive
  /// What VEXGetEnv reads; nullopt: the process environment.
  std::optional<std::map<std::string, std::string>> env;
  /// Forces the byte GetBSFMinors writes; nullopt: non-zero when its list
  /// holds an object that is not the best so far.
  std::optional<int> bsf_minors;
};

class Session {
 public:
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  /// The session the host's functions reach, or null.
  static Session* Current();
  /// Makes this the current session and applies its trace setting.
  void Install();
  /// Leaves no session current (if this one is).
  void Uninstall();

  HostSettings& settings();
  const HostSettings& settings() const;

  // What the session file asks to run.
  Entry entry() const;
  bool rep_only() const;
  /// The identifiers for the identifier-list entry, in order.
  const std::vector<std::string>& ids() const;
  /// Appends those identifiers to a host list (a name without object gives an
  /// identifier without identificator).
  void AppendIds(VEXListValVEXPLMID& list) const;
  void AppendIds(VEXListValVEXPLMID& list, const std::vector<std::string>& names) const;
  VEXPLMID MakeId(std::string_view name) const;

  // Objects.
  std::size_t object_count() const;
  /// The object `id` names, or null.
  Object* Find(std::string_view id) const;
  /// Interface pointers of object `id`, as the host would hand them out but
  /// without adding a reference. Null when the kind does not offer it.
  VEXIPLMComponent* Component(std::string_view id) const;
  VEXIAdpPLMIdentificator* Identificator(std::string_view id) const;
  /// The same for the object at `position` (< object_count()), found
  /// without looking its id up.
  VEXIPLMComponent* ComponentAt(std::size_t position) const;
  VEXIAdpPLMIdentificator* IdentificatorAt(std::size_t position) const;
  /// Id of the object behind an interface pointer the session handed out
  /// (its component, identificator or any navigation interface); "" if none.
  std::string NameOf(const void* iface) const;

  // Reference ledger.
  struct Imbalance {
    std::string name;         // e.g. "R", "R.identificator", "type PLMCoreReference"
    std::int64_t difference;  // references handed out minus given back
    bool operator==(const Imbalance&) const = default;
  };
  /// Every ledger entry whose count is not 0, in a stable order.
  std::vector<Imbalance> Imbalances() const;
  /// No imbalance, no release below zero and no misuse.
  bool Balanced() const;
  /// Outstanding references on ledger entry `name` (0 for unknown names).
  std::int64_t References(std::string_view name) const;
  /// Ledger entries that got a Release while at 0, with how many.
  std::vector<Imbalance> ReleasesBelowZero() const;
  /// A reference or handle used out of order: an object called after its
  /// last reference was given back ("used after its release"), or a type
  /// handle made from an adapter type dropped while the reference on that
  /// type was still held ("type handle dropped before the type was released").
  struct Misuse {
    std::string name;  // the ledger entry, e.g. "R.identificator", "type PLMCoreReference"
    std::string what;
    std::uint64_t count;
    bool operator==(const Misuse&) const = default;
  };
  /// Every misuse seen, in the order first seen.
  const std::vector<Misuse>& Misuses() const;

  // Host value objects the client makes and destroys.
  enum class Value { ComponentId, Unlocker, VersioningInfo, ComponentData, Opener, RootsBag, BatchObject };
  struct ValueCount {
    std::uint64_t made = 0;
    std::uint64_t live = 0;
  };
  ValueCount Values(Value value) const;
  /// Mode of every navigation unlocker made, in order.
  const std::vector<int>& unlocker_modes() const;

  // Lifetime log: the order in which a client makes and drops host value
  // objects and gives references back. Off after Build. Events:
  // "make unlocker <mode>", "drop unlocker", "make component id",
  // "drop component id", "make type handle <type>", "drop type handle <type>"
  // ("none" for a handle on no type), "drop string \"<text>\"" (a
  // VEXUnicodeString), "release <ledger entry>", and between them every call
  // the call log would record, as "<operation> <object>" ("<operation>" for a
  // host-wide call).
  void RecordLifetimes(bool on);
  const std::vector<std::string>& lifetimes() const;
  void ClearLifetimes();

  // Call log.
  using Call = LoggedCall;
  /// A call as one line: "GetAdpID RA -> -2147467259" (no object for a
  /// host-wide call).
  static std::string CallText(const Call& call);
  /// Starts or stops recording every call (off after Build).
  void RecordCalls(bool on);
  /// Starts recording only the calls `filter` keeps.
  void RecordCalls(const CallFilter& filter);
  const CallLog& calls() const;
  /// Empties the log and gives its storage back.
  void ClearCalls();
  /// Position of object `id` among the session's objects (the order they
  /// were added in), or -1.
  std::int64_t PositionOf(std::string_view id) const;
  /// Position of the object behind an interface pointer the session handed
  /// out (as NameOf finds it), or -1.
  std::int64_t PositionBehind(const void* iface) const;
  /// Id of the object at `position` (< object_count()).
  const std::string& IdAt(std::size_t position) const;
  /// Position of the object that link `k` of `field` of the object at
  /// `position` names (k = 0 for of, instance and reference), or -1 for a
  /// null link, a link the object does not have, or a position out of range.
  std::int64_t LinkAt(std::size_t position, LinkField field, std::size_t k = 0) const;
  // What the objects are, by position (< object_count()), as they were
  // built, not as a call answers: for a tool that explains a check or draws
  // its scope from the session alone.
  Kind KindAt(std::size_t position) const;
  /// The PLM type's name; null: no adapter identificator.
  const std::string* TypeNameAt(std::size_t position) const;
  /// The to-do status; nullopt: GetTodoStatus writes none.
  std::optional<int> StatusAt(std::size_t position) const;
  bool BsfAt(std::size_t position) const;
  /// The design workspace; null: it belongs to the reference.
  const std::string* WorkspaceAt(std::size_t position) const;
  std::string_view ExtensionAt(std::size_t position) const;
  /// The links of `field`: the elements of children and publications, nulls
  /// included; 1 or 0 for of, instance and reference.
  std::size_t LinkCountAt(std::size_t position, LinkField field) const;
  /// Whether it has a publication list (then it offers PLMIPublications),
  /// even an empty one.
  bool HasPublicationsAt(std::size_t position) const;
  /// Whether it names what opening it loads (else opening loads itself), and
  /// the positions named (-1 for a null element).
  bool HasOpensAt(std::size_t position) const;
  std::size_t OpensCountAt(std::size_t position) const;
  std::int64_t OpensAt(std::size_t position, std::size_t k) const;
  /// The result injected for `key` on the object itself (E_FAIL for a
  /// failure without a chosen result), or null.
  const HRESULT* InjectedAt(std::size_t position, const OpKey& key) const;
  /// The result injected for `key` host-wide, or null.
  const HRESULT* HostInjected(const OpKey& key) const;
  /// Whether query `key` on the object answers S_OK with a null pointer.
  bool AnswersNullAt(std::size_t position, const OpKey& key) const;
  /// Every call-numbered fault, by call number.
  std::size_t call_fault_count() const;
  /// The types declared with SessionBuilder::Type, in their order, with
  /// their parents (null: none).
  struct DeclaredType {
    std::string_view name;
    const std::string* parent;
  };
  std::vector<DeclaredType> DeclaredTypes() const;
  /// Whether type `name` is `kind` or has it among its ancestors (false for
  /// a type the session does not know).
  bool IsKindOf(std::string_view name, std::string_view kind) const;
  /// Whether there is a current editor, and its edited roots by position
  /// (-1 for a null root).
  bool has_editor() const;
  std::size_t EditorRootCount() const;
  std::int64_t EditorRootAt(std::size_t k) const;
  /// Whether anything is injected on the object itself: a failure, a chosen
  /// result or a query answering null.
  bool HasInjectionsAt(std::size_t position) const;
  /// Whether any object answers a query with S_OK and a null pointer
  /// (AnswersNullAt is false everywhere when none does).
  bool has_null_answers() const;

  /// Recorded calls of operation `op_name` (as OpName writes it), on object
  /// `object` when given.
  std::size_t CountCalls(std::string_view op_name, std::string_view object = {}) const;

  // Fault injection after Build.
  /// Makes `key` on object `object` ("" for host-wide) return `result`.
  void SetResult(std::string_view object, OpKey key, HRESULT result);
  void ClearResult(std::string_view object, OpKey key);
  /// Fallible calls made so far.
  std::uint64_t fallible_calls() const;
  /// Fails (with `result`) the k-th fallible call counted from the session's
  /// start (k from 1), and with `persistent` every later one too. k = 0 clears.
  void FailCall(std::uint64_t k, bool persistent, HRESULT result = E_FAIL);
  /// Like FailCall, but keeps the call-numbered faults set before (k >= 1;
  /// replaces the one of the same call). A later fault decides its own call
  /// over an earlier persistent one, and a later persistent one every call
  /// from its number on.
  void AddFailCall(std::uint64_t k, bool persistent, HRESULT result = E_FAIL);

  /// Internal state, for the stand-in's own implementation.
  SessionState& state();

 private:
  friend class SessionBuilder;
  Session();
  // The object of this session behind an interface pointer, or null.
  const Object* Behind(const void* iface) const;
  std::unique_ptr<SessionState> _state;
};

/// A batch context of the stand-in, recording what the engine hands it.
class BatchContext : public VEXIAdpPLMBatchContext {
 public:
  BatchContext();
  ~BatchContext();

  /// Number of SetSelectedObjects calls and what the last one selected (ids
  /// of the objects behind the identificators, "" for null elements).
  int set_selected_calls() const;
  const std::vector<std::string>& selected() const;
  int last_selection_mode() const;
  /// The DWS support mode last set on a batch object of this context.
  std::optional<int> dws_mode() const;
  int object_managers() const;

 private:
  friend struct Access;
  int _set_selected_calls = 0;
  std::vector<std::string> _selected;
  int _last_mode = 0;
  std::optional<int> _dws_mode;
  int _object_managers = 0;
};

/// AddRef and Release calls made on the COM objects of any session (its
/// components, identificators, types, iterators, save scope and completion
/// parameters) since the process started, a Release below zero included.
struct ReferenceCallCount {
  std::uint64_t add_refs = 0;
  std::uint64_t releases = 0;
};
ReferenceCallCount ReferenceCalls();

}  // namespace hostsim
