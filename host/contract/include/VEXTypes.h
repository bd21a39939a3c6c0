// Status results, interface identifiers and the scalar types every other host
// header uses.
#pragma once

#include <cstdint>

#include "VEXHostExport.h"

#if defined(_WIN32)
// The system's own: HRESULT (a 32-bit long), ULONG, GUID and IID, S_OK,
// E_FAIL, E_INVALIDARG and E_OUTOFMEMORY, and the SUCCEEDED and FAILED tests.
#include <windows.h>
#else
/// A status result: 32-bit signed, negative means failure.
using HRESULT = std::int32_t;
using ULONG = std::uint32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);

inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }

/// Interface identifier, laid out as a Windows GUID.
struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
using IID = GUID;
#endif

// Interface identifiers a plug-in passes by reference to QueryInterface, and
// those of the navigation handles that query for their own interface.
extern VEXHOST_API const IID IID_VEXIPLMComponent;
extern VEXHOST_API const IID IID_VEXIPLMNavEntity;
extern VEXHOST_API const IID IID_VEXIPLMNavReference;
extern VEXHOST_API const IID IID_VEXIPLMNavOccurrence;
extern VEXHOST_API const IID IID_VEXIPLMNavRepReference;
extern VEXHOST_API const IID IID_PLMIPublications;
extern VEXHOST_API const IID IID_PLMIPublication;
extern VEXHOST_API const IID IID_VEXIPLMNavInstance;
extern VEXHOST_API const IID IID_VEXIPLMNavRepInstance;
