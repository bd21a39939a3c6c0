// What the stand-in, its builder, the tools and the tests use of host values
// beyond what a plug-in may call: more result codes and interface
// identifiers, GUID comparison, the text of a string and the elements of the
// value lists, and how often the pointer lists went to the allocator.
#pragma once

#include <cstdint>
#include <string>

#include "VEXHost.h"

#if !defined(_WIN32)
// The system's own on Windows.
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

VEXHOST_API bool operator==(const GUID& a, const GUID& b);
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
#endif

// Identifiers of the interfaces the stand-in's objects answer to besides
// those a plug-in queries for.
extern VEXHOST_API const IID IID_VEXBaseUnknown;
extern VEXHOST_API const IID IID_VEXIAdpPLMIdentificator;
extern VEXHOST_API const IID IID_VEXIAdpType;
extern VEXHOST_API const IID IID_PublicationIterator;
extern VEXHOST_API const IID IID_VEXIPLMSaveScope;
extern VEXHOST_API const IID IID_VEXIAdpProtectedCompletionParameters;
extern VEXHOST_API const IID IID_VEXIAdpErrorMonitor;

namespace hostsim {
/// The memory-handling mode RemoveAll is called with: the list is emptied and
/// none of the pointed-to objects is released.
inline constexpr VEXCollec::MemoryHandling kEmptyOnly{1};
}  // namespace hostsim

/// Byte used as a boolean by host value lists.
using VEXBoolean = unsigned char;

namespace hostsim {

/// The text a string holds.
VEXHOST_API std::string Text(const VEXUnicodeString& text);

/// The identifiers of a list, in order.
VEXHOST_API void Append(VEXListValVEXPLMID& list, const VEXPLMID& plm_id);
/// The identificator of the handle at 1-based position `i`; aborts outside
/// the list.
VEXHOST_API VEXIAdpPLMIdentificator* At(const VEXListValVEXIAdpPLMIdentificator_var& list, int i);
/// The booleans of a list.
VEXHOST_API int Size(const VEXListValVEXBoolean& list);
VEXHOST_API VEXBoolean At(const VEXListValVEXBoolean& list, int i);

/// How many times a pointer list made on the calling thread took its room
/// from the allocator rather than from the room a destroyed list left.
VEXHOST_API std::uint64_t PointerListRoomsAllocated();

}  // namespace hostsim
