// The PLM core-type filter and the core-type test of the verdict.
#include "LuCompatibilityIntCmdEngine.h"
#include "engine/EngineTrace.h"
#include "engine/Prefetch.h"

// Keeps the identificators whose type is, or derives from, one of four PLM core kinds.
// PLMCoreFilter copies the matching pointers, and CheckIfObjsAreNotERType runs it into a scratch
// list just to see whether anything came through. No reference changes hands, so an output list is
// usable only while the input's owner keeps its references.
HRESULT LuCompatibilityIntCmdEngine::PLMCoreFilter(const VEXListPtrVEXIAdpPLMIdentificator& input,
                                                   VEXListPtrVEXIAdpPLMIdentificator& output) {
  if (input.Size() == 0 || output.Size() != 0) return E_FAIL;
  LUCOMPAT_ENTER("LuCompatibilityIntCmdEngine:PLMCoreFilter - There are %d PLMIds in input", input.Size());

  const VEXPLMTypeH kinds[] = {
      VEXPLMTypeH("PLMCoreReference", VEXPLMRepositoryName_Null),
      VEXPLMTypeH("PLMCoreRepReference", VEXPLMRepositoryName_Null),
      VEXPLMTypeH("PLMCoreInstance", VEXPLMRepositoryName_Null),
      VEXPLMTypeH("PLMCoreRepInstance", VEXPLMRepositoryName_Null),
  };
  for (int i = 1; i <= input.Size(); ++i) {
    lucompat::PrefetchAhead(input, i);
    VEXIAdpPLMIdentificator* identificator = input[i];
    if (identificator == nullptr) continue;
    VEXIAdpType* type = nullptr;
    // An element whose type cannot be obtained is left out without failing the call, so S_OK does
    // not mean that every element was classified.
    if (FAILED(identificator->GetAdpType(type)) || type == nullptr) continue;
    {
      const VEXPLMTypeH handle(type);
      for (const VEXPLMTypeH& kind : kinds) {
        if (handle.IsKindOf(kind) == S_OK) {
          output.Append(identificator);
          // Stops at the first match, so an identificator is appended once even if its type fits
          // several kinds.
          break;
        }
      }
      // Gives back the type from GetAdpType, matched or not; the break above leaves just the inner
      // loop, so this line is still reached.
      type->Release();
    }
  }

  LUCOMPAT_LEAVE("LuCompatibilityIntCmdEngine:PLMCoreFilter - We keep [%d/%d] core types", output.Size(), input.Size());
  return S_OK;
}

unsigned char LuCompatibilityIntCmdEngine::CheckIfObjsAreNotERType(const VEXListPtrVEXIAdpPLMIdentificator& list,
                                                                   int /*unused*/) {
  if (list.Size() == 0) {
    LUCOMPAT_ERROR("LuCompatibilityIntCmdEngine::CheckIfObjsAreNotE-RType - no input objects");
    return 0;
  }
  LUCOMPAT_LOG("LuCompatibilityIntCmdEngine::CheckIfObjsAreNotE-RType [%d] objects to process \n", list.Size());
  // Borrows the pointers of `list`: dropped without releasing anything. The
  // host's lists are made empty, with 0.
  VEXListPtrVEXIAdpPLMIdentificator core(0);
  const HRESULT filtered = PLMCoreFilter(list, core);
  // One core element is enough for 0: of five identificators with a single PLMCoreInstance,
  // core.Size() is 1 and the answer is 0; with none it is 1.
  return (SUCCEEDED(filtered) && core.Size() > 0) ? 0 : 1;
}
