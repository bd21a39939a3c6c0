// PLM interfaces of the host: components, adapter identificators and types,
// navigation (references, instances, representations, occurrences) and
// publications. Every out-pointer must be preset to null by the caller; when a
// call fills it, the pointer carries one reference for the caller.
#pragma once

#include "VEXBaseUnknown.h"
#include "VEXLists.h"

class VEXIAdpType;

/// The PLM type of an adapter identificator.
class VEXHOST_API VEXIAdpType : public VEXBaseUnknown {
 protected:
  ~VEXIAdpType() = default;
};

/// Adapter identificator of a PLM object.
class VEXHOST_API VEXIAdpPLMIdentificator : public VEXBaseUnknown {
 public:
  /// The identificator's PLM type; negative or null means none.
  virtual HRESULT GetAdpType(VEXIAdpType*& type) = 0;

 protected:
  ~VEXIAdpPLMIdentificator() = default;
};

/// A PLM component.
class VEXHOST_API VEXIPLMComponent : public VEXBaseUnknown {
 public:
  /// The component's adapter identificator; negative or null means none.
  virtual HRESULT GetAdpID(VEXIAdpPLMIdentificator*& id) = 0;

 protected:
  ~VEXIPLMComponent() = default;
};

/// Any navigable node. Only queried for and on; no own operation.
class VEXHOST_API VEXIPLMNavEntity : public VEXBaseUnknown {
 protected:
  ~VEXIPLMNavEntity() = default;
};

/// A navigation reference of a reference tree.
class VEXHOST_API VEXIPLMNavReference : public VEXBaseUnknown {
 public:
  /// Fills `children` (expected empty) with the direct children, one
  /// reference each. `options` points at an integer the caller presets to 0;
  /// `flags` is 0.
  virtual HRESULT ListChildren(VEXListPtrVEXIPLMNavEntity& children, int* options, int flags) = 0;

 protected:
  ~VEXIPLMNavReference() = default;
};

/// A navigation instance: one use of a reference under a parent.
class VEXHOST_API VEXIPLMNavInstance : public VEXBaseUnknown {
 public:
  /// The reference the instance instantiates; negative or null means none.
  virtual HRESULT GetReferenceInstanceOf(VEXIPLMNavReference*& reference) = 0;

 protected:
  ~VEXIPLMNavInstance() = default;
};

/// A navigation representation reference. Only queried for and on.
class VEXHOST_API VEXIPLMNavRepReference : public VEXBaseUnknown {
 protected:
  ~VEXIPLMNavRepReference() = default;
};

/// A navigation representation instance.
class VEXHOST_API VEXIPLMNavRepInstance : public VEXBaseUnknown {
 public:
  /// The representation reference instantiated; negative or null means none.
  virtual HRESULT GetRepReferenceInstanceOf(VEXIPLMNavRepReference*& rep_reference) = 0;

 protected:
  ~VEXIPLMNavRepInstance() = default;
};

/// A navigation occurrence of an occurrence tree.
class VEXHOST_API VEXIPLMNavOccurrence : public VEXBaseUnknown {
 public:
  /// Fills `children` (expected empty) with the child occurrences, one
  /// reference each.
  virtual HRESULT ListChildren(VEXListPtrVEXIPLMNavOccurrence& children) = 0;
  /// The instance the occurrence stands for; negative or null means none.
  virtual HRESULT GetRelatedInstance(VEXBaseUnknown*& instance) = 0;
  /// The reference the occurrence stands for; negative or null means none.
  virtual HRESULT GetRelatedReference(VEXIPLMNavReference*& reference) = 0;

 protected:
  ~VEXIPLMNavOccurrence() = default;
};

/// Iterator over the publications of an entity or reference.
class VEXHOST_API PublicationIterator : public VEXBaseUnknown {
 public:
  /// The next item; a negative result or null ends the walk.
  virtual HRESULT Next(VEXBaseUnknown*& item) = 0;

 protected:
  ~PublicationIterator() = default;
};

/// The publications an entity or reference carries.
class VEXHOST_API PLMIPublications : public VEXBaseUnknown {
 public:
  /// An iterator over the publications; negative or null means none.
  virtual HRESULT ListPublications(PublicationIterator*& iterator) = 0;

 protected:
  ~PLMIPublications() = default;
};

/// One publication. Only queried for and on.
class VEXHOST_API PLMIPublication : public VEXBaseUnknown {
 protected:
  ~PLMIPublication() = default;
};

/// Save scope of the session. Only held and released.
class VEXHOST_API VEXIPLMSaveScope : public VEXBaseUnknown {
 protected:
  ~VEXIPLMSaveScope() = default;
};

/// Completion parameters handed to the protected opener.
class VEXHOST_API VEXIAdpProtectedCompletionParameters : public VEXBaseUnknown {
 protected:
  ~VEXIAdpProtectedCompletionParameters() = default;
};

/// Error monitor of the protected opener; the engine passes none.
class VEXHOST_API VEXIAdpErrorMonitor : public VEXBaseUnknown {
 protected:
  ~VEXIAdpErrorMonitor() = default;
};
