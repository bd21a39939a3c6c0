// Session files of shapes that once took time quadratic in their size: many
// parentless types, a long type chain, a long fault list on one object, many
// objects of a deep type, an id of 10^5 bytes that names nothing, one
// reference holding many instances (each of a reference of its own), and the
// reports of a chain of unsaved references. Their growth over ten times the
// size (10^4 to 10^5; 25,600 to 256,000 instances; 2,000 to 20,000 levels)
// shows a quadratic path as a ratio near 100 rather than 10.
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
