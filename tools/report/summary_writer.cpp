#include "summary_writer.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "session_file.h"

namespace lucompat {

namespace {

// The first ids of a list; the JSON report has them all.
std::string IdList(const std::vector<std::optional<std::string>>& ids) {
  constexpr std::size_t kShown = 20;
  if (ids.empty()) return "none";
  std::string out;
  for (std::size_t i = 0; i < ids.size() && i < kShown; ++i) {
    if (i) out += ", ";
    out += ids[i] ? Printable(*ids[i]) : std::string("(null)");
  }
  if (ids.size() > kShown) out += ", ... (" + std::to_string(ids.size()) + " in all)";
  return out;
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
  return "0";
}

}  // namespace

std::string Colours::Paint(const std::string& text, const char* code) const {
  return on ? std::string("\033[") + code + "m" + text + "\033[0m" : text;
}

Colours ChooseColours(const std::string& mode, int fd) {
  if (mode == "always") return {true};
  if (mode == "never") return {false};
  const char* no_color = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  return {isatty(fd) == 1 && !(no_color && *no_color) && !(term && std::string_view(term) == "dumb")};
}

void WriteSummary(std::ostream& out, const Report& r, const SummaryOptions& options) {
  const Colours& c = options.colours;
  std::string meaning = KeyMeaning(r.key);
  if (r.hresult < 0 || !r.key)
    out << c.Paint("No verdict", "1;33") << ": " << meaning << "; the entry returned " << Result(r.hresult) << ".\n";
  else if (*r.key == "No_Err")
    out << c.Paint("Export allowed", "1;32") << ": " << *r.key << " (" << meaning << ").\n";
  else
    out << c.Paint("Export refused", "1;31") << ": " << Printable(*r.key) << " (" << meaning << ").\n";
  out << "entry:          " << EntryName(r.entry) << ", result " << Result(r.hresult) << "\n";
  out << "identificators: " << IdList(r.identificators) << "\n";
  if (r.handoff) {
    out << "hand-off:       result " << Result(r.handoff->hresult) << ", selected " << IdList(r.handoff->selected)
        << ", DWS mode " << (r.handoff->dws_mode ? std::to_string(*r.handoff->dws_mode) : std::string("not set"))
        << "\n";
  }
  if (r.balanced) {
    out << "references:     balanced\n";
  } else {
    out << "references:     " << c.Paint("NOT balanced", "1;31");
    for (std::size_t i = 0; i < r.problems.size(); ++i)
      out << (i ? ", " : ": ") << Printable(r.problems[i].name) << " " << (r.problems[i].difference > 0 ? "+" : "")
          << r.problems[i].difference;
    out << "\n";
  }
  if (!options.trace || !r.trace) return;
  const std::vector<hostsim::TraceLine>& trace = *r.trace;
  out << "trace:          " << trace.size() << (trace.size() == 1 ? " line\n" : " lines\n");
  for (const auto& line : trace) {
    out << "  " << c.Paint(PaddedLevel(line.level), LevelColour(line.level)) << OneLine(line.text) << "\n";
  }
}

}  // namespace lucompat
