// The level steps of the scope collection, as the root expansion runs them:
// besides what the public CheckUnderReference and CheckUnderOccurrence do,
// they can report where every element passed on to the next level came from,
// so that the expansion can tell a shared sub-assembly from a cycle.
#pragma once

#include <cstddef>

#include "LuCompatibilityIntCmdEngine.h"
#include "PluginArray.h"

namespace lucompat_scope {

/// For each element a level step appended to its next-level list, in the same
/// order: the 1-based position of the element of the current level it stems
/// from, and its identity, the component appended for the reference behind it
/// (borrowed from the component list, which holds its reference).
struct LevelOrigins {
  lucompat_runtime::PluginArray<int> parent;
  lucompat_runtime::PluginArray<const VEXIPLMComponent*> identity;

  /// Room for `more` elements beyond those added; false when the heap has
  /// none. A step makes room for the children of an element before it
  /// passes any of them on.
  [[nodiscard]] bool Reserve(std::size_t more) { return parent.make_room(more) && identity.make_room(more); }
  /// Adds one element, for which room was made (Reserve).
  void Add(int parent_position, const VEXIPLMComponent* component) {
    parent.push_back_in_room(parent_position);
    identity.push_back_in_room(component);
  }
  void Clear() {
    parent.clear();
    identity.clear();
  }
};

/// CheckUnderReference; fills `origins` when it is not null.
HRESULT ExpandReferenceLevel(LuCompatibilityIntCmdEngine& engine, VEXListPtrVEXIPLMNavReference& level,
                             VEXListPtrVEXIPLMComponent& components, VEXListPtrVEXIPLMNavReference& next_level,
                             LevelOrigins* origins);

/// CheckUnderOccurrence; fills `origins` when it is not null.
HRESULT ExpandOccurrenceLevel(LuCompatibilityIntCmdEngine& engine, VEXListPtrVEXIPLMNavOccurrence& level,
                              VEXListPtrVEXIPLMComponent& components, VEXListPtrVEXIPLMNavOccurrence& next_level,
                              LevelOrigins* origins);

}  // namespace lucompat_scope
