// Filling the identificator list from PLM ids and the hand-off to a PLM batch
// context.
#include "LuCompatibilityIntCmdEngine.h"
#include "engine/EngineTrace.h"

// Fills the engine's identificator list from PLM ids and later offers its core-kind subset to a
// batch context as the selection. SetPLMIdsInPLMContext appends without clearing, so successive
// calls add up, duplicates included, and ids that yield no identificator are skipped.
// SetPLMContext reads that same list, so it must be filled first.
HRESULT LuCompatibilityIntCmdEngine::SetPLMIdsInPLMContext(VEXListValVEXPLMID& ids) {
  const int count = ids.Size();
  for (int i = 1; i <= count; ++i) {
    const VEXPLMID plm_id(ids[i]);
    VEXIAdpPLMIdentificator* identificator = nullptr;
    VEXPLMID::GetAdpIdentificatorFromPLMID(plm_id, identificator);
    if (identificator != nullptr) _identificators.Append(identificator);
  }
  return S_OK;
}

HRESULT LuCompatibilityIntCmdEngine::SetPLMContext(VEXIAdpPLMBatchContext* context) {
  LUCOMPAT_ENTER("LuCompatibilityIntCmdEngine - Set PLM Batch Context with %d objects", _identificators.Size());
  HRESULT result = E_FAIL;
  // Borrows the engine's identificators, which keep their references.
  VEXListPtrVEXIAdpPLMIdentificator core(0);

  if (context == nullptr) {
    LUCOMPAT_ERROR("LuCompatibilityIntCmdEngine - No Context");
  } else {
    // PLMCoreFilter also succeeds when nothing is of a core kind, so the context can receive an
    // empty selection. An empty identificator list leaves result at E_FAIL.
    if (_identificators.Size() != 0 && SUCCEEDED(PLMCoreFilter(_identificators, core))) {
      result = context->SetSelectedObjects(core, 0);
      if (SUCCEEDED(result)) LUCOMPAT_LOG("LuCompatibilityIntCmdEngine - Set PLM Batch Context OK");
    }
    // Runs even when the selection failed, and leaves result unchanged.
    if (QRTRunTimeEnvironment::IsVEXQRT_DWSSuppActive() != 0) {
      VEXIAdpPLMBatchObject* manager = nullptr;
      VEXUnicodeString name("");
      context->GetObjectManager(manager, &name);
      if (manager != nullptr) {
        manager->SetDWSSupportModeType(1);
        delete manager;
      }
    }
  }

  LUCOMPAT_LEAVE("LuCompatibilityIntCmdEngine - SetPLMContext returns [%d] HR \n", static_cast<int>(result));
  return result;
}
