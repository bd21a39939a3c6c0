// One escaping rule for every output a person or a parser reads. The base is
// Printable, what a terminal may be shown; each format adds the quoting of its
// own syntax on top of it, so that a character that can hide, reorder or
// break text is shown the same way in every output and never reaches one raw.
// The rule itself is escape_rule.h, which the plug-in libraries use too.
#pragma once

#include <string>
#include <string_view>

namespace lucompat {

/// Whether a terminal or a reader is shown `cp` as an escape instead of the
/// character: C0 and C1 controls and DEL, format controls (bidirectional
/// embeddings, overrides and isolates, zero-width characters, the byte order
/// mark, interlinear annotation and tag characters), the line and paragraph
/// separators and the noncharacters (U+FFFE, U+FFFF and their kin).
bool ShownEscaped(char32_t cp);

/// `text` for a terminal line: a character ShownEscaped picks as \u{XX} (at
/// least two hexadecimal digits), each byte that is not part of well-formed
/// UTF-8 as \xNN; everything else kept.
std::string Printable(std::string_view text);

/// `text` between double quotes, its own `"` and `\` escaped by a backslash,
/// then made Printable, so that the quoted text cannot be mistaken for its
/// surroundings nor an escape for the text.
std::string QuotedPrintable(std::string_view text);

/// Text for XML 1.0 character data and attribute values (JUnit, SVG): line
/// breaks kept, the rest of a line as Printable gives it (so nothing XML
/// forbids remains: no control but tab, line feed and carriage return, no
/// U+FFFE or U+FFFF, no byte that is not UTF-8), then & < > " ' as entity
/// references.
std::string XmlEscaped(std::string_view text);

/// The same rule for HTML text and attribute values.
std::string HtmlEscaped(std::string_view text);

/// The inside of a DOT double-quoted string: Printable, then `"` and `\`
/// escaped by a backslash and `&` written as "&amp;" (Graphviz reads entities
/// in labels). A line break of `text` becomes the label's line break "\n".
std::string DotEscaped(std::string_view text);
/// DotEscaped(text) appended to `out`.
void AppendDotEscaped(std::string& out, std::string_view text);

/// A path as the target of a link (an href): every byte but the letters and
/// digits of ASCII, "-", ".", "_", "~" and "/" as %XX, so that "#", "?" and
/// "%" in a name stay part of the path; a relative path begins with "./", so
/// that a name before a ":" cannot read as a scheme, and an absolute one with
/// one "/", never the "//" of a host. Made HtmlEscaped (or
/// XmlEscaped) for its attribute like any other text.
std::string UrlPath(std::string_view path);

/// A JSON string literal, quotes included: `"` and `\` escaped, a character
/// ShownEscaped picks as \uXXXX (\b, \f, \n, \r and \t for those; a
/// surrogate pair above U+FFFF), so that the value decodes to the same text
/// and no line separator or bidirectional control reaches a script raw; a
/// byte that is not part of well-formed UTF-8 becomes U+FFFD.
std::string JsonQuoted(std::string_view text);

}  // namespace lucompat
