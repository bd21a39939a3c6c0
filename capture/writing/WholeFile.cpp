#include "writing/WholeFile.h"

#include "PluginArray.h"
#include "writing/Text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>
#endif

namespace lucompat_capture {

namespace {

constexpr std::string_view kPartial = ".capture-partial";

#if defined(_WIN32)

using WideName = lucompat_runtime::PluginArray<wchar_t>;

// `utf8` as a null-terminated UTF-16 name; false for text that is not UTF-8,
// or no room.
bool Widen(std::string_view utf8, WideName& wide) {
  const int size = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (n <= 0 || !wide.resize(static_cast<std::size_t>(n) + 1)) return false;
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.begin(), n) != n) return false;
  wide[static_cast<std::size_t>(n)] = L'\0';
  return true;
}

bool WriteAll(const wchar_t* name, std::string_view text) {
  HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool written = true;
  for (std::size_t at = 0; at < text.size() && written;) {
    const std::size_t left = text.size() - at;
    const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    DWORD done = 0;
    written = WriteFile(file, text.data() + at, chunk, &done, nullptr) != 0 && done > 0;
    at += done;
  }
  return CloseHandle(file) != 0 && written;
}

bool Replace(const wchar_t* from, const wchar_t* to) { return MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING) != 0; }

void Remove(const wchar_t* name) { DeleteFileW(name); }

#else

using WideName = Text;  // a file name as it is: bytes, null-terminated

bool Widen(std::string_view name, Text& out) {
  out += name;
  out.push_back('\0');
  return !out.failed();
}

bool WriteAll(const char* name, std::string_view text) {
  const int file = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (file < 0) return false;
  bool written = true;
  for (std::size_t at = 0; at < text.size() && written;) {
    const ssize_t done = write(file, text.data() + at, text.size() - at);
    if (done < 0 && errno == EINTR) continue;
    written = done > 0;
    if (written) at += static_cast<std::size_t>(done);
  }
  return close(file) == 0 && written;
}

bool Replace(const char* from, const char* to) { return std::rename(from, to) == 0; }

void Remove(const char* name) { unlink(name); }

#endif

#if defined(_WIN32)
const wchar_t* NameOf(const WideName& name) { return name.begin(); }
#else
const char* NameOf(const Text& name) { return name.view().data(); }
#endif

}  // namespace

bool WriteWhole(const char* path, std::string_view text) {
  Text partial;
  partial += ViewOf(path);
  partial += kPartial;
  WideName target, temporary;
  if (partial.failed() || !Widen(ViewOf(path), target) || !Widen(partial.view(), temporary)) return false;
  if (!WriteAll(NameOf(temporary), text) || !Replace(NameOf(temporary), NameOf(target))) {
    Remove(NameOf(temporary));
    return false;
  }
  return true;
}

}  // namespace lucompat_capture
