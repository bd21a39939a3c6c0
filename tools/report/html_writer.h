// The report of a check as one self-contained HTML page: the page's own
// script draws the embedded JSON report (verdict banner, culprits, objects
// never checked, the scope as a tree, the trace, hand-off and references).
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "report.h"

namespace lucompat {

/// Writes the page: the JSON report as WriteJson gives it, and beside it the
/// key's meaning, the scope's nodes as rows of named columns and, when given,
/// the graph as SVG text. Nothing in the page is fetched from elsewhere.
void WriteHtml(std::ostream& out, const Report& report, const std::optional<std::string>& svg);

}  // namespace lucompat
