// What one check of a session found: built once by RunCheck, read by every
// writer (summary text, JSON, JUnit, ...).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "explain.h"
#include "hostsim/session.h"
#include "hostsim/trace.h"

namespace lucompat {

struct Handoff {
  HRESULT hresult = 0;
  /// Ids of the selected objects; nullopt for a null element.
  std::vector<std::optional<std::string>> selected;
  std::optional<int> dws_mode;
};

/// A warning the tool gives about a session file, with its place in the file
/// when it has one.
struct FileWarning {
  std::string text;
  std::optional<std::size_t> line;
  std::optional<std::size_t> column;
  bool operator==(const FileWarning&) const = default;
};

/// The format and version of the JSON report; a later version only adds keys.
inline constexpr const char* kReportFormat = "lucompat-report/1";

struct Report {
  /// The session file as given on the command line ("-": standard input).
  std::string file;
  hostsim::Entry entry = hostsim::Entry::Editor;
  HRESULT hresult = 0;
  /// The message key; nullopt when the entry wrote none.
  std::optional<std::string> key;
  /// The engine's trace lines from its construction to its destruction;
  /// nullopt when no output asked for them.
  std::optional<std::vector<hostsim::TraceLine>> trace;
  /// The engine's identificators right after the entry, by object id;
  /// nullopt for a null element.
  std::vector<std::optional<std::string>> identificators;
  std::optional<Handoff> handoff;
  bool balanced = true;
  /// Ledger entries whose count is off: references handed out minus given
  /// back (a release below zero counts as -1 for each).
  std::vector<hostsim::Session::Imbalance> problems;
  /// Why the verdict is what it is: the culprits of each test that ran and
  /// the objects of the scope that never reached the verdict list.
  Explanation explanation;
  /// The objects the session file accepts as never checked
  /// (expect.unchecked).
  std::vector<std::string> accepted_unchecked;
  /// Whether the check was held to the file's expect.unchecked (--strict).
  bool strict = false;
  /// What the tool warned about in the file (an undeclared type, ...).
  std::vector<FileWarning> warnings;
  /// Why the check reached no verdict, in words ("there is no current
  /// editor"); "" when there is a verdict or the reason is not known.
  std::string no_verdict;
};

/// The warnings about a session file read from `text` into `session`: each
/// object whose type is neither declared nor built in, placed at its "type"
/// member.
std::vector<FileWarning> FileWarnings(const hostsim::Session& session, std::string_view text);
/// "FILE:LINE:COLUMN: text", or "FILE: text" for a warning without a place.
std::string WarningText(const std::string& file, const FileWarning& warning);

/// Why a check of `session` reached no verdict, in words, from the session
/// and what the check gave; "" when it reached one or the reason is not
/// known.
std::string NoVerdictReason(const hostsim::Session& session, hostsim::Entry entry, const Report& report);

/// A host answer as the summary shows it: in words, without the name of the
/// host operation in front ("IsAttachedToWorkspace@1: every component …"
/// reads "every component …").
std::string HostAnswerText(const std::string& answer);

/// What a check came to: no verdict (the entry failed or wrote no key), the
/// export allowed ("No_Err") or refused (any other key).
enum class Verdict { None, Allowed, Refused };
Verdict VerdictOf(const Report& report);

/// Exit status: 4 unbalanced references, 3 failure or no key, 1 a key other
/// than "No_Err", 0 for "No_Err"; with `strict`, 5 instead of 0 when objects
/// of the scope that the file does not accept were never checked.
int ExitStatus(const Report& report, bool strict);
/// The same held to the report's own `strict`.
inline int ExitStatus(const Report& report) { return ExitStatus(report, report.strict); }

/// The unchecked objects the file does not accept, in the report's order.
std::vector<const UncheckedObject*> UnacceptedUnchecked(const Report& report);
/// "never checked and not accepted by expect.unchecked: A, B" for status 5.
std::string StrictText(const Report& report);

/// "1 object never checked has unsaved changes: Frame; 2 … are not the
/// best-so-far minor version: A, B", from what the tests find on the objects
/// never checked; "" when they find nothing.
std::string UncheckedFindings(const Report& report, std::size_t shown = 5);

/// Where an object lies: its path, or its id when the path is not known.
std::string WhereText(const Explanation& explanation, PathRef path, const std::string& id);

/// "id (reason)" with the culprit's path for its id.
std::string CulpritText(const Culprit& culprit, const Explanation& explanation);

/// "2,222,221": a count in digits grouped by three, as every text the tool
/// prints for people writes numbers.
std::string Grouped(std::uint64_t n);
/// "1 object", "2,222,221 objects": a count with the word for one or many.
std::string Counted(std::uint64_t n, std::string_view one, std::string_view many);

/// The first `shown` items of a list, then "… (N in all)".
std::string FirstItems(const std::vector<std::string>& items, std::size_t shown = 20);

/// "id (reason), …" of the first `shown` culprits, as FirstItems lists them.
std::string CulpritsText(const std::vector<Culprit>& culprits, const Explanation& explanation, std::size_t shown = 20);

/// "name +1, name -2, …": each ledger problem with the difference it left.
std::string ProblemsText(const std::vector<hostsim::Session::Imbalance>& problems);

/// What a key means, in a few plain words.
std::string KeyMeaning(const std::optional<std::string>& key);

/// "S_OK", "E_FAIL", "E_INVALIDARG", … or the value in hexadecimal.
std::string HresultName(HRESULT hr);

/// A trace text on one line: newlines and tabs as \n and \t, then made
/// Printable (other controls as \u{..}, bytes that are not UTF-8 as \xNN).
std::string OneLine(const std::string& text);

/// The level's name padded with blanks to eight characters.
std::string PaddedLevel(hostsim::TraceLevel level);

/// "editor" or "ids", as session files write it.
const char* EntryName(hostsim::Entry entry);

}  // namespace lucompat
