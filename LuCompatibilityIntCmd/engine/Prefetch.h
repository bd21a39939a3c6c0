// Loading the objects of a long pointer list ahead of the walk over it.
#pragma once

#if defined(_MSC_VER)
#include <xmmintrin.h>
#endif

namespace lucompat {

/// How many places ahead of the element being handled a walk starts loading.
inline constexpr int kPrefetchDistance = 32;

/// Starts loading the cache line at `address`. A hint only: a null or stale
/// address is harmless.
inline void Prefetch(const void* address) {
#if defined(_MSC_VER)
  _mm_prefetch(static_cast<const char*>(address), _MM_HINT_T0);
#else
  __builtin_prefetch(address);
#endif
}

/// Starts loading the first bytes of the object `list[i + kPrefetchDistance]`
/// points to (where its virtual table pointer is), so that a walk that calls
/// the host on every element of a list too large for the cache does not wait
/// for each object in turn. A hint only: a null or stale pointer is harmless.
template <class List>
inline void PrefetchAhead(const List& list, int i) {
  if (i + kPrefetchDistance > list.Size()) return;
  Prefetch(list[i + kPrefetchDistance]);
}

}  // namespace lucompat
