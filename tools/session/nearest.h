// "Did you mean": the known name nearest to a misspelt one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lucompat {

/// Edit distance of `a` and `b` (insertions, deletions, substitutions and
/// swaps of two neighbours, each counting one), or `limit + 1` as soon as it
/// is known to exceed `limit`. Takes time in proportion to the length of `a`
/// times `limit`, and none when the lengths differ by more than `limit`.
std::size_t EditDistance(std::string_view a, std::string_view b, std::size_t limit);

/// Keeps the candidate nearest to `word`, at most one typing slip per three
/// characters away (one for a word shorter than six) and fewer slips than
/// half its length (none for a word of one or two), the first of equals.
/// A word longer than kMaxWord bytes has no nearest: no one retypes it, and
/// comparing it would cost its length times its slips per candidate.
class Nearest {
 public:
  static constexpr std::size_t kMaxWord = 256;

  explicit Nearest(std::string_view word) : _word(word), _best(Limit(word.size()) + 1) {}
  void Consider(std::string_view candidate) {
    if (_word.size() > kMaxWord || candidate == _word) return;
    const std::size_t d = EditDistance(_word, candidate, _best - 1);
    if (d < _best) {
      _best = d;
      _found = std::string(candidate);
    }
  }
  template <class Range>
  Nearest& ConsiderAll(const Range& candidates) {
    for (const auto& c : candidates) Consider(c);
    return *this;
  }
  /// The nearest candidate, or "" when none is near.
  const std::string& found() const { return _found; }
  /// " (did you mean "X"?)", or "" when none is near.
  std::string Hint() const;

 private:
  static std::size_t Limit(std::size_t size) {
    const std::size_t slips = size < 6 ? 1 : size / 3, below_half = size == 0 ? 0 : (size - 1) / 2;
    return slips < below_half ? slips : below_half;
  }

  std::string_view _word;
  std::size_t _best;
  std::string _found;
};

}  // namespace lucompat
