// Why a session file was refused, and how its error line shows bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "escape.h"

namespace lucompat {

/// Why a file was refused. `pointer` is a JSON pointer into the file ("" for
/// the whole document); line and column are 1-based and known only for
/// syntax errors.
struct LoadError {
  std::string pointer;
  std::string message;
  std::optional<std::size_t> line;
  std::optional<std::size_t> column;

  /// One line: "FILE:LINE:COLUMN: /pointer: message", with the place parts
  /// that are known and unprintable bytes escaped.
  std::string Describe(std::string_view file) const;
};

}  // namespace lucompat
