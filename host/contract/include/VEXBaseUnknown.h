// The root of every host interface, with the reference-counting rules of COM:
// every pointer handed out through an out-argument, a query, a filled list or
// an iteration carries one reference for the receiver, who gives it back with
// Release.
#pragma once

#include "VEXTypes.h"

class VEXHOST_API VEXBaseUnknown {
 public:
  /// On success stores the asked interface in *ppv with one reference for the
  /// caller; otherwise stores null and returns a negative result.
  virtual HRESULT QueryInterface(const IID& iid, void** ppv) = 0;
  /// Adds one reference. The result is informational only.
  virtual ULONG AddRef() = 0;
  /// Drops one reference. The result is informational only.
  virtual ULONG Release() = 0;

 protected:
  ~VEXBaseUnknown() = default;
};

using IUnknown = VEXBaseUnknown;

/// Holds one interface pointer and one reference of its own on it.
class VEXHOST_API VEXBaseUnknown_var {
 public:
  /// Empty handle.
  VEXBaseUnknown_var();
  /// Holds `p` and AddRefs it; null gives an empty handle.
  VEXBaseUnknown_var(VEXBaseUnknown* p);
  /// Holds the other's pointer with a reference of its own (AddRefs).
  VEXBaseUnknown_var(const VEXBaseUnknown_var& other);
  /// Takes over the other's pointer and its reference; the other is left
  /// empty. No reference changes.
  VEXBaseUnknown_var(VEXBaseUnknown_var&& other) noexcept : _ptr(other._ptr) { other._ptr = nullptr; }
  /// Releases the held reference.
  virtual ~VEXBaseUnknown_var();
  /// AddRefs the other's pointer, then releases the previous one, so
  /// self-assignment is safe.
  VEXBaseUnknown_var& operator=(const VEXBaseUnknown_var& other);
  /// AddRefs `p`, then releases the previous pointer.
  VEXBaseUnknown_var& operator=(VEXBaseUnknown* p);

  /// Non-zero when the handle is empty.
  int operator!() const;
  int operator==(const VEXBaseUnknown* p) const;
  int operator!=(const VEXBaseUnknown* p) const;
  /// The held pointer; does not AddRef.
  IUnknown* GetPointer() const;

 protected:
  /// Takes `p` without adding a reference (the handle adopts the caller's).
  struct Adopt {};
  VEXBaseUnknown_var(VEXBaseUnknown* p, Adopt);
  /// Holds the result of querying `p` for `iid` (empty when `p` is null or
  /// lacks the interface): the reference the query gave, and no other. The
  /// same as holding `p` and then __CastTo(iid), without the AddRef and
  /// Release of `p` in between.
  VEXBaseUnknown_var(VEXBaseUnknown* p, const IID& iid);
  /// Replaces the held pointer by the result of querying it for `iid`
  /// (empty when the object lacks the interface). The original reference is
  /// dropped; the handle keeps the one the query gave.
  void __CastTo(const IID& iid);
  /// Raises the host's null-handle error: reports and aborts.
  [[noreturn]] static void ThrowErrorNullVar();
  VEXBaseUnknown* Checked() const;

  VEXBaseUnknown* _ptr;
};
