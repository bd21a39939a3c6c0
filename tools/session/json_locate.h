// Places in the bytes of a JSON document: where the value at a JSON pointer
// stands (for the line and column of an error found after parsing), and the
// bytes of a top-level member (for rewriting one member and no other byte).
// The text is assumed to be well-formed JSON; on text that is not, the
// answers are nullopt.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lucompat {

/// Byte offset of the value at `pointer` ("" for the whole document), or of
/// the member's key when `key` is set and the last token names a member;
/// nullopt when the pointer leads nowhere.
/// With `last`, a key that stands twice in an object (a duplicate) is found
/// where it stands last.
std::optional<std::size_t> LocatePointer(std::string_view text, std::string_view pointer, bool key = false,
                                         bool last = false);

/// A member's key as a token of a JSON pointer ("~" as "~0", "/" as "~1").
std::string PointerToken(std::string_view key);

/// 1-based line and column of byte `offset` (the column counts bytes).
struct TextPlace {
  std::size_t line = 1;
  std::size_t column = 1;
};
TextPlace PlaceOf(std::string_view text, std::size_t offset);

/// A member of the top-level object: its key's opening quote and the end of
/// its value, and where its value begins.
struct MemberSpan {
  std::size_t key_begin = 0;
  std::size_t value_begin = 0;
  std::size_t value_end = 0;
};
std::optional<MemberSpan> TopLevelMember(std::string_view text, std::string_view key);

}  // namespace lucompat
