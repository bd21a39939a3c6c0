// Typed handles. Each holds one reference of its own on its pointer and drops
// it when destroyed. Handles made from a pointer of their own interface AddRef
// it. The three navigation handles made from a pointer of another interface
// query it for their own (__CastTo): the handle is empty when the object lacks
// that interface, and it holds only the reference the query gave.
#pragma once

#include <type_traits>

#include "VEXBaseUnknown.h"
#include "VEXPLMInterfaces.h"

/// Handle on interface `T`, whose identifier is `Iid`.
template <class T, const IID& Iid>
class VEXTypedVar : public VEXBaseUnknown_var {
 public:
  VEXTypedVar() = default;
  /// AddRefs `p`.
  VEXTypedVar(T* p) : VEXBaseUnknown_var(static_cast<VEXBaseUnknown*>(p)) {}
  VEXTypedVar(const VEXTypedVar& other) = default;
  /// Takes over the other's reference; the other is left empty.
  VEXTypedVar(VEXTypedVar&& other) noexcept = default;
  VEXTypedVar& operator=(const VEXTypedVar& other) = default;
  VEXTypedVar& operator=(T* p) {
    VEXBaseUnknown_var::operator=(static_cast<VEXBaseUnknown*>(p));
    return *this;
  }
  ~VEXTypedVar() override = default;

  /// Member access; the null-handle error on an empty handle.
  T* operator->() const { return static_cast<T*>(Checked()); }
  /// The held pointer as `T*`; does not AddRef.
  operator T*() const { return static_cast<T*>(_ptr); }

 protected:
  /// Holds the result of querying `p` for `Iid`: what taking `p` and then
  /// __CastTo(Iid) leaves, in one query.
  explicit VEXTypedVar(VEXBaseUnknown* p, bool) : VEXBaseUnknown_var(p, Iid) {}
};

/// Navigation handle that queries pointers of other interfaces for its own.
template <class T, const IID& Iid>
class VEXQueryingVar : public VEXTypedVar<T, Iid> {
 public:
  VEXQueryingVar() = default;
  VEXQueryingVar(T* p) : VEXTypedVar<T, Iid>(p) {}
  VEXQueryingVar(const VEXQueryingVar& other) = default;
  VEXQueryingVar& operator=(const VEXQueryingVar& other) = default;
  /// Queries `p` (any other interface of an object) for `T`.
  template <class U>
  requires(!std::is_same_v<U, T> && std::is_base_of_v<VEXBaseUnknown, U>) VEXQueryingVar(U* p)
      : VEXTypedVar<T, Iid>(static_cast<VEXBaseUnknown*>(p), true) {}
  ~VEXQueryingVar() override = default;
};

using VEXIPLMComponent_var = VEXTypedVar<VEXIPLMComponent, IID_VEXIPLMComponent>;
using VEXIAdpPLMIdentificator_var = VEXTypedVar<VEXIAdpPLMIdentificator, IID_VEXIAdpPLMIdentificator>;
using VEXIAdpProtectedCompletionParameters_var =
    VEXTypedVar<VEXIAdpProtectedCompletionParameters, IID_VEXIAdpProtectedCompletionParameters>;
using VEXIPLMNavReference_var = VEXQueryingVar<VEXIPLMNavReference, IID_VEXIPLMNavReference>;
using VEXIPLMNavInstance_var = VEXQueryingVar<VEXIPLMNavInstance, IID_VEXIPLMNavInstance>;
using VEXIPLMNavRepInstance_var = VEXQueryingVar<VEXIPLMNavRepInstance, IID_VEXIPLMNavRepInstance>;
