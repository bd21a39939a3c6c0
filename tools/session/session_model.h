// The model of a session file: every part of the file with its defaults
// filled in, objects indexed by id and types by name (session_index.cpp).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "hostsim/arena.h"
#include "hostsim/builder.h"
#include "hostsim/ops.h"
#include "hostsim/session.h"
#include "session_errors.h"

namespace lucompat {

inline constexpr std::string_view kSessionFormat = "lucompat-session/1";

/// An element of a link list; nullopt stands for a null element.
using Link = hostsim::Link;

/// An operation made to fail or to return a chosen result.
struct Injection {
  hostsim::OpKey op;
  HRESULT result;
};

/// An optional name that the objects carrying the same one share (a session
/// names few distinct types): it reads like std::optional<std::string> and
/// costs one pointer per object, the text being held once per name with a
/// count of its holders.
class SharedName {
 public:
  SharedName() = default;
  SharedName(std::nullopt_t) {}
  SharedName(std::string name) : _node(new Node{std::move(name)}) {}
  SharedName(const char* name) : SharedName(std::string(name)) {}
  SharedName(const std::optional<std::string>& name) {
    if (name) _node = new Node{*name};
  }
  SharedName(const SharedName& other) : _node(other._node) {
    if (_node) _node->holders.fetch_add(1, std::memory_order_relaxed);
  }
  SharedName(SharedName&& other) noexcept : _node(std::exchange(other._node, nullptr)) {}
  SharedName& operator=(SharedName other) noexcept {
    std::swap(_node, other._node);
    return *this;
  }
  ~SharedName() { reset(); }

  void reset() {
    if (_node && _node->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete _node;
    _node = nullptr;
  }
  bool has_value() const { return _node != nullptr; }
  explicit operator bool() const { return has_value(); }
  const std::string& operator*() const { return _node->text; }
  const std::string* operator->() const { return &_node->text; }
  /// A copy of the name, nullopt when there is none.
  std::optional<std::string> Copy() const { return _node ? std::optional<std::string>(_node->text) : std::nullopt; }

  friend bool operator==(const SharedName& a, std::nullopt_t) { return !a._node; }
  friend bool operator==(const SharedName& a, const char* b) { return a._node && a._node->text == b; }
  friend bool operator==(const SharedName& a, const std::string& b) { return a._node && a._node->text == b; }
  friend bool operator==(const SharedName& a, const SharedName& b) {
    return a._node == b._node || (a._node && b._node && a._node->text == b._node->text);
  }

 private:
  struct Node {
    std::string text;
    std::atomic<std::uint32_t> holders{1};
  };
  Node* _node = nullptr;
};

/// An optional int whose flag lies beside its value, so that small fields
/// declared after it fill its padding (std::optional keeps its flag inside a
/// member of its own, whose padding nothing may take).
class OptionalInt {
 public:
  constexpr OptionalInt() noexcept {}
  constexpr OptionalInt(std::nullopt_t) noexcept {}
  constexpr OptionalInt(int value) noexcept : _value(value), _set(true) {}
  constexpr OptionalInt(std::optional<int> value) noexcept : _value(value.value_or(0)), _set(value.has_value()) {}

  constexpr void reset() noexcept { *this = OptionalInt(); }
  constexpr bool has_value() const noexcept { return _set; }
  constexpr explicit operator bool() const noexcept { return _set; }
  constexpr const int& operator*() const noexcept { return _value; }

  friend constexpr bool operator==(const OptionalInt& a, std::nullopt_t) noexcept { return !a._set; }
  friend constexpr bool operator==(const OptionalInt& a, int b) noexcept { return a._set && a._value == b; }

 private:
  int _value = 0;
  bool _set = false;
};

struct ObjectSpec {
  /// The fields that most objects leave empty, kept apart from the object and
  /// made only when one of them is set.
  struct Extra {
    std::optional<std::string> workspace;
    std::string extension;
    std::optional<std::string> instance;
    std::optional<std::string> reference;
    std::optional<std::vector<Link>> publications;
    std::optional<std::vector<Link>> opens;
    std::vector<hostsim::OpKey> fail;
    std::vector<Injection> results;
    /// Queries (QueryInterface:<interface>) that succeed with a null pointer.
    std::vector<hostsim::OpKey> null_queries;
  };

  ObjectSpec() = default;
  ObjectSpec(ObjectSpec&&) noexcept = default;
  ObjectSpec& operator=(ObjectSpec&&) noexcept = default;
  ObjectSpec(const ObjectSpec& other);
  ObjectSpec& operator=(const ObjectSpec& other);
  ~ObjectSpec() = default;

  std::string id;
  std::vector<Link> children;
  /// The PLM type; none: the object has no adapter identificator.
  SharedName type;
  /// The to-do status; none: GetTodoStatus writes nothing.
  [[no_unique_address]] OptionalInt status = 0;
  hostsim::Kind kind = hostsim::Kind::Other;  // in the padding of `status`
  bool bsf = true;

  /// What an instance stands for, or null.
  const std::string* of() const { return _has_of ? &_of : nullptr; }
  void set_of(std::string target) {
    _of = std::move(target);
    _has_of = true;
  }

  /// The rarely set fields; all empty when none is set.
  const Extra& extra() const { return _extra ? *_extra : kNoExtra; }
  /// The rarely set fields, made when they are not yet.
  Extra& mutable_extra() {
    if (!_extra) _extra = std::make_unique<Extra>();
    return *_extra;
  }

 private:
  static const Extra kNoExtra;
  bool _has_of = false;  // in the padding of `status`, after `bsf`
  std::string _of;
  std::unique_ptr<Extra> _extra;
};

/// A call-numbered fault: the `call`-th fallible host call of the run (from 1)
/// returns `result`, once or from then on.
struct CallFault {
  std::uint64_t call = 0;
  HRESULT result = E_FAIL;
  bool once = true;
};

/// What a suite run expects of a session; a part left out is not checked.
struct Expectation {
  /// The message key; a null inside: the entry writes no key.
  std::optional<std::optional<std::string>> key;
  /// The exit status of `lucompat check`.
  std::optional<int> status;
  /// The objects the file accepts as never checked: --strict passes over
  /// them.
  std::vector<std::string> unchecked;
};

struct TypeSpec {
  std::string name;
  std::optional<std::string> parent;
};

/// The parts of a session file beside its objects, defaults filled in.
struct SessionParts {
  hostsim::Entry entry = hostsim::Entry::Editor;
  bool rep_only = false;
  hostsim::HostSettings host;
  std::vector<hostsim::OpKey> host_fail;
  std::vector<Injection> host_results;
  std::vector<CallFault> fail_calls;
  std::vector<TypeSpec> types;
  /// The edited roots; nullopt: there is no current editor.
  std::optional<std::vector<Link>> editor;
  std::vector<std::string> ids;
  /// What the file says a run of it gives; nullopt: it says nothing.
  std::optional<Expectation> expect;
};

/// A whole session file, defaults filled in. Objects stand in the file's order.
struct SessionFile : SessionParts {
  SessionFile() = default;
  SessionFile(SessionFile&&) = default;
  SessionFile& operator=(SessionFile&&) = default;
  SessionFile(const SessionFile&) = delete;
  SessionFile& operator=(const SessionFile&) = delete;

  hostsim::Arena<ObjectSpec> objects;

  /// The object with id `id`, or null.
  const ObjectSpec* Find(std::string_view id) const;
  /// The position in `objects` of the object with id `id`, or -1.
  std::int64_t PositionOf(std::string_view id) const;
  /// Appends `object`; false (and nothing added) when its id is taken.
  bool AddObject(ObjectSpec object);
  /// Indexes the object appended last to `objects`; false (and not indexed)
  /// when its id is taken.
  bool IndexLast();
  /// Prepares the index for about `count` objects.
  void Reserve(std::size_t count);
  /// Starts fetching the index's place for `id` into the cache, for an
  /// IndexLast or Find of it soon after (a hint; it changes nothing).
  void Prefetch(std::string_view id) const;
  /// Whether type `name` is `kind` or has `kind` among its ancestors. The
  /// first call indexes `types` (again when their number changes), so that
  /// each call after it costs two lookups.
  bool IsKindOf(std::string_view name, std::string_view kind) const;

 private:
  // Open addressing over the objects (which the arena never moves); far fewer
  // cache misses than a node-based map on files of a million objects.
  struct Slot {
    std::uint32_t place;  // 1 + the object's position in `objects`; 0 when unused
    std::uint32_t tag;    // the high half of the id's hash
  };
  std::vector<Slot> _slots;
  void Rehash(std::size_t slots);

  // Every type name (declared or named as a parent) with its parent and its
  // span in a depth-first walk of the type forest; a span of 0 marks a type
  // on or below a cycle, which only a model built by hand has.
  struct TypeNode {
    std::uint32_t parent;  // kNoParent: none
    std::uint32_t enter = 0, leave = 0;
  };
  static constexpr std::uint32_t kNoParent = UINT32_MAX;
  struct TypeIndex;
  mutable std::shared_ptr<const TypeIndex> _type_index;

 public:
  /// Indexes `types` for IsKindOf now. The loader does so for the models it
  /// makes, so that they can be read from several threads.
  const TypeIndex& IndexTypes() const;
};

/// A loaded file or the reasons it was refused.
class LoadResult : public Loaded<SessionFile> {
 public:
  using Loaded::Loaded;
  SessionFile& file() { return value(); }
};

}  // namespace lucompat
