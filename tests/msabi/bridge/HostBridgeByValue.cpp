// The contract's members that return a class by value, in the Microsoft ABI
// at machine level: the caller passes the storage of the result (after
// `this` for a member function, first for a static one) and gets its address
// back; a class passed by value arrives as the address of the caller's copy,
// which the callee destroys. Defined by their decorated names, so that the
// stand-in builds each result in the caller's storage itself, as it does for
// a caller of its own ABI, and no copy of a handle adds a reference the
// stand-in would not have seen.
#include "VEXHost.h"
#include "host_bridge.h"

// The virtual tables of this ABI of the handles returned here (emitted with
// the exported classes in HostBridge.cpp).
extern "C" const void* const kComponentVarTable[] __asm__("??_7VEXIPLMComponent_var@@6B@");
extern "C" const void* const kCompletionParametersVarTable[] __asm__(
    "??_7VEXIAdpProtectedCompletionParameters_var@@6B@");

extern "C" {
// VEXString VEXApplicationFrame::GetCurrentWorkshop()
__declspec(dllexport) void* BridgeGetCurrentWorkshop(void* self, void* result) __asm__(
    "?GetCurrentWorkshop@VEXApplicationFrame@@QEAA?AVVEXString@@XZ");
// static VEXUnicodeString QRTPLMServices::GetDocExtn(VEXIPLMComponent_var)
__declspec(dllexport) void* BridgeGetDocExtn(void* result, void* component) __asm__(
    "?GetDocExtn@QRTPLMServices@@SA?AVVEXUnicodeString@@VVEXIPLMComponent_var@@@Z");
// static VEXIPLMComponent_var
// QRTPLMServices::GetPLMCompFromAdpIdentificator(const VEXIAdpPLMIdentificator_var&)
__declspec(dllexport) void* BridgeGetPLMCompFromAdpIdentificator(void* result, const void* id) __asm__(
    "?GetPLMCompFromAdpIdentificator@QRTPLMServices@@SA?AVVEXIPLMComponent_var@@AEBVVEXIAdpPLMIdentificator_var@@@Z");
// static VEXIAdpProtectedCompletionParameters_var
// VEXAdpProtectedCompletionParametersFactory::Authoring()
__declspec(dllexport) void* BridgeAuthoring(void* result) __asm__(
    "?Authoring@VEXAdpProtectedCompletionParametersFactory@@SA?AVVEXIAdpProtectedCompletionParameters_var@@XZ");
}

void* BridgeGetCurrentWorkshop(void* self, void* result) {
  HostShim_ApplicationFrame_GetCurrentWorkshop(self, result);
  return result;
}

void* BridgeGetDocExtn(void* result, void* component) {
  HostShim_PLMServices_GetDocExtn(result, component);
  static_cast<VEXIPLMComponent_var*>(component)->VEXIPLMComponent_var::~VEXIPLMComponent_var();
  return result;
}

void* BridgeGetPLMCompFromAdpIdentificator(void* result, const void* id) {
  HostShim_PLMServices_GetPLMCompFromAdpIdentificator(result, id);
  *static_cast<const void**>(result) = kComponentVarTable;
  return result;
}

void* BridgeAuthoring(void* result) {
  HostShim_CompletionParametersFactory_Authoring(result);
  *static_cast<const void**>(result) = kCompletionParametersVarTable;
  return result;
}
