#include "cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

namespace lucompat::cli {

namespace {

// The content of `fd` up to the end or to the first NUL byte, which JSON
// text never holds (the parser refuses the file there, and a device that
// yields NULs without end, /dev/zero, is not read further); false with errno
// set when a read fails.
bool ReadAll(int fd, std::string& bytes) {
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (std::memchr(buffer, '\0', static_cast<std::size_t>(n))) return true;
  }
}

}  // namespace

int Fail(const std::string& message) {
  std::cerr << "lucompat: " << message << "\n";
  return kUsageOrFileError;
}

StatusLine::StatusLine() {
  const char* term = std::getenv("TERM");
  _on = isatty(STDERR_FILENO) == 1 && !(term && std::strcmp(term, "dumb") == 0);
}

void StatusLine::Show(const std::string& text) {
  if (!_on) return;
  std::cerr << "\r\033[K"
            << "lucompat: " << Printable(text) << std::flush;
  _shown = true;
}

void StatusLine::Clear() {
  if (_shown) std::cerr << "\r\033[K" << std::flush;
  _shown = false;
}

std::string Shown(const std::string& path) { return path == "-" ? "(standard input)" : path; }

std::variant<SessionFile, std::string> ReadModel(const std::string& path) {
  Reading(path);
  if (std::optional<std::string> refused = StdoutIsTheInput(path)) return *refused;
  std::string bytes;
  if (path == "-") {
    if (!ReadAll(STDIN_FILENO, bytes)) return Printable(Shown(path)) + ": cannot be read: " + std::strerror(errno);
  } else {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Printable(path) + ": cannot be read: " + std::strerror(errno);
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
      close(fd);
      return Printable(path) + ": cannot be read: " + std::strerror(EISDIR);
    }
    bool read_all = ReadAll(fd, bytes);
    int saved = errno;
    close(fd);
    if (!read_all) return Printable(path) + ": cannot be read: " + std::strerror(saved);
  }
  DoneReading();
  LoadResult loaded = ParseSessionFile(bytes);
  if (!loaded) return loaded.error().Describe(Shown(path));
  return std::move(loaded.file());
}

std::optional<SessionFile> Load(const std::string& path) {
  std::variant<SessionFile, std::string> read = ReadModel(path);
  if (auto* error = std::get_if<std::string>(&read)) {
    Fail(*error);
    return std::nullopt;
  }
  return std::move(std::get<SessionFile>(read));
}

std::unique_ptr<hostsim::Session> Build(const std::string& path, SessionFile& model, bool keep, std::string& error) {
  try {
    return keep ? BuildSession(model) : BuildSession(std::move(model));
  } catch (const hostsim::BuildError& e) {
    error = LoadError{e.path, e.what(), std::nullopt, std::nullopt}.Describe(Shown(path));
  } catch (const std::exception& e) {
    error = LoadError{"", e.what(), std::nullopt, std::nullopt}.Describe(Shown(path));
  }
  return nullptr;
}

bool WriteFile(const std::string& path, const std::string& text) {
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    Fail("cannot write " + Printable(path) + ": " + std::strerror(errno ? errno : EIO));
    return false;
  }
  out << text;
  out.close();
  if (!out) {
    Fail("cannot write " + Printable(path) + ": " + std::strerror(errno ? errno : EIO));
    return false;
  }
  return true;
}

int Finish(int status) {
  errno = 0;
  std::cout.flush();
  if (!std::cout || std::fflush(stdout) != 0) {
    Fail(std::string("cannot write to standard output: ") + std::strerror(errno ? errno : EIO));
    return kUsageOrFileError;
  }
  return status;
}

hostsim::Entry EntryOf(const std::string& name, hostsim::Entry fallback) {
  if (name == "editor") return hostsim::Entry::Editor;
  if (name == "ids") return hostsim::Entry::Ids;
  return fallback;
}

}  // namespace lucompat::cli
