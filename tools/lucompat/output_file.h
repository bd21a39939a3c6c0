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

#include "signals.h"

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

/// One line refusing `-` for an output whose text would share standard
/// output with another writer: "OPTION -: standard output carries WHAT; give
/// OPTION a file".
std::string StdoutTaken(const std::string& option, const std::string& what);

}  // namespace lucompat::cli
