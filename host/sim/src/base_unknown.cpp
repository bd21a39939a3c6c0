#include <cstdio>
#include <cstdlib>

#include "VEXBaseUnknown.h"

VEXBaseUnknown_var::VEXBaseUnknown_var() : _ptr(nullptr) {}

VEXBaseUnknown_var::VEXBaseUnknown_var(VEXBaseUnknown* p) : _ptr(p) {
  if (_ptr) _ptr->AddRef();
}

VEXBaseUnknown_var::VEXBaseUnknown_var(VEXBaseUnknown* p, Adopt) : _ptr(p) {}

VEXBaseUnknown_var::VEXBaseUnknown_var(const VEXBaseUnknown_var& other) : _ptr(other._ptr) {
  if (_ptr) _ptr->AddRef();
}

VEXBaseUnknown_var::~VEXBaseUnknown_var() {
  if (_ptr) _ptr->Release();
}

VEXBaseUnknown_var& VEXBaseUnknown_var::operator=(const VEXBaseUnknown_var& other) { return *this = other._ptr; }

VEXBaseUnknown_var& VEXBaseUnknown_var::operator=(VEXBaseUnknown* p) {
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

namespace {

// The interface `iid` of `p` with the reference the query gave, or null.
VEXBaseUnknown* QueryFor(VEXBaseUnknown* p, const IID& iid) {
  void* cast = nullptr;
  HRESULT hr = p->QueryInterface(iid, &cast);
  if (SUCCEEDED(hr)) return static_cast<VEXBaseUnknown*>(cast);
  // A failed query that still handed out a pointer: its reference is ours.
  if (cast) static_cast<VEXBaseUnknown*>(cast)->Release();
  return nullptr;
}

}  // namespace

VEXBaseUnknown_var::VEXBaseUnknown_var(VEXBaseUnknown* p, const IID& iid) : _ptr(p ? QueryFor(p, iid) : nullptr) {}

void VEXBaseUnknown_var::__CastTo(const IID& iid) {
  if (!_ptr) return;
  VEXBaseUnknown* previous = _ptr;
  _ptr = QueryFor(previous, iid);
  previous->Release();
}

void VEXBaseUnknown_var::ThrowErrorNullVar() {
  std::fputs("VEXBaseUnknown_var: member access through an empty handle\n", stderr);
  std::fflush(stderr);
  std::abort();
}

VEXBaseUnknown* VEXBaseUnknown_var::Checked() const {
  if (!_ptr) ThrowErrorNullVar();
  return _ptr;
}
