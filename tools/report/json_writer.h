// The JSON report of a check, keys in the order the format fixes, written as
// a stream: nothing of it is held beside the report.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "report.h"

namespace lucompat {

/// Writes JSON as it comes, indented by two blanks the way nlohmann's
/// dump(2) does; strings with bytes that are not UTF-8 get U+FFFD in their
/// place.
class JsonStream {
 public:
  /// `compact`: no blank and no line break between the tokens, for a report
  /// that a program reads (the page embeds one), at half the size.
  explicit JsonStream(std::ostream& out, bool compact = false) : _out(out), _compact(compact) {}
  JsonStream& BeginObject();
  JsonStream& EndObject();
  JsonStream& BeginArray();
  JsonStream& EndArray();
  /// The key of the next value of the open object.
  JsonStream& Key(std::string_view key);
  JsonStream& String(std::string_view text);
  JsonStream& Int(std::int64_t value);
  JsonStream& Bool(bool value);
  JsonStream& Null();

 private:
  void BeforeValue();
  void Open(char bracket);
  void Close(char bracket);

  std::ostream& _out;
  bool _compact;
  std::vector<bool> _empty;  // per open object or array: nothing in it yet
  bool _after_key = false;
};

/// Writes the report and a newline. The trace is written when the report
/// holds it, the hand-off when the check made one; `compact` as JsonStream.
void WriteJson(std::ostream& out, const Report& report, bool compact = false);

/// The line of a suite's JSON Lines for a file that did not run: its format,
/// the file, status 2 and why, compact and with a newline.
void WriteNotRunJson(std::ostream& out, const std::string& file, const std::string& error);

}  // namespace lucompat
