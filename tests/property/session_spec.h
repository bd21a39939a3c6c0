// A plain description of a stand-in session: what the generator draws, what
// the model reads and what the builder is fed. Keeping the description apart
// from the built session lets the model work on simple values.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "hostsim/builder.h"
#include "hostsim/session.h"

namespace lucompat_property {

/// An operation (as hostsim::OpName writes it) with the HRESULT it returns.
struct Fault {
  std::string op;
  HRESULT result;
};

struct ObjectSpec {
  std::string id;
  hostsim::Kind kind = hostsim::Kind::Other;
  /// PLM type; nullopt: the kind's default type.
  std::optional<std::string> type;
  /// No adapter identificator at all.
  bool no_identificator = false;
  int status = 0;
  bool status_unwritten = false;
  bool bsf = true;
  std::optional<std::string> workspace;
  std::string extension;
  std::vector<hostsim::Link> children;
  std::optional<std::string> of;
  std::optional<std::string> instance;
  std::optional<std::string> reference;
  std::optional<std::vector<hostsim::Link>> publications;
  std::optional<std::vector<hostsim::Link>> opens;
  std::vector<Fault> faults;
};

struct SessionSpec {
  /// Declared PLM types with their parent.
  std::vector<std::pair<std::string, std::optional<std::string>>> types;
  std::vector<ObjectSpec> objects;
  /// Edited roots of the current editor; nullopt: no current editor.
  std::optional<std::vector<hostsim::Link>> editor_roots;
  std::vector<std::string> ids;
  bool rep_only = false;
  hostsim::HostSettings host;
  std::vector<Fault> host_faults;
  /// FailCall(k, persistent, result) applied after Build; k = 0: none.
  std::uint64_t fail_call = 0;
  bool fail_call_persistent = false;
  HRESULT fail_call_result = E_FAIL;
  /// What the one engine is asked, in order, before the hand-off.
  enum class Call { Editor, Ids, FillIds };
  std::vector<Call> calls{Call::Editor, Call::Ids};
  /// SetPLMContext receives null instead of a batch context.
  bool null_context = false;

  const ObjectSpec* Find(const std::string& id) const;
  /// Number of injected faults of every kind.
  std::size_t FaultCount() const;
};

/// "CheckObjectsInEditor", "CheckObjectsInUX" or "SetPLMIdsInPLMContext".
const char* CallName(SessionSpec::Call call);

/// The type an object really has: its own, the kind's default, or none.
std::optional<std::string> EffectiveType(const ObjectSpec& object);

/// True when `type` is `kind` or has `kind` among its ancestors.
bool IsKindOf(const SessionSpec& session, const std::string& type, const std::string& kind);

/// Feeds the description to a builder and builds the session (FailCall
/// included). BuildError propagates.
std::unique_ptr<hostsim::Session> BuildSession(const SessionSpec& spec);

/// The description as a session file (JSON) that lucompat loads; the calls
/// its one engine is asked are in RunNote.
std::string ToSessionFile(const SessionSpec& spec);
/// What the property run asks of the session beyond its file: the calls of
/// its one engine and the context of the hand-off, as a line in parentheses.
std::string RunNote(const SessionSpec& spec);

}  // namespace lucompat_property
