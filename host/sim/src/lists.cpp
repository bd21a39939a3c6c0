#include <cstdio>
#include <cstdlib>
#include <utility>

#include "VEXLists.h"
#include "VEXPLMTypes.h"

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

}  // namespace

VEXRawCollPV::VEXRawCollPV(int initial_size) {
  if (initial_size > 0) _items.reserve(static_cast<std::size_t>(initial_size));
}
VEXRawCollPV::VEXRawCollPV(const VEXRawCollPV& other) = default;
VEXRawCollPV& VEXRawCollPV::operator=(const VEXRawCollPV& other) = default;
VEXRawCollPV::~VEXRawCollPV() = default;

void VEXRawCollPV::RemoveAll(VEXCollec::MemoryHandling mode) {
  _items.clear();
  if (mode == VEXCollec::ReleaseAllocatedMemory) _items.shrink_to_fit();
}

void VEXRawCollPV::OutOfRange(int i) const { ::OutOfRange("VEXRawCollPV", i, _items.size()); }

VEXOmxBaseArray::~VEXOmxBaseArray() = default;

VEXListValVEXPLMID::VEXListValVEXPLMID() = default;
VEXListValVEXPLMID::VEXListValVEXPLMID(const VEXListValVEXPLMID& other) = default;
VEXListValVEXPLMID& VEXListValVEXPLMID::operator=(const VEXListValVEXPLMID& other) = default;
VEXListValVEXPLMID::~VEXListValVEXPLMID() = default;
int VEXListValVEXPLMID::Size() const { return static_cast<int>(_items.size()); }
VEXPLMID& VEXListValVEXPLMID::operator[](int i) { return _items[Index("VEXListValVEXPLMID", _items, i)]; }
const VEXPLMID& VEXListValVEXPLMID::operator[](int i) const { return _items[Index("VEXListValVEXPLMID", _items, i)]; }
void VEXListValVEXPLMID::Append(const VEXPLMID& plm_id) { _items.push_back(plm_id); }
void VEXListValVEXPLMID::RemoveAll(VEXCollec::MemoryHandling mode) {
  _items.clear();
  if (mode == VEXCollec::ReleaseAllocatedMemory) _items.shrink_to_fit();
}

VEXListValVEXBoolean::VEXListValVEXBoolean() = default;
VEXListValVEXBoolean::~VEXListValVEXBoolean() = default;
int VEXListValVEXBoolean::Size() const { return static_cast<int>(_items.size()); }
VEXBoolean VEXListValVEXBoolean::operator[](int i) const { return _items[Index("VEXListValVEXBoolean", _items, i)]; }
void VEXListValVEXBoolean::Append(VEXBoolean value) { _items.push_back(value); }
void VEXListValVEXBoolean::RemoveAll(VEXCollec::MemoryHandling mode) {
  _items.clear();
  if (mode == VEXCollec::ReleaseAllocatedMemory) _items.shrink_to_fit();
}

VEXListValVEXIAdpPLMIdentificator_var::VEXListValVEXIAdpPLMIdentificator_var() = default;
VEXListValVEXIAdpPLMIdentificator_var::VEXListValVEXIAdpPLMIdentificator_var(int initial_size) {
  if (initial_size > 0) _items.reserve(static_cast<std::size_t>(initial_size));
}
VEXListValVEXIAdpPLMIdentificator_var::~VEXListValVEXIAdpPLMIdentificator_var() = default;
void VEXListValVEXIAdpPLMIdentificator_var::OutOfRange(int i) const {
  ::OutOfRange("VEXListValVEXIAdpPLMIdentificator_var", i, _items.size());
}
void VEXListValVEXIAdpPLMIdentificator_var::Append(const VEXIAdpPLMIdentificator_var& id) { _items.push_back(id); }
void VEXListValVEXIAdpPLMIdentificator_var::Append(VEXIAdpPLMIdentificator_var&& id) {
  _items.push_back(std::move(id));
}
void VEXListValVEXIAdpPLMIdentificator_var::RemoveAll(VEXCollec::MemoryHandling mode) {
  _items.clear();
  if (mode == VEXCollec::ReleaseAllocatedMemory) _items.shrink_to_fit();
}
