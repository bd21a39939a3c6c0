// Why a check ended as it did: for each verdict test that ran, the components
// that fail it, and the objects of the session's structure that never reached
// the verdict list, each with the host call that hid it.
//
// Everything is worked out from what the stand-in knows after the run: the
// session model, the call log (each call with its result, so an injected
// failure changes the answer) and the engine's identificator list. Components
// that a test never put to the host because it stopped at the first failure
// are judged from the model the way the host would answer them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/session.h"
#include "session_file.h"

namespace lucompat {

struct Culprit {
  std::string id;
  /// In the user's words: "unsaved (modified)", "in design workspace WS1", …
  std::string reason;
  bool operator==(const Culprit&) const = default;
};

/// One test of the chain as it ran.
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
};

struct UncheckedObject {
  std::string id;
  /// The host call that hid it: "ListChildren failed on R", …
  std::string reason;
  bool operator==(const UncheckedObject&) const = default;
};

struct ScopeNode {
  std::string id;
  /// Position of the node it was reached from; -1 for a root or an id.
  int parent = -1;
  /// How: "root", "id", "child", "of", "instance", "reference",
  /// "publication" or "opens".
  std::string via;
  std::string kind;
  std::optional<std::string> type;
  /// "created", "modified" or "deleted" for an unsaved object.
  std::optional<std::string> unsaved;
  bool bsf = true;
  std::optional<std::string> workspace;
};

struct Explanation {
  /// The tests that ran, in the chain's order.
  std::vector<TestFinding> tests;
  std::vector<UncheckedObject> unchecked;
  /// Every object the session's structure reaches from the roots (or that the
  /// ids name), with the objects openings loaded, in breadth-first order,
  /// each once, at the place the engine's navigation reaches it first; only
  /// when asked for.
  std::vector<ScopeNode> scope;
  /// Number of objects in the scope (listed or not).
  std::size_t scope_size = 0;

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
};

Explanation Explain(const SessionFile& model, const RunFacts& facts);

/// The calls Explain reads, for a run with or without the representation-only
/// test: every call that failed, and those that mark a test's start or whose
/// answer it reads. A log of these alone explains a run as the whole log does.
hostsim::CallFilter ExplainedCalls(bool rep_only);

/// Objects whose type is neither declared under "types" nor built in, in the
/// file's order, each as {id, type}.
struct UndeclaredType {
  std::string id;
  std::string type;
  /// A built-in or declared type one or two typing slips away, or "".
  std::string suggestion;
  bool operator==(const UndeclaredType&) const = default;
};
std::vector<UndeclaredType> UndeclaredTypes(const SessionFile& model);
/// "object "X": type "T" is neither declared under types nor built in (did you mean "U"?)".
std::string Describe(const UndeclaredType& undeclared);

}  // namespace lucompat
