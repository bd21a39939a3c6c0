// Identifier-list entry: checks the objects that a list of PLM ids names,
// leaving documents out.
#include "LuCompatibilityIntCmdEngine.h"
#include "engine/EngineTrace.h"
#include "engine/ListRelease.h"

HRESULT LuCompatibilityIntCmdEngine::CheckObjectsInUX(VEXListValVEXPLMID& ids, VEXUnicodeString& key,
                                                      unsigned char rep_only) {
  LUCOMPAT_ENTER("LuCompatibilityIntCmdEngine - CheckObjectsInUX: Check for obejcts from current editor");
  // Holds one reference per component, taken here and given back below.
  VEXListPtrVEXBaseUnknown verdict(0);
  HRESULT result = E_FAIL;
  VEXUnicodeString workshop("");
  if (VEXApplicationFrame* frame = VEXApplicationFrame::GetFrame()) {
    workshop = static_cast<const char*>(frame->GetCurrentWorkshop());
  }
  // One handle for the whole call, empty at the start. Declared between the
  // workshop name and the unlocker, so that the three go in the order
  // unlocker, handle, name.
  VEXIPLMComponent_var component(static_cast<VEXIPLMComponent*>(nullptr));
  VEXPLMExtendedNavigationUnlocker unlocker(workshop == "UNIWorkshop" ? VEXPLMExtendedNavigationUnlockerMode0
                                                                      : VEXPLMExtendedNavigationUnlockerMode1);
  // With "XKR_ODT_OUT" set, identificators are kept even without a component.
  const bool retain_all = VEXGetEnv("XKR_ODT_OUT") != nullptr;
  const VEXPLMTypeH document("PLMDMTDocument", VEXPLMRepositoryName_Null);

  for (int i = 1; i <= ids.Size(); ++i) {
    VEXIAdpPLMIdentificator* identificator = nullptr;
    result = VEXPLMID::GetAdpIdentificatorFromPLMID(ids[i], identificator);
    if (FAILED(result) || identificator == nullptr) continue;
    if (VEXPLMTypeH(ids[i]).IsKindOf(document) == S_OK) {
      LUCOMPAT_LOG("LuCompatibilityIntCmdEngine:CheckObjectsInUX skip object of type <PLMDMTDocument>");
      identificator->Release();
      continue;
    }
    if (retain_all) _identificators.Append(identificator);

    component = QRTPLMServices::GetPLMCompFromAdpIdentificator(VEXIAdpPLMIdentificator_var(identificator));
    if (!component) {
      VEXImmRFLPLinkedObjectsPanelServices::GetPLMCompInNavTOS(ids[i], component);
      LUCOMPAT_LOG(
          "LuCompatibilityIntCmdEngine::CheckObjectsInUX - call GetPLMCompInNavTOS to retrieve PLM comp <%08X>",
          static_cast<void*>(component.GetPointer()));
    }
    if (!!component) {
      auto* found = static_cast<VEXIPLMComponent*>(component.GetPointer());
      found->AddRef();
      verdict.Append(found);
      if (!retain_all) _identificators.Append(identificator);
      LUCOMPAT_LOG("LuCompatibilityIntCmdEngine:CheckObjectsInUX - <%08X> Component has been added AdpId <%08X> ",
                   static_cast<void*>(found), static_cast<void*>(identificator));
    } else if (!retain_all) {
      identificator->Release();
    }
  }

  if (verdict.Size() > 0) {
    result = CheckObjects(verdict, key, rep_only);
  } else {
    LUCOMPAT_LOG("LuCompatibilityIntCmdEngine:: CheckObjectsInUX - No Component in session ");
    // No verdict ran and no key was written: that is no success.
    if (SUCCEEDED(result)) result = E_FAIL;
  }

  lucompat::ReleaseAndClear(verdict);
  return result;
}
