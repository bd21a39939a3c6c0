// Reading a session file: parsing, then checking every rule of the format
// (session_checker.cpp) before a model is handed out.
#pragma once

#include <string>
#include <string_view>

#include "session_model.h"

namespace lucompat {

/// Parses and checks the bytes of a session file.
LoadResult ParseSessionFile(std::string_view bytes);
/// The same for text read by ReadUpToNul, whose spare room past the end lets
/// the parser read it in place instead of copying it first.
LoadResult ParseSessionText(const std::string& text);
/// Reads `path` and parses it; a file that cannot be read is an error too.
LoadResult LoadSessionFile(const std::string& path);
/// Appends the content of `fd` up to its end or to its first NUL byte, which
/// JSON text never holds (the parser refuses the file there, and a device
/// that yields NULs without end, /dev/zero, is not read further), with the
/// spare room the parser reads past the end when the size is known; false
/// with errno set when a read fails.
bool ReadUpToNul(int fd, std::string& bytes);

}  // namespace lucompat
