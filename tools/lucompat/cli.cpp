/*
 * Holds the plumbing the subcommands share around their real work: checking option values, wording
 * usage errors, reading session files, and writing to the terminal. Option values pass through
 * validators that answer with an empty string or a refusal, and UsageText rewords what CLI11
 * throws. A file then goes through ReadFile, which hands back a session or an error text, and Load
 * prints that error through Fail. Results go to std::cout, which UseOwnStdoutBuffer points at a
 * buffer that remembers the first write error. Finish must come last, because it flushes that
 * buffer and may replace the exit status.
 */
#include "cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>
#include <streambuf>

#include "explain.h"
#include "nearest.h"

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
  // Called when the buffer is full. Draining first guarantees room for `c`, which is then stored
  // as an ordinary byte. With eof as `c` it only drains.
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    if (_by_line && traits_type::to_char_type(c) == '\n' && !Drain()) return traits_type::eof();
    return c;
  }
  // The base class does the copying and calls overflow whenever the buffer fills. On a terminal
  // one newline anywhere in the text sends out everything held, including a partial line after it.
  std::streamsize xsputn(const char* text, std::streamsize n) override {
    const std::streamsize put = std::streambuf::xsputn(text, n);
    if (_by_line && std::memchr(text, '\n', static_cast<std::size_t>(put)) != nullptr) Drain();
    return put;
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  // Writes out all that is pending, going on after a short write and retrying one interrupted by a
  // signal.
  bool Drain() {
    const char* next = pbase();
    bool written = true;
    while (next < pptr()) {
      ssize_t n = write(STDOUT_FILENO, next, static_cast<std::size_t>(pptr() - next));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Only the first failure is kept, since later ones may just follow from it. A write that
        // returns 0 sets no errno, so EIO stands in.
        if (_error == 0) _error = n < 0 ? errno : EIO;
        written = false;
        break;
      }
      next += n;
    }
    // The buffer is emptied after a failure too: the unsent bytes are dropped, and overflow can
    // still count on free room.
    setp(_buffer, _buffer + sizeof _buffer);
    return written;
  }

  const bool _by_line;
  char _buffer[1 << 16];
  // The errno of the first failed write, or 0 while none has failed.
  int _error = 0;
};

// Never destroyed: std::cout is flushed after static objects are gone.
StdoutBuffer& Stdout() {
  static StdoutBuffer* buffer = new StdoutBuffer;
  return *buffer;
}

}  // namespace

namespace {

// The whole text must be digits: from_chars takes no leading space or sign here, "12x" stops
// before the end, and a value beyond 64 bits comes back as an error.
std::optional<std::uint64_t> ParseWhole(const std::string& text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || at != end || text.empty()) return std::nullopt;
  return value;
}

// strtod would skip leading blanks, so they are refused first. It also reads "inf" and "nan",
// which isfinite turns away, and reports "1e999" only through errno, which therefore has to be
// cleared before the call.
std::optional<double> ParseNumber(const std::string& text) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Uses the stream's default of six significant digits, so 0.5 stays "0.5" and 1000000000 becomes
// "1e+09".
std::string NumberText(double n) {
  std::ostringstream out;
  out << n;
  return out.str();
}

}  // namespace

// An empty answer tells CLI11 that the value is accepted. The names are captured by value because
// the validator outlives this call.
CLI::Validator OneOf(std::vector<std::string> names) {
  return CLI::Validator(
      [names](std::string& value) -> std::string {
        if (std::find(names.begin(), names.end(), value) != names.end()) return "";
        std::string listed;
        // Three names read as "auto, always or never": nothing before the first, " or " before the
        // last, a comma before those between.
        for (std::size_t i = 0; i < names.size(); ++i)
          listed += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
        lucompat::Nearest nearest(value);
        nearest.ConsiderAll(names);
        return "give " + listed + ", not " + QuotedPrintable(value) +
               (nearest.found().empty() ? "" : " (did you mean " + nearest.found() + "?)");
      },
      "");
}

// Both bounds are allowed values. With 1 and 4096, "0" and "4097" are refused and "4096" passes.
CLI::Validator WholeNumber(std::uint64_t low, std::uint64_t high) {
  return CLI::Validator(
      [low, high](std::string& value) -> std::string {
        const std::optional<std::uint64_t> n = ParseWhole(value);
        if (n && *n >= low && *n <= high) return "";
        return "give a whole number from " + Grouped(low) + " to " + Grouped(high) + ", not " + QuotedPrintable(value);
      },
      "");
}

CLI::Validator Number(double low, double high) {
  return CLI::Validator(
      [low, high](std::string& value) -> std::string {
        const std::optional<double> n = ParseNumber(value);
        if (n && *n >= low && *n <= high) return "";
        return "give a number from " + NumberText(low) + " to " + NumberText(high) + ", not " + QuotedPrintable(value);
      },
      "");
}

// Zero itself is refused, and the only upper limit is that the number be finite.
CLI::Validator AboveZero() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        const std::optional<double> n = ParseNumber(value);
        if (n && *n > 0) return "";
        return "give a number above 0, not " + QuotedPrintable(value);
      },
      "");
}

namespace {

// How an option is written with its value: "--html FILE", "-k EXPR", "FILE".
std::string WithPlaceholder(const CLI::Option& option) {
  // A positional has neither long nor short names, so the front() calls below would have nothing
  // to return for it.
  if (option.get_positional() && option.get_lnames().empty() && option.get_snames().empty())
    return option.get_name();
  std::string name = !option.get_lnames().empty() ? "--" + option.get_lnames().front()
                                                  : "-" + option.get_snames().front();
  const std::string placeholder = option.get_type_name();
  // A flag has type size 0 and is shown without a placeholder. An option declared "-j,--jobs" with
  // type name N gives "--jobs N".
  return option.get_type_size() == 0 || placeholder.empty() ? name : name + " " + placeholder;
}

// The option an error names ("--html: ..."), in the subcommand it is about.
const CLI::Option* Named(const CLI::App& app, const std::string& name) {
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_name() == name) return option;
    for (const std::string& l : option->get_lnames())
      if ("--" + l == name) return option;
    for (const std::string& sn : option->get_snames())
      if ("-" + sn == name) return option;
  }
  return nullptr;
}

// The nearest option of `app` to a misspelt `word`, or "".
std::string NearestOption(const CLI::App& app, const std::string& word) {
  // Drops an attached value, so that "--jbos=4" is compared as "--jbos". Without '=' the whole
  // word is kept.
  const std::string name = word.substr(0, word.find('='));
  lucompat::Nearest nearest(name);
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& l : option->get_lnames()) nearest.Consider("--" + l);
    for (const std::string& sn : option->get_snames()) nearest.Consider("-" + sn);
  }
  return nearest.found();
}

// Each word CLI11 did not expect: an unknown option with the nearest one, or
// an argument too many.
std::string Unexpected(const CLI::App& app, const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) {
    out += out.empty() ? "" : "; ";
    // A lone "-" is not an option but the name for standard input, so it is reported as an
    // argument.
    if (word.size() > 1 && word[0] == '-') {
      const std::string nearest = NearestOption(app, word);
      out += "unknown option " + QuotedPrintable(word) + (nearest.empty() ? "" : " (did you mean " + nearest + "?)");
    } else {
      out += "unexpected argument " + QuotedPrintable(word);
      const CLI::Option* file = Named(app, "FILE");
      if (file && file->get_items_expected_max() == 1) out += ": " + app.get_name() + " takes one FILE";
    }
  }
  return out;
}

}  // namespace

// Splits CLI11's message at the first ": " into the option it is about and the complaint, then
// rewords it by error class. The string comparisons below depend on CLI11's exact wording; a
// message that matches none of them is returned unchanged.
std::string UsageText(const CLI::ParseError& error, const CLI::App& app, const std::vector<Subcommand>& subcommands) {
  std::string names;
  for (const Subcommand& sub : subcommands) names += (names.empty() ? "" : ", ") + sub.app->get_name();
  const std::string what = error.what();
  const std::size_t colon = what.find(": ");
  const std::string subject = colon == std::string::npos ? what : what.substr(0, colon);
  const std::string rest = colon == std::string::npos ? std::string() : what.substr(colon + 2);
  // By class: an error's own name is not always its class's.
  if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
    std::vector<std::string> words;
    std::istringstream in(rest);
    for (std::string word; in >> word;) words.push_back(word);
    std::reverse(words.begin(), words.end());  // CLI11 lists them last first
    return Unexpected(app, words);
  }
  if (dynamic_cast<const CLI::RequiredError*>(&error)) {
    if (what == "A subcommand is required") return "a subcommand is required: " + names;
    // "FILE is required" leaves "FILE", which is then looked up to show its placeholder as well.
    const std::string name = what.substr(0, what.rfind(" is required"));
    const CLI::Option* option = Named(app, name);
    return "missing " + (option ? WithPlaceholder(*option) : name);
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
    const CLI::Option* option = Named(app, subject);
    const std::string shown = option ? WithPlaceholder(*option) : subject;
    if (rest.find("required but received") != std::string::npos && rest.starts_with("At Most"))
      return subject + " is given more than once: give " + shown + " once";
    if (rest.find(" missing") != std::string::npos || rest.starts_with("At least"))
      return subject + " needs a value: " + shown;
    return subject + ": give it as " + shown;
  }
  if (dynamic_cast<const CLI::ConversionError*>(&error)) {
    // "Could not convert: NAME = VALUE", "NAME: too many inputs for a flag".
    if (what.starts_with("Could not convert: ")) {
      // 19 is the length of "Could not convert: ". What remains is cut at the first " = ", so a
      // value may itself contain one.
      const std::string body = what.substr(19);
      const std::size_t eq = body.find(" = ");
      if (eq != std::string::npos)
        return body.substr(0, eq) + ": " + QuotedPrintable(body.substr(eq + 3)) + " is not a value it takes";
    }
    if (rest == "too many inputs for a flag" || rest == "Should be true/false or a number")
      return subject + " takes no value";
  }
  return what;  // a validator's own text: "--jobs: give a whole number …"
}

// Puts the prefix before each line of a message of several lines. Returning the status lets a
// command end with `return Fail(...)`.
int Fail(const std::string& message) {
  for (std::size_t from = 0;;) {
    const std::size_t end = message.find('\n', from);
    std::cerr << "lucompat: " << std::string_view(message).substr(from, end - from) << "\n";
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return kUsageOrFileError;
}

// Looks at standard error, where the line is drawn, so redirecting standard output does not turn
// it off. An unset TERM does not either.
StatusLine::StatusLine() {
  const char* term = std::getenv("TERM");
  _on = isatty(STDERR_FILENO) == 1 && !(term && std::strcmp(term, "dumb") == 0);
}

void StatusLine::Show(const std::string& text) {
  if (!_on) return;
  // Returns to the first column and erases to the end of the line. No newline follows, so the next
  // Show overwrites this text.
  std::cerr << "\r\033[K"
            << "lucompat: " << Printable(text) << std::flush;
  _shown = true;
}

// Has to run before other text goes to standard error, or that text would continue the status
// line. A second call prints nothing.
void StatusLine::Clear() {
  if (_shown) std::cerr << "\r\033[K" << std::flush;
  _shown = false;
}

std::string Shown(const std::string& path) { return path == "-" ? "(standard input)" : path; }

std::variant<SessionOfFile, std::string> ReadFile(const std::string& path, std::vector<FileWarning>* warnings) {
  Reading(path);
  // A reason given here ends the call before the input is opened or read.
  if (std::optional<std::string> refused = StdoutIsTheInput(path)) return *refused;
  std::string bytes;
  if (path == "-") {
    if (!ReadUpToNul(STDIN_FILENO, bytes)) return Printable(Shown(path)) + ": cannot be read: " + std::strerror(errno);
  } else {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Printable(path) + ": cannot be read: " + std::strerror(errno);
    struct stat info {};
    // Opening a directory read-only succeeds, so it is caught here and reported in the same form
    // as a failed open.
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
      close(fd);
      return Printable(path) + ": cannot be read: " + std::strerror(EISDIR);
    }
    bool read_all = ReadUpToNul(fd, bytes);
    // close may change errno, so the reason of a failed read is saved first.
    int saved = errno;
    close(fd);
    if (!read_all) return Printable(path) + ": cannot be read: " + std::strerror(saved);
  }
  DoneReading();
  ReadResult read = ReadSessionText(bytes);
  if (!read) return read.DescribeAll(Shown(path));
  // Placed while the text is at hand.
  if (warnings) *warnings = FileWarnings(*read.session(), bytes);
  return std::move(read.value());
}

// For callers that need no error text: it is already printed when nullopt comes back, and they
// only have to choose their exit status.
std::optional<SessionOfFile> Load(const std::string& path, std::vector<FileWarning>* warnings) {
  std::variant<SessionOfFile, std::string> read = ReadFile(path, warnings);
  if (auto* error = std::get_if<std::string>(&read)) {
    Fail(*error);
    return std::nullopt;
  }
  return std::move(std::get<SessionOfFile>(read));
}

// Text already held in the stream's former buffer is not carried over, so this belongs before the
// first output.
void UseOwnStdoutBuffer() { std::cout.rdbuf(&Stdout()); }

// Write errors may surface only at this flush, so a command's status is not final before it. A
// failed stream replaces even a status of 0.
int Finish(int status) {
  std::cout.flush();
  if (!std::cout) {
    const int error = Stdout().error();
    // The reader closed its end on purpose (`| head`): nothing to tell it.
    if (error == EPIPE) return kUsageOrFileError;
    // The stream can fail without a recorded write error; EIO then serves as the reason.
    Fail(std::string("cannot write to standard output: ") + std::strerror(error ? error : EIO));
    return kUsageOrFileError;
  }
  return status;
}

void PrintWarnings(std::ostream& out, const std::string& path, const std::vector<FileWarning>& warnings,
                   std::string_view prefix) {
  for (const FileWarning& w : warnings) out << prefix << "warning: " << WarningText(Shown(path), w) << "\n";
}

// An empty name, as when --entry is not given, selects the fallback, which `check` takes from the
// session file.
hostsim::Entry EntryOf(const std::string& name, hostsim::Entry fallback) {
  if (name == "editor") return hostsim::Entry::Editor;
  if (name == "ids") return hostsim::Entry::Ids;
  return fallback;
}

}  // namespace lucompat::cli
