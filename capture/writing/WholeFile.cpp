#include "writing/WholeFile.h"

#include "PluginArray.h"
#include "writing/Text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lucompat_capture {

namespace {

constexpr std::string_view kPartial = ".capture-partial";

// Whether a name was made: yes, not for want of room, or not for text the
// system cannot name a file by.
enum class Made { kYes, kNoRoom, kNotAName };

#if defined(_WIN32)

// A file name as the system takes it: UTF-16, null-terminated.
using Name = lucompat_runtime::PluginArray<wchar_t>;

const wchar_t* CString(const Name& name) { return name.begin(); }

// `utf8` as a name; text that is not UTF-8 names nothing.
Made MakeName(std::string_view utf8, Name& wide) {
  const int size = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (n <= 0) return Made::kNotAName;
  if (!wide.resize(static_cast<std::size_t>(n) + 1)) return Made::kNoRoom;
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.begin(), n) != n)
    return Made::kNotAName;
  wide[static_cast<std::size_t>(n)] = L'\0';
  return Made::kYes;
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

// A device name is refused by the move above and left as it is.
bool IsSpecial(const wchar_t*) { return false; }

void Remove(const wchar_t* name) { DeleteFileW(name); }

#else

// A file name as the system takes it: its bytes, null-terminated.
using Name = Text;

const char* CString(const Name& name) { return name.view().data(); }

Made MakeName(std::string_view utf8, Name& name) {
  name += utf8;
  name.push_back('\0');
  return name.failed() ? Made::kNoRoom : Made::kYes;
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

// Something other than a regular file or a folder: a device, a FIFO.
bool IsSpecial(const char* name) {
  struct stat info {};
  return stat(name, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

void Remove(const char* name) { unlink(name); }

#endif

}  // namespace

HRESULT WriteWhole(const char* path, std::string_view text) {
  Text partial;
  partial += ViewOf(path);
  partial += kPartial;
  if (partial.failed()) return E_OUTOFMEMORY;
  Name target, temporary;
  Made made = MakeName(ViewOf(path), target);
  if (made == Made::kYes) made = MakeName(partial.view(), temporary);
  if (made != Made::kYes) return made == Made::kNoRoom ? E_OUTOFMEMORY : E_FAIL;
  // A device or a FIFO is written directly: it is not the library's to
  // replace.
  if (IsSpecial(CString(target))) return WriteAll(CString(target), text) ? S_OK : E_FAIL;
  if (!WriteAll(CString(temporary), text) || !Replace(CString(temporary), CString(target))) {
    Remove(CString(temporary));
    return E_FAIL;
  }
  return S_OK;
}

}  // namespace lucompat_capture
