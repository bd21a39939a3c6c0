/*
 * Decides which files of a suite run. A -k pattern is split into words, parsed by recursive
 * descent into postfix tokens, and evaluated against each path with a stack of booleans, so
 * parsing happens once and matching needs no recursion. The failures of earlier runs live in a
 * JSON file whose name is a hash of the current folder and the suite's paths. Recording reads that
 * file first and merges the new outcomes into it, so files left out of a run keep their state.
 */
#include "suite_select.h"

#include <fnmatch.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "escape.h"
#include "nlohmann/json.hpp"
#include "output_file.h"

namespace lucompat::cli {

namespace {

// The stars added at both ends let a glob match anywhere in the path, and with flags 0 a star also
// crosses '/': "cyc*dws" becomes "*cyc*dws*", which matches "a/cycle/dws.json".
bool NameMatches(const std::string& name, const std::string& path) {
  if (name.find_first_of("*?[") != std::string::npos)
    return fnmatch(("*" + name + "*").c_str(), path.c_str(), 0) == 0;
  return path.find(name) != std::string::npos;
}

// Words and parentheses of an expression.
std::vector<std::string> Words(const std::string& pattern) {
  std::vector<std::string> words;
  std::string word;
  for (char c : pattern) {
    if (std::isspace(static_cast<unsigned char>(c)) || c == '(' || c == ')') {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is cleared before the next word is
      // gathered.
      word.clear();
      // A parenthesis is a word even without blanks around it: "not(a or b)" gives not, (, a, or,
      // b, ).
      if (c == '(' || c == ')') words.emplace_back(1, c);
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// or := and {"or" and}; and := not {"and" not}; not := "not" not | "(" or ")" | name
class Parser {
 public:
  Parser(std::vector<std::string> words, std::vector<std::pair<int, std::string>>& out)
      : _words(std::move(words)), _out(out) {}
  // The first problem, or "".
  std::string Run() {
    if (_words.empty()) return "is empty";
    Or();
    // Or() stops at the first word it cannot use, so a leftover word means a missing operator: "a
    // b" stops at 'b'.
    if (_error.empty() && _at < _words.size()) _error = "has '" + _words[_at] + "' where an operator should stand";
    return _error;
  }

 private:
  bool At(const char* word) const { return _at < _words.size() && _words[_at] == word; }
  void Or() {
    And();
    while (_error.empty() && At("or")) {
      ++_at;
      And();
      // Written after both operands, which makes the output postfix and groups to the left. The
      // numbers 0 to 3 used here must follow the order of Token::Kind, since Parse casts them.
      _out.emplace_back(2, "");
    }
  }
  void And() {
    Not();
    while (_error.empty() && At("and")) {
      ++_at;
      Not();
      _out.emplace_back(1, "");
    }
  }
  void Not() {
    if (!_error.empty()) return;
    if (_at == _words.size()) {
      _error = _at == 0 ? "is empty" : "ends after '" + _words[_at - 1] + "' where a name should follow";
      return;
    }
    const std::string& word = _words[_at];
    if (word == "not") {
      // Each "not" recurses too, so it shares the depth bound with parentheses. The depth is not
      // restored on an error, because parsing ends there.
      if (++_depth > kMaxDepth) {
        _error = "nests \"not\" deeper than " + std::to_string(kMaxDepth);
        return;
      }
      ++_at;
      Not();
      --_depth;
      _out.emplace_back(3, "");
    } else if (word == "(") {
      // Each parenthesis is a level of recursion: a bound keeps the stack.
      if (++_depth > kMaxDepth) {
        _error = "nests parentheses deeper than " + std::to_string(kMaxDepth);
        return;
      }
      ++_at;
      Or();
      --_depth;
      if (!_error.empty()) return;
      if (!At(")")) {
        _error = "has a '(' without its ')'";
        return;
      }
      ++_at;
    } else if (word == ")" || word == "and" || word == "or") {
      _error = "has '" + word + "' where a name should stand";
    } else {
      _out.emplace_back(0, word);
      ++_at;
    }
  }

  static constexpr int kMaxDepth = 100;
  std::vector<std::string> _words;
  std::size_t _at = 0;
  int _depth = 0;
  std::vector<std::pair<int, std::string>>& _out;
  std::string _error;
};

// FNV-1a: the same name for the same suite in every build.
std::uint64_t Fnv1a(const std::string& bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

std::variant<PathFilter, std::string> PathFilter::Parse(const std::string& pattern) {
  PathFilter filter;
  // Without a blank or parenthesis the pattern never reaches the parser, so a lone "not" or "and"
  // is an ordinary name.
  const bool expression = pattern.find_first_of(" \t\n()") != std::string::npos;
  if (!expression) {
    if (pattern.empty()) return std::string("-k \"\" names no file: give a part of the path or a glob");
    filter._postfix.push_back({Token::Name, pattern});
    return filter;
  }
  std::vector<std::pair<int, std::string>> out;
  const std::string error = Parser(Words(pattern), out).Run();
  if (!error.empty()) return "-k " + QuotedPrintable(pattern) + " " + error;
  for (auto& [kind, name] : out) filter._postfix.push_back({static_cast<Token::Kind>(kind), std::move(name)});
  return filter;
}

// "cycle and not dws" is stored as cycle, dws, Not, And. For "a/cycle_dws.json" the stack goes
// [true], [true, true], [true, false], [false]: no match.
bool PathFilter::Matches(const std::string& path) const {
  std::vector<bool> stack;
  for (const Token& t : _postfix) {
    if (t.kind == Token::Name) {
      stack.push_back(NameMatches(t.name, path));
    } else if (t.kind == Token::Not) {
      stack.back() = !stack.back();
    } else {
      // The right operand is on top; it is popped first and the result overwrites the left one, so
      // each operator leaves one value.
      const bool right = stack.back();
      stack.pop_back();
      stack.back() = t.kind == Token::And ? stack.back() && right : stack.back() || right;
    }
  }
  return !stack.empty() && stack.back();
}

std::string CacheFolder() {
  const char* set = std::getenv("LUCOMPAT_CACHE_DIR");
  // A variable set to nothing counts as unset; otherwise the cache path would start at the root.
  return set && *set ? std::string(set) : std::string(".lucompat-cache");
}

namespace {

std::string CurrentFolder() {
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  return ec ? std::string() : here.string();
}

}  // namespace

LastFailed::LastFailed(const std::vector<std::string>& suite) : _suite(suite) {
  std::string identity = CurrentFolder();
  // The NUL before each path keeps the boundaries in the hash: "ab", "c" and "a", "bc" give
  // different names. The order of the paths counts as well.
  for (const std::string& path : suite) identity += '\0' + path;
  char name[40];
  std::snprintf(name, sizeof name, "lastfailed-%016llx.json", static_cast<unsigned long long>(Fnv1a(identity)));
  _path = CacheFolder() + "/" + name;
}

std::optional<std::set<std::string>> LastFailed::Read() const {
  std::ifstream in(_path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // With exceptions off, malformed text yields a discarded value, which the object test below
  // rejects.
  const nlohmann::json state = nlohmann::json::parse(text.str(), nullptr, false);
  // A state of another suite under the same name, or one no run of this
  // version wrote, is no record of this suite.
  if (!state.is_object() || state.value("format", "") != "lucompat-lastfailed/1" ||
      state.value("folder", "") != CurrentFolder() || state.value("suite", nlohmann::json()) != nlohmann::json(_suite) ||
      !state.contains("failed") || !state["failed"].is_array())
    return std::nullopt;
  std::set<std::string> failed;
  for (const nlohmann::json& f : state["failed"])
    if (f.is_string()) failed.insert(f.get<std::string>());
  return failed;
}

bool LastFailed::Record(const std::vector<std::string>& passed, const std::vector<std::string>& failed,
                        std::string& error) const {
  std::set<std::string> now = Read().value_or(std::set<std::string>{});
  for (const std::string& p : passed) now.erase(p);
  // Inserted after the erasing, so a file in both lists stays recorded as failed.
  now.insert(failed.begin(), failed.end());
  std::error_code ec;
  const std::string folder = CacheFolder();
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = "cannot make the folder " + Printable(folder) + ": " + ec.message();
    return false;
  }
  // The cache is no part of a checkout.
  if (!std::filesystem::exists(folder + "/.gitignore", ec)) std::ofstream(folder + "/.gitignore") << "*\n";
  const nlohmann::json state = {{"format", "lucompat-lastfailed/1"},
                                {"folder", CurrentFolder()},
                                {"suite", _suite},
                                {"failed", std::vector<std::string>(now.begin(), now.end())}};
  std::unique_ptr<OutputFile> out = OutputFile::Open(_path, error);
  if (!out) return false;
  // Without the replace handler, dump throws on a path that is not valid UTF-8.
  out->stream() << state.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  return out->Commit(error);
}

}  // namespace lucompat::cli
