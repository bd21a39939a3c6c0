// Host lists. Positions run from 1 to the element count. Pointer lists store
// raw pointers and never AddRef or Release what they hold: whoever appends a
// pointer says, elsewhere, who owns its reference.
#pragma once

#include <cstddef>
#include <vector>

#include "VEXBaseUnknown.h"

class VEXIAdpPLMIdentificator;
class VEXIPLMComponent;
class VEXIPLMNavEntity;
class VEXIPLMNavOccurrence;
class VEXIPLMNavReference;

namespace VEXCollec {
/// What RemoveAll does with a list's own storage. Plug-ins always pass 1: the
/// list is emptied and none of the pointed-to objects is released. In this
/// host a list emptied in mode 1 keeps its room for the elements that follow,
/// and the room goes back to the host's list storage when the list is
/// destroyed.
enum MemoryHandling : int {};
}  // namespace VEXCollec

/// Collection of raw pointers under every pointer list. A list's room comes
/// from the host's list storage, which keeps the room of destroyed lists for
/// the next ones made on the same thread, so that lists made and dropped
/// over and over (a reference's children, the levels of a tree) do not go to
/// the allocator every time.
class VEXHOST_API VEXRawCollPV {
 public:
  /// An empty list; the argument is an initial capacity hint.
  explicit VEXRawCollPV(int initial_size);
  VEXRawCollPV& operator=(const VEXRawCollPV& other) = delete;
  /// The list alone goes; no element is released.
  virtual ~VEXRawCollPV();

  // The element count and Append are defined here, in line: a client calls
  // them for every element of every list it walks.

  /// Number of elements.
  int Size() const { return static_cast<int>(_items.size()); }
  /// Adds `p` at the end; does not AddRef. Returns the new count.
  int Append(void* p) {
    if (_items.size() == _items.capacity()) Grow();
    _items.push_back(p);
    return Size();
  }
  /// Empties the list; releases no element. The list keeps its room.
  void RemoveAll(VEXCollec::MemoryHandling mode);

 protected:
  /// The same pointers in the same order; no reference added. Only the lists
  /// that can be copied offer it.
  VEXRawCollPV(const VEXRawCollPV& other);

  /// The slot at 1-based position `i`; aborts outside 1..Size().
  void*& Slot(int i) {
    if (i < 1 || i > Size()) OutOfRange(i);
    return _items[static_cast<std::size_t>(i - 1)];
  }
  void* const& Slot(int i) const {
    if (i < 1 || i > Size()) OutOfRange(i);
    return _items[static_cast<std::size_t>(i - 1)];
  }

 private:
  /// Reports a position outside 1..Size() and aborts.
  [[noreturn]] void OutOfRange(int i) const;
  /// Moves the elements to room for twice as many (for eight, the first
  /// time: most lists are short, the children of one reference).
  void Grow();

  std::vector<void*> _items;
};

// The pointer lists. Each slot holds a pointer to the list's element type;
// operator[] takes a 1-based position: the non-const form gives the slot, the
// const form the element. The host defines their destructors, and with them
// their virtual tables.

class VEXHOST_API VEXListPtrVEXBaseUnknown : public VEXRawCollPV {
 public:
  explicit VEXListPtrVEXBaseUnknown(int initial_size) : VEXRawCollPV(initial_size) {}
  VEXListPtrVEXBaseUnknown(const VEXListPtrVEXBaseUnknown&) = delete;
  ~VEXListPtrVEXBaseUnknown() override;
  VEXBaseUnknown*& operator[](int i) { return reinterpret_cast<VEXBaseUnknown*&>(Slot(i)); }
  VEXBaseUnknown* operator[](int i) const { return static_cast<VEXBaseUnknown*>(Slot(i)); }
};

class VEXHOST_API VEXListPtrVEXIAdpPLMIdentificator : public VEXRawCollPV {
 public:
  explicit VEXListPtrVEXIAdpPLMIdentificator(int initial_size) : VEXRawCollPV(initial_size) {}
  VEXListPtrVEXIAdpPLMIdentificator(const VEXListPtrVEXIAdpPLMIdentificator&) = delete;
  ~VEXListPtrVEXIAdpPLMIdentificator() override;
  VEXIAdpPLMIdentificator*& operator[](int i) { return reinterpret_cast<VEXIAdpPLMIdentificator*&>(Slot(i)); }
  VEXIAdpPLMIdentificator* operator[](int i) const { return static_cast<VEXIAdpPLMIdentificator*>(Slot(i)); }
};

class VEXHOST_API VEXListPtrVEXIPLMComponent : public VEXRawCollPV {
 public:
  explicit VEXListPtrVEXIPLMComponent(int initial_size) : VEXRawCollPV(initial_size) {}
  VEXListPtrVEXIPLMComponent(const VEXListPtrVEXIPLMComponent&) = delete;
  ~VEXListPtrVEXIPLMComponent() override;
  VEXIPLMComponent*& operator[](int i) { return reinterpret_cast<VEXIPLMComponent*&>(Slot(i)); }
  VEXIPLMComponent* operator[](int i) const { return static_cast<VEXIPLMComponent*>(Slot(i)); }
};

class VEXHOST_API VEXListPtrVEXIPLMNavEntity : public VEXRawCollPV {
 public:
  explicit VEXListPtrVEXIPLMNavEntity(int initial_size) : VEXRawCollPV(initial_size) {}
  VEXListPtrVEXIPLMNavEntity(const VEXListPtrVEXIPLMNavEntity&) = delete;
  ~VEXListPtrVEXIPLMNavEntity() override;
  VEXIPLMNavEntity*& operator[](int i) { return reinterpret_cast<VEXIPLMNavEntity*&>(Slot(i)); }
  VEXIPLMNavEntity* operator[](int i) const { return static_cast<VEXIPLMNavEntity*>(Slot(i)); }
};

class VEXHOST_API VEXListPtrVEXIPLMNavOccurrence : public VEXRawCollPV {
 public:
  explicit VEXListPtrVEXIPLMNavOccurrence(int initial_size) : VEXRawCollPV(initial_size) {}
  /// The same pointers in the same order, unaffected by later changes to
  /// `other`; no reference added.
  VEXListPtrVEXIPLMNavOccurrence(const VEXListPtrVEXIPLMNavOccurrence& other) = default;
  ~VEXListPtrVEXIPLMNavOccurrence() override;
  VEXIPLMNavOccurrence*& operator[](int i) { return reinterpret_cast<VEXIPLMNavOccurrence*&>(Slot(i)); }
  VEXIPLMNavOccurrence* operator[](int i) const { return static_cast<VEXIPLMNavOccurrence*>(Slot(i)); }
};

class VEXHOST_API VEXListPtrVEXIPLMNavReference : public VEXRawCollPV {
 public:
  explicit VEXListPtrVEXIPLMNavReference(int initial_size) : VEXRawCollPV(initial_size) {}
  /// The same pointers in the same order, unaffected by later changes to
  /// `other`; no reference added.
  VEXListPtrVEXIPLMNavReference(const VEXListPtrVEXIPLMNavReference& other) = default;
  ~VEXListPtrVEXIPLMNavReference() override;
  VEXIPLMNavReference*& operator[](int i) { return reinterpret_cast<VEXIPLMNavReference*&>(Slot(i)); }
  VEXIPLMNavReference* operator[](int i) const { return static_cast<VEXIPLMNavReference*>(Slot(i)); }
};

/// Base of the value arrays.
class VEXHOST_API VEXOmxBaseArray {
 public:
  virtual ~VEXOmxBaseArray();
  /// Number of elements.
  virtual int Size() const = 0;
};
