// The summary of a check for a person: verdict, entry, lists, references and
// optionally the trace, one item a line.
#pragma once

#include <ostream>
#include <string>

#include "report.h"

namespace lucompat {

struct Colours {
  bool on = false;
  std::string Paint(const std::string& text, const char* code) const;
};

/// --color auto: only on a terminal, and not when NO_COLOR is set and not
/// empty or TERM is "dumb". `mode` is "auto", "always" or "never".
Colours ChooseColours(const std::string& mode, int fd);

struct SummaryOptions {
  bool trace = false;
  /// Every culprit of every test that ran and every object never checked,
  /// each with its reason.
  bool why = false;
  /// Says which objects never checked make --strict exit with 5.
  bool strict = false;
  Colours colours;
};

void WriteSummary(std::ostream& out, const Report& report, const SummaryOptions& options);

}  // namespace lucompat
