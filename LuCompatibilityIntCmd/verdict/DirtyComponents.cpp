// Unsaved-change detection from the host's to-do status of each component.
#include "LuCompatibilityIntCmdEngine.h"
#include "engine/EngineTrace.h"
#include "engine/Prefetch.h"

// Looks for the first component with an unsaved change and stops there. The answer travels in
// dirty, while the return value only tells whether the test could run; on E_INVALIDARG dirty is
// not written, so the caller has to initialise it. Each component is turned into an id, and
// IsDirty maps that id's to-do status to 1 or 0. Null components and those without a usable id are
// passed over.
HRESULT LuCompatibilityIntCmdEngine::DetectDirtyComponents(const VEXListPtrVEXBaseUnknown& components,
                                                           unsigned char& dirty) {
  LUCOMPAT_ENTER("LuCompatibilityIntCmdEngine - Detect Dirty Components");
  VEXUnicodeString workshop("");
  if (VEXApplicationFrame* frame = VEXApplicationFrame::GetFrame()) {
    workshop = static_cast<const char*>(frame->GetCurrentWorkshop());
  }
  // Everything from the save-scope request to the last status query runs
  // under the unlocker; the scope is released before the unlocker goes.
  VEXPLMExtendedNavigationUnlocker unlocker(workshop == "UNIWorkshop" ? VEXPLMExtendedNavigationUnlockerMode0
                                                                      : VEXPLMExtendedNavigationUnlockerMode1);
  VEXIPLMSaveScope* scope = nullptr;
  VEXPLMEnginesToolbox::GetSaveScope(scope);
  if (scope == nullptr || components.Size() == 0) {
    LUCOMPAT_ERROR("LuCompatibilityIntCmdEngine - No Components has been found");
    // An empty list also ends up here, and then a scope may have been obtained that has to go
    // back.
    if (scope != nullptr) scope->Release();
    return E_INVALIDARG;
  }

  const int count = components.Size();
  for (int i = 1; i <= count; ++i) {
    lucompat::PrefetchAhead(components, i);
    // One id per position, made empty before the element is looked at.
    VEXComponentId id;
    VEXBaseUnknown* component = components[i];
    if (component == nullptr) continue;
    if (FAILED(VEXComponentId::Get(component, id)) || id.IsNull()) continue;
    if (IsDirty(id) == 1) {
      dirty = 1;
      LUCOMPAT_LEAVE("LuCompatibilityIntCmdEngine - a component is unsaved");
      scope->Release();
      return S_OK;
    }
  }

  LUCOMPAT_LEAVE("LuCompatibilityIntCmdEngine - No unsaved components found");
  // Reached only after the whole list has been walked; a value of 1 passed in by the caller is
  // cleared here.
  dirty = 0;
  scope->Release();
  return S_OK;
}

// Deleted, created and modified count as unsaved. The error and null statuses give 0, as does a
// failed status query, so a component whose status cannot be read does not block the check.
unsigned char LuCompatibilityIntCmdEngine::IsDirty(VEXComponentId& id) {
  VEXPLMLogStatus status = VEXPLMLogStatusError;
  if (FAILED(id.GetTodoStatus(status, 0))) return 0;
  // Without a default label, compilers can warn when a new status is not handled; such a value
  // falls through to the final 0.
  switch (status) {
    case VEXPLMLogStatusDeleted:
      LUCOMPAT_LOG("LuCompatibilityIntCmdEngine - VEXPLMLogStatusDeleted");
      return 1;
    case VEXPLMLogStatusCreated:
      LUCOMPAT_LOG("LuCompatibilityIntCmdEngine - VEXPLMLogStatusCreated");
      return 1;
    case VEXPLMLogStatusModified:
      LUCOMPAT_LOG("LuCompatibilityIntCmdEngine - VEXPLMLogStatusModified");
      return 1;
    case VEXPLMLogStatusError:
      LUCOMPAT_LOG("LuCompatibilityIntCmdEngine - VEXPLMLogStatusError");
      return 0;
    case VEXPLMLogStatusNull:
      LUCOMPAT_LOG("LuCompatibilityIntCmdEngine - VEXPLMLogStatusNull");
      return 0;
  }
  return 0;
}
