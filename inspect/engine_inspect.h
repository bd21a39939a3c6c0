// Read-only views of an engine's state for tests and diagnostic tools. The
// engine class has no accessors (its interface is fixed), so these read the
// data members through explicit template instantiation, which the language
// exempts from access checking. Nothing here changes the engine, but for the
// two setters at the end, which a diagnostic tool uses to give a fresh engine
// the lists a check left behind before it calls one of its test methods.
#pragma once

#include "LuCompatibilityIntCmdEngine.h"

namespace lucompat_inspect {
namespace detail {

template <class Tag, typename Tag::type Member>
struct Expose {
  friend typename Tag::type MemberOf(Tag) { return Member; }
};

struct IdentificatorsTag {
  using type = VEXListPtrVEXIAdpPLMIdentificator LuCompatibilityIntCmdEngine::*;
  friend type MemberOf(IdentificatorsTag);
};
struct ComponentsTag {
  using type = VEXListPtrVEXIPLMComponent LuCompatibilityIntCmdEngine::*;
  friend type MemberOf(ComponentsTag);
};
struct OccurrenceModeTag {
  using type = unsigned char LuCompatibilityIntCmdEngine::*;
  friend type MemberOf(OccurrenceModeTag);
};

template struct Expose<IdentificatorsTag, &LuCompatibilityIntCmdEngine::_identificators>;
template struct Expose<ComponentsTag, &LuCompatibilityIntCmdEngine::_components>;
template struct Expose<OccurrenceModeTag, &LuCompatibilityIntCmdEngine::_occurrenceMode>;

}  // namespace detail

/// The engine's identificator list (one reference per non-null element, owned
/// by the engine).
inline const VEXListPtrVEXIAdpPLMIdentificator& Identificators(const LuCompatibilityIntCmdEngine& engine) {
  return engine.*MemberOf(detail::IdentificatorsTag{});
}

/// The engine's component list (empty whenever no editor check runs).
inline const VEXListPtrVEXIPLMComponent& Components(const LuCompatibilityIntCmdEngine& engine) {
  return engine.*MemberOf(detail::ComponentsTag{});
}

/// The occurrence-mode flag.
inline unsigned char OccurrenceMode(const LuCompatibilityIntCmdEngine& engine) {
  return engine.*MemberOf(detail::OccurrenceModeTag{});
}

/// The engine's identificator list, to fill: each element appended must
/// carry a reference for the engine, which its destructor gives back.
inline VEXListPtrVEXIAdpPLMIdentificator& IdentificatorsToFill(LuCompatibilityIntCmdEngine& engine) {
  return engine.*MemberOf(detail::IdentificatorsTag{});
}

/// Sets the occurrence-mode flag, as root expansion would.
inline void SetOccurrenceMode(LuCompatibilityIntCmdEngine& engine, unsigned char mode) {
  engine.*MemberOf(detail::OccurrenceModeTag{}) = mode;
}

}  // namespace lucompat_inspect
