#include "nearest.h"

#include <algorithm>
#include <vector>

#include "session_errors.h"

namespace lucompat {

std::size_t EditDistance(std::string_view a, std::string_view b, std::size_t limit) {
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return limit + 1;
  // Only the cells within `limit` of the diagonal can stay within `limit`:
  // each row computes those, the cells beside its band hold `over`, and a
  // row whose every cell is over ends the search. Three rows: the one before
  // the last for a swap of two neighbours.
  const std::size_t over = limit + 1;
  std::vector<std::size_t> before(b.size() + 1, over), last(b.size() + 1, over), row(b.size() + 1, over);
  for (std::size_t j = 0; j <= std::min(b.size(), limit); ++j) last[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    const std::size_t low = i > limit ? i - limit : 0, high = std::min(b.size(), i + limit);
    if (low == 0)
      row[0] = i;
    else
      row[low - 1] = over;
    std::size_t best = low == 0 ? row[0] : over;
    for (std::size_t j = std::max<std::size_t>(low, 1); j <= high; ++j) {
      std::size_t cell = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) cell = std::min(cell, before[j - 2] + 1);
      row[j] = std::min(cell, over);
      best = std::min(best, row[j]);
    }
    if (high < b.size()) row[high + 1] = over;
    if (best > limit) return over;
    std::swap(before, last);
    std::swap(last, row);
  }
  return std::min(last[b.size()], over);
}

std::string Nearest::Hint() const {
  return _found.empty() ? std::string() : " (did you mean \"" + Printable(_found) + "\"?)";
}

}  // namespace lucompat
