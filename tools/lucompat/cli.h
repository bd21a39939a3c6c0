// What the subcommands of lucompat share: how each one is registered, how
// errors are reported, how session files are loaded and outputs written.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "hostsim/session.h"
#include "output_file.h"
#include "report.h"
#include "session_file.h"

namespace lucompat::cli {

inline constexpr int kUsageOrFileError = 2;

/// A registered subcommand and what runs it once the command line is parsed.
struct Subcommand {
  CLI::App* app = nullptr;
  std::function<int()> run;
};

Subcommand AddCheck(CLI::App& parent);
Subcommand AddValidate(CLI::App& parent);
Subcommand AddGraph(CLI::App& parent);
Subcommand AddGenerate(CLI::App& parent);
Subcommand AddCapture(CLI::App& parent);

/// Validators that say in the tool's words what is wrong with a value ("give
/// a whole number from 1 to 4,096, not \"0\"") and add nothing to the
/// option's placeholder in the help.
CLI::Validator OneOf(std::vector<std::string> names);
CLI::Validator WholeNumber(std::uint64_t low, std::uint64_t high);
/// A number from `low` to `high` (a chance: 0 to 1), or above 0 when
/// `above_zero`.
CLI::Validator Number(double low, double high);
CLI::Validator AboveZero();

/// What a command-line error says, in the tool's words: the option or
/// argument concerned, the nearest option of the subcommand for an unknown
/// one, and the help to read.
std::string UsageText(const CLI::ParseError& error, const CLI::App& app, const std::vector<Subcommand>& subcommands);

/// Prints "lucompat: MESSAGE" on standard error, each line of a message of
/// several so; returns kUsageOrFileError.
int Fail(const std::string& message);

/// What a long command is doing, as one self-rewriting line on standard
/// error while standard error is a terminal that can move its cursor (TERM
/// is not "dumb"); nothing otherwise. Cleared when it goes.
class StatusLine {
 public:
  StatusLine();
  ~StatusLine() { Clear(); }
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;
  void Show(const std::string& text);
  void Clear();
  /// Whether anything is shown at all.
  bool on() const { return _on; }

 private:
  bool _on = false;
  bool _shown = false;
};

/// Runs a subcommand; an exception that reaches it (an allocation failure
/// above all) is one line naming the file being read, and status 2.
int RunGuarded(const std::function<int()>& run);

/// Marks the start and the end of reading the session file `path`, for the
/// line RunGuarded prints.
void Reading(const std::string& path);
void DoneReading();

/// True, after printing why, when `output` is the session file `input`.
bool RefuseOverwrite(const std::string& output, const std::string& input);

/// The line refusing to run when standard output is the session file
/// `input` ("-": standard input) under any name; nullopt when it is not.
std::optional<std::string> StdoutIsTheInput(const std::string& input);

/// The same for a graph written to `dot` and, with `svg`, rendered beside it.
bool RefuseGraphOverwrite(const std::string& dot, bool svg, const std::string& input);

/// How a path given on the command line is named in messages: "-" is
/// "(standard input)".
std::string Shown(const std::string& path);

/// Reads a session file ("-": standard input) into its stand-in session;
/// the error is one line per problem naming the file and the place (then
/// "… N more"), without the "lucompat: " prefix. With `warnings`, sets what
/// the tool warns about in the file, each at its place.
std::variant<SessionOfFile, std::string> ReadFile(const std::string& path,
                                                  std::vector<FileWarning>* warnings = nullptr);

/// ReadFile, printing the error; nullopt when the file was refused.
std::optional<SessionOfFile> Load(const std::string& path, std::vector<FileWarning>* warnings = nullptr);

/// Sends std::cout through a buffer that keeps the reason of a failed write,
/// for Finish. Called once, before anything is written.
void UseOwnStdoutBuffer();
/// Flushes standard output; when that fails (a full disk, a closed pipe)
/// prints why and returns kUsageOrFileError, otherwise `status`.
int Finish(int status);

/// Prints "PREFIXwarning: FILE:LINE:COLUMN: text" for each warning about the
/// file `path` (an undeclared type: a typo there silently changes the
/// verdict).
void PrintWarnings(std::ostream& out, const std::string& path, const std::vector<FileWarning>& warnings,
                   std::string_view prefix = "");

/// The entry named by --entry, or `fallback` when none was given.
hostsim::Entry EntryOf(const std::string& name, hostsim::Entry fallback);

/// Writes the scope graph to `out` ("-": standard output) and, when dot is on
/// PATH, `svg` is set and the graph is small enough, renders it beside it.
/// With the report of a check, the graph shows its verdict (see ScopeDot).
bool WriteGraph(const hostsim::Session& session, hostsim::Entry entry, const std::string& out, bool svg,
                const Report* report = nullptr);

}  // namespace lucompat::cli
