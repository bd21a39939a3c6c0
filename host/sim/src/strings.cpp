/*
 * Both string classes own a heap record that is deleted with the value. VEXUnicodeString treats a
 * null C string as empty text when built, assigned or compared.
 */
#include "VEXStrings.h"
#include "state.h"
#include "values.h"

VEXUnicodeString::VEXUnicodeString(const char* text) : _data(new VEXUnicodeStringData{text ? text : ""}) {}

VEXUnicodeString::~VEXUnicodeString() {
  // The record quotes the text, so it must be made before the delete below frees it.
  if (hostsim::SessionState* s = hostsim::Current(); s && s->recording_lifetimes) [[unlikely]]
    s->Lifetime("drop string \"" + _data->text + "\"");
  delete _data;
}

VEXUnicodeString& VEXUnicodeString::operator=(const char* text) {
  _data->text.assign(text ? text : "");
  return *this;
}

int VEXUnicodeString::operator==(const char* text) const { return _data->text == (text ? text : ""); }
int VEXUnicodeString::operator!=(const char* text) const { return !(*this == text); }

VEXString::~VEXString() { delete _data; }
VEXString::operator const char*() const { return _data->text.c_str(); }

namespace hostsim {
std::string Text(const VEXUnicodeString& text) { return VEXHostImpl<VEXUnicodeString>::data(text)->text; }
}  // namespace hostsim
