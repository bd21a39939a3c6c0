// The level steps of the scope collection, as the root expansion runs them:
// besides what the public CheckUnderReference and CheckUnderOccurrence do,
// they can report where every element passed on to the next level came from,
// so that the expansion can tell a shared sub-assembly from a cycle.
#pragma once

#include <vector>

#include "LuCompatibilityIntCmdEngine.h"

namespace lucompat_scope {

/// For each element a level step appended to its next-level list, in the same
/// order: the 1-based position of the element of the current level it stems
/// from, and its identity, the component appended for the reference behind it
/// (borrowed from the component list, which holds its reference).
struct LevelOrigins {
  std::vector<int> parent;
  std::vector<const VEXIPLMComponent*> identity;

  void Add(int parent_position, const VEXIPLMComponent* component) {
    parent.push_back(parent_position);
    identity.push_back(component);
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
