/*
 * Reference counting for a COM handle: the constructors and the assignment take a reference on the
 * pointer they store, and the destructor gives it back, so a non-null `_ptr` stands for one
 * reference the handle owns. A cast trades that reference for one on another interface, and access
 * through an empty handle ends the process.
 */
#include <cstdio>
#include <cstdlib>

#include "VEXBaseUnknown.h"
#include "VEXHandles.h"

VEXBaseUnknown_var::VEXBaseUnknown_var(VEXBaseUnknown* p) : _ptr(p) {
  if (_ptr) _ptr->AddRef();
}

VEXBaseUnknown_var::VEXBaseUnknown_var(const VEXBaseUnknown_var& other) : _ptr(other._ptr) {
  if (_ptr) _ptr->AddRef();
}

VEXBaseUnknown_var::~VEXBaseUnknown_var() {
  if (_ptr) _ptr->Release();
}

// AddRefs the other's pointer before releasing the previous one, so that
// self-assignment is safe.
VEXBaseUnknown_var& VEXBaseUnknown_var::operator=(const VEXBaseUnknown_var& other) {
  VEXBaseUnknown* p = other._ptr;
  if (p) p->AddRef();
  VEXBaseUnknown* previous = _ptr;
  _ptr = p;
  if (previous) previous->Release();
  return *this;
}

int VEXBaseUnknown_var::operator!() const { return _ptr == nullptr; }
int VEXBaseUnknown_var::operator==(const VEXBaseUnknown* p) const { return _ptr == p; }
int VEXBaseUnknown_var::operator!=(const VEXBaseUnknown* p) const { return _ptr != p; }
IUnknown* VEXBaseUnknown_var::GetPointer() const { return _ptr; }

// QueryInterface returns its pointer with a reference already added, so the result is stored
// without another AddRef. A failed query leaves the handle empty.
void VEXBaseUnknown_var::__CastTo(const IID& iid) {
  if (!_ptr) return;
  VEXBaseUnknown* previous = _ptr;
  void* cast = nullptr;
  const HRESULT hr = previous->QueryInterface(iid, &cast);
  _ptr = SUCCEEDED(hr) ? static_cast<VEXBaseUnknown*>(cast) : nullptr;
  // A failed query that still handed out a pointer: its reference is ours.
  if (FAILED(hr) && cast) static_cast<VEXBaseUnknown*>(cast)->Release();
  // Released only after the query: this may be the last reference keeping the object alive.
  previous->Release();
}

void VEXBaseUnknown_var::ThrowErrorNullVar() {
  std::fputs("VEXBaseUnknown_var: member access through an empty handle\n", stderr);
  std::fflush(stderr);
  std::abort();
}

VEXIPLMComponent_var::~VEXIPLMComponent_var() = default;
VEXIAdpPLMIdentificator_var::~VEXIAdpPLMIdentificator_var() = default;
VEXIAdpProtectedCompletionParameters_var::~VEXIAdpProtectedCompletionParameters_var() = default;
VEXIPLMNavReference_var::~VEXIPLMNavReference_var() = default;
VEXIPLMNavInstance_var::~VEXIPLMNavInstance_var() = default;
VEXIPLMNavRepInstance_var::~VEXIPLMNavRepInstance_var() = default;
