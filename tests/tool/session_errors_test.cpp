// How an error line shows the bytes of a file.
#include <gtest/gtest.h>

#include <string>

#include "session_file.h"

namespace lucompat_tool_test {
namespace {

// Every byte that is not part of well-formed UTF-8 is shown as \xNN, a
// control character as \u{NN}; well-formed characters of 2 to 4 bytes are
// kept.
TEST(SessionErrors, PrintableEscapesWhatIsNotUtf8) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain R1", "plain R1"},
      {"\x01\x1F\x7F", "\\u{01}\\u{1F}\\u{7F}"},
      {"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBD", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBD"},  // U+10000, U+10FFFD
      {"\xC0\xAF", "\\xC0\\xAF"},                                                // overlong "/"
      {"\xE0\x80\xAF", "\\xE0\\x80\\xAF"},                                       // overlong, three bytes
      {"\xF0\x80\x80\xAF", "\\xF0\\x80\\x80\\xAF"},                              // overlong, four bytes
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                                       // a surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},                              // beyond U+10FFFF
      {"\xF5\x80\x80", "\\xF5\\x80\\x80"},                                       // F5-FF lead nothing
      {"\xF8\x88\x80\x80\x80", "\\xF8\\x88\\x80\\x80\\x80"},
      {"\xFF\xFE", "\\xFF\\xFE"},
      {"\x80"
       "A",
       "\\x80A"},                  // a lone continuation
      {"\xE2\x82", "\\xE2\\x82"},  // cut short at the end
      {"\xE2\x82"
       "A",
       "\\xE2\\x82A"},  // cut short before ASCII
      {"\xF0\x9F\x98", "\\xF0\\x9F\\x98"},
  };
  for (const auto& c : cases) EXPECT_EQ(lucompat::Printable(c.in), c.out) << lucompat::Printable(c.in);
}

}  // namespace
}  // namespace lucompat_tool_test
