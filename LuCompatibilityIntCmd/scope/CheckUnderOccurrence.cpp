// Occurrence level step: expands one level of an occurrence tree.
#include <cstddef>

#include "engine/EngineTrace.h"
#include "engine/ListRelease.h"
#include "scope/LevelSteps.h"

namespace lucompat_scope {
namespace {

// Appends the component of the instance behind `child`, if any.
void AddRelatedInstance(VEXIPLMNavOccurrence* child, VEXListPtrVEXIPLMComponent& components) {
  VEXBaseUnknown* instance = nullptr;
  const HRESULT hr = child->GetRelatedInstance(instance);
  if (FAILED(hr) || instance == nullptr) return;
  VEXIPLMComponent* component = nullptr;
  if (SUCCEEDED(instance->QueryInterface(IID_VEXIPLMComponent, reinterpret_cast<void**>(&component))) &&
      component != nullptr) {
    LUCOMPAT_LOG("LuCompatibilityIntCmdEngine:CheckUnderOccurrence - An Instance has been added to the component list");
    components.Append(component);
  } else {
    LUCOMPAT_WARNING(
        "LuCompatibilityIntCmdEngine:CheckUnderOccurrence - Impossible to get the plmcomponent of the instance");
  }
  instance->Release();
}

// Appends the component of the reference behind `child` and its
// publications. Returns true when `child` was passed on to the next level
// (its reference then belongs to that list).
bool AddRelatedReference(LuCompatibilityIntCmdEngine& engine, VEXIPLMNavOccurrence* child, int parent_position,
                         VEXListPtrVEXIPLMComponent& components, VEXListPtrVEXIPLMNavOccurrence& next_level,
                         LevelOrigins* origins) {
  VEXIPLMNavReference* reference = nullptr;
  const HRESULT hr = child->GetRelatedReference(reference);
  if (FAILED(hr) || reference == nullptr) return false;
  bool passed_on = false;
  VEXIPLMComponent* component = nullptr;
  if (SUCCEEDED(reference->QueryInterface(IID_VEXIPLMComponent, reinterpret_cast<void**>(&component))) &&
      component != nullptr) {
    components.Append(component);
    next_level.Append(child);
    if (origins != nullptr) origins->Add(parent_position, component);
    passed_on = true;
  } else {
    LUCOMPAT_WARNING(
        "LuCompatibilityIntCmdEngine:CheckUnderOccurrence - Impossible to get the plmcomponent of the reference\n");
  }
  engine.BrowsePublications(VEXIPLMNavReference_var(reference), components);
  reference->Release();
  return passed_on;
}

}  // namespace

HRESULT ExpandOccurrenceLevel(LuCompatibilityIntCmdEngine& engine, VEXListPtrVEXIPLMNavOccurrence& level,
                              VEXListPtrVEXIPLMComponent& components, VEXListPtrVEXIPLMNavOccurrence& next_level,
                              LevelOrigins* origins) {
  LUCOMPAT_ENTER("LuCompatibilityIntCmdEngine:CheckUnderOccurrence - There are %d occurrence in the entry list",
                 level.Size());
  if (level.Size() == 0) {
    LUCOMPAT_ERROR("LuCompatibilityIntCmdEngine:CheckUnderOccurrence - No occurrence to check \n");
    return E_FAIL;
  }
  for (int i = 1; i <= level.Size(); ++i) {
    VEXListPtrVEXIPLMNavOccurrence children(0);
    VEXIPLMNavOccurrence* occurrence = level[i];
    if (occurrence == nullptr) {
      LUCOMPAT_WARNING(
          "LuCompatibilityIntCmdEngine:CheckUnderOccurrence - Impossible to get the occurence %d of the list\n", i);
      continue;
    }
    const HRESULT listed = occurrence->ListChildren(children);
    bool no_room = false;
    if (FAILED(listed) || children.Size() == 0) {
      LUCOMPAT_WARNING("LuCompatibilityIntCmdEngine:CheckUnderOccurrence - No Children under occurrence \n");
    } else {
      LUCOMPAT_LOG("LuCompatibilityIntCmdEngine:CheckUnderOccurrence - Occurrense has %d direct child(ren) \n",
                   children.Size());
      // Each child is passed on once at most: their origins fit.
      no_room = origins != nullptr && !origins->Reserve(static_cast<std::size_t>(children.Size()));
      for (int j = 1; j <= children.Size() && !no_room; ++j) {
        VEXIPLMNavOccurrence*& slot = children[j];
        VEXIPLMNavOccurrence* child = slot;
        if (child == nullptr) continue;
        AddRelatedInstance(child, components);
        // A child passed on belongs to the next level, reference included:
        // its slot here is emptied.
        if (AddRelatedReference(engine, child, i, components, next_level, origins)) slot = nullptr;
      }
    }
    // Children not passed on are given back, also those of a failed listing
    // (which should hand out none) and all of them when there was no room.
    for (int j = 1; j <= children.Size(); ++j) {
      VEXIPLMNavOccurrence* child = children[j];
      if (child != nullptr) child->Release();
    }
    children.RemoveAll(lucompat::kEmptyOnly);
    if (no_room) return E_OUTOFMEMORY;
  }
  LUCOMPAT_LEAVE("LuCompatibilityIntCmdEngine:CheckUnderOccurrence - still %d occurrences to check again",
                 next_level.Size());
  return S_OK;
}

}  // namespace lucompat_scope

HRESULT LuCompatibilityIntCmdEngine::CheckUnderOccurrence(VEXListPtrVEXIPLMNavOccurrence& level,
                                                          VEXListPtrVEXIPLMComponent& components,
                                                          VEXListPtrVEXIPLMNavOccurrence& next_level) {
  return lucompat_scope::ExpandOccurrenceLevel(*this, level, components, next_level, nullptr);
}
