// Host strings. VEXUnicodeString holds a text; VEXString is the narrow string
// some host calls return by value. The text lies behind an opaque pointer.
#pragma once

#include "VEXHostExport.h"

struct VEXUnicodeStringData;
struct VEXStringData;

class VEXHOST_API VEXUnicodeString {
 public:
  /// Holds a copy of `text`; "" gives the empty string.
  VEXUnicodeString(const char* text);
  VEXUnicodeString(const VEXUnicodeString&) = delete;
  VEXUnicodeString& operator=(const VEXUnicodeString&) = delete;
  ~VEXUnicodeString();

  /// Holds a copy of `text` from now on.
  VEXUnicodeString& operator=(const char* text);
  /// Non-zero when the text equals `text`.
  int operator==(const char* text) const;
  /// Non-zero when the text differs from `text`.
  int operator!=(const char* text) const;

 private:
  template <class>
  friend struct VEXHostImpl;
  VEXUnicodeStringData* _data;
};

class VEXHOST_API VEXString {
 public:
  VEXString(const VEXString&) = delete;
  VEXString& operator=(const VEXString&) = delete;
  ~VEXString();
  /// The text, valid while the string lives.
  operator const char*() const;

 private:
  template <class>
  friend struct VEXHostImpl;
  explicit VEXString(VEXStringData* data) : _data(data) {}
  VEXStringData* _data;
};
