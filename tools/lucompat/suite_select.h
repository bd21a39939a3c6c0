// Which files of a suite run: the -k expressions that pick them by path, and
// the failures of the suite's last run that --last-failed runs again.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace lucompat::cli {

/// One -k expression, parsed. A pattern without blanks is one name; with
/// blanks it is an expression of names joined by "and", "or" and "not", with
/// parentheses ("cycle and not dws"). A name is a glob (fnmatch) that may
/// match any part of the path when it holds *, ? or [, a part of the path
/// otherwise.
class PathFilter {
 public:
  /// The filter, or the one line saying what is wrong with `pattern`.
  static std::variant<PathFilter, std::string> Parse(const std::string& pattern);
  bool Matches(const std::string& path) const;

 private:
  // The expression in postfix order: names, and the operators after their
  // operands.
  struct Token {
    enum Kind { Name, And, Or, Not } kind;
    std::string name;
  };
  std::vector<Token> _postfix;
};

/// The cache folder: $LUCOMPAT_CACHE_DIR when set, else ".lucompat-cache" in
/// the current folder.
std::string CacheFolder();

/// What the last run of a suite recorded, kept in the cache folder in a file
/// of its own for each suite (the paths given, from the current folder).
class LastFailed {
 public:
  explicit LastFailed(const std::vector<std::string>& suite);
  /// The files that failed and have not passed since; nullopt when nothing
  /// was recorded for this suite.
  std::optional<std::set<std::string>> Read() const;
  /// Records a run: the files that failed are added, those that passed
  /// removed, the others kept. False, with why in `error`, when the state
  /// cannot be written.
  bool Record(const std::vector<std::string>& passed, const std::vector<std::string>& failed,
              std::string& error) const;
  const std::string& path() const { return _path; }

 private:
  std::vector<std::string> _suite;
  std::string _path;
};

}  // namespace lucompat::cli
