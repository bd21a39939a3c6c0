// PLM identifiers, PLM types and the value lists built on them. Each value
// lies behind an opaque pointer that only the host reads.
#pragma once

#include <cstdint>

#include "VEXHandles.h"
#include "VEXLists.h"

class VEXPLMTypeH;
struct VEXPLMIDData;
struct VEXPLMTypeData;
struct VEXListValVEXPLMIDData;
struct VEXListValVEXBooleanData;
struct VEXListValVEXIAdpPLMIdentificator_varData;

/// Name of a PLM repository; a plug-in passes only the null name.
class VEXPLMRepositoryName;
extern VEXHOST_API const VEXPLMRepositoryName VEXPLMRepositoryName_Null;

/// A PLM identifier: a value naming one PLM object of the session.
class VEXHOST_API VEXPLMID {
 public:
  /// An independent copy.
  VEXPLMID(const VEXPLMID& other);
  VEXPLMID& operator=(const VEXPLMID&) = delete;
  ~VEXPLMID();

  /// When `id` (preset to null) is filled, it is the identificator of
  /// `plm_id`, with one reference for the caller.
  static HRESULT GetAdpIdentificatorFromPLMID(const VEXPLMID& plm_id, VEXIAdpPLMIdentificator*& id);

 private:
  template <class>
  friend struct VEXHostImpl;
  explicit VEXPLMID(VEXPLMIDData* data) : _data(data) {}
  VEXPLMIDData* _data;
};

/// A PLM type as seen through a handle; base of VEXPLMTypeH.
class VEXHOST_API VEXPLMTypeDescriptor {
 public:
  /// Exactly S_OK when this type is `kind` or of a kind derived from it;
  /// another value otherwise.
  HRESULT IsKindOf(const VEXPLMTypeH& kind) const;

 protected:
  VEXPLMTypeDescriptor() = default;
  ~VEXPLMTypeDescriptor() = default;

 private:
  template <class>
  friend struct VEXHostImpl;
  const VEXPLMTypeData* _data = nullptr;
  std::uint64_t _serial = 0;
};

/// Handle on a PLM type.
class VEXHOST_API VEXPLMTypeH : public VEXPLMTypeDescriptor {
 public:
  /// The type named `name` in `repository` (the null name: any repository).
  VEXPLMTypeH(const char* name, const VEXPLMRepositoryName& repository);
  /// The type that `type` stands for. The caller releases `type` before it
  /// drops the handle.
  explicit VEXPLMTypeH(VEXIAdpType* type);
  /// The type of the object `plm_id` names.
  explicit VEXPLMTypeH(const VEXPLMID& plm_id);
  VEXPLMTypeH(const VEXPLMTypeH&) = delete;
  VEXPLMTypeH& operator=(const VEXPLMTypeH&) = delete;
  ~VEXPLMTypeH();
};

/// Value list of PLM identifiers.
class VEXHOST_API VEXListValVEXPLMID : public VEXOmxBaseArray {
 public:
  VEXListValVEXPLMID();
  VEXListValVEXPLMID(const VEXListValVEXPLMID&) = delete;
  VEXListValVEXPLMID& operator=(const VEXListValVEXPLMID&) = delete;
  ~VEXListValVEXPLMID() override;

  int Size() const override;
  /// The identifier at 1-based position `i`.
  VEXPLMID& operator[](int i);

 private:
  template <class>
  friend struct VEXHostImpl;
  VEXListValVEXPLMIDData* _data;
};

/// Value list of booleans, filled by the host.
class VEXHOST_API VEXListValVEXBoolean {
 public:
  VEXListValVEXBoolean();
  VEXListValVEXBoolean(const VEXListValVEXBoolean&) = delete;
  VEXListValVEXBoolean& operator=(const VEXListValVEXBoolean&) = delete;
  ~VEXListValVEXBoolean();

 private:
  template <class>
  friend struct VEXHostImpl;
  VEXListValVEXBooleanData* _data;
};

/// Value list of identificator handles; each stored handle holds its own
/// reference, dropped by RemoveAll and by the destructor.
class VEXHOST_API VEXListValVEXIAdpPLMIdentificator_var : public VEXOmxBaseArray {
 public:
  VEXListValVEXIAdpPLMIdentificator_var();
  VEXListValVEXIAdpPLMIdentificator_var(const VEXListValVEXIAdpPLMIdentificator_var&) = delete;
  VEXListValVEXIAdpPLMIdentificator_var& operator=(const VEXListValVEXIAdpPLMIdentificator_var&) = delete;
  ~VEXListValVEXIAdpPLMIdentificator_var() override;

  int Size() const override;
  /// Stores a copy of the handle.
  void Append(const VEXIAdpPLMIdentificator_var& id);
  /// Drops every stored handle.
  void RemoveAll(VEXCollec::MemoryHandling mode);

 private:
  template <class>
  friend struct VEXHostImpl;
  VEXListValVEXIAdpPLMIdentificator_varData* _data;
};
