// The level steps of the scope collection, as the root expansion runs them:
// besides what the public CheckUnderReference and CheckUnderOccurrence do,
// they can report where every element passed on to the next level came from,
// so that the expansion can tell a shared sub-assembly from a cycle.
#pragma once

#include <cstddef>

#include "LuCompatibilityIntCmdEngine.h"
#include "PluginArray.h"

namespace lucompat_scope {

/// Where an element a level step appended to its next-level list came from:
/// the 1-based position of the element of the current level it stems from,
/// and its identity, the component appended for the reference behind it
/// (borrowed from the component list, which holds its reference).
struct LevelOrigin {
  int parent;
  const VEXIPLMComponent* identity;
};

/// The origins of every element a level step appended to its next-level
/// list, in the same order.
struct LevelOrigins {
  lucompat_runtime::PluginArray<LevelOrigin> of;

  std::size_t size() const { return of.size(); }
  const LevelOrigin& operator[](std::size_t k) const { return of[k]; }
  /// Room for `more` elements beyond those added; false when the heap has
  /// none. A step makes room for the children of an element before it
  /// passes any of them on.
  [[nodiscard]] bool Reserve(std::size_t more) { return of.make_room(more); }
  /// Adds one element, for which room was made (Reserve).
  void Add(int parent_position, const VEXIPLMComponent* component) { of.push_back_in_room({parent_position, component}); }
  void Clear() { of.clear(); }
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
