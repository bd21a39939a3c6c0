// The JSON report of a check, keys in the order the format fixes.
#pragma once

#include <ostream>

#include "nlohmann/json.hpp"
#include "report.h"

namespace lucompat {

nlohmann::ordered_json ReportJson(const Report& report);

/// Writes the report indented by two blanks and a newline; bytes that are
/// not UTF-8 become U+FFFD.
void WriteJson(std::ostream& out, const Report& report);

}  // namespace lucompat
