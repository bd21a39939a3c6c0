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
#include <new>
#include <streambuf>

#include "explain.h"

namespace lucompat::cli {

namespace {

// Standard output written with write(2) from a buffer of its own, so that the
// reason of the first failed write is kept: the stream only records that it
// failed, and errno is long gone when the command ends. Line by line on a
// terminal, as stdio would.
class StdoutBuffer final : public std::streambuf {
 public:
  StdoutBuffer() : _by_line(isatty(STDOUT_FILENO) == 1) { setp(_buffer, _buffer + sizeof _buffer); }
  int error() const { return _error; }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    if (_by_line && traits_type::to_char_type(c) == '\n' && !Drain()) return traits_type::eof();
    return c;
  }
  std::streamsize xsputn(const char* text, std::streamsize n) override {
    const std::streamsize put = std::streambuf::xsputn(text, n);
    if (_by_line && std::memchr(text, '\n', static_cast<std::size_t>(put)) != nullptr) Drain();
    return put;
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  bool Drain() {
    const char* next = pbase();
    bool written = true;
    while (next < pptr()) {
      ssize_t n = write(STDOUT_FILENO, next, static_cast<std::size_t>(pptr() - next));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (_error == 0) _error = n < 0 ? errno : EIO;
        written = false;
        break;
      }
      next += n;
    }
    setp(_buffer, _buffer + sizeof _buffer);
    return written;
  }

  const bool _by_line;
  char _buffer[1 << 16];
  int _error = 0;
};

// Never destroyed: std::cout is flushed after static objects are gone.
StdoutBuffer& Stdout() {
  static StdoutBuffer* buffer = new StdoutBuffer;
  return *buffer;
}

}  // namespace

int Fail(const std::string& message) {
  for (std::size_t from = 0;;) {
    const std::size_t end = message.find('\n', from);
    std::cerr << "lucompat: " << std::string_view(message).substr(from, end - from) << "\n";
    if (end == std::string::npos) break;
    from = end + 1;
  }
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
    if (!ReadUpToNul(STDIN_FILENO, bytes)) return Printable(Shown(path)) + ": cannot be read: " + std::strerror(errno);
  } else {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Printable(path) + ": cannot be read: " + std::strerror(errno);
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
      close(fd);
      return Printable(path) + ": cannot be read: " + std::strerror(EISDIR);
    }
    bool read_all = ReadUpToNul(fd, bytes);
    int saved = errno;
    close(fd);
    if (!read_all) return Printable(path) + ": cannot be read: " + std::strerror(saved);
  }
  DoneReading();
  LoadResult loaded = ParseSessionText(bytes);
  if (!loaded) return loaded.DescribeAll(Shown(path));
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

std::unique_ptr<hostsim::Session> Build(const std::string& path, const SessionFile& model, std::string& error) {
  try {
    return BuildSession(model);
  } catch (const hostsim::BuildError& e) {
    error = LoadError{e.path, e.what(), std::nullopt, std::nullopt}.Describe(Shown(path));
  } catch (const std::bad_alloc&) {
    throw;  // not the file's fault: the caller reports it as such
  } catch (const std::exception& e) {
    error = LoadError{"", e.what(), std::nullopt, std::nullopt}.Describe(Shown(path));
  }
  return nullptr;
}

void UseOwnStdoutBuffer() { std::cout.rdbuf(&Stdout()); }

int Finish(int status) {
  std::cout.flush();
  if (!std::cout) {
    const int error = Stdout().error();
    // The reader closed its end on purpose (`| head`): nothing to tell it.
    if (error == EPIPE) return kUsageOrFileError;
    Fail(std::string("cannot write to standard output: ") + std::strerror(error ? error : EIO));
    return kUsageOrFileError;
  }
  return status;
}

void WarnUndeclaredTypes(const std::string& path, const SessionFile& model) {
  for (const UndeclaredType& u : UndeclaredTypes(model))
    std::cerr << "lucompat: warning: " << Printable(path) << ": " << Describe(u) << "\n";
}

hostsim::Entry EntryOf(const std::string& name, hostsim::Entry fallback) {
  if (name == "editor") return hostsim::Entry::Editor;
  if (name == "ids") return hostsim::Entry::Ids;
  return fallback;
}

}  // namespace lucompat::cli
