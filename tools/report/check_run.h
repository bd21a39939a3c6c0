// One check run of the engine on a stand-in session, made into a Report.
#pragma once

#include <functional>

#include "hostsim/session.h"
#include "report.h"

namespace lucompat {

struct CheckOptions {
  hostsim::Entry entry = hostsim::Entry::Editor;
  bool rep_only = false;
  /// Runs SetPLMContext on a stand-in batch context after the check.
  bool handoff = false;
  /// Keeps the engine's trace lines in the report.
  bool keep_trace = true;
  /// Records the entry's host calls and gives the report its explanation,
  /// worked out from the session.
  bool explain = false;
  /// With the explanation: it lists the scope's objects too.
  bool scope = false;
  /// Called with the number of each pass of the editor entry as it starts,
  /// while the trace is kept (the pass's first line tells it).
  std::function<void(int pass)> on_pass;
};

/// Installs `session`, captures the trace from the engine's construction to
/// its destruction, runs the entry, reads the identificators, optionally hands
/// off, destroys the engine and audits the ledger. Leaves no session installed
/// and the previous trace sink in place.
/// With `lists` (and the explanation), keeps what AddPreviews needs.
Report RunCheck(hostsim::Session& session, const CheckOptions& options, CheckLists* lists = nullptr);

/// Adds to the report's explanation what the tests the chain did not reach
/// would find on the verdict list, and what the tests find on the objects
/// the check never saw: each test method of the engine is run by itself, on
/// a fresh engine given the lists of the check, on the session the check ran
/// on (`session`, after RunCheck), and explained from the calls it made.
/// Call-numbered faults count the calls of a whole check, so the session's
/// are cleared first and stay cleared (a preview notes that they were left
/// out); its other faults stay. The check's key, result, trace and ledger are
/// untouched: the report holds them already. Runs nothing when there is
/// nothing to preview.
void AddPreviews(hostsim::Session& session, CheckLists& lists, Report& report);

}  // namespace lucompat
