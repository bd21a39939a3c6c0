// Root expansion: the root first, then its reference tree or occurrence tree,
// level by level, or the component of a standalone representation.
#include <utility>

#include "engine/EngineTrace.h"
#include "engine/ListRelease.h"
#include "scope/RootExpansion.h"

namespace {

// Ends an expansion the heap had no room for: the pending level's references
// go back.
template <class List>
HRESULT NoRoom(List& pending, lucompat_scope::ExpansionBuffers& buffers) {
  LUCOMPAT_ERROR("LuCompatibilityIntCmdEngine:GetObjectsUnderRoot - Not enough memory, the root cannot be expanded");
  lucompat::ReleaseAndClear(pending);
  buffers.no_room = true;
  return E_OUTOFMEMORY;
}

// Expands the tree below `top` (whose reference the call takes over), one
// level step per level, until a level passes nothing on, a step fails, a
// cycle shows or the heap has no room for the cycle guard. The two level
// lists trade places at every level: the next level becomes the current one
// as it is, and the emptied current list takes the level after.
template <class List, class Nav, class Step>
HRESULT ExpandTree(LuCompatibilityIntCmdEngine& engine, const VEXIPLMComponent* root, Nav* top,
                   VEXListPtrVEXIPLMComponent& components, lucompat_scope::ExpansionBuffers& buffers, Step step) {
  using Level = lucompat_scope::AncestryGuard::Level;
  List lists[2] = {List(0), List(0)};
  List* level = &lists[0];
  List* next_level = &lists[1];
  lucompat_scope::LevelOrigins& origins = buffers.origins;
  lucompat_scope::AncestryGuard& guard = buffers.guard;
  next_level->Append(top);
  if (!guard.Start(root)) return NoRoom(*next_level, buffers);
  HRESULT result = S_OK;
  do {
    std::swap(level, next_level);
    origins.Clear();
    result = step(engine, *level, components, *next_level, &origins);
    lucompat::ReleaseAndClear(*level);
    // A step answers E_OUTOFMEMORY only when its origins found no room.
    const Level added = result == E_OUTOFMEMORY ? Level::kNoRoom : guard.AddLevel(origins);
    if (added == Level::kNoRoom) return NoRoom(*next_level, buffers);
    if (added == Level::kCycle) {
      LUCOMPAT_ERROR(
          "LuCompatibilityIntCmdEngine:GetObjectsUnderRoot - Cycle in the product structure, the root cannot be "
          "expanded");
      lucompat::ReleaseAndClear(*next_level);
      return E_FAIL;
    }
  } while (next_level->Size() > 0 && SUCCEEDED(result));
  // A step that failed on a level it was handed would leave the level after
  // it pending: its references go back too, and the lists are left empty.
  lucompat::ReleaseAndClear(*next_level);
  LUCOMPAT_LEAVE(
      "LuCompatibilityIntCmdEngine:GetObjectsUnderRoot - %d Components have just been added to the list of component "
      "to process",
      components.Size());
  return result;
}

}  // namespace

HRESULT LuCompatibilityIntCmdEngine::GetComponentsUnderRoot(VEXIPLMComponent* root,
                                                            VEXListPtrVEXIPLMComponent& components) {
  lucompat_scope::ExpansionBuffers buffers;
  return lucompat_scope::ExpandRoot(*this, _occurrenceMode, root, components, buffers);
}

HRESULT lucompat_scope::ExpandRoot(LuCompatibilityIntCmdEngine& engine, unsigned char& occurrence_mode,
                                   VEXIPLMComponent* root, VEXListPtrVEXIPLMComponent& components,
                                   ExpansionBuffers& buffers) {
  LUCOMPAT_ENTER("LuCompatibilityIntCmdEngine:GetObjectsUnderRoot");
  buffers.no_room = false;
  if (root == nullptr) {
    LUCOMPAT_ERROR("LuCompatibilityIntCmdEngine:GetObjectsUnderRoot - No Root as entrance point");
    return E_FAIL;
  }
  root->AddRef();
  components.Append(root);

  VEXIPLMNavReference* reference = nullptr;
  HRESULT hr = root->QueryInterface(IID_VEXIPLMNavReference, reinterpret_cast<void**>(&reference));
  if (SUCCEEDED(hr))
    return ExpandTree<VEXListPtrVEXIPLMNavReference>(engine, root, reference, components, buffers,
                                                     ExpandReferenceLevel);

  VEXIPLMNavOccurrence* occurrence = nullptr;
  const HRESULT occurrence_query =
      root->QueryInterface(IID_VEXIPLMNavOccurrence, reinterpret_cast<void**>(&occurrence));
  if (SUCCEEDED(occurrence_query) && occurrence != nullptr) {
    LUCOMPAT_LOG("LuCompatibilityIntCmdEngine:GetObjectsUnderRoot - We are in Silver Editor, navigating on occurence ");
    occurrence_mode = 1;
    VEXListPtrVEXIPLMNavOccurrence children(0);
    const HRESULT listed = occurrence->ListChildren(children);
    const bool has_children = SUCCEEDED(listed) && children.Size() > 0;
    lucompat::ReleaseAndClear(children);
    if (!has_children) {
      LUCOMPAT_ERROR(
          "LuCompatibilityIntCmdEngine:GetObjectsUnderRoot - No children under occurrence (Root may need Open and "
          "Expand All)");
      occurrence->Release();
      return E_FAIL;
    }
    return ExpandTree<VEXListPtrVEXIPLMNavOccurrence>(engine, root, occurrence, components, buffers,
                                                      ExpandOccurrenceLevel);
  }

  VEXIPLMNavRepReference* rep_reference = nullptr;
  hr = root->QueryInterface(IID_VEXIPLMNavRepReference, reinterpret_cast<void**>(&rep_reference));
  if (SUCCEEDED(hr) && rep_reference != nullptr) {
    LUCOMPAT_LOG("LuCompatibilityIntCmdEngine:GetObjectsUnderRoot - This is a standalone rep");
    VEXIPLMComponent* component = nullptr;
    const HRESULT component_query =
        rep_reference->QueryInterface(IID_VEXIPLMComponent, reinterpret_cast<void**>(&component));
    if (SUCCEEDED(component_query) && component != nullptr) {
      components.Append(component);
      LUCOMPAT_LOG(
          "LuCompatibilityIntCmdEngine:GetObjectsUnderRoot - A Rep Reference has just been added to the component "
          "list");
    }
    rep_reference->Release();
    return component_query;
  }

  LUCOMPAT_ERROR(
      "LuCompatibilityIntCmdEngine:GetObjectsUnderRoot - Cannot get the VEXIPLMNavReference or VEXIPLMNavOccurrence or "
      "VEXIPLMNavRepReference");
  // A root that offers none of the three was not expanded: never report that
  // as a success, even when the occurrence query answered success with no
  // interface.
  return FAILED(occurrence_query) ? occurrence_query : E_FAIL;
}
