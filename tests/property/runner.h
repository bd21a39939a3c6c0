// Runs one engine over a described session (both check entries in the
// session's order, then the hand-off, then destruction) and checks what must
// hold whatever the host answered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/session.h"
#include "hostsim/trace.h"
#include "model.h"
#include "session_spec.h"

namespace lucompat_property {

/// What the caller's key holds before an entry; still there when the entry
/// wrote none.
inline constexpr const char* kUntouched = "<untouched>";

struct EntryRecord {
  SessionSpec::Call call = SessionSpec::Call::Editor;
  HRESULT result = 0;
  /// nullopt: the key was not written.
  std::optional<std::string> key;
  /// The engine's identificator list afterwards, by object id ("<null>" for
  /// a null element, "<unknown>" for a pointer the session did not hand out).
  std::vector<std::string> identificators;
  /// Size of the engine's component list afterwards.
  int components_left = 0;
  /// Outstanding references afterwards, by ledger entry.
  std::vector<hostsim::Session::Imbalance> outstanding;
  /// Trace lines of the entry: [begin, end) in RunRecord::trace.
  std::size_t begin = 0, end = 0;
};

struct RunRecord {
  /// False when `new` gave no engine (the Windows library's heap had no room):
  /// then nothing else ran.
  bool engine_made = false;
  /// One per SessionSpec::calls element.
  std::vector<EntryRecord> entries;
  HRESULT handoff_result = 0;
  int set_selected_calls = 0;
  std::vector<std::string> selected;
  std::optional<int> dws_mode;
  /// Mode of every navigation unlocker made, in order.
  std::vector<int> unlocker_modes;
  std::vector<hostsim::TraceLine> trace;
  std::uint64_t fallible_calls = 0;
  /// Every host call the stand-in logs (the trace channel's own calls are not
  /// among them), in order: "GetAdpID R -> 0".
  std::vector<std::string> host_calls;
  std::vector<hostsim::Session::Imbalance> imbalances;
  std::vector<hostsim::Session::Imbalance> releases_below_zero;
  std::vector<hostsim::Session::Misuse> misuses;
  bool balanced = false;
  /// Host value objects still alive after the engine is gone, by kind.
  std::vector<std::string> live_values;
};

/// Where the run stands, printed when the watchdog or the call bound stops a
/// run that does not end: the replay command and the session.
void SetReplayNote(const std::string& note);

/// Arms the watchdog: a run that takes longer than `seconds` ends the
/// program with the replay note. 0 disarms it.
void ArmWatchdog(unsigned seconds);

/// The engine a run drives, through what a host command calls: the engine
/// linked with the program (LinkedEngine), or one of another build reached
/// through C functions. Construct and Destroy bracket each run.
class EngineUnderTest {
 public:
  virtual ~EngineUnderTest() = default;
  /// Makes the engine with `new`; false when that gave none (the Windows
  /// library's heap had no room).
  virtual bool Construct() = 0;
  virtual void Destroy() = 0;
  /// An empty list of PLM ids the engine can take, and its end.
  virtual VEXListValVEXPLMID* NewIds() = 0;
  virtual void DeleteIds(VEXListValVEXPLMID* ids) = 0;
  virtual HRESULT CheckObjectsInEditor(VEXUnicodeString& key, unsigned char rep_only) = 0;
  virtual HRESULT CheckObjectsInUX(VEXListValVEXPLMID& ids, VEXUnicodeString& key, unsigned char rep_only) = 0;
  virtual HRESULT SetPLMIdsInPLMContext(VEXListValVEXPLMID& ids) = 0;
  virtual HRESULT SetPLMContext(VEXIAdpPLMBatchContext* context) = 0;
  /// The engine's identificator list, and the size of its component list.
  virtual const VEXListPtrVEXIAdpPLMIdentificator& Identificators() const = 0;
  virtual int ComponentsLeft() const = 0;
};

/// The engine linked with the program (lucompat_property).
EngineUnderTest& LinkedEngine();

/// Runs `spec` on `engine` (the linked one by default). A run that makes
/// more than `call_bound` fallible host calls while tracing ends the program
/// with the replay note.
RunRecord Run(const SessionSpec& spec, std::uint64_t call_bound, EngineUnderTest& engine = LinkedEngine());

/// Properties every run must have, whatever the faults. Empty when all hold.
std::vector<std::string> CheckSound(const SessionSpec& spec, const RunRecord& run, std::uint64_t call_bound);

/// Differences between the run and the model's prediction.
std::vector<std::string> CheckAgainstModel(const Prediction& prediction, const RunRecord& run);

/// Differences between two runs of one session: results, keys,
/// identificators, hand-off, host calls and references, and with
/// `same_trace` the trace (pointers in its lines aside). An engine that reads
/// something uninitialised, or depends on where objects lie, answers
/// differently; so does one whose work depends on the trace channel, which is
/// why a run with the channel switched is compared with `same_trace` false.
std::vector<std::string> CheckSameOutcome(const RunRecord& first, const RunRecord& second, bool same_trace = true);

/// The run's trace, one line per trace line, for failure reports.
std::string DescribeTrace(const RunRecord& run);

/// Everything CheckSameOutcome compares, as "field: value" lines in the
/// run's order (pointers in trace lines as "#"), so that runs of two builds
/// can be compared field by field across processes.
std::vector<std::string> OutcomeFields(const RunRecord& run);

}  // namespace lucompat_property
