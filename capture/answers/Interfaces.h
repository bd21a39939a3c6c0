// The interfaces the walk asks an object for, by index: querying for one,
// its name in a session file, and which of them a replayed object offers.
#pragma once

#include "CapturedSession.h"
#include "VEXHost.h"

namespace lucompat_capture {

/// What COM answers for an interface an object does not offer.
inline constexpr HRESULT kNoInterface = static_cast<HRESULT>(0x80004002u);

enum Iface : int {
  kComponent,
  kNavReference,
  kNavInstance,
  kNavRepInstance,
  kNavRepReference,
  kNavEntity,
  kNavOccurrence,
  kPublications,
  kPublication,
  kIfaceCount,
};

/// Queries `p` for interface `iface`.
HRESULT Query(VEXBaseUnknown* p, int iface, void** out);

/// The interface's name, as a "QueryInterface:<name>" answer gives it.
const char* NameOf(int iface);

/// The pointer a successful query for `iface` stored, as the base interface.
VEXBaseUnknown* AsBase(int iface, void* p);

/// Whether an object of `kind` offers `iface` in a replay (`publications`:
/// it offers PLMIPublications).
bool KindOffers(Kind kind, int iface, bool publications);

}  // namespace lucompat_capture
