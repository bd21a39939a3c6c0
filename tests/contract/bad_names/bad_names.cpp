// Sources that name what the host contract has but its name list does not:
// a base class of the lists, a value-list base, a member of a handle a
// library never calls, a macro of the contract's own making, and, in a
// template, a member the compiler resolves only when it is instantiated.
#include "VEXHost.h"

int Count(VEXRawCollPV& list) { return list.Size(); }

int Values(const VEXOmxBaseArray& values) { return values.Size(); }

void Fail() { VEXBaseUnknown_var::ThrowErrorNullVar(); }

VEXHOST_API int Exported();

template <class Handle>
void Check(Handle& handle) {
  if (!handle) handle.ThrowErrorNullVar();
}

void CheckComponent(VEXIPLMComponent_var& component) { Check(component); }
