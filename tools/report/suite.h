// A suite run: what each session file of it gave against what it expects,
// one line per file, the closing count and the JUnit XML report.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "report.h"
#include "session_file.h"

namespace lucompat {

struct CaseResult {
  std::string file;
  bool passed = false;
  /// What `lucompat check FILE` exits with for this file alone.
  int status = 2;
  std::optional<std::string> key;
  /// What the run gave: "allowed (No_Err)", "refused (KEY)", "no verdict: …",
  /// "cannot load: …".
  std::string outcome;
  /// The outcome without the culprits, which the suite's page shows in a
  /// column of their own.
  std::string verdict;
  /// What the file expects, in words; empty when it says nothing. `got`: the
  /// same parts as the run gave them.
  std::string expected;
  std::string got;
  /// The trace lines, one a line with their levels; empty when not kept.
  std::string trace;
  double seconds = 0;
  /// Warnings about the file (a type neither declared nor built in), one a
  /// line.
  std::vector<std::string> warnings;
  /// The first culprits of the key, "" when none; and how many objects were
  /// never checked.
  std::string culprits;
  std::size_t unchecked = 0;
  /// The file's own page, when the suite writes pages; "" otherwise.
  std::string page;
  /// The file's JSON report on one line, when the suite writes JSON Lines;
  /// "" otherwise.
  std::string json;
  /// What the file was as it was read (its identity, size and time), for
  /// --update-expect to find it unchanged; "" when it was not read.
  std::string stamp;
};

/// What a suite left out: the files -k (or --last-failed) deselected, and
/// those -x kept from running after the first failure.
struct LeftOut {
  std::size_t deselected = 0;
  std::size_t not_run = 0;
};

/// Judges a finished check. Without an expectation any verdict (status 0 or
/// 1) passes. With `strict`, an allowed export over objects never checked
/// has status 5 (and fails without an expectation).
CaseResult Judge(const std::string& file, const Report& report, const std::optional<Expectation>& expect,
                 bool strict = false);

/// A file that never ran: not loadable, refused or lost.
CaseResult NotRun(const std::string& file, const std::string& message);

/// "FILE: OUTCOME", and for a file that failed its expectation what it
/// expected and what it got instead: "FILE: unexpected: OUTCOME; expected
/// key "K", status N; got key "L", status M".
std::string CaseText(const CaseResult& result);
/// CaseText after "PASS " or "FAIL ".
std::string CaseLine(const CaseResult& result);

/// The line after the cases: "N passed, N failed", then ", N deselected",
/// ", N not run" and ", N warnings" when there were.
std::string ClosingLine(const std::vector<CaseResult>& results, const LeftOut& left_out = {});

/// The closing line of a suite's JSON Lines:
/// {"format", "summary": {"passed", "failed", "deselected", "not_run", "seconds"}}.
void WriteSummaryJson(std::ostream& out, const std::vector<CaseResult>& results, const LeftOut& left_out,
                      double seconds);

/// The JUnit XML report: one test case per file, the case line as the
/// failure's message (CaseText), the case line and the trace as its standard
/// output, its warnings as its standard error.
void WriteJUnit(std::ostream& out, const std::vector<CaseResult>& results, double seconds);

/// The suite's page: every file with its verdict, key, culprits and number of
/// objects never checked, each linking to the file's own page.
void WriteSuitePage(std::ostream& out, const std::vector<CaseResult>& results, double seconds);

/// The file's text with its "expect" member saying `key` and `status`, the
/// member's "unchecked" kept and no other byte changed (a byte-order mark
/// included, which the reader skips); a file without "expect" gets one after
/// "format". nullopt for text that is no object.
std::optional<std::string> WithExpectation(std::string_view text, const std::optional<std::string>& key, int status);

/// What writing `key` and `status` into the expectation of the file `text`
/// changes, in words: `key "No_Err" → "ErrorMsg.NeedSave", status 0 → 1`,
/// or `expect added: key "No_Err", status 0` for a file that had none.
std::string ExpectationChange(std::string_view text, const std::optional<std::string>& key, int status);

/// The result as it stands once the file expects what it gave.
void ExpectWhatItGave(CaseResult& result);

/// The trace as the summary and JUnit show it: "Level   text" lines.
std::string TraceText(const std::vector<hostsim::TraceLine>& trace);

/// The result as bytes and back, for handing it from the process that ran
/// the file to the one that reports the suite; nullopt for bytes that are no
/// encoded result.
std::string EncodeCase(const CaseResult& result);
std::optional<CaseResult> DecodeCase(std::string_view bytes);

}  // namespace lucompat
