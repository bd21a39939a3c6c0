// Giving back the references a pointer list holds.
#pragma once

#include "VEXLists.h"
#include "engine/Prefetch.h"

namespace lucompat {

/// The memory-handling mode of every RemoveAll: the list is emptied and none
/// of the pointed-to objects is released.
inline constexpr VEXCollec::MemoryHandling kEmptyOnly{1};

/// Releases every non-null element from position `from` on (the size is read
/// again before every step), then empties the list (memory-handling mode 1), which releases nothing more.
template <class List>
void ReleaseAndClear(List& list, int from = 1) {
  for (int i = from; i <= list.Size(); ++i) {
    PrefetchAhead(list, i);
    if (auto* element = list[i]) element->Release();
  }
  list.RemoveAll(kEmptyOnly);
}

}  // namespace lucompat
