// The one escaping rule of every output, on the characters that hurt each.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "escape.h"

namespace lucompat_tool_test {
namespace {

// Feeds awkward text through the escapers and compares every result with an exact expected string.
// The first test sends one table of inputs through the terminal, XML, HTML, DOT and JSON forms, so
// a row shows how the same bytes differ by output. The other two cover quoted ids and paths used
// as link targets. The tests share no state.
TEST(Escape, EachFormatOnHostileText) {
  const struct {
    const char* name;
    // The json column includes its outer quotes; the dot column is the inside of a quoted string,
    // without them.
    std::string in, terminal, xml, dot, json;
  } cases[] = {
      {"plain", "R1", "R1", "R1", "R1", "\"R1\""},
      {"kept UTF-8", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      {"C0 and DEL", "a\x01\x1B[2J\x7F", "a\\u{01}\\u{1B}[2J\\u{7F}", "a\\u{01}\\u{1B}[2J\\u{7F}",
       "a\\\\u{01}\\\\u{1B}[2J\\\\u{7F}", "\"a\\u0001\\u001B[2J\\u007F\""},
      {"tab and carriage return", "a\tb\rc", "a\\u{09}b\\u{0D}c", "a\\u{09}b\\u{0D}c", "a\\\\u{09}b\\\\u{0D}c",
       "\"a\\tb\\rc\""},
      {"a line break", "a\nb", "a\\u{0A}b", "a\nb", "a\\nb", "\"a\\nb\""},
      {"C1 CSI",
       "x\xC2\x9B"
       "31m",
       "x\\u{9B}31m", "x\\u{9B}31m", "x\\\\u{9B}31m", "\"x\\u009B31m\""},
      {"bidi override", "abc\xE2\x80\xAEgpj.exe", "abc\\u{202E}gpj.exe", "abc\\u{202E}gpj.exe", "abc\\\\u{202E}gpj.exe",
       "\"abc\\u202Egpj.exe\""},
      {"bidi isolate, zero width, BOM", "\xE2\x81\xA6\xE2\x80\x8B\xEF\xBB\xBF", "\\u{2066}\\u{200B}\\u{FEFF}",
       "\\u{2066}\\u{200B}\\u{FEFF}", "\\\\u{2066}\\\\u{200B}\\\\u{FEFF}", "\"\\u2066\\u200B\\uFEFF\""},
      {"line separator",
       "a\xE2\x80\xA8"
       "b",
       "a\\u{2028}b", "a\\u{2028}b", "a\\\\u{2028}b", "\"a\\u2028b\""},
      {"U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", "\\u{FFFE}\\u{FFFF}", "\\u{FFFE}\\u{FFFF}",
       "\\\\u{FFFE}\\\\u{FFFF}", "\"\\uFFFE\\uFFFF\""},
      {"a tag character", "\xF3\xA0\x80\x81", "\\u{E0001}", "\\u{E0001}", "\\\\u{E0001}", "\"\\uDB40\\uDC01\""},
      {"not UTF-8", "\xFF\xC0\xAF\xED\xA0\x80", "\\xFF\\xC0\\xAF\\xED\\xA0\\x80", "\\xFF\\xC0\\xAF\\xED\\xA0\\x80",
       "\\\\xFF\\\\xC0\\\\xAF\\\\xED\\\\xA0\\\\x80",
       "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"markup and quotes", "<a href=\"x\">&'\\</a>", "<a href=\"x\">&'\\</a>",
       "&lt;a href=&quot;x&quot;&gt;&amp;&#39;\\&lt;/a&gt;", "<a href=\\\"x\\\">&amp;'\\\\</a>",
       "\"<a href=\\\"x\\\">&'\\\\</a>\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lucompat::Printable(c.in), c.terminal);
    EXPECT_EQ(lucompat::XmlEscaped(c.in), c.xml);
    // HTML is held to the XML column, so a change to one escaper alone fails here.
    EXPECT_EQ(lucompat::HtmlEscaped(c.in), c.xml);
    EXPECT_EQ(lucompat::DotEscaped(c.in), c.dot);
    // The prefix ends in a bare quote: appending must keep what is there and escape the new text
    // alone.
    std::string appended = "label=\"";
    lucompat::AppendDotEscaped(appended, c.in);
    EXPECT_EQ(appended, "label=\"" + c.dot);
    EXPECT_EQ(lucompat::JsonQuoted(c.in), c.json);
    // The JSON literal reads back as the text wherever the text is UTF-8.
    const nlohmann::json back = nlohmann::json::parse(c.json);
    // Each of that row's six bytes becomes U+FFFD, so the input cannot come back, though its
    // literal must still parse. The name is wrapped in a string to compare text, not pointers.
    if (std::string(c.name) != "not UTF-8") {
      EXPECT_EQ(back.get<std::string>(), c.in);
    }
  }
}

// Quoting makes the end of a quoted id unambiguous.
TEST(Escape, QuotedPrintableEscapesItsQuotes) {
  // With its inner quotes left bare, this id would read as two quoted ids, A and B.
  EXPECT_EQ(lucompat::QuotedPrintable("A\": type \"B"), "\"A\\\": type \\\"B\"");
  // A backslash in the text is doubled while the one that starts an escape stays single, so the
  // two can be told apart.
  EXPECT_EQ(lucompat::QuotedPrintable("a\\b\xE2\x80\xAE"), "\"a\\\\b\\u{202E}\"");
}

// A path as a link's target: a name cannot become a scheme, a fragment or a
// query, and every byte outside the plain set is percent-encoded.
TEST(Escape, PathsAsLinks) {
  const struct {
    const char* in;
    const char* url;
  } cases[] = {
      {"pages/1-a.json.html", "./pages/1-a.json.html"},
      {"/tmp/s/1-a.json.html", "/tmp/s/1-a.json.html"},
      {"javascript:alert(1).html.files/1-a.html", "./javascript%3Aalert%281%29.html.files/1-a.html"},
      {"has#hash.html.files/1-x.html", "./has%23hash.html.files/1-x.html"},
      {"q?mark.html", "./q%3Fmark.html"},
      {"pct%41.html", "./pct%2541.html"},
      {"a b\\c\"d<e>&'", "./a%20b%5Cc%22d%3Ce%3E%26%27"},
      {"\xC3\xA9\xFF\x01/~x_y-z", "./%C3%A9%FF%01/~x_y-z"},
      {"//host/x", "/host/x"},
      {"///x", "/x"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    // Relative paths gain "./", which keeps "javascript" from being read as a scheme. Leading
    // slashes shrink to one, so "//host/x" names no host. A percent sign is itself encoded, "%41"
    // to "%2541", and an empty path stays empty.
    EXPECT_EQ(lucompat::UrlPath(c.in), c.url);
  }
}

}  // namespace
}  // namespace lucompat_tool_test
