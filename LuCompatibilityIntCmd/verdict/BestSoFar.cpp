// The best-so-far test: every reference and representation reference must be
// the best-so-far minor version.
#include "LuCompatibilityIntCmdEngine.h"
#include "engine/EngineTrace.h"
#include "engine/Prefetch.h"

unsigned char LuCompatibilityIntCmdEngine::CheckIfObjsAreBSF(VEXListPtrVEXBaseUnknown& components) {
  unsigned char is_bsf = 0;
  VEXPLMClientCoreVersioningInfo versioning;
  VEXListValVEXBoolean fallback_flags;
  VEXListValVEXPLMID fallback_ids;
  LUCOMPAT_ENTER("LuCompatibilityIntCmdEngine - CheckIfObjsAreBSF");
  // The two kinds, looked up by name once for the whole walk.
  const VEXPLMTypeH reference("PLMCoreReference", VEXPLMRepositoryName_Null);
  const VEXPLMTypeH rep_reference("PLMCoreRepReference", VEXPLMRepositoryName_Null);

  for (int i = 1; i <= components.Size(); ++i) {
    lucompat::PrefetchAhead(components, i);
    auto* component = static_cast<VEXIPLMComponent*>(components[i]);
    if (component == nullptr) continue;
    VEXIAdpPLMIdentificator* identificator = nullptr;
    if (FAILED(component->GetAdpID(identificator)) || identificator == nullptr) {
      LUCOMPAT_WARNING("LuCompatibilityIntCmdEngine::CheckIfObjsAreBSF - GetAdpID just failed");
      continue;
    }
    VEXIAdpType* type = nullptr;
    if (FAILED(identificator->GetAdpType(type)) || type == nullptr) {
      identificator->Release();
      continue;
    }
    // The versioning question comes first; then the adapter type and the
    // identificator are given back, and the type handle goes last.
    bool examined = false;
    HRESULT asked = S_OK;
    {
      const VEXPLMTypeH handle(type);
      examined = handle.IsKindOf(reference) == S_OK || handle.IsKindOf(rep_reference) == S_OK;
      if (examined) {
        asked = versioning.CheckIsBestSoFar(component, is_bsf);
        LUCOMPAT_LOG("LuCompatibilityIntCmdEngine - CheckIfObjsAreBSF obj is bsf <%d>", static_cast<int>(is_bsf));
      }
      type->Release();
      identificator->Release();
    }
    if (!examined) continue;
    if (FAILED(asked)) {
      // The batch object service answers for the whole identificator list
      // instead. When it cannot answer either, nothing is confirmed.
      const HRESULT fallback =
          PLMBatchObjectServices::GetBSFMinors(_identificators, fallback_flags, fallback_ids, is_bsf);
      is_bsf = (SUCCEEDED(fallback) && is_bsf == 0) ? 1 : 0;
      break;
    }
    if (is_bsf == 0) break;
  }

  LUCOMPAT_LEAVE("LuCompatibilityIntCmdEngine - CheckIfObjsAreBSF");
  return is_bsf;
}
