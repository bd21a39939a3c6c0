/*
 * Each non-empty handle owns one reference on its object. Copying and assigning add a reference,
 * and destruction gives it back. A cast trades the held pointer for the requested interface, or
 * leaves the handle empty when the query fails.
 */
#include <cstdio>
#include <cstdlib>

#include "VEXBaseUnknown.h"

VEXBaseUnknown_var::VEXBaseUnknown_var() : _ptr(nullptr) {}

VEXBaseUnknown_var::VEXBaseUnknown_var(VEXBaseUnknown* p) : _ptr(p) {
  if (_ptr) _ptr->AddRef();
}

// Takes over a reference the caller already holds, hence no AddRef; the destructor's Release
// balances it.
VEXBaseUnknown_var::VEXBaseUnknown_var(VEXBaseUnknown* p, Adopt) : _ptr(p) {}

VEXBaseUnknown_var::VEXBaseUnknown_var(const VEXBaseUnknown_var& other) : _ptr(other._ptr) {
  if (_ptr) _ptr->AddRef();
}

VEXBaseUnknown_var::~VEXBaseUnknown_var() {
  if (_ptr) _ptr->Release();
}

VEXBaseUnknown_var& VEXBaseUnknown_var::operator=(const VEXBaseUnknown_var& other) { return *this = other._ptr; }

VEXBaseUnknown_var& VEXBaseUnknown_var::operator=(VEXBaseUnknown* p) {
  // Counting up first keeps the object alive when `p` is the pointer already held with the last
  // reference.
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

void VEXBaseUnknown_var::__CastTo(const IID& iid) {
  if (!_ptr) return;
  void* cast = nullptr;
  HRESULT hr = _ptr->QueryInterface(iid, &cast);
  VEXBaseUnknown* previous = _ptr;
  _ptr = SUCCEEDED(hr) ? static_cast<VEXBaseUnknown*>(cast) : nullptr;
  if (FAILED(hr) && cast) {
    // A failed query that still handed out a pointer: its reference is ours.
    static_cast<VEXBaseUnknown*>(cast)->Release();
  }
  // Released after the query because the object must outlive it; on success the query's own
  // reference stays with the handle.
  previous->Release();
}

void VEXBaseUnknown_var::ThrowErrorNullVar() {
  std::fputs("VEXBaseUnknown_var: member access through an empty handle\n", stderr);
  std::fflush(stderr);
  std::abort();
}

VEXBaseUnknown* VEXBaseUnknown_var::Checked() const {
  // ThrowErrorNullVar aborts instead of throwing, so null is never returned.
  if (!_ptr) ThrowErrorNullVar();
  return _ptr;
}
