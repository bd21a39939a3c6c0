// Editor entry: checks the content of the current editor.
#include "LuCompatibilityIntCmdEngine.h"
#include "engine/EngineTrace.h"
#include "engine/ListRelease.h"
#include "engine/Prefetch.h"
#include "scope/RootExpansion.h"

namespace {

// Releases every non-null element after the first `keep` and leaves the list
// holding those `keep` alone, in their order. The host list has no way to
// shorten it, so they are set aside, the list is emptied and they go back in.
void DropAfter(VEXListPtrVEXIPLMComponent& list, int keep) {
  VEXListPtrVEXIPLMComponent kept(0);
  for (int i = 1; i <= keep; ++i) kept.Append(list[i]);
  lucompat::ReleaseAndClear(list, keep + 1);
  for (int i = 1; i <= kept.Size(); ++i) list.Append(kept[i]);
}

}  // namespace

HRESULT LuCompatibilityIntCmdEngine::CheckObjectsInEditor(VEXUnicodeString& key, unsigned char rep_only) {
  LUCOMPAT_ENTER("LuCompatibilityIntCmdEngine - CheckObjectsInEditor: Check for obejcts from current editor");
  VEXListPtrVEXIPLMComponent roots(0);
  // Borrows its elements from the component list: rebuilt with the
  // identificator list in every pass, so that the two correspond one to one.
  VEXListPtrVEXBaseUnknown verdict(0);
  VEXUnicodeString workshop("");
  if (VEXApplicationFrame* frame = VEXApplicationFrame::GetFrame()) {
    workshop = static_cast<const char*>(frame->GetCurrentWorkshop());
  }
  VEXPLMExtendedNavigationUnlocker unlocker(workshop == "UNIWorkshop" ? VEXPLMExtendedNavigationUnlockerMode0
                                                                      : VEXPLMExtendedNavigationUnlockerMode1);

  VEXFrmEditor* editor = VEXFrmEditor::GetCurrentEditor();
  if (editor == nullptr) {
    LUCOMPAT_ERROR("LuCompatibilityIntCmdEngine::CheckObjectsInEditor - No current Editor found");
    return E_FAIL;
  }
  HRESULT result = VEXPLMComponentInterfacesServices::GetEditedRootPLMComponents(editor, roots);
  if (FAILED(result)) {
    LUCOMPAT_ERROR("LuCompatibilityIntCmdEngine::CheckObjectsInEditor - GetEditedRootPLMComponents FAILED");
    lucompat::ReleaseAndClear(roots);
    return result;
  }

  VEXOmbLifeCycleRootsBag bag;
  // What the expansions of the roots reuse, one after the other.
  lucompat_scope::ExpansionBuffers buffers;
  if (roots.Size() == 0) {
    LUCOMPAT_ERROR("LuCompatibilityIntCmdEngine::CheckObjectsInEditor - No root has been found");
    result = E_FAIL;
  } else {
    for (int n = 1; n <= roots.Size(); ++n) {
      LUCOMPAT_LOG("LuCompatibilityIntCmdEngine::CheckObjectsInEditor - root number %d ", n);
      VEXIPLMComponent* root = roots[n];
      if (root == nullptr) {
        LUCOMPAT_WARNING("LuCompatibilityIntCmdEngine::CheckObjectsInEditor - Root <%d> is not defined", n);
        continue;
      }

      const int earlier = _components.Size();
      // GetComponentsUnderRoot, with the buffers of this check.
      result = lucompat_scope::ExpandRoot(*this, _occurrenceMode, root, _components, buffers);
      if (buffers.no_room) {
        // No room for the expansion's own buffers: opening the root instead
        // would check less than the editor holds. The call ends with
        // everything it collected given back, the key untouched.
        lucompat::ReleaseAndClear(_components);
        // Roots before n were released by their passes.
        lucompat::ReleaseAndClear(roots, n);
        return result;
      }
      if (FAILED(result)) {
        // The root could not be expanded: give back what its expansion
        // appended, keep what the earlier roots contributed (the verdict must
        // see them whatever the order of the roots), and have the host open
        // the root instead.
        DropAfter(_components, earlier);
        VEXIAdpPLMIdentificator* root_id = nullptr;
        root->GetAdpID(root_id);
        VEXPLMComponentData data;
        VEXAdpProtectedOpener opener(VEXAdpProtectedCompletionParametersFactory::Authoring(), nullptr);
        const HRESULT added = opener.AddElement(root_id);
        if (root_id != nullptr) root_id->Release();
        if (FAILED(added)) {
          LUCOMPAT_ERROR(
              "LuCompatibilityIntCmdEngine::CheckObjectsInEditor - Impossible to add the root for opening process ");
          lucompat::ReleaseAndClear(_components);
          // Roots before n were released by their passes.
          lucompat::ReleaseAndClear(roots, n);
          return added;
        }
        result = opener.CompleteAndOpen(data, bag, nullptr);
        if (FAILED(result)) {
          LUCOMPAT_ERROR(
              "LuCompatibilityIntCmdEngine::CheckObjectsInEditor - Complete and Open object in session just failed");
          lucompat::ReleaseAndClear(_components);
          // Roots before n were released by their passes.
          lucompat::ReleaseAndClear(roots, n);
          return result;
        }
        for (;;) {
          void* loaded = nullptr;
          if (data.Next(IID_VEXIPLMComponent, &loaded) != S_OK || loaded == nullptr) break;
          _components.Append(static_cast<VEXIPLMComponent*>(loaded));
        }
        LUCOMPAT_LOG(
            "LuCompatibilityIntCmdEngine::CheckObjectsInEditor - %d components has just been had to the component "
            "list",
            _components.Size());
      }
      LUCOMPAT_LOG("LuCompatibilityIntCmdEngine::CheckObjectsInEditor - %d component(s) belong(s) to root number %d ",
                   _components.Size(), n);

      // Every pass rebuilds both lists from the whole component list, so that
      // the two correspond one to one and hold what the host answers now:
      // its answers may change from one call to the next, and the last walk
      // is the one the verdict and the hand-off see.
      lucompat::ReleaseAndClear(_identificators);
      verdict.RemoveAll(lucompat::kEmptyOnly);
      for (int i = 1; i <= _components.Size(); ++i) {
        lucompat::PrefetchAhead(_components, i);
        VEXIPLMComponent* component = _components[i];
        if (component == nullptr) continue;
        VEXIAdpPLMIdentificator* identificator = nullptr;
        result = component->GetAdpID(identificator);
        if (SUCCEEDED(result) && identificator != nullptr) {
          verdict.Append(component);
          LUCOMPAT_LOG("LuCompatibilityIntCmdEngine::CheckObjectsInEditor - <%08X> object has been added",
                       static_cast<void*>(identificator));
          _identificators.Append(identificator);
        } else {
          LUCOMPAT_WARNING("LuCompatibilityIntCmdEngine::CheckObjectsInEditor - GetAdpID just failed");
        }
      }
      root->Release();
    }
    roots.RemoveAll(lucompat::kEmptyOnly);
  }

  if (verdict.Size() > 0) {
    result = CheckObjects(verdict, key, rep_only);
  } else if (SUCCEEDED(result)) {
    // No verdict ran and no key was written: that is no success.
    result = E_FAIL;
  }
  lucompat::ReleaseAndClear(_components);
  return result;
}
