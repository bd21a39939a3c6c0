// Graphviz's dot, run on a graph's text with a time limit.
#pragma once

#include <optional>
#include <string>

namespace lucompat::cli {

/// The full path of `program` on PATH.
std::optional<std::string> FindOnPath(const std::string& program);

/// The seconds dot may take: LUCOMPAT_DOT_TIMEOUT when it is a positive
/// number, `fallback` otherwise.
double DotTimeLimit(double fallback);

struct Rendered {
  std::optional<std::string> svg;
  /// Why there is no SVG: "dot took longer than 20 s", "dot failed (exit
  /// status 1)", ...
  std::string failure;
};

/// Lays `dot_text` out as SVG with Graphviz `program` (the text on its
/// standard input, the SVG read from its standard output: no file and no
/// path is handed to it). dot is killed when it takes longer than `seconds`
/// or lucompat is interrupted.
Rendered RenderSvg(const std::string& program, const std::string& dot_text, double seconds);

}  // namespace lucompat::cli
