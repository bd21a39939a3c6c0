// The verdict: the tests in their fixed order, and the message key of the
// first that fails.
#include "LuCompatibilityIntCmdEngine.h"
#include "engine/EngineTrace.h"

namespace {

// True when every element that yields a type is a "VEXPart" representation
// reference; elements without an identificator or a type are passed over.
bool OnlyPartRepresentations(VEXListPtrVEXBaseUnknown& components) {
  const VEXPLMTypeH rep_reference("PLMCoreRepReference", VEXPLMRepositoryName_Null);
  // Stays true until an element proves otherwise, so a list in which no element yields a type also
  // counts as part-only. CheckObjects tests for an empty list itself before calling.
  bool only_parts = true;
  for (int i = 1; i <= components.Size(); ++i) {
    auto* component = static_cast<VEXIPLMComponent*>(components[i]);
    if (component == nullptr) continue;
    VEXIAdpPLMIdentificator* identificator = nullptr;
    component->GetAdpID(identificator);
    if (identificator == nullptr) continue;
    VEXIAdpType* type = nullptr;
    if (FAILED(identificator->GetAdpType(type)) || type == nullptr) {
      identificator->Release();
      continue;
    }
    {
      const VEXPLMTypeH handle(type);
      // The kind is tested first, so the document extension is asked for only on representation
      // references.
      if (handle.IsKindOf(rep_reference) != S_OK) {
        only_parts = false;
      } else if (QRTPLMServices::GetDocExtn(VEXIPLMComponent_var(component)) != "VEXPart") {
        only_parts = false;
      }
      type->Release();
    }
    identificator->Release();
  }
  return only_parts;
}

}  // namespace

// Each verdict, refusals included, comes back as S_OK with its message key; E_FAIL means the
// unsaved-change test could not run, and key is then left as it was. A caller therefore has to
// read key and not just the result. The workspace and type tests read _identificators instead of
// components, so that list has to be filled for the same objects beforehand.
HRESULT LuCompatibilityIntCmdEngine::CheckObjects(VEXListPtrVEXBaseUnknown& components, VEXUnicodeString& key,
                                                  unsigned char rep_only) {
  LUCOMPAT_ENTER("LuCompatibilityIntCmdEngine - CheckObjects");
  if (rep_only != 0 && components.Size() > 0 && OnlyPartRepresentations(components)) {
    key = "ErrorMsg.OnlyRepInSession";
    LUCOMPAT_LEAVE("LuCompatibilityIntCmdEngine - Session needs to be saved");
    return S_OK;
  }
  LUCOMPAT_ENTER("LuCompatibilityIntCmdEngine - CheckObjects");

  // DetectDirtyComponents answers an empty list with E_INVALIDARG, which would turn into E_FAIL
  // here, so an empty list skips the test.
  if (components.Size() > 0) {
    unsigned char dirty = 0;
    if (FAILED(DetectDirtyComponents(components, dirty))) {
      LUCOMPAT_ERROR("LuCompatibilityIntCmdEngine:: ObjectsOptimisation - No root has been found");
      return E_FAIL;
    }
    if (dirty != 0) {
      key = "ErrorMsg.NeedSave";
      LUCOMPAT_LEAVE("LuCompatibilityIntCmdEngine - Session needs to be saved");
      return S_OK;
    }
  }
  LUCOMPAT_LOG("LuCompatibilityIntCmdEngine - Session does not needs to be saved");

  // While this setting is active the versioning question is not asked at all, but the workspace
  // and type tests below still run.
  if (QRTRunTimeEnvironment::IsProcessAnyMinorActive() != 0) {
    LUCOMPAT_LOG("LuCompatibilityIntCmdEngine::CheckObjectsInEditor - IsProcessAnyMinorActive is activated");
  } else if (CheckIfObjsAreBSF(components) == 0) {
    key = "ErrorMsg.NOTBSFObjFound";
    LUCOMPAT_LEAVE("LuCompatibilityIntCmdEngine - Session needs to be saved");
    return S_OK;
  }
  LUCOMPAT_LOG("LuCompatibilityIntCmdEngine - There is no non BSF minor version in the scope");

  // A 0 here also covers a workspace query that failed, so such a failure does not stop the check.
  if (CheckIfObjsBelongToDWS() == 1) {
    key = "ErrorMsg.DWSObjFound";
    LUCOMPAT_LEAVE("LuCompatibilityIntCmdEngine:: ObjectsOptimisation- Session has objects that belong to DWS");
    return S_OK;
  }
  LUCOMPAT_LOG("LuCompatibilityIntCmdEngine:: ObjectsOptimisation - Session has NO objects that belong to DWS");

  // Last test: only an answer of 1 refuses, and "No_Err" is the one key that stands for a pass.
  if (CheckIfObjsAreNotERType(_identificators, 0) == 1) {
    key = "ErrorMsg.E-RObjFound";
    LUCOMPAT_LEAVE("LuCompatibilityIntCmdEngine:: ObjectsOptimisation - Session has objects that belong to E-R type");
  } else {
    key = "No_Err";
    LUCOMPAT_LEAVE(
        "LuCompatibilityIntCmdEngine:: ObjectsOptimisation - Session has NO objects that belong to E-R type");
  }
  return S_OK;
}
