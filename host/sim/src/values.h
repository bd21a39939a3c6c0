// The data behind the contract's value classes, and the stand-in's access to
// it. Components ids and PLM ids stand for an object of the session, type
// descriptors for an interned type: their opaque pointer is that object's or
// type's address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "VEXHost.h"
#include "hostsim/values.h"

namespace hostsim {
class Object;
class TypeInfo;
}  // namespace hostsim

struct VEXUnicodeStringData {
  std::string text;
};

struct VEXStringData {
  std::string text;
};

/// The stand-in knows only the null repository name.
class VEXPLMRepositoryName {};

struct VEXListValVEXPLMIDData {
  std::vector<VEXPLMID> items;
};

struct VEXListValVEXBooleanData {
  std::vector<VEXBoolean> items;
};

/// One reference per element: the reference of the handle stored.
struct VEXListValVEXIAdpPLMIdentificator_varData {
  std::vector<VEXIAdpPLMIdentificator*> items;
};

struct VEXPLMComponentDataData {
  std::vector<hostsim::Object*> loaded;
  std::size_t next = 0;
};

struct VEXOmbLifeCycleRootsBagData {
  std::vector<hostsim::Object*> roots;
};

struct VEXAdpProtectedOpenerData {
  explicit VEXAdpProtectedOpenerData(VEXIAdpProtectedCompletionParameters_var p) : parameters(std::move(p)) {}
  VEXIAdpProtectedCompletionParameters_var parameters;
  std::vector<hostsim::Object*> elements;
};

/// Reads and makes the data behind a value of class `T`.
template <class T>
struct VEXHostImpl {
  static auto& data(T& value) { return value._data; }
  static const auto& data(const T& value) { return value._data; }
  static std::uint64_t& serial(T& value) { return value._serial; }
  static std::uint64_t serial(const T& value) { return value._serial; }
  template <class... Args>
  static T Make(Args&&... args) {
    return T(std::forward<Args>(args)...);
  }
};

namespace hostsim {

inline Object* ObjectOf(const VEXPLMID& plm_id) {
  return reinterpret_cast<Object*>(VEXHostImpl<VEXPLMID>::data(plm_id));
}
inline VEXPLMID MakePlmId(Object* object) {
  return VEXHostImpl<VEXPLMID>::Make(reinterpret_cast<VEXPLMIDData*>(object));
}
inline Object* ObjectOf(const VEXComponentId& id) {
  return reinterpret_cast<Object*>(VEXHostImpl<VEXComponentId>::data(id));
}
inline void SetObject(VEXComponentId& id, Object* object) {
  VEXHostImpl<VEXComponentId>::data(id) = reinterpret_cast<VEXComponentIdData*>(object);
}
inline const TypeInfo* TypeOf(const VEXPLMTypeDescriptor& type) {
  return reinterpret_cast<const TypeInfo*>(VEXHostImpl<VEXPLMTypeDescriptor>::data(type));
}
inline void SetType(VEXPLMTypeDescriptor& handle, const TypeInfo* type) {
  VEXHostImpl<VEXPLMTypeDescriptor>::data(handle) = reinterpret_cast<const VEXPLMTypeData*>(type);
}

}  // namespace hostsim
