// Session files of shapes that once took time quadratic in their size: many
// parentless types, a long type chain, a long fault list on one object, and
// many objects of a deep type, an id of 10^5 bytes that names nothing. Their growth from 10^4 to 10^5 shows a
// quadratic path as a ratio near 100 rather than 10.
#pragma once

#include <vector>

namespace lucompat_bench {

struct RatioLine {
  const char* numerator;
  const char* denominator;
  const char* target;
};

/// The growth ratios of the hostile-shape families, for the closing table.
std::vector<RatioLine> HostileShapeRatios();

}  // namespace lucompat_bench
