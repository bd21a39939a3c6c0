// Publication browsing: appends the components of the publications that a
// navigation entity or reference carries.
#include "LuCompatibilityIntCmdEngine.h"
#include "engine/EngineTrace.h"

// Collects the components behind the publications of a navigation entity or reference into the
// caller's list. Both BrowsePublications overloads query their argument for PLMIPublications and
// pass it to BrowsePublicationsInternal, which walks the iterator and queries each item for its
// publication, then that for its component. Having no publications counts as success. Existing
// list content stays, and duplicates are not filtered out.
HRESULT LuCompatibilityIntCmdEngine::BrowsePublications(VEXIPLMNavEntity* entity,
                                                        VEXListPtrVEXIPLMComponent& components) {
  if (entity == nullptr) {
    LUCOMPAT_ERROR("LuCompatibilityIntCmdEngine:BrowsePublications - Bad Input");
    return E_FAIL;
  }
  LUCOMPAT_ENTER("LuCompatibilityIntCmdEngine:BrowsePublications");
  PLMIPublications* publications = nullptr;
  const HRESULT hr = entity->QueryInterface(IID_PLMIPublications, reinterpret_cast<void**>(&publications));
  if (SUCCEEDED(hr) && publications != nullptr) {
    // The walk's result is dropped on purpose of the return value: the overload gives S_OK even if
    // the walk fails, and components appended before that stay in the list.
    BrowsePublicationsInternal(publications, components);
    publications->Release();
  } else {
    LUCOMPAT_LOG("LuCompatibilityIntCmdEngine:BrowsePublications -  No publication under entity");
  }
  LUCOMPAT_LEAVE("LuCompatibilityIntCmdEngine:BrowsePublications");
  return S_OK;
}

// Takes the same steps as the entity overload, with the handle tested for null before anything is
// called through it.
HRESULT LuCompatibilityIntCmdEngine::BrowsePublications(VEXIPLMNavReference_var reference,
                                                        VEXListPtrVEXIPLMComponent& components) {
  if (!reference) {
    LUCOMPAT_ERROR("LuCompatibilityIntCmdEngine:BrowsePublications - Bad Input");
    return E_FAIL;
  }
  LUCOMPAT_ENTER("LuCompatibilityIntCmdEngine:BrowsePublications");
  PLMIPublications* publications = nullptr;
  const HRESULT hr = reference->QueryInterface(IID_PLMIPublications, reinterpret_cast<void**>(&publications));
  if (SUCCEEDED(hr) && publications != nullptr) {
    BrowsePublicationsInternal(publications, components);
    publications->Release();
  } else {
    LUCOMPAT_LOG("LuCompatibilityIntCmdEngine:BrowsePublications -  No publication under reference");
  }
  LUCOMPAT_LEAVE("LuCompatibilityIntCmdEngine:BrowsePublications");
  return S_OK;
}

HRESULT LuCompatibilityIntCmdEngine::BrowsePublicationsInternal(PLMIPublications* publications,
                                                                VEXListPtrVEXIPLMComponent& components) {
  if (publications == nullptr) {
    LUCOMPAT_ERROR("LuCompatibilityIntCmdEngine:BrowsePublicationsInternal - Bad Input");
    return E_FAIL;
  }
  LUCOMPAT_ENTER("LuCompatibilityIntCmdEngine:BrowsePublicationsInternal");
  PublicationIterator* iterator = nullptr;
  HRESULT hr = publications->ListPublications(iterator);
  // Without an iterator nothing is appended, and hr goes back just as ListPublications set it.
  if (FAILED(hr) || iterator == nullptr) {
    LUCOMPAT_LOG("LuCompatibilityIntCmdEngine:BrowsePublicationsInternal -  just one publication under reference");
  } else {
    int number = 0;
    VEXBaseUnknown* item = nullptr;
    if (SUCCEEDED(iterator->Next(item))) {
      while (item != nullptr) {
        // Counts items, not successes: if the second of three items has no PLMIPublication, the
        // trace shows numbers 1 and 3.
        ++number;
        PLMIPublication* publication = nullptr;
        hr = item->QueryInterface(IID_PLMIPublication, reinterpret_cast<void**>(&publication));
        if (FAILED(hr) || publication == nullptr) {
          LUCOMPAT_WARNING("LuCompatibilityIntCmdEngine:BrowsePublicationsInternal - Cannot get PLMIPublication");
        } else {
          LUCOMPAT_LOG("LuCompatibilityIntCmdEngine:BrowsePublicationsInternal - Publication number %d", number);
          VEXIPLMComponent* component = nullptr;
          hr = publication->QueryInterface(IID_VEXIPLMComponent, reinterpret_cast<void**>(&component));
          if (SUCCEEDED(hr) && component != nullptr) {
            // The reference obtained by QueryInterface passes to the list here, so component is
            // not released in this loop, unlike publication and item.
            components.Append(component);
            LUCOMPAT_LOG(
                "LuCompatibilityIntCmdEngine:BrowsePublicationsInternal - Another publication Component has been added "
                "to the component list");
          } else {
            LUCOMPAT_WARNING("LuCompatibilityIntCmdEngine:BrowsePublicationsInternal - Cannot get VEXIPLMComponent");
          }
          publication->Release();
        }
        item->Release();
        // Cleared because the reference was just given back: if Next succeeds without setting
        // item, the loop ends instead of using the old pointer again.
        item = nullptr;
        // The walk has two ways to end, a failing Next or a null item.
        if (FAILED(iterator->Next(item))) break;
      }
    }
    iterator->Release();
  }
  LUCOMPAT_LEAVE("LuCompatibilityIntCmdEngine:BrowsePublicationsInternal");
  // After a walk, hr holds the outcome of the last QueryInterface made, not a summary of all
  // items.
  return hr;
}
