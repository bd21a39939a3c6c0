// Why a check ended as it did: for each verdict test that ran, the components
// that fail it, and the objects of the session's structure that never reached
// the verdict list, each with the host call that hid it.
//
// Everything is worked out from what the stand-in knows after the run: the
// session's objects as they were built, read by position, the call log (each
// call with its result, so an injected failure changes the answer) and the
// engine's identificator list. Components that a test never put to the host
// because it stopped at the first failure are judged from the session's
// objects the way the host would answer them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "hostsim/session.h"
#include "session_model.h"

namespace lucompat {

/// The place of an object in the scope: an entry of PathTree, or kNoPath.
using PathRef = std::uint32_t;
inline constexpr PathRef kNoPath = UINT32_MAX;

/// The ways from the roots down to the objects an explanation names, each
/// object on them kept once: a culprit deep in a large tree costs one entry,
/// the ancestors it shares with others none.
///
/// A path is given whole up to kPathShown ids; a deeper one as its first
/// kPathHead ids, kPathGap ("…") and its last ones, kPathShown in all, so
/// that every report names each object in bounded room (a chain of 20,000
/// unsaved references would otherwise write 2 * 10^8 ids) while the root,
/// the object and its nearest ancestors stay. Each entry keeps its ancestor
/// at the head's end, so that a path costs kPathShown steps at any depth.
class PathTree {
 public:
  static constexpr std::size_t kPathShown = 32;
  static constexpr std::size_t kPathHead = 8;
  static constexpr const char* kPathGap = "…";

  /// Adds `id` below `parent` (kNoPath: a root or an id of the list).
  PathRef Add(std::string id, PathRef parent) {
    const auto self = static_cast<PathRef>(_entries.size());
    const std::size_t depth = parent == kNoPath ? 0 : _entries[parent].depth + 1;
    _entries.push_back({std::move(id), parent, depth, depth < kPathHead ? self : _entries[parent].head});
    return self;
  }
  /// The ids from the root down to `at` (shortened past kPathShown, as
  /// above); empty for kNoPath.
  std::vector<std::string> Path(PathRef at) const;
  /// "Bike > RearI > Brake", shortened the same way.
  std::string Text(PathRef at) const;
  std::size_t size() const { return _entries.size(); }

 private:
  struct Entry {
    std::string id;
    PathRef parent;
    std::size_t depth;  // 0 for a root
    PathRef head;       // its ancestor at depth kPathHead - 1, or itself above that
  };
  std::vector<Entry> _entries;
};

struct Culprit {
  std::string id;
  /// In the user's words: "unsaved (modified)", "in design workspace WS1", …
  std::string reason;
  /// Where it lies, in Explanation::paths.
  PathRef path = kNoPath;
  /// Its session position.
  std::uint32_t at = UINT32_MAX;
  bool operator==(const Culprit&) const = default;
};

/// One test of the chain as it ran, or, for a test the chain stopped before,
/// what the engine's own test method finds on the same list.
struct TestFinding {
  /// The key the test writes without its "ErrorMsg." prefix, in the order
  /// the chain runs them: "OnlyRepInSession", "NeedSave", "NOTBSFObjFound",
  /// "DWSObjFound", "E-RObjFound".
  std::string test;
  /// The test wrote the key.
  bool failed = false;
  /// Components of the verdict list that fail it, in the list's order, each
  /// once.
  std::vector<Culprit> culprits;
  /// The host-wide answer that decided the test, when one did:
  /// "GetBSFMinors …", "IsAttachedToWorkspace@1 …", "IsProcessAnyMinorActive …".
  std::optional<std::string> host_answer;
  /// Why the test failed with no culprit to name, when it did.
  std::optional<std::string> note;
  /// The chain reached it. When it did not, the rest is a preview: the
  /// engine's test method run on the verdict list and identificators the
  /// check held, on the session the check ran on.
  bool ran = true;
  /// A preview's test fails: it would write its key, or (the unsaved-change
  /// detection) end the check without one.
  bool would_fail = false;
};

/// A test that would fail on an object the check never saw, and why.
struct WouldFail {
  std::string test;
  std::string reason;
  bool operator==(const WouldFail&) const = default;
};

struct UncheckedObject {
  std::string id;
  /// The host call that hid it: "ListChildren failed on R", …
  std::string reason;
  PathRef path = kNoPath;
  /// What the tests find on it, run on it by the engine's own test methods
  /// (in the chain's order).
  std::vector<WouldFail> would_fail;
  bool operator==(const UncheckedObject&) const = default;
};

/// One object of the scope. A scope holds every object of a session: the
/// texts from small fixed sets are static, the type a name shared by the
/// nodes of that type, so that a node of a million holds little more than its
/// id.
struct ScopeNode {
  std::string id;
  /// Position of the node it was reached from; -1 for a root or an id.
  int parent = -1;
  /// How: "root", "id", "child", "of", "instance", "reference",
  /// "publication" or "opens".
  const char* via = "";
  /// The kind's name (hostsim::KindName).
  const char* kind = "";
  SharedName type;
  /// "created", "modified" or "deleted" for an unsaved object; null
  /// otherwise.
  const char* unsaved = nullptr;
  bool bsf = true;
  std::optional<std::string> workspace;
};

struct Explanation {
  /// The tests that ran, in the chain's order, then previews of those the
  /// chain did not reach (TestFinding::ran false).
  std::vector<TestFinding> tests;
  std::vector<UncheckedObject> unchecked;
  /// Every object the session's structure reaches from the roots (or that the
  /// ids name), with the objects openings loaded, in breadth-first order,
  /// each once, at the place the engine's navigation reaches it first; only
  /// when asked for.
  std::vector<ScopeNode> scope;
  /// Second uses of a node of `scope` (a shared sub-assembly, a cycle):
  /// {position of the node it is used again under, position of the node};
  /// only with `scope`.
  std::vector<std::pair<int, int>> shared;
  /// Number of objects in the scope (listed or not).
  std::size_t scope_size = 0;
  /// The places of the culprits and of the unchecked objects.
  PathTree paths;

  /// The test that wrote the key, or null.
  const TestFinding* KeyTest() const;
};

/// What one run of a check entry left behind.
struct RunFacts {
  hostsim::Entry entry = hostsim::Entry::Editor;
  bool rep_only = false;
  HRESULT hresult = 0;
  std::optional<std::string> key;
  /// The session checked; its call log holds the calls the entry made, in
  /// order, at least those ExplainedCalls keeps.
  const hostsim::Session* session = nullptr;
  /// The engine's identificators right after the entry, by the session
  /// position of their object; -1 for a null element.
  const std::vector<std::int64_t>* identificators = nullptr;
  /// Also list the scope's objects (Explanation::scope).
  bool scope = false;
  /// The verdict list by session positions, when known; otherwise worked out
  /// from the calls (the identifier-list entry) or the identificators.
  const std::vector<std::uint32_t>* verdict = nullptr;
};

/// What a preview needs of a check beyond its explanation: the lists the
/// verdict saw, the engine's occurrence-mode flag, and the place of each
/// object of the scope, by session position.
struct CheckLists {
  std::vector<std::uint32_t> verdict;
  std::vector<std::uint32_t> identificators;
  unsigned char occurrence_mode = 0;
  /// The verdict ran (the entry reached it).
  bool verdict_ran = false;
  /// Session positions of the unchecked objects, in Explanation::unchecked's
  /// order.
  std::vector<std::uint32_t> unchecked;
  /// For each session position, its PathRef in the explanation's paths, or
  /// kNoPath; filled as paths are asked for.
  std::vector<PathRef> path_of;
  /// Each session position's parent position in the scope (UINT32_MAX for a
  /// root or none).
  std::vector<std::uint32_t> parent;
};

/// Explains a run of `facts.session`; with `lists`, also keeps what previews
/// need.
Explanation Explain(const RunFacts& facts, CheckLists* lists = nullptr);

/// Explains runs of the engine's test methods one by one, all on one
/// session.
class TestExplainer {
 public:
  explicit TestExplainer(const hostsim::Session& session);
  TestExplainer(const TestExplainer&) = delete;
  TestExplainer& operator=(const TestExplainer&) = delete;

  /// The finding of test `test` ("NeedSave", "NOTBSFObjFound",
  /// "DWSObjFound", "E-RObjFound") from a run of the engine's test method
  /// alone, whose calls `facts.session` (the session given above) recorded:
  /// `facts.key` is the test's key when its method answered a failure
  /// ("No_Err" otherwise; none when the unsaved-change detection failed),
  /// `facts.verdict` the list it was given.
  TestFinding Explain(const RunFacts& facts, std::string_view test) const;

 private:
  const hostsim::Session& _session;
};

/// The PathRef of session position `at`, adding it and its ancestors to
/// `paths` as needed.
PathRef PathOf(const hostsim::Session& session, CheckLists& lists, PathTree& paths, std::uint32_t at);

/// The calls Explain reads, for a run with or without the representation-only
/// test: every call that failed, and those that mark a test's start or whose
/// answer it reads. A log of these alone explains a run as the whole log does.
hostsim::CallFilter ExplainedCalls(bool rep_only);

/// An object whose type is neither declared under "types" nor built in.
struct UndeclaredType {
  std::string id;
  std::string type;
  /// A built-in or declared type one or two typing slips away, or "".
  std::string suggestion;
  bool operator==(const UndeclaredType&) const = default;
};

/// The session's objects of an undeclared type, by position (the file's
/// order).
std::vector<UndeclaredType> UndeclaredTypes(const hostsim::Session& session);
/// "object "X": type "T" is neither declared under types nor built in (did you mean "U"?)".
std::string Describe(const UndeclaredType& undeclared);

}  // namespace lucompat
