// Host strings. VEXUnicodeString holds text as UTF-8; VEXString is the narrow
// string some host calls return by value.
#pragma once

#include <string>

#include "VEXHostExport.h"

class VEXHOST_API VEXUnicodeString {
 public:
  VEXUnicodeString();
  VEXUnicodeString(const char* text);
  VEXUnicodeString(const VEXUnicodeString& other);
  VEXUnicodeString& operator=(const VEXUnicodeString& other);
  ~VEXUnicodeString();

  /// Holds a copy of `text` (null counts as empty).
  VEXUnicodeString& operator=(const char* text);
  /// Non-zero when the text equals `text`.
  int operator==(const char* text) const;
  /// Non-zero when the text differs from `text`.
  int operator!=(const char* text) const;
  int operator==(const VEXUnicodeString& other) const;

  /// The text, valid until the string changes.
  const char* ConvertToChar() const;
  int GetLengthInChar() const;

 private:
  std::string _text;
};

class VEXHOST_API VEXString {
 public:
  VEXString();
  VEXString(const char* text);
  VEXString(const VEXString& other);
  VEXString& operator=(const VEXString& other);
  ~VEXString();
  /// The text, valid while the string lives.
  operator const char*() const;

 private:
  std::string _text;
};
