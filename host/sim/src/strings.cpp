#include "VEXStrings.h"
#include "state.h"

VEXUnicodeString::VEXUnicodeString() = default;
VEXUnicodeString::VEXUnicodeString(const char* text) : _text(text ? text : "") {}
VEXUnicodeString::VEXUnicodeString(const VEXUnicodeString& other) = default;
VEXUnicodeString& VEXUnicodeString::operator=(const VEXUnicodeString& other) = default;
VEXUnicodeString::~VEXUnicodeString() {
  if (hostsim::SessionState* s = hostsim::Current(); s && s->recording_lifetimes) [[unlikely]]
    s->Lifetime("drop string \"" + _text + "\"");
}

VEXUnicodeString& VEXUnicodeString::operator=(const char* text) {
  _text.assign(text ? text : "");
  return *this;
}

int VEXUnicodeString::operator==(const char* text) const { return _text == (text ? text : ""); }
int VEXUnicodeString::operator!=(const char* text) const { return !(*this == text); }
int VEXUnicodeString::operator==(const VEXUnicodeString& other) const { return _text == other._text; }
const char* VEXUnicodeString::ConvertToChar() const { return _text.c_str(); }
int VEXUnicodeString::GetLengthInChar() const { return static_cast<int>(_text.size()); }

VEXString::VEXString() = default;
VEXString::VEXString(const char* text) : _text(text ? text : "") {}
VEXString::VEXString(const VEXString& other) = default;
VEXString& VEXString::operator=(const VEXString& other) = default;
VEXString::~VEXString() = default;
VEXString::operator const char*() const { return _text.c_str(); }
