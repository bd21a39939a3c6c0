// Giving back the references a pointer list holds.
#pragma once

#include "VEXLists.h"
#include "engine/Prefetch.h"

namespace lucompat {

/// Releases every non-null element from position `from` on (the size is read
/// again before every step), then empties the list, which releases nothing
/// more; `memory` tells whether the list keeps its room.
template <class T>
void ReleaseAndClear(VEXListPtr<T>& list, int from = 1,
                     VEXCollec::MemoryHandling memory = VEXCollec::ReleaseAllocatedMemory) {
  for (int i = from; i <= list.Size(); ++i) {
    PrefetchAhead(list, i);
    if (T* element = list[i]) element->Release();
  }
  list.RemoveAll(memory);
}

}  // namespace lucompat
