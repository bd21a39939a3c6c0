#include "update_expect.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "cli.h"
#include "output_file.h"
#include "signals.h"

namespace lucompat::cli {

namespace {

// What the line an interrupt prints may hold of the files' names.
constexpr std::size_t kMaxNamed = 8000;

// The text of `path` as the check read it, when it is still the regular
// file of `stamp`; opened without waiting, so that a FIFO put in its place
// is seen for what it is. Otherwise nullopt, with the line in `error` and
// whether the file had changed (rather than could not be read).
std::optional<std::string> ReadUnchanged(const std::string& path, const std::string& stamp, std::string& error,
                                         Replaced& why) {
  why = Replaced::kChanged;
  error = ChangedSinceRead(path);
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    why = Replaced::kFailed;
    error = "cannot update " + Printable(path) + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || stamp.empty() || FileStamp(info) != stamp) {
    close(fd);
    return std::nullopt;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  int failure = 0;
  while (done < text.size()) {
    const ssize_t n = read(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failure = errno;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  if (failure != 0) {
    why = Replaced::kFailed;
    error = "cannot update " + Printable(path) + ": " + std::strerror(failure);
  }
  if (done != text.size()) return std::nullopt;
  return text;
}

// The line an interrupt prints: the number of files updated and as many of
// their names as fit, each name added once.
class InterruptedLine {
 public:
  void Add(const std::string& file) {
    const std::string shown = Printable(file);
    if (_named == _count && (_named == 0 || _names.size() + shown.size() <= kMaxNamed)) {
      _names += (_named++ ? ", " : ": ") + shown;
    }
    ++_count;
  }
  std::string Text() const {
    std::string line = "lucompat: interrupted after updating the expectation of " + std::to_string(_count) +
                       (_count == 1 ? " file" : " files") + _names;
    if (_named < _count) line += " and " + std::to_string(_count - _named) + " more";
    return line + "\n";
  }

 private:
  std::size_t _count = 0, _named = 0;
  std::string _names;
};

}  // namespace

bool UpdateExpectations(std::vector<CaseResult>& results, std::ostream& lines) {
  std::size_t updated = 0;
  // Each file rewritten, by what it was before and after: another name of it
  // (a hard link) was rewritten with it.
  std::map<std::string, std::pair<std::string, std::string>> rewritten;
  bool all_written = true;
  auto refused = [&all_written](const std::string& error, Replaced why) {
    std::cerr << "lucompat: " << error << "\n";
    if (why == Replaced::kFailed) all_written = false;
  };
  InterruptedLine interrupted;
  signals::SayOnInterrupt(interrupted.Text());
  for (CaseResult& r : results) {
    if (r.status == kUsageOrFileError || r.file == "-") continue;  // it did not run
    std::string error;
    Replaced why = Replaced::kDone;
    if (auto same = rewritten.find(r.stamp); same != rewritten.end() && FileStampOf(r.file) == same->second.first) {
      lines << "  " << Printable(r.file) << ": the same file as " << Printable(same->second.second)
            << ", updated with it\n";
      ExpectWhatItGave(r);
      continue;
    }
    const std::optional<std::string> text = ReadUnchanged(r.file, r.stamp, error, why);
    if (!text) {
      refused(error, why);
      continue;
    }
    const std::optional<std::string> new_text = WithExpectation(*text, r.key, r.status);
    if (!new_text) {
      refused("cannot update the expectation of " + Printable(r.file) + ": it is no JSON object", Replaced::kFailed);
      continue;
    }
    if (*new_text == *text) continue;
    const std::string change = ExpectationChange(*text, r.key, r.status);
    {
      // The file and the line an interrupt prints go together.
      signals::BlockInterrupts hold;
      why = ReplaceFile(r.file, r.stamp, *new_text, error);
      if (why == Replaced::kDone) {
        rewritten[r.stamp] = {FileStampOf(r.file), r.file};
        ++updated;
        interrupted.Add(r.file);
        signals::SayOnInterrupt(interrupted.Text());
      }
    }
    if (why != Replaced::kDone) {
      refused(error, why);
      continue;
    }
    if (updated == 1) lines << "updated:\n";
    lines << "  " << Printable(r.file) << ": " << change << "\n";
    ExpectWhatItGave(r);
  }
  lines.flush();
  std::cerr << "lucompat: updated the expectation of " << updated << (updated == 1 ? " file\n" : " files\n");
  return all_written;
}

}  // namespace lucompat::cli
