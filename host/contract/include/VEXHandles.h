// Typed handles. Each holds one reference of its own on its pointer and drops
// it when destroyed. The three navigation handles made from a pointer of
// another interface first take that pointer and then query it for their own
// (__CastTo): the handle is empty when the object lacks that interface.
#pragma once

#include <type_traits>

#include "VEXBaseUnknown.h"
#include "VEXPLMInterfaces.h"

// The host defines each handle's destructor, and with it its virtual table.

class VEXHOST_API VEXIPLMComponent_var : public VEXBaseUnknown_var {
 public:
  /// Holds `p` and AddRefs it; null gives an empty handle.
  VEXIPLMComponent_var(VEXIPLMComponent* p) : VEXBaseUnknown_var(p) {}
  VEXIPLMComponent_var(const VEXIPLMComponent_var& other) = default;
  VEXIPLMComponent_var& operator=(const VEXIPLMComponent_var& other) = default;
  ~VEXIPLMComponent_var() override;
  /// Member access; the null-handle error on an empty handle.
  VEXIPLMComponent* operator->() const { return static_cast<VEXIPLMComponent*>(Held()); }
};

class VEXHOST_API VEXIAdpPLMIdentificator_var : public VEXBaseUnknown_var {
 public:
  /// Holds `p` and AddRefs it; null gives an empty handle.
  VEXIAdpPLMIdentificator_var(VEXIAdpPLMIdentificator* p) : VEXBaseUnknown_var(p) {}
  VEXIAdpPLMIdentificator_var(const VEXIAdpPLMIdentificator_var& other) = default;
  VEXIAdpPLMIdentificator_var& operator=(const VEXIAdpPLMIdentificator_var& other) = default;
  ~VEXIAdpPLMIdentificator_var() override;
  /// Member access; the null-handle error on an empty handle.
  VEXIAdpPLMIdentificator* operator->() const { return static_cast<VEXIAdpPLMIdentificator*>(Held()); }
};

class VEXHOST_API VEXIAdpProtectedCompletionParameters_var : public VEXBaseUnknown_var {
 public:
  /// Holds `p` and AddRefs it; null gives an empty handle.
  VEXIAdpProtectedCompletionParameters_var(VEXIAdpProtectedCompletionParameters* p) : VEXBaseUnknown_var(p) {}
  VEXIAdpProtectedCompletionParameters_var(const VEXIAdpProtectedCompletionParameters_var& other) = default;
  VEXIAdpProtectedCompletionParameters_var& operator=(const VEXIAdpProtectedCompletionParameters_var& other) = default;
  ~VEXIAdpProtectedCompletionParameters_var() override;
  /// Member access; the null-handle error on an empty handle.
  VEXIAdpProtectedCompletionParameters* operator->() const {
    return static_cast<VEXIAdpProtectedCompletionParameters*>(Held());
  }
};

class VEXHOST_API VEXIPLMNavReference_var : public VEXBaseUnknown_var {
 public:
  /// Holds `p` and AddRefs it; null gives an empty handle.
  VEXIPLMNavReference_var(VEXIPLMNavReference* p) : VEXBaseUnknown_var(p) {}
  /// Takes `p` (any other interface of an object), then queries it for its
  /// navigation reference.
  template <class U>
  requires(!std::is_same_v<U, VEXIPLMNavReference> && std::is_base_of_v<VEXBaseUnknown, U>)
      VEXIPLMNavReference_var(U* p)
      : VEXBaseUnknown_var(p) {
    __CastTo(IID_VEXIPLMNavReference);
  }
  VEXIPLMNavReference_var(const VEXIPLMNavReference_var& other) = default;
  VEXIPLMNavReference_var& operator=(const VEXIPLMNavReference_var& other) = default;
  ~VEXIPLMNavReference_var() override;
  /// Member access; the null-handle error on an empty handle.
  VEXIPLMNavReference* operator->() const { return static_cast<VEXIPLMNavReference*>(Held()); }
};

class VEXHOST_API VEXIPLMNavInstance_var : public VEXBaseUnknown_var {
 public:
  /// Holds `p` and AddRefs it; null gives an empty handle.
  VEXIPLMNavInstance_var(VEXIPLMNavInstance* p) : VEXBaseUnknown_var(p) {}
  /// Takes `p` (any other interface of an object), then queries it for its
  /// navigation instance.
  template <class U>
  requires(!std::is_same_v<U, VEXIPLMNavInstance> && std::is_base_of_v<VEXBaseUnknown, U>) VEXIPLMNavInstance_var(U* p)
      : VEXBaseUnknown_var(p) {
    __CastTo(IID_VEXIPLMNavInstance);
  }
  VEXIPLMNavInstance_var(const VEXIPLMNavInstance_var& other) = default;
  VEXIPLMNavInstance_var& operator=(const VEXIPLMNavInstance_var& other) = default;
  ~VEXIPLMNavInstance_var() override;
  /// Member access; the null-handle error on an empty handle.
  VEXIPLMNavInstance* operator->() const { return static_cast<VEXIPLMNavInstance*>(Held()); }
};

class VEXHOST_API VEXIPLMNavRepInstance_var : public VEXBaseUnknown_var {
 public:
  /// Holds `p` and AddRefs it; null gives an empty handle.
  VEXIPLMNavRepInstance_var(VEXIPLMNavRepInstance* p) : VEXBaseUnknown_var(p) {}
  /// Takes `p` (any other interface of an object), then queries it for its
  /// navigation representation instance.
  template <class U>
  requires(!std::is_same_v<U, VEXIPLMNavRepInstance> && std::is_base_of_v<VEXBaseUnknown, U>)
      VEXIPLMNavRepInstance_var(U* p)
      : VEXBaseUnknown_var(p) {
    __CastTo(IID_VEXIPLMNavRepInstance);
  }
  VEXIPLMNavRepInstance_var(const VEXIPLMNavRepInstance_var& other) = default;
  VEXIPLMNavRepInstance_var& operator=(const VEXIPLMNavRepInstance_var& other) = default;
  ~VEXIPLMNavRepInstance_var() override;
  /// Member access; the null-handle error on an empty handle.
  VEXIPLMNavRepInstance* operator->() const { return static_cast<VEXIPLMNavRepInstance*>(Held()); }
};
