// Why a session file was refused, and how its error line shows bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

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

/// How many of its problems a refused file keeps, in the order the rules
/// are judged; the others are only counted.
inline constexpr std::size_t kKeptLoadErrors = 20;

/// The lines of Loaded::DescribeAll: `errors` in the order of the text (a
/// problem without a place keeps its rank), then "… N more" for the rest of
/// `total`.
std::string DescribeErrors(const std::vector<LoadError>& errors, std::size_t total, std::string_view file);

/// What reading a file gives: `T`, or the reasons it was refused.
template <class T>
class Loaded {
 public:
  Loaded(T value) : _value(std::move(value)) {}
  Loaded(LoadError error) : _value(Errors{{std::move(error)}, 1}) {}
  /// Several problems: the first `errors` of `total`.
  Loaded(std::vector<LoadError> errors, std::size_t total) : _value(Errors{std::move(errors), total}) {}
  explicit operator bool() const { return _value.index() == 0; }
  T& value() { return std::get<0>(_value); }
  /// The first problem, in the order the rules are judged.
  const LoadError& error() const { return std::get<1>(_value).kept.front(); }
  /// The problems kept (at most kKeptErrors), in that order.
  const std::vector<LoadError>& errors() const { return std::get<1>(_value).kept; }
  /// How many problems were found, kept or not.
  std::size_t error_count() const { return std::get<1>(_value).total; }
  /// One line per problem kept, then "… N more" for those not kept.
  std::string DescribeAll(std::string_view file) const { return DescribeErrors(errors(), error_count(), file); }

  static constexpr std::size_t kKeptErrors = kKeptLoadErrors;

 private:
  struct Errors {
    std::vector<LoadError> kept;
    std::size_t total = 0;
  };
  std::variant<T, Errors> _value;
};

}  // namespace lucompat
