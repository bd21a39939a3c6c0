/*
 * Derives from a finished report the verdict, the exit status and the sentences shown to people.
 * VerdictOf is the base: the exit status and the search for a missing verdict's reason both branch
 * on it. UnacceptedUnchecked plays the same part for strict checks, feeding both the status and
 * its explanation. The longer texts are put together from shared helpers for counts and shortened
 * lists, so a change in those shows in all of them. The functions keep no state between calls and
 * leave the report unchanged.
 */
#include "report.h"

#include <algorithm>
#include <cstdio>

#include "json_locate.h"

namespace lucompat {

// A failed HRESULT outweighs the key: E_FAIL with "No_Err" is still no verdict. Other success
// codes such as S_FALSE count like S_OK, and a key unknown to this tool counts as a refusal.
Verdict VerdictOf(const Report& report) {
  if (report.hresult < 0 || !report.key) return Verdict::None;
  return *report.key == "No_Err" ? Verdict::Allowed : Verdict::Refused;
}

// The order sets which problem wins when several apply. Unbalanced references hide the verdict,
// and strictness is looked at only once the export is allowed, so a refused check with unaccepted
// objects gives 1, not 5.
int ExitStatus(const Report& report, bool strict) {
  if (!report.balanced) return 4;
  switch (VerdictOf(report)) {
    case Verdict::None:
      return 3;
    case Verdict::Refused:
      return 1;
    case Verdict::Allowed:
      break;
  }
  if (strict && !UnacceptedUnchecked(report).empty()) return 5;
  return 0;
}

// Tries the causes in the order the check would meet them, from missing input through an empty
// result to the host's answer, and returns the first that fits. The report must already hold its
// HRESULT, key, identificators and explanation.
std::string NoVerdictReason(const hostsim::Session& session, hostsim::Entry entry, const Report& report) {
  if (VerdictOf(report) != Verdict::None) return "";
  if (entry == hostsim::Entry::Editor) {
    if (!session.has_editor()) return "there is no current editor";
    // An injected failure is looked for before the roots are counted, because the session can
    // still have roots that the host refused to list.
    const HRESULT* listed = session.HostInjected(hostsim::OpKey{hostsim::Op::GetEditedRootPLMComponents});
    if (listed && FAILED(*listed)) return "the host failed to list the editor's edited roots";
    const std::size_t roots = session.EditorRootCount();
    // This return also guards the loop below, which would otherwise report zero roots as all null.
    if (roots == 0) return "the editor has no edited root";
    bool all_null = true;
    // Stops at the first root with a real position; a negative one stands for null.
    for (std::size_t k = 0; k < roots && all_null; ++k) all_null = session.EditorRootAt(k) < 0;
    if (all_null)
      return roots == 1 ? "the editor's only root is a null position" : "the editor's roots are all null positions";
  } else if (session.ids().empty()) {
    return "no PLM identifier was given";
  }
  if (report.identificators.empty())
    return entry == hostsim::Entry::Editor ? "no component of the scope gave an identificator, so no test ran"
                                           : "none of the PLM identifiers gave a component, so no test ran";
  // Only the first test is consulted, and only if it is NeedSave and carries a host answer;
  // otherwise the reason stays unknown.
  if (!report.explanation.tests.empty() && report.explanation.tests.front().test == "NeedSave" &&
      report.explanation.tests.front().host_answer)
    return HostAnswerText(*report.explanation.tests.front().host_answer);
  return "";
}

std::string HostAnswerText(const std::string& answer) {
  // "Operation@mode: what it said" and "Operation@mode failed: ...".
  const std::size_t end = answer.find_first_of(" :");
  // The text up to the first blank or colon counts as an operation name only if it contains '@'.
  // Any other answer is returned unchanged, so ordinary sentences lose nothing.
  if (end == std::string::npos || answer.substr(0, end).find('@') == std::string::npos) return answer;
  if (answer.compare(end, 2, ": ") == 0) return answer.substr(end + 2);
  // For "ListChildren@1 failed: E_FAIL" the name ends at 14 and the nine characters of " failed: "
  // are skipped, which leaves "the host could not answer: E_FAIL".
  if (answer.compare(end, 9, " failed: ") == 0) return "the host could not answer: " + answer.substr(end + 9);
  return answer;
}

std::string Grouped(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, itself included, are a multiple of three:
    // 1234567 gets one at i = 1 (six left) and one at i = 4 (three left). Testing i keeps 123 from
    // starting with a comma.
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string Counted(std::uint64_t n, std::string_view one, std::string_view many) {
  return Grouped(n) + " " + std::string(n == 1 ? one : many);
}

std::vector<FileWarning> FileWarnings(const hostsim::Session& session, std::string_view text) {
  std::vector<FileWarning> out;
  for (const UndeclaredType& u : UndeclaredTypes(session)) {
    FileWarning& w = out.emplace_back(FileWarning{Describe(u), std::nullopt, std::nullopt});
    // The id is turned into a pointer token first, as it may hold characters with a meaning in a
    // JSON Pointer. If the member is not found, the warning stays in the list without a place.
    if (const std::optional<std::size_t> at = LocatePointer(text, "/objects/" + PointerToken(u.id) + "/type")) {
      const TextPlace place = PlaceOf(text, *at);
      w.line = place.line;
      w.column = place.column;
    }
  }
  return out;
}

std::string WarningText(const std::string& file, const FileWarning& warning) {
  std::string out = Printable(file);
  if (warning.line) out += ":" + std::to_string(*warning.line) + ":" + std::to_string(warning.column.value_or(1));
  return out + ": " + warning.text;
}

// The pointers lead into the report's own list of unchecked objects, so they hold only while the
// report lives and that list is not changed. Ids must match exactly.
std::vector<const UncheckedObject*> UnacceptedUnchecked(const Report& report) {
  std::vector<const UncheckedObject*> out;
  const std::vector<std::string>& accepted = report.accepted_unchecked;
  for (const UncheckedObject& u : report.explanation.unchecked)
    if (std::find(accepted.begin(), accepted.end(), u.id) == accepted.end()) out.push_back(&u);
  return out;
}

std::string StrictText(const Report& report) {
  std::vector<std::string> ids;
  for (const UncheckedObject* u : UnacceptedUnchecked(report)) ids.push_back(Printable(u->id));
  return "never checked and not accepted by expect.unchecked: " + FirstItems(ids, 5);
}

std::string UncheckedFindings(const Report& report, std::size_t shown) {
  // What each test's failure says of an object, in one and in many.
  static const struct {
    const char* test;
    const char* one;
    const char* many;
  } kSays[] = {
      {"NeedSave", "has unsaved changes", "have unsaved changes"},
      {"NOTBSFObjFound", "is not the best-so-far minor version", "are not the best-so-far minor version"},
      {"DWSObjFound", "lies in a design workspace", "lie in a design workspace"},
      {"E-RObjFound", "is of no PLM core type", "are of no PLM core type"},
  };
  std::string out;
  // One group per test, in the order of the table. An object that would fail two tests is counted
  // in both groups, so the counts may add up to more than the number of objects. A test needs a
  // row here to appear in the text.
  for (const auto& says : kSays) {
    std::vector<std::string> ids;
    for (const UncheckedObject& u : report.explanation.unchecked)
      for (const WouldFail& w : u.would_fail)
        if (w.test == says.test) ids.push_back(Printable(u.id));
    if (ids.empty()) continue;
    out += (out.empty() ? "" : "; ") + Counted(ids.size(), "object never checked", "objects never checked") + " " +
           (ids.size() == 1 ? says.one : says.many) + ": " + FirstItems(ids, shown);
  }
  return out;
}

std::string WhereText(const Explanation& e, PathRef path, const std::string& id) {
  return path == kNoPath ? Printable(id) : e.paths.Text(path);
}

std::string CulpritText(const Culprit& c, const Explanation& e) {
  return WhereText(e, c.path, c.id) + " (" + Printable(c.reason) + ")";
}

std::string CulpritsText(const std::vector<Culprit>& culprits, const Explanation& explanation, std::size_t shown) {
  std::vector<std::string> items;
  // Only the culprits to be shown are put into words, which spares the work for long lists. With
  // 1,000 culprits and 20 shown, the resize adds 980 empty strings that are never printed but make
  // the total read 1,000.
  for (std::size_t i = 0; i < culprits.size() && i < shown; ++i) items.push_back(CulpritText(culprits[i], explanation));
  // FirstItems counts them all.
  items.resize(culprits.size());
  return FirstItems(items, shown);
}

// Only the plus sign is added by hand, since std::to_string already writes the minus.
std::string ProblemsText(const std::vector<hostsim::Session::Imbalance>& problems) {
  std::string out;
  for (std::size_t i = 0; i < problems.size(); ++i)
    out += (i ? ", " : "") + Printable(problems[i].name) + " " + (problems[i].difference > 0 ? "+" : "") +
           std::to_string(problems[i].difference);
  return out;
}

std::string FirstItems(const std::vector<std::string>& items, std::size_t shown) {
  std::string out;
  for (std::size_t i = 0; i < items.size() && i < shown; ++i) out += (i ? ", " : "") + items[i];
  // The tail appears only when something was left out; a list of exactly `shown` items ends
  // without it.
  if (items.size() > shown) out += ", … (" + Grouped(items.size()) + " in all)";
  return out;
}

std::string KeyMeaning(const std::optional<std::string>& key) {
  if (!key) return "the check reached no verdict and wrote no key";
  static const std::pair<const char*, const char*> kMeanings[] = {
      {"No_Err", "every test passed"},
      {"ErrorMsg.OnlyRepInSession", "the scope holds nothing but part representations"},
      {"ErrorMsg.NeedSave", "the scope has unsaved changes: save them first"},
      {"ErrorMsg.NOTBSFObjFound", "the scope holds a minor version that is not the best so far"},
      {"ErrorMsg.DWSObjFound", "objects of the scope lie in a design workspace"},
      {"ErrorMsg.E-RObjFound", "no object of the scope is of a PLM core type"},
  };
  for (const auto& [k, meaning] : kMeanings)
    if (*key == k) return meaning;
  // A key missing from the table still counts as a refusal in VerdictOf; only its explanation
  // falls back to this text.
  return "a key this tool does not know";
}

std::string HresultName(HRESULT hr) {
  switch (hr) {
    case S_OK:
      return "S_OK";
    case S_FALSE:
      return "S_FALSE";
    case E_FAIL:
      return "E_FAIL";
    case E_INVALIDARG:
      return "E_INVALIDARG";
    case E_NOINTERFACE:
      return "E_NOINTERFACE";
    default: {
      char buf[16];
      // The cast makes the format print the bit pattern of a negative code, so -2147024882 reads
      // 0x8007000E.
      std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
      return buf;
    }
  }
}

// Newlines and tabs are replaced before Printable sees them, as it would give them its longer form
// for control characters.
std::string OneLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else
      out += c;
  }
  return Printable(out);
}

std::string PaddedLevel(hostsim::TraceLevel level) {
  std::string name = hostsim::TraceLevelName(level);
  // The resize also cuts a name longer than eight characters, so the column width holds either
  // way.
  name.resize(8, ' ');
  return name;
}

const char* EntryName(hostsim::Entry entry) { return entry == hostsim::Entry::Editor ? "editor" : "ids"; }

}  // namespace lucompat
