// Runs the built lucompat binary and captures what it prints.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lucompat_tool_test {

struct Output {
  int status = -1;  // exit status; -1 when the process did not exit normally
  std::string out;
  std::string err;
};

/// Runs lucompat with `args`. `env` entries ("NAME=value") replace inherited
/// variables of the same name; NO_COLOR is removed unless `env` sets it, and
/// LUCOMPAT_CACHE_DIR is the test's directory's "cache" unless `env` sets it.
Output Lucompat(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

/// The same with standard output opened for writing on the existing file
/// `path`, from its start and without truncating it; `out` stays empty.
Output LucompatWritingOver(const std::string& path, const std::vector<std::string>& args);

/// The same in a child process whose address space is limited to
/// `address_space` bytes (setrlimit RLIMIT_AS).
Output LucompatWithin(std::uint64_t address_space, const std::vector<std::string>& args);

/// The same with at most `files` descriptors open at once (setrlimit
/// RLIMIT_NOFILE), its three standard ones included.
Output LucompatWithOpenFiles(unsigned files, const std::vector<std::string>& args);

/// The same with `input` as standard input.
Output LucompatWithInput(const std::vector<std::string>& args, const std::string& input);

/// The same with standard output opened on `device` (e.g. "/dev/full").
Output LucompatToDevice(const std::vector<std::string>& args, const std::string& device);

/// The same with standard output on a pseudo-terminal; `out` is what the
/// terminal received.
Output LucompatOnTerminal(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

/// The same with standard error on a pseudo-terminal; `err` is what the
/// terminal received.
Output LucompatErrOnTerminal(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

/// The same with standard input opened on the existing file `path` (so that
/// standard input is that file, not a copy of it).
Output LucompatReading(const std::string& path, const std::vector<std::string>& args);

/// The same run from the folder `dir`, with `env` as for Lucompat.
Output LucompatIn(const std::string& dir, const std::vector<std::string>& args,
                  const std::vector<std::string>& env = {});

/// The same as an unprivileged user: as root, in a child that takes user and
/// group 65534 (nobody) first, so that permissions hold for it.
Output LucompatUnprivileged(const std::vector<std::string>& args);

/// The same as an unprivileged user: as root, in a child that takes user and
/// group 65534 (nobody) first, so that permissions hold for it.
Output LucompatUnprivileged(const std::vector<std::string>& args);

/// A lucompat started and not yet waited for; its outputs go to files.
struct Running {
  int pid = -1;
  std::string out_path, err_path;
};
/// Starts lucompat with `args` and `env` as Lucompat does, standard input on
/// `in_path`.
Running StartLucompat(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                      const std::string& in_path = "/dev/null");
/// Waits for it and returns what it printed; `status` is 128 + the signal
/// for a process that a signal ended, as a shell shows it.
Output WaitFor(const Running& running);

/// Whether the tests and the binary are built with AddressSanitizer, whose
/// run-time needs address space and descriptors of its own.
bool SanitizedBuild();

/// A path inside the source tree, e.g. Source("examples/exportable.json").
std::string Source(const std::string& relative);

/// The bundled example sessions, examples/*.json, in the order of their
/// paths, whatever order the folder lists them in.
std::vector<std::string> ExampleFiles();
/// The running test's temporary directory (ends in '/'), removed with all
/// it holds when the test ends.
std::string TestDir();
/// A new path in it: `name` after a number no other call gave.
std::string TempPath(const std::string& name);
/// Writes `bytes` to a new file in the test's temporary directory.
std::string TempFile(const std::string& name, const std::string& bytes);
std::string ReadFile(const std::string& path);

/// Replaces each distinct non-null pointer printed as <hex> in `text` with
/// <P1>, <P2>, … in order of first appearance, so that reports from runs at
/// different addresses compare exactly while identities stay visible.
std::string NumberPointers(const std::string& text);

/// A session file whose `roots` edited roots all are one reference with
/// `children` instances of one leaf reference: its check walks
/// roots * roots * children / 2 components.
std::string SharedRoot(int roots, int children);

}  // namespace lucompat_tool_test
