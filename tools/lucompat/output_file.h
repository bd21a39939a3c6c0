// Output files written whole or not at all. A file is written under a
// temporary name beside it and renamed into place once complete, so that a
// failure or an interrupt leaves the previous file untouched and no half one.
// A path that names something other than a regular file (a device, a FIFO)
// is written directly and never removed or replaced.
#pragma once

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "signals.h"

struct stat;

namespace lucompat::cli {

class OutputFile {
 public:
  /// Opens the output for `path` (not "-"); nullopt, with the one line saying
  /// why in `error`, when it cannot be made.
  static std::unique_ptr<OutputFile> Open(const std::string& path, std::string& error);
  /// Removes the temporary file unless Commit succeeded.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::ostream& stream() { return _stream; }
  /// Where a writer that opens the file itself puts the bytes until Commit:
  /// the temporary file beside the output, or for a device or a FIFO a
  /// temporary file of the system's, whose bytes Commit writes there; ""
  /// when that cannot be made (`error` says why). Nothing else may write
  /// the stream then.
  const std::string& WritingPath(std::string& error);
  /// Finishes writing and puts the file in place; false, with the one line
  /// in `error`, when a write failed (the temporary file is then removed).
  bool Commit(std::string& error);

 private:
  OutputFile(std::string path, std::string target, bool direct);
  std::string _path;    // as given, for messages
  std::string _target;  // where the file ends up (a symbolic link resolved)
  std::string _temporary;  // beside the target, or the staging file of a device
  bool _direct;
  bool _committed = false;
  std::ofstream _stream;
  std::optional<signals::TempPathGuard> _guard;
};

/// Writes what `write` puts into the stream it is given to `path` as
/// OutputFile does, as it is written (a large page is never held whole); on
/// failure prints why and returns false.
bool WriteStreamed(const std::string& path, const std::function<void(std::ostream&)>& write);

/// Writes `text` to `path` as WriteStreamed does.
bool WriteFile(const std::string& path, const std::string& text);

/// A regular file as it was when it was read: its device, inode, size and
/// time of last change, as text ("" when it cannot be looked at), so that
/// a later rewrite can tell whether it is still that file, unchanged.
std::string FileStamp(const struct stat& info);
std::string FileStampOf(const std::string& path);

/// Replaces the bytes of the regular file `path`, which FileStamp found as
/// `was`, with `text`. A file that is ours alone (one link, our owner, its
/// group kept) is written as OutputFile writes, a temporary file beside it
/// renamed into place with its mode; any other (hard links, another owner)
/// is rewritten in place, so that its inode, links, owner and mode stay, the
/// room it needs reserved before a byte of it changes and interrupts held
/// back while it is written. A file that is no longer `was`, or that we may
/// not write, is left alone; the one line saying why is then in `error`.
enum class Replaced { kDone, kChanged, kFailed };
Replaced ReplaceFile(const std::string& path, const std::string& was, std::string_view text, std::string& error);

/// The line for a file that is not the one that was read: "FILE: not
/// updated: it changed after it was checked".
std::string ChangedSinceRead(const std::string& path);

/// One line refusing `-` for an output whose text would share standard
/// output with another writer: "OPTION -: standard output carries WHAT; give
/// OPTION a file".
std::string StdoutTaken(const std::string& option, const std::string& what);

}  // namespace lucompat::cli
