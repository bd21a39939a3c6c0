/*
 * Plays one session spec against an engine on the simulated host and judges what came of it. Run
 * installs the session and a trace sink, makes the entry calls and the hand-off, destroys the
 * engine and only then reads the reference ledger, so its order of steps decides what the record
 * means. The record then goes to separate judges: one for rules that hold under faults too, one
 * against the model's prediction, one against a second run. They return problem texts, and an
 * empty list means agreement. The replay note and the watchdog share a static buffer, so the note
 * has to be set before the watchdog is armed.
 */
#include "runner.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
// The Windows branch does not include unistd.h, which defines this name; 2 is the C runtime's
// descriptor for standard error.
#define STDERR_FILENO 2
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

#include "trace_texts.h"

namespace lucompat_property {

using hostsim::TraceLevel;
using hostsim::TraceLine;

namespace {

// The note lives in a fixed buffer so that the signal handler can write it
// without allocating. The program then aborts, so that a fuzzer running the
// same rules keeps the input as a crash.
char g_note[1 << 16];
// Bytes of g_note in use. The buffer is not null-terminated, so whoever writes it must go by this
// length.
std::size_t g_note_length = 0;

// Reached both from the alarm and, in ordinary code, from the sink. POSIX allows write and abort
// in a signal handler, which streams and std::string are not, so keep anything that allocates or
// locks out of here.
void WriteNoteAndExit(const char* reason) {
  // The results go into variables because GCC still warns about an ignored write result when the
  // call itself is merely cast to void.
  const ssize_t a = write(STDERR_FILENO, reason, std::strlen(reason));
  const ssize_t b = write(STDERR_FILENO, g_note, g_note_length);
  (void)a;
  (void)b;
  // Unlike exit, abort runs no destructors and no atexit handlers, so a run stuck halfway is not
  // unwound.
  std::abort();
}

// The one handler for both platforms: the signal number is unused, and the Windows timer callback
// passes 0.
void OnAlarm(int) { WriteNoteAndExit("\nproperty: the run did not end in time\n"); }

// CheckSound reports a key outside this list, and IsClosingLine tries the closing line of each
// one. A key added here also needs its text in ClosingLine, or it falls through to the line about
// saving.
const char* const kKeys[] = {"ErrorMsg.OnlyRepInSession", "ErrorMsg.NeedSave",    "ErrorMsg.NOTBSFObjFound",
                             "ErrorMsg.DWSObjFound",      "ErrorMsg.E-RObjFound", "No_Err"};

/// The verdict's closing line for each key.
std::string ClosingLine(const std::string& key) {
  // These texts are compared character by character with the trace, so their uneven spacing around
  // the dash is part of the match.
  if (key == "ErrorMsg.DWSObjFound")
    return "LuCompatibilityIntCmdEngine:: ObjectsOptimisation- Session has objects that belong to DWS";
  if (key == "ErrorMsg.E-RObjFound")
    return "LuCompatibilityIntCmdEngine:: ObjectsOptimisation - Session has objects that belong to E-R type";
  if (key == "No_Err")
    return "LuCompatibilityIntCmdEngine:: ObjectsOptimisation - Session has NO objects that belong to E-R type";
  // Shared by ErrorMsg.OnlyRepInSession, ErrorMsg.NeedSave and ErrorMsg.NOTBSFObjFound. The trace
  // therefore cannot tell these three apart; only the written key can.
  return "LuCompatibilityIntCmdEngine - Session needs to be saved";
}

// The level counts as well as the text: the same words logged at another level do not close a
// verdict.
bool IsClosingLine(const TraceLine& line) {
  if (line.level != TraceLevel::Leave) return false;
  for (const char* key : kKeys)
    if (line.text == ClosingLine(key)) return true;
  return false;
}

// Keeps every line; stops a run whose host calls pass the bound, so that a
// structure the engine never finishes fails fast with its replay note.
class BoundedSink : public hostsim::TraceSink {
 public:
  // Holds the session by reference, so the session must outlive the sink; Run declares the session
  // first for that reason.
  BoundedSink(const hostsim::Session& session, std::uint64_t bound) : _session(session), _bound(bound) {}
  // The bound is tested only when a line is written. A run that traces nothing is stopped by the
  // watchdog instead, or has its call count judged afterwards by CheckSound. The second limit
  // catches an engine that keeps tracing without calling the host: with a bound of 100, the 401st
  // line ends the run.
  void Write(TraceLevel level, std::string_view text) override {
    lines.push_back({level, std::string(text)});
    if (_session.fallible_calls() > _bound || lines.size() > 4 * _bound)
      WriteNoteAndExit("\nproperty: the run passed its bound of host calls without ending\n");
  }
  // Entry records point into this list by index, so lines may only be appended while a run lasts.
  std::vector<TraceLine> lines;

 private:
  const hostsim::Session& _session;
  std::uint64_t _bound;
};

// Names the elements in list order, counting from 1 as the host's list does. A null or unnamed
// element becomes a placeholder instead of being skipped, so the result keeps the list's length
// and CheckSound can report the placeholder.
std::vector<std::string> Names(const hostsim::Session& session, const VEXListPtrVEXIAdpPLMIdentificator& list) {
  std::vector<std::string> names;
  for (int i = 1; i <= list.Size(); ++i) {
    if (list[i] == nullptr) {
      names.push_back("<null>");
      continue;
    }
    std::string name = session.NameOf(list[i]);
    names.push_back(name.empty() ? "<unknown>" : name);
  }
  return names;
}

std::string Join(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
  return out + "]";
}

// The quotes keep a key written as empty text apart from no key at all.
std::string KeyText(const std::optional<std::string>& key) { return key ? "\"" + *key + "\"" : "no key"; }

}  // namespace

// Cuts the note at 65536 bytes. The tests put the description and the replay command first, so a
// long session loses only its tail. Call it before ArmWatchdog, since the alarm may print the
// buffer at any moment after that.
void SetReplayNote(const std::string& note) {
  g_note_length = std::min(note.size(), sizeof g_note);
  std::memcpy(g_note, note.data(), g_note_length);
}

#if defined(_WIN32)
void ArmWatchdog(unsigned seconds) {
  // One timer at a time, as alarm() keeps one: arming again replaces it, 0
  // turns it off.
  static HANDLE timer = nullptr;
  // A null completion event makes the deletion return without waiting for a callback that is
  // already running.
  if (timer != nullptr) {
    DeleteTimerQueueTimer(nullptr, timer, nullptr);
    timer = nullptr;
  }
  if (seconds == 0) return;
  // The due time is in milliseconds, so 120 seconds become 120000, and a period of 0 means no
  // repeat. The callback runs on a pool thread while the main thread may still be stuck; its abort
  // ends the whole process.
  CreateTimerQueueTimer(
      &timer, nullptr, [](PVOID, BOOLEAN) { OnAlarm(0); }, nullptr, static_cast<DWORD>(seconds) * 1000, 0,
      WT_EXECUTEONLYONCE);
}
#else
// Passing 0 cancels the pending alarm, and any other value replaces it.
void ArmWatchdog(unsigned seconds) {
  // A static initialiser runs once, so the handler is installed on the first call and stays for
  // the life of the program.
  static const bool installed = [] {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnAlarm;
    sigaction(SIGALRM, &action, nullptr);
    return true;
  }();
  (void)installed;
  alarm(seconds);
}
#endif

// The sink and the session are in place before the engine is constructed, because CheckSound wants
// the constructor's line first in the trace. If construction fails, the record comes back with
// engine_made false and no entries, and the session and sink are still taken down.
RunRecord Run(const SessionSpec& spec, std::uint64_t call_bound, EngineUnderTest& engine) {
  RunRecord run;
  std::unique_ptr<hostsim::Session> session = BuildSession(spec);
  BoundedSink sink(*session, call_bound);
  hostsim::TraceSink* previous = hostsim::SetTraceSink(&sink);
  session->Install();
  // Without recording there would be no list of host calls for CheckSameOutcome to compare.
  session->RecordCalls(true);
  // An engine the library's heap had no room for is not made (Windows).
  if (engine.Construct()) {
    run.engine_made = true;
    const unsigned char rep_only = spec.rep_only ? 1 : 0;
    // Takes the snapshot right after an entry returns, while the engine and the id list still
    // exist. Any text other than kUntouched counts as a written key, even an empty one.
    auto finish = [&](EntryRecord& entry, const VEXUnicodeString& key) {
      const std::string text = hostsim::Text(key);
      if (text != kUntouched) entry.key = text;
      entry.identificators = Names(*session, engine.Identificators());
      entry.components_left = engine.ComponentsLeft();
      // The engine is alive here, so the references behind its identificator list show up as
      // imbalances. That is expected at this point; the same query after Destroy should find
      // nothing.
      entry.outstanding = session->Imbalances();
      // One past the entry's last line: [begin, end) is its part of the trace.
      entry.end = sink.lines.size();
    };
    for (SessionSpec::Call call : spec.calls) {
      EntryRecord entry;
      entry.call = call;
      // With tracing on and one constructor line, the first entry begins at index 1.
      entry.begin = sink.lines.size();
      // The sentinel that finish looks for, set afresh so that a key from an earlier call cannot
      // pass for this one's.
      VEXUnicodeString key(kUntouched);
      // Made and deleted through the engine under test, once per call. The editor entry gets a
      // list too, although it is not passed on.
      VEXListValVEXPLMID* list = engine.NewIds();
      session->AppendIds(*list);
      switch (call) {
        case SessionSpec::Call::Editor:
          entry.result = engine.CheckObjectsInEditor(key, rep_only);
          break;
        case SessionSpec::Call::Ids:
          entry.result = engine.CheckObjectsInUX(*list, key, rep_only);
          break;
        case SessionSpec::Call::FillIds:
          entry.result = engine.SetPLMIdsInPLMContext(*list);
          break;
      }
      finish(entry, key);
      run.entries.push_back(std::move(entry));
      engine.DeleteIds(list);
    }
    hostsim::BatchContext context;
    // With a null context the engine never sees `context`, so the three reads below yield its
    // initial state.
    run.handoff_result = engine.SetPLMContext(spec.null_context ? nullptr : &context);
    run.set_selected_calls = context.set_selected_calls();
    run.selected = context.selected();
    run.dws_mode = context.dws_mode();
    // Must come before the ledger is read: the engine still holds its identificators, which would
    // otherwise count as leaks. It also puts the destructor's line at the end of the trace copied
    // next.
    engine.Destroy();
  }
  run.trace = sink.lines;
  run.unlocker_modes = session->unlocker_modes();
  run.fallible_calls = session->fallible_calls();
  run.host_calls.reserve(session->calls().size());
  for (const hostsim::Session::Call& call : session->calls())
    run.host_calls.push_back(hostsim::Session::CallText(call));
  run.imbalances = session->Imbalances();
  run.releases_below_zero = session->ReleasesBelowZero();
  run.misuses = session->Misuses();
  run.balanced = session->Balanced();
  using V = hostsim::Session::Value;
  // Host value objects are counted by kind. After Destroy none should be alive, so only kinds with
  // a count other than zero enter the record.
  const std::pair<V, const char*> values[] = {
      {V::ComponentId, "component id"},       {V::Unlocker, "navigation unlocker"},
      {V::VersioningInfo, "versioning info"}, {V::ComponentData, "component data"},
      {V::Opener, "protected opener"},        {V::RootsBag, "roots bag"},
      {V::BatchObject, "batch object"}};
  for (const auto& [value, name] : values) {
    const hostsim::Session::ValueCount count = session->Values(value);
    if (count.live != 0) run.live_values.push_back(std::to_string(count.live) + " " + name);
  }
  session->Uninstall();
  // `sink` is a local, so leaving it installed would give later trace lines a dangling pointer.
  hostsim::SetTraceSink(previous);
  return run;
}

// Checks what must hold whatever faults were injected, without knowing the right answers. All
// broken rules are collected, so one failure shows the whole picture.
std::vector<std::string> CheckSound(const SessionSpec& spec, const RunRecord& run, std::uint64_t call_bound) {
  std::vector<std::string> problems;
  // The remaining fields mean nothing without an engine, so this is the only problem reported.
  if (!run.engine_made) return {"no engine was made"};
  // Using exactly the bound is allowed. This also covers runs with tracing off, which the sink
  // never measures.
  if (run.fallible_calls > call_bound)
    problems.push_back("made " + std::to_string(run.fallible_calls) + " fallible host calls, more than the bound " +
                       std::to_string(call_bound));
  for (const auto& imbalance : run.imbalances)
    problems.push_back("reference ledger: " + imbalance.name + " is off by " + std::to_string(imbalance.difference));
  for (const auto& below : run.releases_below_zero)
    problems.push_back("reference ledger: " + below.name + " released below zero " + std::to_string(below.difference) +
                       " time(s)");
  for (const std::string& live : run.live_values) problems.push_back("host value objects left alive: " + live);
  for (const auto& misuse : run.misuses)
    problems.push_back("reference ledger: " + misuse.name + " " + misuse.what + " " + std::to_string(misuse.count) +
                       " time(s)");
  // The session's overall verdict is held against its detailed lists, so an imbalance that none of
  // them names is still reported.
  if (!run.balanced && run.imbalances.empty() && run.releases_below_zero.empty() && run.misuses.empty())
    problems.push_back("reference ledger: not balanced, with no entry off");

  const bool traced = spec.host.trace;
  auto check_entry = [&](const std::string& where, const EntryRecord& entry) {
    // Handing over ids must succeed even when host calls fail.
    if (entry.call == SessionSpec::Call::FillIds && entry.result != S_OK)
      problems.push_back(where + "returned " + std::to_string(entry.result));
    if (entry.key && std::find(std::begin(kKeys), std::end(kKeys), *entry.key) == std::end(kKeys))
      problems.push_back(where + "wrote the unknown key " + KeyText(entry.key));
    // A key goes with exactly S_OK; another success code such as S_FALSE is reported too.
    if (entry.key && entry.result != S_OK)
      problems.push_back(where + "wrote " + KeyText(entry.key) + " but returned " + std::to_string(entry.result));
    // A check entry that wrote no key reports a failure: the caller must not
    // read the key.
    if (entry.call != SessionSpec::Call::FillIds && !entry.key && entry.result >= 0)
      problems.push_back(where + "wrote no key but returned " + std::to_string(entry.result));
    // Between calls the engine holds one reference per element of its
    // identificator list and nothing else.
    std::map<std::string, std::int64_t> expected;
    // Duplicates add up: the list [a, a] expects two references on "a.identificator".
    for (const std::string& id : entry.identificators) ++expected[id + ".identificator"];
    std::map<std::string, std::int64_t> held;
    for (const auto& imbalance : entry.outstanding) held[imbalance.name] = imbalance.difference;
    // Comparing whole maps catches a missing reference, a surplus one and a wrong count alike.
    if (held != expected) {
      std::string text;
      for (const auto& [name, count] : held) text += " " + name + " " + std::to_string(count);
      problems.push_back(where + "the engine holds references on" + (text.empty() ? " nothing" : text) +
                         " with the identificators " + Join(entry.identificators));
    }
    if (entry.components_left != 0)
      problems.push_back(where + "left " + std::to_string(entry.components_left) + " element(s) in the component list");
    for (const std::string& id : entry.identificators)
      if (id == "<null>" || id == "<unknown>")
        problems.push_back(where + "the identificator list holds " + id + ": " + Join(entry.identificators));
    // The rest reads the verdict's lines, which exist only when tracing is on.
    if (!traced) return;
    std::vector<std::string> closing;
    int verdict_enters = 0;
    for (std::size_t i = entry.begin; i < entry.end; ++i) {
      if (IsClosingLine(run.trace[i])) closing.push_back(run.trace[i].text);
      if (run.trace[i] == TraceLine{TraceLevel::Enter, "LuCompatibilityIntCmdEngine - CheckObjects"}) ++verdict_enters;
    }
    if (verdict_enters > 2) problems.push_back(where + "ran the verdict more than once");
    if (!entry.key && !closing.empty())
      problems.push_back(where + "wrote no key but the verdict closed with \"" + closing.front() + "\"");
    // A written key needs exactly one closing line, and that of its own key. No_Err beside the
    // line about DWS objects fails, and so does No_Err with its own line twice.
    if (entry.key && (closing.size() != 1 || closing.front() != ClosingLine(*entry.key)))
      problems.push_back(where + "wrote " + KeyText(entry.key) + " but the verdict's closing lines were " +
                         Join(closing));
  };
  // The list as the previous entry left it, empty before the first. After the loop it is the final
  // list, against which the hand-off is judged.
  std::vector<std::string> identificators;
  for (std::size_t i = 0; i < run.entries.size(); ++i) {
    const EntryRecord& entry = run.entries[i];
    const std::string where = std::string(CallName(entry.call)) + " (call " + std::to_string(i + 1) + "): ";
    check_entry(where, entry);
    // Only the editor entry replaces the identificators; the others append.
    if (entry.call != SessionSpec::Call::Editor &&
        (entry.identificators.size() < identificators.size() ||
         !std::equal(identificators.begin(), identificators.end(), entry.identificators.begin())))
      problems.push_back(where + "changed the identificators it found, " + Join(identificators) + " became " +
                         Join(entry.identificators));
    // What the next entry must keep as a prefix. After [a, b], an appending entry may leave [a, b,
    // c], but [b, a, c] or [a] is reported.
    identificators = entry.identificators;
  }

  // Every navigation unlocker opens the mode of the current workshop.
  const int mode = spec.host.frame && spec.host.workshop == "UNIWorkshop" ? 0 : 1;
  // Mode 0 needs both a frame and the workshop UNIWorkshop; anything else, including no frame,
  // expects 1. One wrong mode is enough, so the loop stops at the first.
  for (int made : run.unlocker_modes)
    if (made != mode) {
      problems.push_back("a navigation unlocker was made with mode " + std::to_string(made) + " instead of " +
                         std::to_string(mode));
      break;
    }
  // Judges only a mode that was set: it must be 1, with the host's switch on and a real context.
  // Whether one should have been set is left to the model.
  if (run.dws_mode && (*run.dws_mode != 1 || spec.host.dws_support == 0 || spec.null_context))
    problems.push_back("SetPLMContext set the DWS support mode " + std::to_string(*run.dws_mode) +
                       " with the host's switch at " + std::to_string(spec.host.dws_support));

  // The hand-off selects, at most once, some of the identificators in their
  // order, and fails when it selects nothing.
  if (spec.null_context && run.handoff_result != E_FAIL)
    problems.push_back("SetPLMContext returned " + std::to_string(run.handoff_result) + " for a null context");
  if (run.set_selected_calls > 1) problems.push_back("SetPLMContext selected objects more than once");
  // Covers a null context and an empty selection alike: without a selection the only accepted
  // answer is E_FAIL.
  if (run.set_selected_calls == 0 && run.handoff_result != E_FAIL)
    problems.push_back("SetPLMContext selected nothing but returned " + std::to_string(run.handoff_result));
  if (identificators.empty() && run.set_selected_calls != 0)
    problems.push_back("SetPLMContext selected objects from an empty identificator list");
  {
    // Walks both lists once, and `next` only moves forward, so the order must agree. In [a, b, c]
    // the selection [a, c] is found at 0 and 2, while [c, a] fails because the search for a starts
    // after c.
    std::size_t next = 0;
    for (const std::string& id : run.selected) {
      while (next < identificators.size() && identificators[next] != id) ++next;
      if (next == identificators.size()) {
        problems.push_back("SetPLMContext selected " + Join(run.selected) + ", not a part of the identificators " +
                           Join(identificators));
        break;
      }
      // Steps past the match so that one identificator serves one selected object: [a, a] is not
      // part of [a].
      ++next;
    }
  }

  // A silent channel must have stayed silent, and there is no text left to check.
  if (!traced) {
    if (!run.trace.empty())
      problems.push_back("the trace channel is off but " + std::to_string(run.trace.size()) + " line(s) were written");
    return problems;
  }
  // Only the first five foreign lines are reported, so a trace full of them does not bury the
  // other problems.
  std::size_t foreign = 0;
  for (const TraceLine& line : run.trace) {
    if (IsEngineLine(line)) continue;
    if (foreign++ < 5) {
      std::ostringstream os;
      os << "a trace line that is none of the engine's texts: " << line;
      problems.push_back(os.str());
    }
  }
  // The hand-off names the engine's identificator count and its own result.
  const std::size_t handoff_begin = run.entries.empty() ? 1 : run.entries.back().end;
  const TraceLine handoff_enter{TraceLevel::Enter, "LuCompatibilityIntCmdEngine - Set PLM Batch Context with " +
                                                       std::to_string(identificators.size()) + " objects"};
  // The blank and the line break at the end belong to the engine's text and must match as well.
  const TraceLine handoff_leave{TraceLevel::Leave, "LuCompatibilityIntCmdEngine - SetPLMContext returns [" +
                                                       std::to_string(run.handoff_result) + "] HR \n"};
  // At least three lines must remain: enter, leave and the destructor's. With handoff_begin 10 the
  // trace has 13 or more lines, and the leave line is always the last but one. The size test comes
  // first because it keeps both indexes in range.
  if (run.trace.size() < handoff_begin + 3 || run.trace[handoff_begin] != handoff_enter ||
      run.trace[run.trace.size() - 2] != handoff_leave)
    problems.push_back("the hand-off's trace does not open with \"" + handoff_enter.text +
                       "\" and close with the result");
  const TraceLine first{TraceLevel::Log, "LuCompatibilityIntCmdEngine:LuCompatibilityIntCmdEngine ctr"};
  const TraceLine last{TraceLevel::Log, "LuCompatibilityIntCmdEngine:~LuCompatibilityIntCmdEngine dtr"};
  if (run.trace.empty() || run.trace.front() != first)
    problems.push_back("the trace does not start with the constructor's line");
  if (run.trace.empty() || run.trace.back() != last)
    problems.push_back("the trace does not end with the destructor's line");
  return problems;
}

// Compares a run with the model's answers. Results go through Matches, since the model may know no
// more than success or failure, whereas identificators must agree exactly and in order.
std::vector<std::string> CheckAgainstModel(const Prediction& prediction, const RunRecord& run) {
  std::vector<std::string> problems;
  auto compare = [&](const std::string& where, const EntryPrediction& expected, const EntryRecord& actual) {
    if (!expected.result.Matches(actual.result))
      problems.push_back(where + "returned " + std::to_string(actual.result) + ", the model expects " +
                         expected.result.Describe());
    // An expected nullopt is a real prediction that no key is written; only key_known set to false
    // switches the comparison off.
    if (expected.key_known && expected.key != actual.key)
      problems.push_back(where + "wrote " + KeyText(actual.key) + ", the model expects " + KeyText(expected.key));
    if (expected.identificators != actual.identificators)
      problems.push_back(where + "left the identificators " + Join(actual.identificators) + ", the model expects " +
                         Join(expected.identificators));
  };
  // Calls are paired by position, as far as both lists reach.
  for (std::size_t i = 0; i < run.entries.size() && i < prediction.calls.size(); ++i)
    compare(std::string(CallName(run.entries[i].call)) + " (call " + std::to_string(i + 1) + "): ", prediction.calls[i],
            run.entries[i]);
  if (run.handoff_result != prediction.handoff_result)
    problems.push_back("SetPLMContext returned " + std::to_string(run.handoff_result) + ", the model expects " +
                       std::to_string(prediction.handoff_result));
  if (run.set_selected_calls != (prediction.handoff_selects ? 1 : 0))
    problems.push_back("SetPLMContext selected objects " + std::to_string(run.set_selected_calls) + " time(s)");
  // Compared only when a selection is predicted; an unpredicted one has already been reported
  // through the call count.
  if (prediction.handoff_selects && run.selected != prediction.selected)
    problems.push_back("SetPLMContext selected " + Join(run.selected) + ", the model expects " +
                       Join(prediction.selected));
  // Comparing the optionals reports a missing mode, an unexpected one and a different one.
  if (run.dws_mode != prediction.dws_mode)
    problems.push_back("SetPLMContext set the DWS support mode " +
                       (run.dws_mode ? std::to_string(*run.dws_mode) : std::string("never")) + ", the model expects " +
                       (prediction.dws_mode ? std::to_string(*prediction.dws_mode) : std::string("none")));
  return problems;
}

namespace {

// The line with every run of eight or more upper-case hexadecimal digits
// replaced by "#".
std::string WithoutPointers(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || (text[j] >= 'A' && text[j] <= 'F'))) ++j;
    // Shorter runs are copied one character at a time, so the FA in "E_FAIL" stays. Long decimal
    // numbers are masked too: "[-2147467259]" becomes "[-#]". A result that differs only there is
    // caught by the separate comparison of results, not by the trace.
    if (j - i >= 8) {
      out += '#';
      i = j;
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace

// Reports where the second run departs from the first. With same_trace false the trace alone is
// left out, as for runs whose trace channel was switched; host calls and references must still
// agree.
std::vector<std::string> CheckSameOutcome(const RunRecord& first, const RunRecord& second, bool same_trace) {
  std::vector<std::string> problems;
  if (first.entries.size() != second.entries.size())
    problems.push_back("a second run made " + std::to_string(second.entries.size()) + " entry calls instead of " +
                       std::to_string(first.entries.size()));
  for (std::size_t i = 0; i < first.entries.size() && i < second.entries.size(); ++i) {
    const EntryRecord& a = first.entries[i];
    const EntryRecord& b = second.entries[i];
    const std::string where = std::string(CallName(a.call)) + " (call " + std::to_string(i + 1) + ")";
    if (a.result != b.result || a.key != b.key || a.identificators != b.identificators)
      problems.push_back("a second run answered differently to " + where + ": " + std::to_string(b.result) + " " +
                         KeyText(b.key) + " " + Join(b.identificators) + " instead of " + std::to_string(a.result) +
                         " " + KeyText(a.key) + " " + Join(a.identificators));
    if (a.outstanding != b.outstanding || a.components_left != b.components_left)
      problems.push_back("a second run held other references after " + where);
  }
  if (first.handoff_result != second.handoff_result || first.set_selected_calls != second.set_selected_calls ||
      first.selected != second.selected || first.dws_mode != second.dws_mode)
    problems.push_back("a second run handed off differently: " + std::to_string(second.handoff_result) + " " +
                       Join(second.selected) + " instead of " + std::to_string(first.handoff_result) + " " +
                       Join(first.selected));
  if (first.host_calls != second.host_calls) {
    // Finds the first differing call. If one list is the start of the other, i stops at the
    // shorter length: for [A, B] and then [A, B, C] the text says call 3 was "C" instead of the
    // end.
    std::size_t i = 0;
    while (i < first.host_calls.size() && i < second.host_calls.size() && first.host_calls[i] == second.host_calls[i])
      ++i;
    auto at = [&](const std::vector<std::string>& calls) {
      return i < calls.size() ? "\"" + calls[i] + "\"" : std::string("the end");
    };
    problems.push_back("a second run called the host differently from call " + std::to_string(i + 1) +
                       " on: " + at(second.host_calls) + " instead of " + at(first.host_calls));
  }
  if (first.fallible_calls != second.fallible_calls)
    problems.push_back("a second run made " + std::to_string(second.fallible_calls) +
                       " fallible host calls instead of " + std::to_string(first.fallible_calls));
  if (first.unlocker_modes != second.unlocker_modes || first.imbalances != second.imbalances ||
      first.releases_below_zero != second.releases_below_zero || first.misuses != second.misuses ||
      first.balanced != second.balanced || first.live_values != second.live_values)
    problems.push_back("a second run left other references or host value objects");
  if (!same_trace) return problems;
  // Pointer values may change from run to run, so the texts are compared with them masked. Levels
  // must match as they are, and the loop ends at the first difference.
  bool same = first.trace.size() == second.trace.size();
  for (std::size_t i = 0; same && i < first.trace.size(); ++i)
    same = first.trace[i].level == second.trace[i].level &&
           WithoutPointers(first.trace[i].text) == WithoutPointers(second.trace[i].text);
  if (!same) problems.push_back("a second run traced differently");
  return problems;
}

std::string DescribeTrace(const RunRecord& run) {
  std::ostringstream os;
  for (const TraceLine& line : run.trace) os << "  " << line << "\n";
  return os.str();
}

// Flattens a record into "name: value" texts in a fixed order, so two records can be compared as
// plain lists. Names such as "host call" and "trace" repeat, once per element, and their order
// carries the order of events.
std::vector<std::string> OutcomeFields(const RunRecord& run) {
  std::vector<std::string> fields;
  auto add = [&fields](const std::string& name, const std::string& value) { fields.push_back(name + ": " + value); };
  // Also serves the releases below zero, whose elements have the same type.
  auto imbalances = [](const std::vector<hostsim::Session::Imbalance>& list) {
    std::vector<std::string> items;
    for (const auto& imbalance : list) items.push_back(imbalance.name + " " + std::to_string(imbalance.difference));
    return Join(items);
  };
  add("engine made", run.engine_made ? "yes" : "no");
  for (std::size_t i = 0; i < run.entries.size(); ++i) {
    const EntryRecord& entry = run.entries[i];
    const std::string where = std::string(CallName(entry.call)) + " (call " + std::to_string(i + 1) + ") ";
    add(where + "result", std::to_string(entry.result));
    add(where + "key", KeyText(entry.key));
    add(where + "identificators", Join(entry.identificators));
    add(where + "components left", std::to_string(entry.components_left));
    add(where + "references held", imbalances(entry.outstanding));
  }
  add("hand-off result", std::to_string(run.handoff_result));
  add("hand-off selections", std::to_string(run.set_selected_calls));
  add("hand-off selected", Join(run.selected));
  add("hand-off DWS mode", run.dws_mode ? std::to_string(*run.dws_mode) : std::string("none"));
  std::vector<std::string> modes;
  for (int mode : run.unlocker_modes) modes.push_back(std::to_string(mode));
  add("unlocker modes", Join(modes));
  add("fallible host calls", std::to_string(run.fallible_calls));
  for (const std::string& call : run.host_calls) add("host call", call);
  add("imbalances", imbalances(run.imbalances));
  add("releases below zero", imbalances(run.releases_below_zero));
  std::vector<std::string> misuses;
  for (const auto& misuse : run.misuses)
    misuses.push_back(misuse.name + " " + misuse.what + " " + std::to_string(misuse.count));
  add("misuses", Join(misuses));
  add("balanced", run.balanced ? "yes" : "no");
  add("host values alive", Join(run.live_values));
  for (const TraceLine& line : run.trace) {
    std::ostringstream os;
    // Pointers are masked before printing, or equal runs would give different fields.
    os << TraceLine{line.level, WithoutPointers(line.text)};
    add("trace", os.str());
  }
  return fields;
}

}  // namespace lucompat_property
