// What every subcommand is guarded against: writing over the session file it
// reads, and a failure (an allocation that cannot be met above all) that would
// otherwise end the program with an uncaught exception.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <iostream>
#include <new>
#include <utility>

#include "cli.h"

namespace lucompat::cli {

namespace {

// The session file being read, for the line a failure leaves. One per thread,
// so that a command reading files side by side names the right one.
struct Input {
  std::string path;
  std::optional<std::uint64_t> size;  // nullopt: not a regular file
  bool read = false;
};
thread_local std::optional<Input> t_input;

std::string Amount(std::uint64_t bytes) {
  if (bytes >= 1000 * 1000) return std::to_string((bytes + 500 * 1000) / (1000 * 1000)) + " MB";
  if (bytes >= 1000) return std::to_string((bytes + 500) / 1000) + " kB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// "FILE: WHAT while reading 212 MB", "FILE: WHAT after reading it", or WHAT
// alone when no file is being read.
std::string FailureLine(const std::string& what) {
  if (!t_input) return what;
  const Input& in = *t_input;
  return Printable(in.path) + ": " + what + (in.read ? " after reading " : " while reading ") +
         (in.size ? Amount(*in.size) : std::string("it"));
}

}  // namespace

void Reading(const std::string& path) {
  struct stat info {};
  Input in{path, std::nullopt, false};
  if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) in.size = static_cast<std::uint64_t>(info.st_size);
  t_input = std::move(in);
}

void DoneReading() {
  if (t_input) t_input->read = true;
}

int RunGuarded(const std::function<int()>& run) {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    // What was allocated for the command is given back while the exception
    // leaves it, so the line below can still be made.
    return Fail(FailureLine("out of memory"));
  } catch (const std::exception& e) {
    return Fail(FailureLine(Printable(e.what())));
  } catch (...) {
    return Fail(FailureLine("unexpected failure"));
  }
}

namespace {

// The regular file behind `path` ("-": standard input), if it is one.
std::optional<std::pair<dev_t, ino_t>> RegularFile(const std::string& path, bool is_stdin) {
  struct stat info {};
  if ((is_stdin ? fstat(STDIN_FILENO, &info) : stat(path.c_str(), &info)) != 0 || !S_ISREG(info.st_mode))
    return std::nullopt;
  return std::make_pair(info.st_dev, info.st_ino);
}

}  // namespace

std::optional<std::string> StdoutIsTheInput(const std::string& input) {
  struct stat out {};
  const auto in = RegularFile(input, input == "-");
  if (!in || fstat(STDOUT_FILENO, &out) != 0 || std::make_pair(out.st_dev, out.st_ino) != *in) return std::nullopt;
  return "will not write standard output: it is the session file " + Printable(Shown(input));
}

bool RefuseOverwrite(const std::string& output, const std::string& input) {
  if (output == "-") return false;
  const auto out = RegularFile(output, false), in = RegularFile(input, input == "-");
  if (!out || out != in) return false;
  Fail("will not write " + Printable(output) + ": it is the session file " + Printable(Shown(input)));
  return true;
}

}  // namespace lucompat::cli
