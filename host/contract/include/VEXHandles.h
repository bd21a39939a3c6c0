// Typed handles. Each holds one reference of its own on its pointer and drops
// it when destroyed. The three navigation handles made from a pointer of
// another interface first take that pointer and then query it for their own
// (__CastTo): the handle is empty when the object lacks that interface.
#pragma once

#include <type_traits>

#include "VEXBaseUnknown.h"
#include "VEXPLMInterfaces.h"

/// Handle on interface `T`.
template <class T>
class VEXTypedVar : public VEXBaseUnknown_var {
 public:
  /// Holds `p` and AddRefs it; null gives an empty handle.
  VEXTypedVar(T* p) : VEXBaseUnknown_var(static_cast<VEXBaseUnknown*>(p)) {}
  VEXTypedVar(const VEXTypedVar& other) = default;
  VEXTypedVar& operator=(const VEXTypedVar& other) = default;
  ~VEXTypedVar() override = default;

  /// Member access; the null-handle error on an empty handle.
  T* operator->() const {
    if (_ptr == nullptr) ThrowErrorNullVar();
    return static_cast<T*>(_ptr);
  }
};

/// Navigation handle that queries pointers of other interfaces for its own,
/// whose identifier is `Iid`.
template <class T, const IID& Iid>
class VEXQueryingVar : public VEXTypedVar<T> {
 public:
  VEXQueryingVar(T* p) : VEXTypedVar<T>(p) {}
  /// Takes `p` (any other interface of an object), then queries it for `T`.
  template <class U>
  requires(!std::is_same_v<U, T> && std::is_base_of_v<VEXBaseUnknown, U>) VEXQueryingVar(U* p)
      : VEXTypedVar<T>(static_cast<T*>(nullptr)) {
    this->_ptr = static_cast<VEXBaseUnknown*>(p);
    if (this->_ptr != nullptr) this->_ptr->AddRef();
    this->__CastTo(Iid);
  }
  VEXQueryingVar(const VEXQueryingVar& other) = default;
  VEXQueryingVar& operator=(const VEXQueryingVar& other) = default;
  ~VEXQueryingVar() override = default;
};

using VEXIPLMComponent_var = VEXTypedVar<VEXIPLMComponent>;
using VEXIAdpPLMIdentificator_var = VEXTypedVar<VEXIAdpPLMIdentificator>;
using VEXIAdpProtectedCompletionParameters_var = VEXTypedVar<VEXIAdpProtectedCompletionParameters>;
using VEXIPLMNavReference_var = VEXQueryingVar<VEXIPLMNavReference, IID_VEXIPLMNavReference>;
using VEXIPLMNavInstance_var = VEXQueryingVar<VEXIPLMNavInstance, IID_VEXIPLMNavInstance>;
using VEXIPLMNavRepInstance_var = VEXQueryingVar<VEXIPLMNavRepInstance, IID_VEXIPLMNavRepInstance>;
