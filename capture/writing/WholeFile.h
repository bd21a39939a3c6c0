// Writing a file whole: under a temporary name beside it, renamed into place
// once every byte is written, so that the file is either whole or as it was.
#pragma once

#include <string_view>

#include "VEXTypes.h"

namespace lucompat_capture {

/// Writes `text` into the file `path` (UTF-8) through "<path>.capture-partial":
/// S_OK; E_OUTOFMEMORY when the heap has no room for the names, E_FAIL when
/// the name is not UTF-8 or the file system refuses, the temporary file
/// removed and `path` untouched. A path that names a device or a FIFO is
/// written directly, never replaced. Only the system's file functions are
/// called (KERNEL32 on Windows).
HRESULT WriteWhole(const char* path, std::string_view text);

}  // namespace lucompat_capture
