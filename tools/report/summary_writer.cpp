/*
 * Turns a finished report into plain text, one item a line. WriteSummary puts the verdict first,
 * then the findings behind it, the entry, the id lists and the reference balance, and hands over
 * to WriteWhy and the trace only when the options ask for them. The helpers above it return or
 * write single pieces and keep no state. The ids of the lists, reasons and notes pass through
 * Printable, so that a control character in one can't break the layout or act on a terminal.
 */
#include "summary_writer.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "absl/container/flat_hash_map.h"
#include "session_file.h"

namespace lucompat {

namespace {

// The first ids of a list; the JSON report has them all.
std::string IdList(const std::vector<std::optional<std::string>>& ids) {
  constexpr std::size_t kShown = 20;
  if (ids.empty()) return "none";
  std::string out;
  // With 25 ids the loop prints 20 and the tail below adds ", … (25 in all)"; with exactly 20
  // there is no tail. A null element keeps its place as "(null)".
  for (std::size_t i = 0; i < ids.size() && i < kShown; ++i) {
    if (i) out += ", ";
    out += ids[i] ? Printable(*ids[i]) : std::string("(null)");
  }
  if (ids.size() > kShown) out += ", … (" + Grouped(ids.size()) + " in all)";
  return out;
}

// Why an id stands twice in the list, naming the first such ids: the
// engine lists a component once for each path that reaches it.
std::string Repeated(const std::vector<std::optional<std::string>>& ids) {
  std::vector<std::string> repeated;
  // The keys are views into the strings of `ids`, which outlive the map, so no id is copied for
  // the counting.
  absl::flat_hash_map<std::string_view, int> seen;
  // The count equals 2 only at the second sighting, so an id that stands four times is still named
  // once. For a, b, b, a the order is b, a: that of the second sightings. Null elements are not
  // counted.
  for (const auto& id : ids)
    if (id && ++seen[*id] == 2) repeated.push_back(Printable(*id));
  if (repeated.empty()) return "";
  return " (" + FirstItems(repeated, 5) +
         (repeated.size() == 1 ? " stands" : " stand") +
         " more than once: the engine lists an object each time its expansion reaches it)";
}

std::string Result(HRESULT hr) { return std::to_string(hr) + " (" + HresultName(hr) + ")"; }

const char* LevelColour(hostsim::TraceLevel level) {
  switch (level) {
    case hostsim::TraceLevel::Enter:
    case hostsim::TraceLevel::Leave:
      return "36";
    case hostsim::TraceLevel::Log:
      return "0";
    case hostsim::TraceLevel::Warning:
      return "33";
    case hostsim::TraceLevel::Error:
      return "31";
  }
  // Reached only for a value outside the enumerators. Without a default in the switch, a compiler
  // can warn when a new level has no colour.
  return "0";
}

std::string UncheckedLine(const Report& r) {
  const std::size_t n = r.explanation.unchecked.size();
  // The nouns carry their own trailing space because the next piece follows directly.
  return Counted(n, "object ", "objects ") +
         (r.entry == hostsim::Entry::Editor ? "below the roots " : "named by the ids ") + (n == 1 ? "was" : "were") +
         " never checked";
}

// `failed` is read only for a test that ran and `would_fail` only for one that did not.
const char* TestState(const TestFinding& t) {
  if (t.ran) return t.failed ? "failed, wrote the key" : "passed";
  return t.would_fail ? "did not run; would fail" : "did not run; would pass";
}

void WriteWhy(std::ostream& out, const Report& r) {
  const Explanation& e = r.explanation;
  // Only the last test is asked, which relies on the tests that did not run standing behind those
  // that did. The check for an empty list must come first, as back() needs an element.
  const bool previews = !e.tests.empty() && !e.tests.back().ran;
  out << "why:            "
      << (e.tests.empty() ? "no verdict test ran"
          : previews      ? "the verdict tests in order, and what those the chain stopped before would find"
                          : "the verdict tests that ran, in order")
      << "\n";
  for (const TestFinding& t : e.tests) {
    out << "  " << t.test << ": " << TestState(t) << "\n";
    for (const Culprit& k : t.culprits)
      out << "    " << WhereText(e, k.path, k.id) << ": " << Printable(k.reason) << "\n";
    if (t.host_answer) out << "    the host said: " << Printable(HostAnswerText(*t.host_answer)) << "\n";
    if (t.note) out << "    note: " << Printable(*t.note) << "\n";
  }
  // Must come before the next check: an empty scope with no unchecked object would otherwise be
  // reported as fully checked.
  if (e.scope_size == 0) {
    out << "unchecked:      the scope holds no object\n";
    return;
  }
  if (e.unchecked.empty()) {
    out << "unchecked:      every object of the scope reached the verdict list\n";
    return;
  }
  out << "unchecked:      " << UncheckedLine(r) << "\n";
  for (const UncheckedObject& u : e.unchecked) {
    out << "  " << WhereText(e, u.path, u.id) << ": " << Printable(u.reason) << "\n";
    for (const WouldFail& w : u.would_fail) out << "    would fail " << w.test << ": " << Printable(w.reason) << "\n";
  }
}

}  // namespace

// The closing code resets all attributes, so text after the painted piece is plain again. With
// colours off the text comes back unchanged.
std::string Colours::Paint(const std::string& text, const char* code) const {
  return on ? std::string("\033[") + code + "m" + text + "\033[0m" : text;
}

Colours ChooseColours(const std::string& mode, int fd) {
  if (mode == "always") return {true};
  if (mode == "never") return {false};
  const char* no_color = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  // Any mode other than the two above ends here and acts as "auto". getenv gives null for an unset
  // variable, hence the pointer tests before each value is read.
  return {isatty(fd) == 1 && !(no_color && *no_color) && !(term && std::string_view(term) == "dumb")};
}

void WriteSummary(std::ostream& out, const Report& r, const SummaryOptions& options) {
  const Colours& c = options.colours;
  std::string meaning = KeyMeaning(r.key);
  // The Allowed and Refused branches dereference the key, so VerdictOf may return them only for a
  // report that has one. Allowed turns from green to yellow when unchecked objects give findings.
  switch (VerdictOf(r)) {
    case Verdict::None:
      out << c.Paint("No verdict", "1;33") << ": " << (r.no_verdict.empty() ? meaning : r.no_verdict)
          << "; the entry returned " << Result(r.hresult) << (r.key ? "" : " and wrote no key") << ".\n";
      break;
    case Verdict::Allowed:
      if (const std::string findings = UncheckedFindings(r); !findings.empty())
        out << c.Paint("Export allowed", "1;33") << ": " << *r.key << " (" << meaning << "), but " << findings << ".\n";
      else
        out << c.Paint("Export allowed", "1;32") << ": " << *r.key << " (" << meaning << ").\n";
      break;
    case Verdict::Refused:
      out << c.Paint("Export refused", "1;31") << ": " << Printable(*r.key) << " (" << meaning << ").\n";
      break;
  }
  if (const TestFinding* t = r.explanation.KeyTest()) {
    if (!t->culprits.empty()) out << "culprits:       " << CulpritsText(t->culprits, r.explanation) << "\n";
    if (t->note) out << "note:           " << Printable(*t->note) << "\n";
  }
  // The tests the chain stopped before that would fail too, with their first
  // culprits; --why has them all.
  if (!options.why)
    for (const TestFinding& t : r.explanation.tests) {
      if (t.ran || !t.would_fail) continue;
      // A test named DWSObjFound is shown as the key "ErrorMsg.DWSObjFound". NeedSave stays bare
      // when there is a host's answer, since that answer decides the outcome.
      out << c.Paint("would also fail:", "1;31") << " "
          << (t.test == "NeedSave" && t.host_answer ? t.test : "ErrorMsg." + t.test);
      if (!t.culprits.empty())
        out << ": " << CulpritsText(t.culprits, r.explanation, 3);
      else if (t.host_answer)
        out << ": the host's answer decides it (see --why)";
      else if (t.note)
        out << ": " << Printable(*t.note);
      out << "\n";
    }
  // Left out under --why, where WriteWhy prints the same line with the objects below it.
  if (!r.explanation.unchecked.empty() && !options.why)
    out << c.Paint("unchecked:", "1;33") << "      " << UncheckedLine(r) << "; see --why\n";
  // Asks the exit status itself instead of repeating its conditions, so this line appears exactly
  // when that call yields 5.
  if (options.strict && ExitStatus(r, true) == 5)
    out << c.Paint("strict:", "1;33") << "         " << StrictText(r) << "\n";
  out << "entry:          " << EntryName(r.entry) << ", result " << Result(r.hresult) << "\n";
  out << "identificators: " << IdList(r.identificators) << Repeated(r.identificators) << "\n";
  if (r.handoff) {
    out << "hand-off:       result " << Result(r.handoff->hresult) << ", selected " << IdList(r.handoff->selected)
        << ", DWS mode " << (r.handoff->dws_mode ? std::to_string(*r.handoff->dws_mode) : std::string("not set"))
        << "\n";
  }
  if (r.balanced) {
    out << "references:     balanced\n";
  } else {
    out << "references:     " << c.Paint("NOT balanced", "1;31");
    if (!r.problems.empty()) out << ": " << ProblemsText(r.problems);
    out << "\n";
  }
  if (options.why) WriteWhy(out, r);
  // The trace needs both the option and a report that carries one.
  if (!options.trace || !r.trace) return;
  const std::vector<hostsim::TraceLine>& trace = *r.trace;
  out << "trace:          " << Counted(trace.size(), "line", "lines") << "\n";
  for (const auto& line : trace) {
    // The level is padded before it is painted: the invisible colour codes would otherwise count
    // towards its width.
    out << "  " << c.Paint(PaddedLevel(line.level), LevelColour(line.level)) << OneLine(line.text) << "\n";
  }
}

}  // namespace lucompat
