// PLM identifiers, PLM types and the value lists built on them.
#pragma once

#include <string>
#include <vector>

#include "VEXHandles.h"
#include "VEXLists.h"

class VEXPLMTypeH;

namespace hostsim {
class Object;
class TypeInfo;
struct Access;
}  // namespace hostsim

/// Name of a PLM repository; the engine uses only the null name.
class VEXHOST_API VEXPLMRepositoryName {
 public:
  VEXPLMRepositoryName();
  explicit VEXPLMRepositoryName(const char* name);
  const char* Name() const;

 private:
  std::string _name;
};

extern VEXHOST_API const VEXPLMRepositoryName VEXPLMRepositoryName_Null;

/// A PLM identifier: a value naming one PLM object of the session (or none).
class VEXHOST_API VEXPLMID {
 public:
  /// The null identifier.
  VEXPLMID();
  /// An independent copy.
  VEXPLMID(const VEXPLMID& other);
  VEXPLMID& operator=(const VEXPLMID& other);
  ~VEXPLMID();

  /// On success stores the identifier's adapter identificator in `id` with one
  /// reference for the caller. `id` must be preset to null.
  static HRESULT GetAdpIdentificatorFromPLMID(const VEXPLMID& plm_id, VEXIAdpPLMIdentificator*& id);

 private:
  friend struct hostsim::Access;
  std::string _name;
  hostsim::Object* _object = nullptr;
};

/// A PLM type as seen through a handle; base of VEXPLMTypeH.
class VEXHOST_API VEXPLMTypeDescriptor {
 public:
  /// S_OK (exactly 0) when this type is `kind` or derives from it; another
  /// value when it does not or when either handle names no type.
  HRESULT IsKindOf(const VEXPLMTypeH& kind) const;

 protected:
  VEXPLMTypeDescriptor() = default;
  ~VEXPLMTypeDescriptor() = default;
  friend struct hostsim::Access;
  const hostsim::TypeInfo* _type = nullptr;
  /// Non-zero for a handle made from an adapter type: one more than the
  /// type's release count when the handle was made.
  std::uint64_t _made_at = 0;
};

/// Handle on a PLM type.
class VEXHOST_API VEXPLMTypeH : public VEXPLMTypeDescriptor {
 public:
  /// The type named `name` in `repository` (the null name: any repository).
  VEXPLMTypeH(const char* name, const VEXPLMRepositoryName& repository);
  /// The type that `type` stands for; does not keep a reference on it.
  explicit VEXPLMTypeH(VEXIAdpType* type);
  /// The type of the object `plm_id` names.
  explicit VEXPLMTypeH(const VEXPLMID& plm_id);
  VEXPLMTypeH(const VEXPLMTypeH& other);
  VEXPLMTypeH& operator=(const VEXPLMTypeH& other);
  ~VEXPLMTypeH();
};

/// Value list of PLM identifiers.
class VEXHOST_API VEXListValVEXPLMID : public VEXOmxBaseArray {
 public:
  VEXListValVEXPLMID();
  VEXListValVEXPLMID(const VEXListValVEXPLMID& other);
  VEXListValVEXPLMID& operator=(const VEXListValVEXPLMID& other);
  ~VEXListValVEXPLMID() override;

  int Size() const override;
  /// The identifier at 1-based position `i`; aborts outside 1..Size().
  VEXPLMID& operator[](int i);
  const VEXPLMID& operator[](int i) const;
  /// Stores a copy at the end.
  void Append(const VEXPLMID& plm_id);
  void RemoveAll(VEXCollec::MemoryHandling mode);

 private:
  std::vector<VEXPLMID> _items;
};

/// Value list of booleans.
class VEXHOST_API VEXListValVEXBoolean : public VEXOmxBaseArray {
 public:
  VEXListValVEXBoolean();
  ~VEXListValVEXBoolean() override;

  int Size() const override;
  VEXBoolean operator[](int i) const;
  void Append(VEXBoolean value);
  void RemoveAll(VEXCollec::MemoryHandling mode);

 private:
  std::vector<VEXBoolean> _items;
};

/// Value list of identificator handles; each stored handle holds its own
/// reference, dropped by RemoveAll and by the destructor.
class VEXHOST_API VEXListValVEXIAdpPLMIdentificator_var : public VEXOmxBaseArray {
 public:
  VEXListValVEXIAdpPLMIdentificator_var();
  /// An empty list with room for `initial_size` handles.
  explicit VEXListValVEXIAdpPLMIdentificator_var(int initial_size);
  ~VEXListValVEXIAdpPLMIdentificator_var() override;
  VEXListValVEXIAdpPLMIdentificator_var(const VEXListValVEXIAdpPLMIdentificator_var&) = delete;
  VEXListValVEXIAdpPLMIdentificator_var& operator=(const VEXListValVEXIAdpPLMIdentificator_var&) = delete;

  // Size and element access are defined here, in line: the host reads every
  // element of every list it is given.
  int Size() const override { return static_cast<int>(_items.size()); }
  /// The handle at 1-based position `i`; aborts outside 1..Size().
  const VEXIAdpPLMIdentificator_var& operator[](int i) const {
    if (i < 1 || i > Size()) OutOfRange(i);
    return _items[static_cast<std::size_t>(i - 1)];
  }
  /// Stores a copy of the handle (AddRefs its pointer).
  void Append(const VEXIAdpPLMIdentificator_var& id);
  /// Stores the handle itself, with the reference it holds.
  void Append(VEXIAdpPLMIdentificator_var&& id);
  /// Drops every stored handle.
  void RemoveAll(VEXCollec::MemoryHandling mode);

 private:
  friend struct hostsim::Access;
  /// Reports a position outside 1..Size() and aborts.
  [[noreturn]] void OutOfRange(int i) const;

  std::vector<VEXIAdpPLMIdentificator_var> _items;
};
