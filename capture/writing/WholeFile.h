// Writing a file whole: under a temporary name beside it, renamed into place
// once every byte is written, so that the file is either whole or as it was.
#pragma once

#include <string_view>

namespace lucompat_capture {

/// Writes `text` into the file `path` (UTF-8) through "<path>.capture-partial";
/// false, the temporary file removed and `path` untouched, when the name, the
/// file system or the heap refuses. A path that names a device or a FIFO is
/// written directly, never replaced. Only the system's file functions are
/// called (KERNEL32 on Windows).
bool WriteWhole(const char* path, std::string_view text);

}  // namespace lucompat_capture
