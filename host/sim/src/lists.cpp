#include <cstdio>
#include <cstdlib>

#include "VEXLists.h"
#include "VEXPLMTypes.h"
#include "values.h"

namespace {

[[noreturn]] void OutOfRange(const char* list, int i, std::size_t size) {
  std::fprintf(stderr, "%s: position %d outside 1..%zu\n", list, i, size);
  std::fflush(stderr);
  std::abort();
}

template <class V>
std::size_t Index(const char* list, const V& items, int i) {
  if (i < 1 || static_cast<std::size_t>(i) > items.size()) OutOfRange(list, i, items.size());
  return static_cast<std::size_t>(i - 1);
}

template <class V>
void Clear(V& items, VEXCollec::MemoryHandling mode) {
  items.clear();
  if (mode == VEXCollec::ReleaseAllocatedMemory) items.shrink_to_fit();
}

}  // namespace

VEXRawCollPV::VEXRawCollPV(int initial_size) {
  if (initial_size > 0) _items.reserve(static_cast<std::size_t>(initial_size));
}
VEXRawCollPV::VEXRawCollPV(const VEXRawCollPV& other) = default;
VEXRawCollPV::~VEXRawCollPV() = default;
void VEXRawCollPV::RemoveAll(VEXCollec::MemoryHandling mode) { Clear(_items, mode); }
void VEXRawCollPV::OutOfRange(int i) const { ::OutOfRange("VEXRawCollPV", i, _items.size()); }

VEXOmxBaseArray::~VEXOmxBaseArray() = default;

using IdsImpl = VEXHostImpl<VEXListValVEXPLMID>;
VEXListValVEXPLMID::VEXListValVEXPLMID() : _data(new VEXListValVEXPLMIDData) {}
VEXListValVEXPLMID::~VEXListValVEXPLMID() { delete _data; }
int VEXListValVEXPLMID::Size() const { return static_cast<int>(_data->items.size()); }
VEXPLMID& VEXListValVEXPLMID::operator[](int i) { return _data->items[Index("VEXListValVEXPLMID", _data->items, i)]; }

using BooleansImpl = VEXHostImpl<VEXListValVEXBoolean>;
VEXListValVEXBoolean::VEXListValVEXBoolean() : _data(new VEXListValVEXBooleanData) {}
VEXListValVEXBoolean::~VEXListValVEXBoolean() { delete _data; }

using HandlesImpl = VEXHostImpl<VEXListValVEXIAdpPLMIdentificator_var>;
VEXListValVEXIAdpPLMIdentificator_var::VEXListValVEXIAdpPLMIdentificator_var()
    : _data(new VEXListValVEXIAdpPLMIdentificator_varData) {}
VEXListValVEXIAdpPLMIdentificator_var::~VEXListValVEXIAdpPLMIdentificator_var() {
  RemoveAll(VEXCollec::ReleaseAllocatedMemory);
  delete _data;
}
int VEXListValVEXIAdpPLMIdentificator_var::Size() const { return static_cast<int>(_data->items.size()); }
void VEXListValVEXIAdpPLMIdentificator_var::Append(const VEXIAdpPLMIdentificator_var& id) {
  auto* p = static_cast<VEXIAdpPLMIdentificator*>(id.GetPointer());
  if (p) p->AddRef();
  _data->items.push_back(p);
}
void VEXListValVEXIAdpPLMIdentificator_var::RemoveAll(VEXCollec::MemoryHandling mode) {
  for (VEXIAdpPLMIdentificator* p : _data->items)
    if (p) p->Release();
  Clear(_data->items, mode);
}

namespace hostsim {

void Append(VEXListValVEXPLMID& list, const VEXPLMID& plm_id) { IdsImpl::data(list)->items.push_back(plm_id); }

VEXIAdpPLMIdentificator* At(const VEXListValVEXIAdpPLMIdentificator_var& list, int i) {
  const auto& items = HandlesImpl::data(list)->items;
  return items[Index("VEXListValVEXIAdpPLMIdentificator_var", items, i)];
}

int Size(const VEXListValVEXBoolean& list) { return static_cast<int>(BooleansImpl::data(list)->items.size()); }

VEXBoolean At(const VEXListValVEXBoolean& list, int i) {
  const auto& items = BooleansImpl::data(list)->items;
  return items[Index("VEXListValVEXBoolean", items, i)];
}

}  // namespace hostsim
