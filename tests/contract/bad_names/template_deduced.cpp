// Sources that reach a member the contract's name list does not have only
// through a template's argument, deduced from the call: the handle's member
// access of the completion parameters.
#include "VEXHost.h"

namespace {

template <class Handle>
void Hold(Handle& handle) {
  handle->AddRef();
}

}  // namespace

void HoldParameters(VEXIAdpProtectedCompletionParameters_var& parameters) { Hold(parameters); }
