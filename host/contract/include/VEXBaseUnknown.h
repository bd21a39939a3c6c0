// The root of every host interface, with the reference-counting rules of COM:
// every pointer handed out through an out-argument, a query, a filled list or
// an iteration carries one reference for the receiver, who gives it back with
// Release.
#pragma once

#include "VEXTypes.h"

#if defined(_WIN32)
#include <unknwn.h>
#endif

#if defined(_WIN32)
// A COM interface has no virtual destructor: whoever holds one releases it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
/// Every host interface is a COM interface: the system's IUnknown first.
class VEXHOST_API VEXBaseUnknown : public IUnknown {
#pragma GCC diagnostic pop
#else
class VEXHOST_API VEXBaseUnknown {
#endif
 public:
  /// On success stores the asked interface in *ppv with one reference for the
  /// caller; otherwise a negative result or a null pointer.
  virtual HRESULT QueryInterface(const IID& iid, void** ppv) = 0;
  /// Adds one reference. The result is informational only.
  virtual ULONG AddRef() = 0;
  /// Drops one reference. The result is informational only.
  virtual ULONG Release() = 0;

 protected:
  ~VEXBaseUnknown() = default;
};

#if !defined(_WIN32)
/// The root of the COM interfaces, which VEXBaseUnknown stands for here.
using IUnknown = VEXBaseUnknown;
#endif

/// Holds one interface pointer and one reference of its own on it.
class VEXHOST_API VEXBaseUnknown_var {
 public:
  /// Holds `p` and AddRefs it; null gives an empty handle.
  VEXBaseUnknown_var(VEXBaseUnknown* p);
  /// Holds the other's pointer with a reference of its own.
  VEXBaseUnknown_var(const VEXBaseUnknown_var& other);
  /// Drops the handle's reference.
  virtual ~VEXBaseUnknown_var();
  /// Holds the other's pointer with a reference of its own and drops its
  /// previous one.
  VEXBaseUnknown_var& operator=(const VEXBaseUnknown_var& other);

  /// Non-zero when the handle is empty.
  int operator!() const;
  int operator==(const VEXBaseUnknown* p) const;
  int operator!=(const VEXBaseUnknown* p) const;
  /// The held pointer; no reference added.
  IUnknown* GetPointer() const;
  /// Raises the host's null-handle error (member access through an empty
  /// handle).
  [[noreturn]] static void ThrowErrorNullVar();

 protected:
  /// Replaces the held pointer by the result of querying it for `iid`: the
  /// handle keeps the reference the query gave and drops the one it had; it
  /// is empty when the object lacks the interface.
  void __CastTo(const IID& iid);
  /// The held pointer for member access; the null-handle error when empty.
  VEXBaseUnknown* Held() const {
    if (_ptr == nullptr) ThrowErrorNullVar();
    return _ptr;
  }

  VEXBaseUnknown* _ptr;
};
