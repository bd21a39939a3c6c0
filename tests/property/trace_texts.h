// The format texts of every trace line the engine writes, and a matcher that
// tells whether a captured line is one of them with its arguments filled in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "hostsim/trace.h"

namespace lucompat_property {

struct TraceText {
  hostsim::TraceLevel level;
  const char* format;
};

/// Every format text of the engine with its level.
const std::vector<TraceText>& EngineTraceTexts();

/// True when `text` is `format` with every %d replaced by a signed decimal
/// and every %08X by at least eight upper-case hexadecimal digits.
bool MatchesFormat(std::string_view format, std::string_view text);

/// True when some engine text of level `line.level` matches `line.text`.
bool IsEngineLine(const hostsim::TraceLine& line);

}  // namespace lucompat_property
