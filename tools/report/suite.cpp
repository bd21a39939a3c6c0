/*
 * Turns the finished check of a session file into a CaseResult and writes lists of such results as
 * text lines, JSON, JUnit XML and an HTML page. Judge fills a result from a Report and an optional
 * expectation; NotRun makes one where there is no Report. EncodeCase and DecodeCase carry a result
 * between processes as length-prefixed fields whose order both must share. The expectation
 * functions work on the session text itself: WithExpectation splices a key and status into it,
 * ExpectationChange words the difference, and ExpectWhatItGave brings the result into line. The
 * functions share no state beyond their arguments.
 */
#include "suite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "json_locate.h"
#include "nlohmann/json.hpp"

namespace lucompat {

namespace {

// What the run gave, in a few words; `culprits`: with the first culprits of
// the key (the suite's page shows them in a column of their own).
std::string Outcome(const Report& r, bool culprits = true) {
  std::string out;
  // The Refused case dereferences the key without a test, so it relies on VerdictOf giving Refused
  // only to a report that has one.
  switch (VerdictOf(r)) {
    case Verdict::None:
      out = "no verdict: " + (r.no_verdict.empty() ? std::string() : r.no_verdict + "; ") + "the entry returned " +
            std::to_string(r.hresult) + " (" + HresultName(r.hresult) + ") and " +
            (r.key ? "wrote " + QuotedPrintable(*r.key) : std::string("wrote no key"));
      break;
    case Verdict::Allowed:
      out = "allowed (No_Err)";
      break;
    case Verdict::Refused:
      out = "refused (" + Printable(*r.key) + ")";
      break;
  }
  // Why, in a few words: the first culprits of the key, and what was never
  // checked.
  if (const TestFinding* t = r.explanation.KeyTest(); culprits && t && !t->culprits.empty())
    out += ": " + CulpritsText(t->culprits, r.explanation, 3);
  if (const std::size_t n = r.explanation.unchecked.size(); n > 0) {
    out += ", " + Counted(n, "object", "objects") + " never checked";
    if (const std::string findings = UncheckedFindings(r, 3); !findings.empty()) out += " (" + findings + ")";
  }
  if (!r.balanced) {
    out += ", references NOT balanced";
    if (!r.problems.empty()) out += ": " + ProblemsText(r.problems);
  }
  return out;
}

// The parts an expectation names, with their values as `key` and `status`
// give them: "key "K", status N", "no key", "status N".
std::string Parts(const Expectation& e, const std::optional<std::string>& key, int status) {
  // The expectation decides which parts appear, the arguments only supply their values. Judge
  // calls this twice with the same expectation, so "expected" and "got" name the same parts: one
  // that names just status 1 reads "status 1" against, say, "status 0".
  std::string out;
  if (e.key) out = key ? "key " + QuotedPrintable(*key) : std::string("no key");
  if (e.status) out += (out.empty() ? "status " : ", status ") + std::to_string(status);
  return out;
}

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", s);
  return buf;
}

}  // namespace

CaseResult Judge(const std::string& file, const Report& report, const std::optional<Expectation>& expect, bool strict) {
  CaseResult r;
  r.file = file;
  // The status comes first because the strict wording, the comparison with the expectation and the
  // default pass rule below all read it.
  r.status = ExitStatus(report, strict);
  r.key = report.key;
  r.outcome = Outcome(report);
  r.verdict = Outcome(report, false);
  // The strict text goes into both wordings, since the suite page shows the verdict and the text
  // and JUnit reports show the outcome.
  if (r.status == 5) {
    r.outcome += "; " + StrictText(report);
    r.verdict += "; " + StrictText(report);
  }
  if (const TestFinding* t = report.explanation.KeyTest(); t && !t->culprits.empty())
    r.culprits = CulpritsText(t->culprits, report.explanation, 3);
  r.unchecked = report.explanation.unchecked.size();
  if (report.trace) r.trace = TraceText(*report.trace);
  if (expect) {
    // The key is optional twice: the outer level says whether the expectation names a key at all,
    // the inner one whether that key is a string or none. The fallbacks for unnamed parts never
    // reach the text, as Parts skips those parts.
    r.expected = Parts(*expect, expect->key ? *expect->key : std::nullopt, expect->status.value_or(0));
    r.got = Parts(*expect, report.key, r.status);
    // A part the expectation does not name is not compared. With only status 1 expected, a run
    // with status 1 passes whatever key it wrote; with a key of none expected, a run that wrote
    // any key fails.
    r.passed = (!expect->key || *expect->key == report.key) && (!expect->status || *expect->status == r.status);
  } else {
    r.passed = r.status == 0 || r.status == 1;
  }
  return r;
}

CaseResult NotRun(const std::string& file, const std::string& message) {
  // Leaves passed at false and status at 2, the defaults of CaseResult, which is what makes
  // WriteJUnit count the file as an error. The expected text stays empty, so CaseText prints the
  // message without "unexpected".
  CaseResult r;
  r.file = file;
  r.outcome = message;
  r.verdict = message;
  return r;
}

std::string CaseLine(const CaseResult& r) { return (r.passed ? "PASS " : "FAIL ") + CaseText(r); }

std::string CaseText(const CaseResult& r) {
  std::string line = Printable(r.file) + ": ";
  // A case can also fail without an expectation, when its status is neither 0 nor 1; there is then
  // nothing to compare, and the outcome stands alone.
  if (!r.passed && !r.expected.empty()) line += "unexpected: ";
  line += r.outcome;
  if (!r.passed && !r.expected.empty()) line += "; expected " + r.expected + "; got " + r.got;
  return line;
}

std::string ClosingLine(const std::vector<CaseResult>& results, const LeftOut& left_out) {
  std::size_t passed = 0, warnings = 0;
  for (const CaseResult& r : results) {
    passed += r.passed ? 1 : 0;
    warnings += r.warnings.size();
  }
  std::string line = std::to_string(passed) + " passed, " + std::to_string(results.size() - passed) + " failed";
  // Counts of zero are left out from here on. Three results with two passed and one file
  // deselected give "2 passed, 1 failed, 1 deselected".
  if (left_out.deselected) line += ", " + std::to_string(left_out.deselected) + " deselected";
  if (left_out.not_run) line += ", " + std::to_string(left_out.not_run) + " not run";
  if (warnings) line += ", " + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
  return line;
}

void WriteSummaryJson(std::ostream& out, const std::vector<CaseResult>& results, const LeftOut& left_out,
                      double seconds) {
  const auto passed = std::count_if(results.begin(), results.end(), [](const CaseResult& r) { return r.passed; });
  // The count from count_if is signed, so the total is cast to a signed type before the
  // subtraction. Seconds are rounded to milliseconds: 1.23456 becomes 1234.56, then 1235, then
  // 1.235.
  nlohmann::json summary = {{"format", kReportFormat},
                            {"summary",
                             {{"passed", passed},
                              {"failed", static_cast<std::ptrdiff_t>(results.size()) - passed},
                              {"deselected", left_out.deselected},
                              {"not_run", left_out.not_run},
                              {"seconds", std::round(seconds * 1000) / 1000}}}};
  // Without an indent argument dump writes no line breaks, which keeps the summary a single line
  // of JSON Lines.
  out << summary.dump() << "\n";
}

std::string TraceText(const std::vector<hostsim::TraceLine>& trace) {
  std::string out;
  for (const hostsim::TraceLine& line : trace) out += PaddedLevel(line.level) + OneLine(line.text) + "\n";
  return out;
}

namespace {

// The body of a case's <error> or <failure>: why the file did not run, or
// what it gave.
std::string Detail(const CaseResult& r) {
  constexpr std::string_view kNotRun = "not run: ";
  // Only the prefixed outcome is cut down to its reason. Another result with status 2 falls
  // through and is described by its key and status.
  if (r.status == 2 && std::string_view(r.outcome).starts_with(kNotRun)) return r.outcome.substr(kNotRun.size());
  return (r.key ? "key " + QuotedPrintable(*r.key) : std::string("no key")) + ", status " + std::to_string(r.status);
}

}  // namespace

void WriteJUnit(std::ostream& out, const std::vector<CaseResult>& results, double seconds) {
  // Failed cases are split by status 2, the same test that picks the element name further down;
  // the two must agree or the totals will not match the elements. A case that expects status 2 and
  // gets it has passed and counts as neither.
  std::size_t failures = 0, errors = 0;
  for (const CaseResult& r : results)
    if (!r.passed) ++(r.status == 2 ? errors : failures);
  // One string serves both the outer and the inner element, because the report holds exactly one
  // suite.
  const std::string counts = "tests=\"" + std::to_string(results.size()) + "\" failures=\"" + std::to_string(failures) +
                             "\" errors=\"" + std::to_string(errors) + "\" time=\"" + Seconds(seconds) + "\"";
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out << "<testsuites name=\"lucompat\" " << counts << ">\n";
  out << "  <testsuite name=\"lucompat check\" " << counts << ">\n";
  for (const CaseResult& r : results) {
    out << "    <testcase name=\"" << XmlEscaped(r.file) << "\" classname=\"lucompat.check\" time=\""
        << Seconds(r.seconds) << "\"";
    out << ">\n";
    if (!r.passed) {
      // A file that did not run is an error; one that ran and gave what it
      // should not is a failure.
      const char* element = r.status == 2 ? "error" : "failure";
      // The message holds the whole case text, the body only the reason or the key and status. An
      // empty expected text is what tells a failure without an expectation from a mismatch.
      out << "      <" << element << " message=\"" << XmlEscaped(CaseText(r)) << "\" type=\""
          << (r.status == 2        ? "not run"
              : r.expected.empty() ? "no verdict"
                                   : "unexpected")
          << "\">" << XmlEscaped(Detail(r)) << "</" << element << ">\n";
    }
    out << "      <system-out>" << XmlEscaped(CaseLine(r) + "\n" + r.trace) << "</system-out>\n";
    if (!r.warnings.empty()) {
      std::string warnings;
      for (const std::string& w : r.warnings) warnings += "warning: " + w + "\n";
      out << "      <system-err>" << XmlEscaped(warnings) << "</system-err>\n";
    }
    out << "    </testcase>\n";
  }
  out << "  </testsuite>\n";
  out << "</testsuites>\n";
}

namespace {

// Writes the byte count, a colon and the raw bytes, so a field may itself hold colons or newlines:
// "abc" becomes "3:abc" and an empty field "0:".
void Put(std::string& out, std::string_view field) {
  out += std::to_string(field.size());
  out += ':';
  out += field;
}

// Reads one field as Put wrote it and moves the view past it. From "3:abc2:de" it takes "abc" and
// leaves "2:de". On failure both the view and the field stay as they were.
bool Take(std::string_view& in, std::string& field) {
  std::size_t colon = in.find(':');
  // Twenty digits are enough for the largest 64-bit size; a longer or an empty length is no field.
  if (colon == std::string_view::npos || colon == 0 || colon > 20) return false;
  std::size_t size = 0;
  for (char c : in.substr(0, colon)) {
    if (c < '0' || c > '9') return false;
    size = size * 10 + static_cast<std::size_t>(c - '0');
  }
  // The colon lies inside the input, so this subtraction cannot wrap, whereas adding the claimed
  // size to the position could.
  if (in.size() - colon - 1 < size) return false;
  field.assign(in.substr(colon + 1, size));
  in.remove_prefix(colon + 1 + size);
  return true;
}

}  // namespace

// The fields carry no names, so their order is the format: adding or moving one means changing the
// indexes and the array size in DecodeCase as well.
std::string EncodeCase(const CaseResult& r) {
  std::string out;
  Put(out, r.file);
  Put(out, r.passed ? "1" : "0");
  Put(out, std::to_string(r.status));
  // The leading digit tells an empty key, written "1", from no key, written "0".
  Put(out, r.key ? "1" + *r.key : std::string("0"));
  Put(out, r.outcome);
  Put(out, r.expected);
  Put(out, r.trace);
  // This form keeps six decimals, more than the three the reports print.
  Put(out, std::to_string(r.seconds));
  std::string warnings;
  // Each warning ends in a newline and is split there again on decoding, so a warning must be a
  // single line to come back as one.
  for (const std::string& w : r.warnings) warnings += w + '\n';
  Put(out, warnings);
  Put(out, r.culprits);
  Put(out, std::to_string(r.unchecked));
  Put(out, r.page);
  Put(out, r.got);
  Put(out, r.json);
  Put(out, r.verdict);
  Put(out, r.stamp);
  return out;
}

std::optional<CaseResult> DecodeCase(std::string_view in) {
  std::string fields[16];
  // Exactly sixteen fields are read, one for each Put in EncodeCase; the first that cannot be
  // taken rejects the whole input.
  for (std::string& field : fields)
    if (!Take(in, field)) return std::nullopt;
  // Bytes left over mean a different layout. The key field needs at least its leading digit, which
  // is read by index below.
  if (!in.empty() || fields[3].empty()) return std::nullopt;
  CaseResult r;
  r.file = std::move(fields[0]);
  r.passed = fields[1] == "1";
  // The number conversions throw on text that is no number or is out of range; both become
  // nullopt, like other malformed input.
  try {
    r.status = std::stoi(fields[2]);
    r.seconds = std::stod(fields[7]);
    r.unchecked = std::stoull(fields[10]);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (fields[3][0] == '1') r.key = fields[3].substr(1);
  r.outcome = std::move(fields[4]);
  r.expected = std::move(fields[5]);
  r.trace = std::move(fields[6]);
  // Takes the text before each newline: "a\nb\n" gives "a" and "b". The search then starts at the
  // end of the string, finds nothing and stops.
  for (std::size_t from = 0, end; (end = fields[8].find('\n', from)) != std::string::npos; from = end + 1)
    r.warnings.push_back(fields[8].substr(from, end - from));
  r.culprits = std::move(fields[9]);
  r.page = std::move(fields[11]);
  r.got = std::move(fields[12]);
  r.json = std::move(fields[13]);
  r.verdict = std::move(fields[14]);
  r.stamp = std::move(fields[15]);
  return r;
}

void WriteSuitePage(std::ostream& out, const std::vector<CaseResult>& results, double seconds) {
  out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>lucompat suite: "
      << HtmlEscaped(ClosingLine(results)) << "</title>\n<style>\n"
      << "body { font: 14px/1.4 system-ui, sans-serif; margin: 1.5em; color: #222; }\n"
      << "table { border-collapse: collapse; } th, td { text-align: left; padding: 4px 10px; border-bottom: 1px "
         "solid #ddd; vertical-align: top; }\n"
      << ".PASS { color: #2e7d32; font-weight: bold; } .FAIL { color: #c62828; font-weight: bold; }\n"
      << ".mono { font-family: ui-monospace, monospace; } .warn { color: #8d6e00; }\n"
      << "body.failures-only tr.case.passed { display: none; }\n"
      << "</style></head><body>\n<h1>lucompat suite</h1>\n<p id=\"count\">" << HtmlEscaped(ClosingLine(results))
      << " in " << Seconds(seconds) << " s</p>\n"
      << "<p><label><input id=\"failures-only\" type=\"checkbox\"> show only failures</label></p>\n"
      << "<table id=\"cases\"><thead><tr><th>result</th><th>file</th><th>verdict</th><th>key</th><th>culprits</th>"
         "<th>never checked</th><th>time (s)</th></tr></thead><tbody>\n";
  // The row class "passed" is what the style rule for failures-only hides, and PASS or FAIL serves
  // as both the cell's text and its colour class. Renaming one needs the matching style changed
  // too.
  for (const CaseResult& r : results) {
    const char* result = r.passed ? "PASS" : "FAIL";
    out << "<tr class=\"case " << (r.passed ? "passed" : "failed") << "\"><td class=\"" << result << "\">" << result
        << "</td><td class=\"mono\">";
    if (!r.page.empty())
      out << "<a href=\"" << HtmlEscaped(UrlPath(r.page)) << "\">" << HtmlEscaped(Printable(r.file)) << "</a>";
    else
      out << HtmlEscaped(Printable(r.file));
    // The culprits have a column of their own.
    out << "</td><td>" << HtmlEscaped(r.verdict);
    if (!r.passed && !r.expected.empty()) out << "; expected " << HtmlEscaped(r.expected) << "; got " << HtmlEscaped(r.got);
    for (const std::string& w : r.warnings) out << "<div class=\"warn\">warning: " << HtmlEscaped(w) << "</div>";
    out << "</td><td class=\"mono\">" << HtmlEscaped(r.key ? *r.key : std::string("(none)")) << "</td><td>"
        << HtmlEscaped(r.culprits) << "</td><td>" << r.unchecked << "</td><td>" << Seconds(r.seconds) << "</td></tr>\n";
  }
  // The script stands after the checkbox so that the lookup finds it. Passing the checked state to
  // toggle sets the class to match the box instead of flipping it.
  out << "</tbody></table>\n"
      << "<script>\n"
      << "const only = document.getElementById(\"failures-only\");\n"
      << "only.addEventListener(\"change\", () => document.body.classList.toggle(\"failures-only\", only.checked));\n"
      << "</script>\n</body></html>\n";
}

std::optional<std::string> WithExpectation(std::string_view text, const std::optional<std::string>& key, int status) {
  // The reader skips a byte-order mark; so does the update, and keeps it.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) {
    // The rest is edited without the mark, so the offsets found there belong to the shortened
    // view; the mark is put back only if the edit succeeded.
    std::optional<std::string> rest = WithExpectation(text.substr(kByteOrderMark.size()), key, status);
    if (rest) rest->insert(0, kByteOrderMark);
    return rest;
  }
  // The closing brace is held back so that a kept "unchecked" can still be appended. The key goes
  // through the JSON library for its quotes and escapes.
  std::string member = "{\"key\": " + (key ? nlohmann::json(*key).dump() : std::string("null")) +
                       ", \"status\": " + std::to_string(status);
  if (std::optional<MemberSpan> expect = TopLevelMember(text, "expect")) {
    const std::string_view old = text.substr(expect->value_begin, expect->value_end - expect->value_begin);
    // The objects accepted as never checked are the author's, not an outcome.
    const std::string_view kept = [&]() -> std::string_view {
      std::optional<MemberSpan> unchecked = TopLevelMember(old, "unchecked");
      return unchecked ? old.substr(unchecked->value_begin, unchecked->value_end - unchecked->value_begin)
                       : std::string_view();
    }();
    if (!kept.empty()) member += ", \"unchecked\": " + std::string(kept);
    member += "}";
    // Only the value is replaced; its name, the colon and everything around it are copied as they
    // were. Inside the old value, members other than "key", "status" and "unchecked" are not
    // carried over.
    return std::string(text.substr(0, expect->value_begin)) + member + std::string(text.substr(expect->value_end));
  }
  member += "}";
  std::optional<MemberSpan> format = TopLevelMember(text, "format");
  if (!format) {
    // No "format" either: the new member goes first.
    const std::optional<std::size_t> open = LocatePointer(text, "");
    // Text whose top value is an array, string or number has no place for a member, so the caller
    // gets nullopt and must not write anything.
    if (!open || text[*open] != '{') return std::nullopt;
    return std::string(text.substr(0, *open + 1)) + "\"expect\": " + member + "," + std::string(text.substr(*open + 1));
  }
  // After "format", with the blanks that stand before its key.
  std::size_t indent = format->key_begin;
  while (indent > 0 &&
         (text[indent - 1] == ' ' || text[indent - 1] == '\t' || text[indent - 1] == '\n' || text[indent - 1] == '\r'))
    --indent;
  // Reusing these blanks gives the new member the same line break and indentation. With "format"
  // on its own line, indented by two, they are a newline and two spaces; in compact text they are
  // empty and a single space is used.
  const std::string blanks(text.substr(indent, format->key_begin - indent));
  // The comma goes before the new member, and whatever followed the value of "format", a comma or
  // the closing brace, now follows "expect". The result is well formed in either position.
  return std::string(text.substr(0, format->value_end)) + "," + (blanks.empty() ? " " : blanks) +
         "\"expect\": " + member + std::string(text.substr(format->value_end));
}

namespace {

// A key as the file holds it: quoted, or null for none.
std::string KeyText(const std::optional<std::string>& key) { return key ? QuotedPrintable(*key) : std::string("null"); }

}  // namespace

std::string ExpectationChange(std::string_view text, const std::optional<std::string>& key, int status) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  // The expectation as the file held it; a member that is no object (the
  // reader would have refused the file) counts as none.
  std::optional<std::optional<std::string>> before_key;
  std::optional<int> before_status;
  bool had = false;
  if (std::optional<MemberSpan> expect = TopLevelMember(text, "expect")) {
    // With exceptions turned off, a parse error yields a discarded value, which is no object and
    // so leads to the "expect added" wording.
    const nlohmann::json old = nlohmann::json::parse(
        text.substr(expect->value_begin, expect->value_end - expect->value_begin), nullptr, false);
    if (old.is_object()) {
      // A key of null is a real expectation, that of no key, and is kept apart from an absent one.
      // A value of another type is treated as absent.
      if (auto k = old.find("key"); k != old.end() && (k->is_null() || k->is_string())) {
        before_key = k->is_null() ? std::nullopt : std::optional<std::string>(k->get<std::string>());
        had = true;
      }
      if (auto st = old.find("status"); st != old.end() && st->is_number_integer()) {
        before_status = st->get<int>();
        had = true;
      }
    }
  }
  if (!had) return "expect added: key " + KeyText(key) + ", status " + std::to_string(status);
  std::string out;
  // Both sides may be none, and two nones compare equal, so an unchanged null is not reported. If
  // neither part differs the returned text is empty.
  if (!before_key || *before_key != key)
    out = "key " + (before_key ? KeyText(*before_key) : std::string("(any)")) + " → " + KeyText(key);
  if (!before_status || *before_status != status)
    out += (out.empty() ? "status " : ", status ") +
           (before_status ? std::to_string(*before_status) : std::string("(any)")) + " → " + std::to_string(status);
  return out;
}

void ExpectWhatItGave(CaseResult& r) {
  // The key is wrapped once more so that the expectation names it even when it is none; Parts then
  // writes "no key" instead of leaving it out. Status, outcome and verdict stay as the run gave
  // them.
  const Expectation now{std::optional<std::optional<std::string>>(r.key), r.status, {}};
  r.expected = r.got = Parts(now, r.key, r.status);
  r.passed = true;
}

}  // namespace lucompat
