// Giving back the references a pointer list holds.
#pragma once

#include "VEXLists.h"
#include "engine/Prefetch.h"

namespace lucompat {

/// Releases every non-null element from position `from` on (the size is read
/// again before every step), then empties the list (memory-handling mode 1,
/// the one the host offers), which releases nothing more.
template <class T>
void ReleaseAndClear(VEXListPtr<T>& list, int from = 1) {
  for (int i = from; i <= list.Size(); ++i) {
    PrefetchAhead(list, i);
    if (T* element = list[i]) element->Release();
  }
  list.RemoveAll(VEXCollec::ReleaseAllocatedMemory);
}

}  // namespace lucompat
