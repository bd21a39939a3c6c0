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
/// What RemoveAll does with the list's own storage; mode 1 touches none of
/// the pointed-to objects. In this host a list emptied in mode 1 keeps its
/// room for the elements that follow, and the room goes back to the host's
/// list storage when the list is destroyed.
enum MemoryHandling { ReleaseAllocatedMemory = 1 };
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
  /// The same pointers in the same order; no reference added.
  VEXRawCollPV(const VEXRawCollPV& other);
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

/// Typed pointer list over VEXRawCollPV: a slot holds a `T*`.
template <class T>
class VEXListPtr : public VEXRawCollPV {
 public:
  explicit VEXListPtr(int initial_size) : VEXRawCollPV(initial_size) {}
  VEXListPtr(const VEXListPtr& other) = default;
  ~VEXListPtr() override = default;

  /// The slot at 1-based position `i`.
  T*& operator[](int i) { return reinterpret_cast<T*&>(Slot(i)); }
  /// The element at 1-based position `i`.
  T* operator[](int i) const { return static_cast<T*>(Slot(i)); }
};

using VEXListPtrVEXBaseUnknown = VEXListPtr<VEXBaseUnknown>;
using VEXListPtrVEXIAdpPLMIdentificator = VEXListPtr<VEXIAdpPLMIdentificator>;
using VEXListPtrVEXIPLMComponent = VEXListPtr<VEXIPLMComponent>;
using VEXListPtrVEXIPLMNavEntity = VEXListPtr<VEXIPLMNavEntity>;
using VEXListPtrVEXIPLMNavOccurrence = VEXListPtr<VEXIPLMNavOccurrence>;
using VEXListPtrVEXIPLMNavReference = VEXListPtr<VEXIPLMNavReference>;

/// Base of the value arrays.
class VEXHOST_API VEXOmxBaseArray {
 public:
  virtual ~VEXOmxBaseArray();
  /// Number of elements.
  virtual int Size() const = 0;
};
