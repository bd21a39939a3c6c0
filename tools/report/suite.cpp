#include "suite.h"

#include <algorithm>
#include <cstdio>

namespace lucompat {

namespace {

std::string Quoted(const std::string& key) { return "\"" + Printable(key) + "\""; }

std::string Outcome(const Report& r) {
  std::string out;
  switch (VerdictOf(r)) {
    case Verdict::None:
      out = "no verdict: the entry returned " + std::to_string(r.hresult) + " (" + HresultName(r.hresult) + ") and " +
            (r.key ? "wrote " + Quoted(*r.key) : std::string("wrote no key"));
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
  if (const TestFinding* t = r.explanation.KeyTest(); t && !t->culprits.empty())
    out += ": " + CulpritsText(t->culprits, r.explanation, 3);
  if (const std::size_t n = r.explanation.unchecked.size(); n > 0) {
    out += ", " + std::to_string(n) + (n == 1 ? " object" : " objects") + " never checked";
    if (const std::string findings = UncheckedFindings(r, 3); !findings.empty()) out += " (" + findings + ")";
  }
  if (!r.balanced) {
    out += ", references NOT balanced";
    if (!r.problems.empty()) out += ": " + ProblemsText(r.problems);
  }
  return out;
}

std::string Expected(const Expectation& e) {
  std::string out;
  if (e.key) out = *e.key ? "key " + Quoted(**e.key) : std::string("no key");
  if (e.status) out += (out.empty() ? "status " : ", status ") + std::to_string(*e.status);
  return out;
}

// Text for an XML attribute or element: markup characters as entities; bytes
// XML cannot hold (control bytes, bytes that are not UTF-8) as \xNN; line
// breaks kept.
std::string Xml(const std::string& text) {
  std::string printable;
  for (std::size_t begin = 0; begin <= text.size();) {
    std::size_t end = std::min(text.find('\n', begin), text.size());
    printable += Printable(std::string_view(text).substr(begin, end - begin));
    if (end < text.size()) printable += '\n';
    begin = end + 1;
  }
  std::string out;
  for (char c : printable) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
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
  r.status = ExitStatus(report, strict);
  r.key = report.key;
  r.outcome = Outcome(report);
  if (r.status == 5) r.outcome += "; " + StrictText(report);
  if (report.trace) r.trace = TraceText(*report.trace);
  if (expect) {
    r.expected = Expected(*expect);
    r.passed = (!expect->key || *expect->key == report.key) && (!expect->status || *expect->status == r.status);
  } else {
    r.passed = r.status == 0 || r.status == 1;
  }
  return r;
}

CaseResult NotRun(const std::string& file, const std::string& message) {
  CaseResult r;
  r.file = file;
  r.outcome = message;
  return r;
}

std::string CaseLine(const CaseResult& r) { return (r.passed ? "PASS " : "FAIL ") + CaseText(r); }

std::string CaseText(const CaseResult& r) {
  std::string line = Printable(r.file) + ": ";
  if (!r.passed && !r.expected.empty()) line += "unexpected: ";
  line += r.outcome;
  if (!r.passed && !r.expected.empty()) line += "; expected " + r.expected + ", got status " + std::to_string(r.status);
  return line;
}

std::string ClosingLine(const std::vector<CaseResult>& results) {
  std::size_t passed = 0;
  for (const CaseResult& r : results) passed += r.passed ? 1 : 0;
  return std::to_string(passed) + " passed, " + std::to_string(results.size() - passed) + " failed";
}

std::string TraceText(const std::vector<hostsim::TraceLine>& trace) {
  std::string out;
  for (const hostsim::TraceLine& line : trace) out += PaddedLevel(line.level) + OneLine(line.text) + "\n";
  return out;
}

void WriteJUnit(std::ostream& out, const std::vector<CaseResult>& results, double seconds) {
  std::size_t failures = 0, errors = 0;
  for (const CaseResult& r : results)
    if (!r.passed) ++(r.status == 2 ? errors : failures);
  const std::string counts = "tests=\"" + std::to_string(results.size()) + "\" failures=\"" + std::to_string(failures) +
                             "\" errors=\"" + std::to_string(errors) + "\" time=\"" + Seconds(seconds) + "\"";
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out << "<testsuites name=\"lucompat\" " << counts << ">\n";
  out << "  <testsuite name=\"lucompat check\" " << counts << ">\n";
  for (const CaseResult& r : results) {
    out << "    <testcase name=\"" << Xml(r.file) << "\" classname=\"lucompat.check\" time=\"" << Seconds(r.seconds)
        << "\"";
    if (r.passed && r.trace.empty()) {
      out << "/>\n";
      continue;
    }
    out << ">\n";
    if (!r.passed) {
      // A file that did not run is an error; one that ran and gave what it
      // should not is a failure.
      const char* element = r.status == 2 ? "error" : "failure";
      out << "      <" << element << " message=\"" << Xml(CaseText(r)) << "\" type=\""
          << (r.status == 2        ? "not run"
              : r.expected.empty() ? "no verdict"
                                   : "unexpected")
          << "\">" << Xml(r.key ? "key " + *r.key : std::string("no key")) << "</" << element << ">\n";
    }
    if (!r.trace.empty()) out << "      <system-out>" << Xml(r.trace) << "</system-out>\n";
    out << "    </testcase>\n";
  }
  out << "  </testsuite>\n";
  out << "</testsuites>\n";
}

namespace {

void Put(std::string& out, std::string_view field) {
  out += std::to_string(field.size());
  out += ':';
  out += field;
}

bool Take(std::string_view& in, std::string& field) {
  std::size_t colon = in.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 20) return false;
  std::size_t size = 0;
  for (char c : in.substr(0, colon)) {
    if (c < '0' || c > '9') return false;
    size = size * 10 + static_cast<std::size_t>(c - '0');
  }
  if (in.size() - colon - 1 < size) return false;
  field.assign(in.substr(colon + 1, size));
  in.remove_prefix(colon + 1 + size);
  return true;
}

}  // namespace

std::string EncodeCase(const CaseResult& r) {
  std::string out;
  Put(out, r.file);
  Put(out, r.passed ? "1" : "0");
  Put(out, std::to_string(r.status));
  Put(out, r.key ? "1" + *r.key : std::string("0"));
  Put(out, r.outcome);
  Put(out, r.expected);
  Put(out, r.trace);
  Put(out, std::to_string(r.seconds));
  return out;
}

std::optional<CaseResult> DecodeCase(std::string_view in) {
  std::string fields[8];
  for (std::string& field : fields)
    if (!Take(in, field)) return std::nullopt;
  if (!in.empty() || fields[3].empty()) return std::nullopt;
  CaseResult r;
  r.file = std::move(fields[0]);
  r.passed = fields[1] == "1";
  try {
    r.status = std::stoi(fields[2]);
    r.seconds = std::stod(fields[7]);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (fields[3][0] == '1') r.key = fields[3].substr(1);
  r.outcome = std::move(fields[4]);
  r.expected = std::move(fields[5]);
  r.trace = std::move(fields[6]);
  return r;
}

}  // namespace lucompat
