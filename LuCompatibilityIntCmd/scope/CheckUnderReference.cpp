// Reference level step: expands one level of a reference tree.
#include "engine/EngineTrace.h"
#include "engine/ListRelease.h"
#include "scope/LevelSteps.h"

namespace lucompat_scope {
namespace {

// Appends the components of a navigation instance and of the reference it
// instantiates; the reference goes on to the next level with its reference
// when its component was obtained, and is released otherwise.
void AddInstance(VEXIPLMNavInstance_var& instance, int parent_position, VEXListPtrVEXIPLMComponent& components,
                 VEXListPtrVEXIPLMNavReference& next_level, LevelOrigins* origins) {
  LUCOMPAT_LOG("LuCompatibilityIntCmdEngine:CheckUnderReference - This is an instance \n");
  VEXIPLMComponent* component = nullptr;
  // A successful query hands back a counted reference. Append passes it to the component list, so
  // nothing is released here.
  HRESULT hr = instance->QueryInterface(IID_VEXIPLMComponent, reinterpret_cast<void**>(&component));
  if (SUCCEEDED(hr) && component != nullptr) {
    LUCOMPAT_LOG(
        "LuCompatibilityIntCmdEngine:CheckUnderReference - An Instance has been added to the component list\n");
    components.Append(component);
  } else {
    // A missing component does not end the call: the reference behind the instance is still looked
    // up and can still reach the next level.
    LUCOMPAT_WARNING(
        "LuCompatibilityIntCmdEngine:CheckUnderReference - Impossible to get the plmcomponent of the instance\n");
  }

  VEXIPLMNavReference* reference = nullptr;
  // The reference obtained here is owned by this function until it is either appended to
  // next_level, whose owner releases it later, or released in the last branch. Each path must do
  // exactly one of the two.
  hr = instance->GetReferenceInstanceOf(reference);
  if (FAILED(hr) || reference == nullptr) {
    LUCOMPAT_WARNING("LuCompatibilityIntCmdEngine:CheckUnderReference - GetReferenceInstanceOf aborts \n");
    return;
  }
  VEXIPLMComponent* reference_component = nullptr;
  hr = reference->QueryInterface(IID_VEXIPLMComponent, reinterpret_cast<void**>(&reference_component));
  if (SUCCEEDED(hr) && reference_component != nullptr) {
    components.Append(reference_component);
    next_level.Append(reference);
    // Origins run parallel to next_level, so an entry is added exactly when a reference is
    // appended, and in the same order. The pointer is borrowed: it stays valid because the
    // component list holds the count, and AncestryGuard compares it to detect a cycle.
    if (origins != nullptr) origins->Add(parent_position, reference_component);
    LUCOMPAT_LOG(
        "LuCompatibilityIntCmdEngine:CheckUnderReference - A reference has been added to the component list \n");
  } else {
    LUCOMPAT_WARNING("LuCompatibilityIntCmdEngine:CheckUnderReference - Get PLMComponent aborts \n");
    reference->Release();
  }
}

// Appends the components of a representation instance and of its
// representation reference, followed by the publications of the latter.
void AddRepInstance(LuCompatibilityIntCmdEngine& engine, VEXIPLMNavEntity* child,
                    VEXListPtrVEXIPLMComponent& components) {
  LUCOMPAT_LOG("LuCompatibilityIntCmdEngine:CheckUnderReference - This must be a representation of reference \n");
  // The caller sends every child here that is not a navigation instance, so the conversion can
  // still come out null and has to be tested before use.
  VEXIPLMNavRepInstance_var rep_instance(child);
  if (!rep_instance) {
    LUCOMPAT_WARNING(
        "LuCompatibilityIntCmdEngine:CheckUnderReference - Impossible to get the plmcomponent of the instance of "
        "representation\n");
    LUCOMPAT_WARNING("LuCompatibilityIntCmdEngine:CheckUnderReference - Get Representation of Instance Aborts \n");
    return;
  }
  VEXIPLMComponent* component = nullptr;
  HRESULT hr = rep_instance->QueryInterface(IID_VEXIPLMComponent, reinterpret_cast<void**>(&component));
  if (SUCCEEDED(hr) && component != nullptr) {
    LUCOMPAT_LOG(
        "LuCompatibilityIntCmdEngine:CheckUnderReference - An Instance of Representation has been added to the "
        "component list\n");
    components.Append(component);
  } else {
    LUCOMPAT_WARNING(
        "LuCompatibilityIntCmdEngine:CheckUnderReference - Impossible to get the plmcomponent of the instance of "
        "representation\n");
  }

  VEXIPLMNavRepReference* rep_reference = nullptr;
  hr = rep_instance->GetRepReferenceInstanceOf(rep_reference);
  if (FAILED(hr) || rep_reference == nullptr) {
    LUCOMPAT_WARNING("LuCompatibilityIntCmdEngine:CheckUnderReference - GetRepReferenceInstanceOf Aborts \n");
    return;
  }
  VEXIPLMNavEntity* entity = nullptr;
  // BrowsePublications below is given this entity interface, which carries a count of its own
  // besides the one on rep_reference. Both are released at the end, and this early exit returns
  // only rep_reference.
  hr = rep_reference->QueryInterface(IID_VEXIPLMNavEntity, reinterpret_cast<void**>(&entity));
  if (FAILED(hr) || entity == nullptr) {
    LUCOMPAT_WARNING("LuCompatibilityIntCmdEngine:CheckUnderReference - Get VEXIPLMNavEntity aborts \n");
    rep_reference->Release();
    return;
  }
  VEXIPLMComponent* rep_component = nullptr;
  hr = entity->QueryInterface(IID_VEXIPLMComponent, reinterpret_cast<void**>(&rep_component));
  if (SUCCEEDED(hr) && rep_component != nullptr) {
    components.Append(rep_component);
    LUCOMPAT_LOG(
        "LuCompatibilityIntCmdEngine:CheckUnderReference - A RepRef Component has been added to the component list "
        "\n");
  } else {
    // The publications are browsed even when the component could not be obtained.
    LUCOMPAT_WARNING("LuCompatibilityIntCmdEngine:CheckUnderReference - Get PLMComponent aborts \n");
  }
  engine.BrowsePublications(entity, components);
  entity->Release();
  rep_reference->Release();
}

}  // namespace

// Works through the level in order, appending to components and next_level without clearing
// either. For example, if the first reference has children instance A, instance B and a
// representation instance, and every query succeeds, components gains A, A's reference, B, B's
// reference, the representation instance, its representation reference and that one's
// publications, then the publications of the first reference. next_level gains the two references,
// both with origin position 1. The level's own references are not released here; ExpandTree does
// that after the step.
HRESULT ExpandReferenceLevel(LuCompatibilityIntCmdEngine& engine, VEXListPtrVEXIPLMNavReference& level,
                             VEXListPtrVEXIPLMComponent& components, VEXListPtrVEXIPLMNavReference& next_level,
                             LevelOrigins* origins) {
  LUCOMPAT_ENTER("LuCompatibilityIntCmdEngine:CheckUnderReference - There are %d reference in the entry list",
                 level.Size());
  // An empty level is an error, so a caller looping over levels must stop once next_level is
  // empty, as ExpandTree does.
  if (level.Size() == 0) {
    LUCOMPAT_ERROR("LuCompatibilityIntCmdEngine:CheckUnderReference - No reference to check \n");
    return E_FAIL;
  }
  for (int i = 1; i <= level.Size(); ++i) {
    VEXIPLMNavReference_var reference(level[i]);
    // A null entry is skipped but still counts in i, so the positions reported as origins keep
    // matching the level list.
    if (!reference) continue;

    VEXListPtrVEXIPLMNavEntity children(0);
    int options = 0;
    const HRESULT listed = reference->ListChildren(children, &options, 0);
    // A reference with no children, or whose listing failed, does not fail the step. It adds
    // nothing, and its publications are not browsed either.
    if (FAILED(listed) || children.Size() == 0) {
      LUCOMPAT_ERROR(
          "LuCompatibilityIntCmdEngine:CheckUnderReference - No Children under Ref[%d], continue to next... \n", i);
      // A failed listing hands out nothing; whatever a host put into the list
      // anyway is given back all the same.
      lucompat::ReleaseAndClear(children);
      continue;
    }
    LUCOMPAT_LOG("LuCompatibilityIntCmdEngine:CheckUnderReference - Ref[%d] has %d direct child(ren) \n", i,
                 children.Size());
    // Each child passes one reference on at most: their origins fit.
    if (origins != nullptr && !origins->Reserve(static_cast<std::size_t>(children.Size()))) {
      lucompat::ReleaseAndClear(children);
      // References already appended for earlier elements stay in next_level; ExpandTree releases
      // them when it sees this code.
      return E_OUTOFMEMORY;
    }
    for (int j = 1; j <= children.Size(); ++j) {
      VEXIPLMNavEntity* child = children[j];
      if (child == nullptr) continue;
      VEXIPLMNavInstance_var instance(child);
      if (!!instance) {
        // The position is passed 1-based, as the list counts; AncestryGuard subtracts 1 to index
        // its own arrays.
        AddInstance(instance, i, components, next_level, origins);
      } else {
        AddRepInstance(engine, child, components);
      }
    }
    // The children can go back now because the helpers stored only interfaces they queried
    // themselves, never the child pointers.
    lucompat::ReleaseAndClear(children);
    engine.BrowsePublications(reference, components);
  }
  return S_OK;
}

}  // namespace lucompat_scope

HRESULT LuCompatibilityIntCmdEngine::CheckUnderReference(VEXListPtrVEXIPLMNavReference& level,
                                                         VEXListPtrVEXIPLMComponent& components,
                                                         VEXListPtrVEXIPLMNavReference& next_level) {
  // With null origins no room is reserved and nothing is recorded, so this entry point expands one
  // level without supplying data for cycle detection.
  return lucompat_scope::ExpandReferenceLevel(*this, level, components, next_level, nullptr);
}
