// The design-workspace membership test of the identificator list.
#include "LuCompatibilityIntCmdEngine.h"
#include "engine/EngineTrace.h"
#include "engine/ListRelease.h"
#include "engine/Prefetch.h"

// Tells whether the objects lie outside the reference space, by comparing how many identificators
// come back in in_reference with how many were asked about. With 5 ids, 5 in reference gives 0 and
// 3 gives 1; none gives 1 unless the DWS support setting is active. An empty list or a failed
// query gives 0.
unsigned char LuCompatibilityIntCmdEngine::CheckIfObjsBelongToDWS() {
  if (_identificators.Size() == 0) return 0;

  VEXListValVEXIAdpPLMIdentificator_var ids;
  for (int i = 1; i <= _identificators.Size(); ++i) {
    lucompat::PrefetchAhead(_identificators, i);
    // The list stores a copy of the handle, with a reference of its own.
    const VEXIAdpPLMIdentificator_var id(_identificators[i]);
    ids.Append(id);
  }
  VEXListValVEXIAdpPLMIdentificator_var in_reference;
  VEXUnicodeString workspace("");
  VEXListValVEXIAdpPLMIdentificator_var in_workspace;

  HRESULT answer = E_FAIL;
  bool decided = false;
  // Outside occurrence mode the query first runs with a last argument of 1, and only an exact S_OK
  // settles it; any other code, even a success code, leads to the second call with 0. Occurrence
  // mode goes straight to that call.
  if (_occurrenceMode == 0) {
    answer = PLMCoexDwsMgmtServices::IsAttachedToWorkspace(nullptr, ids, in_reference, workspace, in_workspace, 1);
    decided = answer == S_OK;
  }
  if (!decided) {
    // The same outputs, as the first call left them.
    answer = PLMCoexDwsMgmtServices::IsAttachedToWorkspace(nullptr, ids, in_reference, workspace, in_workspace, 0);
  }

  unsigned char belongs = 0;
  if (FAILED(answer)) {
    LUCOMPAT_ERROR(
        "LuCompatibilityIntCmdEngine::CheckIfObjsBelongToDWS- Cannot determine if data belong to Reference or DWS "
        "(Default == Export Authorised)");
  } else if (in_reference.Size() == ids.Size()) {
    LUCOMPAT_LOG("LuCompatibilityIntCmdEngine::CheckIfObjsBelongToDWS- All Component belongs to Reference");
  } else if (in_reference.Size() == 0) {
    // The setting excuses only the case where nothing is in reference; a mixed result is refused
    // whatever it says.
    if (QRTRunTimeEnvironment::IsVEXQRT_DWSSuppActive() != 0) {
      LUCOMPAT_LOG("LuCompatibilityIntCmdEngine::CheckIfObjsBelongToDWS- Corvane Env All Components belongs to a DWS");
    } else {
      LUCOMPAT_LOG(
          "LuCompatibilityIntCmdEngine::CheckIfObjsBelongToDWS- All Components belongs to a DWS, Export not allowed!");
      belongs = 1;
    }
  } else {
    LUCOMPAT_LOG(
        "LuCompatibilityIntCmdEngine::CheckIfObjsBelongToDWS- Data belongs to several workspace ! Export not allowed "
        "!");
    belongs = 1;
  }

  ids.RemoveAll(lucompat::kEmptyOnly);
  in_reference.RemoveAll(lucompat::kEmptyOnly);
  in_workspace.RemoveAll(lucompat::kEmptyOnly);
  return belongs;
}
