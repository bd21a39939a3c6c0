/*
 * Turns a path and some text into a file on disk, and turns any failure into one line of text.
 * Open chooses between writing straight to a device and filling a temporary file. The caller then
 * writes the stream or the path from WritingPath, and Commit closes the stream and renames the
 * temporary into place. Whatever was not committed goes when the object is destroyed. ReplaceFile
 * first compares the file with an earlier FileStamp, then takes that same route or overwrites the
 * open file, depending on who owns it and how many links it has.
 */
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli.h"

namespace lucompat::cli {

namespace {

// The umask can only be read by setting it, so it is zeroed and put back at once. A mask of 022
// gives 0644.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// An `error` of 0 becomes EIO: a stream may fail without setting errno, and the line would
// otherwise end in a message for success.
std::string Why(const std::string& path, int error) {
  return "cannot write " + Printable(path) + ": " + std::strerror(error ? error : EIO);
}

}  // namespace

OutputFile::OutputFile(std::string path, std::string target, bool direct)
    : _path(std::move(path)), _target(std::move(target)), _direct(direct) {}

std::unique_ptr<OutputFile> OutputFile::Open(const std::string& path, std::string& error) {
  struct stat info {};
  std::string target = path;
  bool exists = stat(path.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) {
    error = Why(path, EISDIR);
    return nullptr;
  }
  if (exists && !S_ISREG(info.st_mode)) {
    // A device or a FIFO is written as it is; it is not ours to replace.
    std::unique_ptr<OutputFile> out(new OutputFile(path, path, true));
    errno = 0;
    out->_stream.open(path, std::ios::binary | std::ios::out);
    if (!out->_stream) {
      error = Why(path, errno);
      return nullptr;
    }
    return out;
  }
  if (exists) {
    // A symbolic link stays one: the file it names is replaced.
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) target = resolved;
  }
  const std::size_t slash = target.rfind('/');
  // `dir` keeps its slash: "out/a.html" gives "out/" and "a.html", and a bare name gives "", the
  // current folder. The temporary must share the target's folder, since rename cannot cross file
  // systems.
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temporary = dir + "." + base + ".lucompat-XXXXXX";
  std::unique_ptr<OutputFile> out(new OutputFile(path, target, false));
  {
    signals::BlockInterrupts hold;
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    // The additions make the name 17 bytes longer, so a valid name of 250 bytes would pass the
    // usual limit of 255; the short form leaves the name out.
    if (fd < 0 && errno == ENAMETOOLONG) {
      temporary = dir + ".lucompat-XXXXXX";
      fd = mkostemp(temporary.data(), O_CLOEXEC);
    }
    if (fd < 0) {
      error = Why(path, errno);
      return nullptr;
    }
    out->_temporary = temporary;
    out->_guard.emplace(temporary);
    // The file it replaces keeps its mode, and its group where we may give
    // it (the owner is whoever writes).
    fchmod(fd, exists ? info.st_mode & 07777 : NewFileMode());
    // Changing the group can clear the set-user-ID and set-group-ID bits, so the mode is set a
    // second time.
    if (exists && fchown(fd, static_cast<uid_t>(-1), info.st_gid) == 0) fchmod(fd, info.st_mode & 07777);
    close(fd);
  }
  errno = 0;
  out->_stream.open(temporary, std::ios::binary | std::ios::out | std::ios::trunc);
  if (!out->_stream) {
    error = Why(path, errno);
    return nullptr;
  }
  return out;
}

OutputFile::~OutputFile() {
  // A staging file goes even after success, as its bytes were copied; a renamed temporary no
  // longer has this name. `_guard` outlives this body, so an interrupt before the removal still
  // finds the file registered.
  if (!_temporary.empty() && (_direct || !_committed)) std::remove(_temporary.c_str());
}

const std::string& OutputFile::WritingPath(std::string& error) {
  if (!_direct || !_temporary.empty()) return _temporary;
  const char* dir = std::getenv("TMPDIR");
  std::string staging = std::string(dir && *dir ? dir : "/tmp") + "/lucompat-XXXXXX";
  signals::BlockInterrupts hold;
  const int fd = mkostemp(staging.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot make a temporary file for " + Printable(_path) + ": " + std::strerror(errno);
    return _temporary;
  }
  close(fd);
  _temporary = staging;
  _guard.emplace(staging);
  return _temporary;
}

bool OutputFile::Commit(std::string& error) {
  // A write that failed already left its reason in errno; one that fails
  // now leaves it here.
  const bool failed_before = !_stream;
  const int reason_before = errno;
  errno = 0;
  if (_direct && !_temporary.empty() && !failed_before) {
    // What the writer staged goes to the device as its own bytes would.
    std::ifstream staged(_temporary, std::ios::binary);
    _stream << staged.rdbuf();
  }
  // Closing flushes what is still buffered, so a full disk may show up only here. It has to come
  // before the check and the rename.
  _stream.close();
  if (failed_before || !_stream) {
    error = Why(_path, failed_before ? reason_before : errno);
    return false;
  }
  if (!_direct && rename(_temporary.c_str(), _target.c_str()) != 0) {
    error = Why(_path, errno);
    return false;
  }
  _committed = true;
  return true;
}

bool WriteStreamed(const std::string& path, const std::function<void(std::ostream&)>& write) {
  std::string error;
  std::unique_ptr<OutputFile> out = OutputFile::Open(path, error);
  if (out) {
    write(out->stream());
    if (out->Commit(error)) return true;
  }
  Fail(error);
  return false;
}

bool WriteFile(const std::string& path, const std::string& text) {
  return WriteStreamed(path, [&text](std::ostream& out) { out << text; });
}

std::string FileStamp(const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return "";
  // The nanoseconds are not padded: 7 s and 5 ns read "7.5". That is enough for a text compared
  // only for equality.
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":" +
         std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

std::string FileStampOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? FileStamp(info) : "";
}

namespace {

// Writes `text` over the file open as `fd` from its first byte and cuts it
// to that length; the room beyond its old `size` is reserved first, so that
// a full disk fails before any byte changes.
int RewriteInPlace(int fd, off_t size, std::string_view text) {
  const auto length = static_cast<off_t>(text.size());
  if (length > size) {
    // posix_fallocate returns its error instead of setting errno. EINVAL and EOPNOTSUPP are taken
    // to mean that space cannot be reserved here, and the writing goes ahead; after any other
    // error the old size is restored.
    const int reserved = posix_fallocate(fd, 0, length);
    if (reserved != 0 && reserved != EINVAL && reserved != EOPNOTSUPP) {
      if (ftruncate(fd, size) != 0) return errno;
      return reserved;
    }
  }
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  if (ftruncate(fd, length) != 0) return errno;
  return 0;
}

}  // namespace

std::string ChangedSinceRead(const std::string& path) {
  return Printable(path) + ": not updated: it changed after it was checked";
}

Replaced ReplaceFile(const std::string& path, const std::string& was, std::string_view text, std::string& error) {
  struct stat info {};
  // An empty `was` must be refused by itself, because anything but a regular file also has the
  // stamp "" and would match it.
  if (stat(path.c_str(), &info) != 0 || FileStamp(info) != was || was.empty()) {
    error = ChangedSinceRead(path);
    return Replaced::kChanged;
  }
  // Renaming needs write permission on the folder alone, so without this test a read-only file
  // would be replaced.
  if (access(path.c_str(), W_OK) != 0) {
    error = Why(path, errno);
    return Replaced::kFailed;
  }
  if (info.st_nlink == 1 && info.st_uid == geteuid()) {
    std::unique_ptr<OutputFile> out = OutputFile::Open(path, error);
    if (!out) return Replaced::kFailed;
    struct stat made {};
    // Open may have failed to pass the group on, so the new file is asked. If it differs, `out`
    // ends uncommitted and takes its temporary with it.
    if (stat(out->WritingPath(error).c_str(), &made) == 0 && made.st_gid == info.st_gid) {
      out->stream() << text;
      return out->Commit(error) ? Replaced::kDone : Replaced::kFailed;
    }
    // The group cannot be kept by a new file: the file is rewritten in place.
  }
  signals::BlockInterrupts hold;
  // There is no O_TRUNC, so the old bytes stay until the stamp is checked again. O_NONBLOCK keeps
  // the open from waiting should the path have become a FIFO.
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = Why(path, errno);
    return Replaced::kFailed;
  }
  struct stat opened {};
  // The path may have come to name another file since the stat above; the descriptor settles which
  // file is written.
  if (fstat(fd, &opened) != 0 || FileStamp(opened) != was) {
    close(fd);
    error = ChangedSinceRead(path);
    return Replaced::kChanged;
  }
  int failure = RewriteInPlace(fd, opened.st_size, text);
  if (close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) {
    error = Why(path, failure);
    return Replaced::kFailed;
  }
  return Replaced::kDone;
}

std::string StdoutTaken(const std::string& option, const std::string& what) {
  return option + " -: standard output carries " + what + "; give " + option + " a file";
}

}  // namespace lucompat::cli
