// lucompat check: runs a check entry on a session file and reports what the
// engine answered; several files or folders run as a suite.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <thread>

#include "check_run.h"
#include "cli.h"
#include "dot_writer.h"
#include "expansion_count.h"
#include "graphviz.h"
#include "html_writer.h"
#include "json_writer.h"
#include "signals.h"
#include "suite.h"
#include "suite_run.h"
#include "summary_writer.h"

namespace lucompat::cli {

namespace {

// Peak memory of a check per component it collects, its explanation
// included, measured on a session of 1,048,573 components from a small file
// (docs/lucompat.md): about 549 bytes without the trace, 1221 with the trace
// kept.
constexpr std::uint64_t kBytesPerComponent = 576;
constexpr std::uint64_t kBytesPerTracedComponent = 1280;

struct CheckArgs {
  std::vector<std::string> files;
  std::string entry;
  std::string color = "auto";
  std::string dot;
  std::string junit;
  std::string html;
  bool rep_only = false;
  bool handoff = false;
  bool trace = false;
  bool json = false;
  bool why = false;
  bool strict = false;
  bool quiet = false;
  bool update_expect = false;
  bool exitfirst = false;
  bool last_failed = false;
  std::vector<std::string> patterns;
  std::size_t durations = 0;
  unsigned jobs = 0;
  std::uint64_t max_components = 0;
  CLI::Option* max_option = nullptr;
  std::uint64_t max_work = 0;
  CLI::Option* max_work_option = nullptr;
  double timeout = 300;
  CLI::Option* timeout_option = nullptr;
};

// The longest --timeout: about 31 years, far inside what the clock counts
// (nanoseconds in 64 bits) and what a timer of the system takes.
constexpr double kMaxTimeout = 1e9;
// The shortest: a millisecond, the unit the suite waits in.
constexpr double kMinTimeout = 0.001;

// The whole of `text` as a number, or nullopt.
std::optional<double> WholeNumber(const std::string& text) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

// --timeout: seconds the clock can count, refused in words of our own.
std::string CheckTimeout(const std::string& text) {
  const std::optional<double> seconds = WholeNumber(text);
  if (seconds && std::isfinite(*seconds) && *seconds >= kMinTimeout && *seconds <= kMaxTimeout) return "";
  return QuotedPrintable(text) + " is no number of seconds from 0.001 to 1,000,000,000 (about 31 years)";
}

// --durations: a count of files, none below 0.
std::string CheckDurations(const std::string& text) {
  std::size_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (!text.empty() && error == std::errc() && end == text.data() + text.size()) return "";
  if (error == std::errc::result_out_of_range) return QuotedPrintable(text) + " is more files than can be counted";
  return QuotedPrintable(text) + " is no number of files (0 or more)";
}

// What fits in half the machine's memory, shared by `sessions` running at
// once.
std::uint64_t PhysicalMemory() {
  long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
}

std::uint64_t DefaultMaxComponents(unsigned sessions, bool traced) {
  const std::uint64_t per_component = traced ? kBytesPerTracedComponent : kBytesPerComponent;
  const std::uint64_t memory = PhysicalMemory();
  if (memory == 0) return 10'000'000;
  return memory / 2 / per_component / std::max(1u, sessions);
}

// Components a pass of the editor entry walks per second in a release build
// without the trace (a few times fewer with it): the default --max-work lets
// a check run for about a minute.
constexpr std::uint64_t kDefaultMaxWork = 2'000'000'000;
// Memory a walked component's kept trace line takes (the line, its text and
// its share of the report's outputs).
constexpr std::uint64_t kBytesPerTracedStep = 160;

// About a minute of work; with the trace kept, no more lines than fit in half
// the memory, shared by `sessions` running at once.
std::uint64_t DefaultMaxWork(unsigned sessions, bool traced) {
  const std::uint64_t memory = PhysicalMemory();
  if (!traced || memory == 0) return kDefaultMaxWork;
  return std::min(kDefaultMaxWork, memory / 2 / kBytesPerTracedStep / std::max(1u, sessions));
}

// A graph this small is laid out in well under a second and still readable
// inside the page.
constexpr std::size_t kMaxPageGraphNodes = 300;
constexpr std::size_t kMaxPageGraphEdges = 900;
// What dot may take for the page's graph (LUCOMPAT_DOT_TIMEOUT).
constexpr double kPageDotSeconds = 20;

// The scope graph of the checked session as SVG text, when Graphviz is on
// PATH and the scope small.
std::optional<std::string> PageGraph(const hostsim::Session& session, hostsim::Entry entry, const Report& report) {
  if (report.explanation.scope.size() > kMaxPageGraphNodes) return std::nullopt;
  const ScopeShape shape = ScopeShapeOf(session, entry);
  if (shape.nodes > kMaxPageGraphNodes || shape.edges > kMaxPageGraphEdges) return std::nullopt;
  std::optional<std::string> program = FindOnPath("dot");
  if (!program) return std::nullopt;
  Rendered rendered = RenderSvg(*program, ScopeDot(session, entry, &report), DotTimeLimit(kPageDotSeconds));
  if (!rendered.svg) std::cerr << "lucompat: the page shows no graph: " << rendered.failure << "\n";
  return std::move(rendered.svg);
}

// The page of `report`, with `graph` (PageGraph's, drawn while the session
// was still held).
bool WritePage(const std::string& path, const std::optional<std::string>& graph, const Report& report) {
  if (!WriteStreamed(path, [&](std::ostream& page) { WriteHtml(page, report, graph); })) return false;
  std::cerr << "lucompat: wrote " << Printable(path) << "\n";
  return true;
}

// A session ready to run, or the one line saying why it cannot.
struct Prepared {
  std::unique_ptr<hostsim::Session> session;
  CheckOptions options;
  std::optional<Expectation> expect;
  CheckCost cost;
  std::vector<FileWarning> warnings;
  std::string error;
};

// "50,000" or "more than 18,446,744,073,709,551,615" for a saturated count.
std::string Count(std::uint64_t n) { return n == UINT64_MAX ? "more than " + Grouped(n) : Grouped(n); }

// With `single` the file's undeclared types are warned about. `status`, when
// given, shows each step.
Prepared Prepare(const std::string& path, const CheckArgs& args, std::uint64_t max_components, std::uint64_t max_work,
                 bool keep_trace, bool single, StatusLine* status = nullptr) {
  auto show = [status](const std::string& text) {
    if (status) status->Show(text);
  };
  Prepared p;
  show("reading " + Shown(path));
  std::variant<SessionOfFile, std::string> read = ReadFile(path, &p.warnings);
  if (auto* error = std::get_if<std::string>(&read)) {
    p.error = std::move(*error);
    return p;
  }
  SessionOfFile& file = std::get<SessionOfFile>(read);
  p.session = std::move(file.session);
  p.expect = std::move(file.expect);
  p.options.entry = EntryOf(args.entry, p.session->entry());
  p.options.rep_only = args.rep_only || p.session->rep_only();
  p.options.handoff = args.handoff;
  p.options.keep_trace = keep_trace;
  // The session is as large as the file; what its check would collect or
  // walk may be far larger, and is refused before the check runs.
  show("counting the components of " + Counted(p.session->object_count(), "object", "objects"));
  const CheckCost cost = p.cost = CountCost(*p.session, p.options.entry);
  if (cost.components > max_components) {
    p.error = Printable(Shown(path)) + ": the check would collect " + Count(cost.components) +
              " components, more than --max-components " + Grouped(max_components) + " allows";
    p.session.reset();
    return p;
  }
  if (cost.work > max_work) {
    p.error = Printable(Shown(path)) + ": the check's passes over its roots would walk " + Count(cost.work) +
              " components, more than --max-work " + Grouped(max_work) + " allows";
    p.session.reset();
    return p;
  }
  if (single) PrintWarnings(std::cerr, path, p.warnings, "lucompat: ");
  return p;
}

// Runs the check, then, on the session it ran on, the previews of what the
// tests it did not run would find. The session is kept for the graphs.
Report Check(Prepared& p, const std::string& path, bool strict) {
  CheckLists lists;
  Report report = RunCheck(*p.session, p.options, &lists);
  AddPreviews(*p.session, lists, report);
  report.no_verdict = NoVerdictReason(*p.session, p.options.entry, report);
  if (p.expect) report.accepted_unchecked = p.expect->unchecked;
  report.file = path;
  report.strict = strict;
  report.warnings = std::move(p.warnings);
  return report;
}

int RunOne(const CheckArgs& args) {
  const std::string& path = args.files.front();
  const char* report = args.json ? "the JSON report" : "the summary";
  if (args.dot == "-") return Fail(StdoutTaken("--dot", report));
  if (args.html == "-") return Fail(StdoutTaken("--html", report));
  if (!args.dot.empty() && RefuseGraphOverwrite(args.dot, true, path)) return kUsageOrFileError;
  if (!args.html.empty() && RefuseOverwrite(args.html, path)) return kUsageOrFileError;
  if (args.timeout_option->count()) {
    std::ostringstream seconds;
    seconds << args.timeout;
    signals::StopAfter(args.timeout, "lucompat: " + Printable(Shown(path)) + ": the check took longer than --timeout " +
                                         seconds.str() + " s and was stopped\n");
  }
  // The page shows the trace only when asked for, as the JSON report does.
  const bool keep_trace = args.trace;
  const std::uint64_t max = args.max_option->count() ? args.max_components : DefaultMaxComponents(1, keep_trace);
  const std::uint64_t max_work = args.max_work_option->count() ? args.max_work : DefaultMaxWork(1, keep_trace);
  Prepared p;
  Report result;
  {
    StatusLine status;
    p = Prepare(path, args, max, max_work, keep_trace, true, &status);
    status.Clear();
    if (!p.session) return Fail(p.error);
    p.options.explain = true;
    p.options.scope = !args.html.empty();
    const std::size_t roots = p.session->has_editor() ? p.session->EditorRootCount() : 0;
    std::chrono::steady_clock::time_point last{};  // the first pass is shown at once
    if (p.options.entry == hostsim::Entry::Editor && roots > 1) {
      status.Show("checking " + Grouped(roots) + " roots: " + Grouped(p.cost.components) + " components, " +
                  Grouped(p.cost.work) + " walked");
      // The passes are seen only in the trace.
      if (status.on() && p.options.keep_trace)
        p.options.on_pass = [&status, &last, roots](int pass) {
          const auto now = std::chrono::steady_clock::now();
          if (now - last < std::chrono::milliseconds(100)) return;
          last = now;
          status.Show("checking: root " + Grouped(static_cast<std::uint64_t>(pass)) + " of " + Grouped(roots));
        };
    } else {
      status.Show("checking " + Grouped(p.cost.components) + " components");
    }
    result = Check(p, path, args.strict);
    p.options.on_pass = nullptr;  // it refers to this scope
  }
  if (!args.dot.empty() && !WriteGraph(*p.session, p.options.entry, args.dot, true, &result)) return kUsageOrFileError;
  // The session is given up before the page and the report are written.
  std::optional<std::string> graph;
  if (!args.html.empty()) graph = PageGraph(*p.session, p.options.entry, result);
  p.session.reset();
  if (!args.html.empty() && !WritePage(args.html, graph, result)) return kUsageOrFileError;
  if (args.json)
    WriteJson(std::cout, result);
  else
    WriteSummary(std::cout, result, {args.trace, args.why, args.strict, ChooseColours(args.color, STDOUT_FILENO)});
  return Finish(ExitStatus(result));
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The first line of an error of several lines, saying how many more there
// are: a suite gives each file one line.
std::string OneProblem(const std::string& error) {
  const std::size_t end = error.find('\n');
  if (end == std::string::npos) return error;
  const std::size_t lines = static_cast<std::size_t>(std::count(error.begin(), error.end(), '\n'));
  const std::size_t more = error.rfind("\n… ");
  std::string count = std::to_string(lines);
  if (more != std::string::npos) {
    // "… N more" stands for N problems beyond the lines shown.
    const std::size_t shown = lines - 1;
    count = std::to_string(shown + std::stoull(error.substr(more + 5)));
  }
  return error.substr(0, end) + " (and " + count + (count == "1" ? " more problem" : " more problems") +
         ": see lucompat validate)";
}

int RunMany(const CheckArgs& args) {
  if (!args.dot.empty()) return Fail("--dot takes a single session file (see lucompat check --help)");
  if (args.junit == "-") return Fail(StdoutTaken("--junit", "the suite's lines"));
  if (args.html == "-") return Fail(StdoutTaken("--html", "the suite's lines"));
  // The expectation is the outcome of the file's own run, which an option
  // that overrides the file would not give.
  if (args.update_expect && (!args.entry.empty() || args.rep_only))
    return Fail(std::string("--update-expect writes what each file's own run gives; ") +
                (args.entry.empty() ? "--rep-only" : "--entry") + " would run another");
  SuiteOptions suite;
  suite.jobs = args.jobs ? args.jobs : std::max(1u, std::thread::hardware_concurrency());
  suite.junit = args.junit;
  suite.html = args.html;
  if (!args.html.empty()) suite.pages = args.html + ".files";
  suite.patterns = args.patterns;
  suite.exitfirst = args.exitfirst;
  suite.last_failed = args.last_failed;
  suite.suite = args.files;
  suite.json = args.json;
  suite.quiet = args.quiet;
  suite.durations = args.durations;
  suite.update_expect = args.update_expect;
  suite.timeout = args.timeout;
  suite.colours = ChooseColours(args.color, STDOUT_FILENO);
  const bool keep_trace = !args.junit.empty() || args.trace;
  // The defaults are shared out between the sessions that really run at once.
  std::string unlisted;
  std::vector<SuiteFile> cases = SuiteFiles(args.files, unlisted);
  if (!unlisted.empty()) return Fail(unlisted);
  const auto files = static_cast<std::size_t>(
      std::count_if(cases.begin(), cases.end(), [](const SuiteFile& c) { return c.problem.empty(); }));
  const auto at_once = static_cast<unsigned>(std::clamp<std::size_t>(files, 1, suite.jobs));
  const std::uint64_t max = args.max_option->count() ? args.max_components : DefaultMaxComponents(at_once, keep_trace);
  const std::uint64_t max_work = args.max_work_option->count() ? args.max_work : DefaultMaxWork(at_once, keep_trace);
  suite.run = [&args, &suite, max, max_work, keep_trace](const std::string& file, std::size_t index) {
    // What the file is as it is read, for --update-expect to find it so.
    const std::string stamp = args.update_expect ? FileStampOf(file) : "";
    Prepared p = Prepare(file, args, max, max_work, keep_trace, false);
    if (!p.session) return NotRun(file, "not run: " + OneProblem(p.error));
    p.options.explain = true;
    p.options.scope = !suite.html.empty();
    std::vector<std::string> warnings;
    for (const FileWarning& w : p.warnings) warnings.push_back(WarningText(file, w));
    Report report = Check(p, file, args.strict);
    p.session.reset();
    CaseResult result = Judge(file, report, p.expect, args.strict);
    result.warnings = std::move(warnings);
    if (args.json) {
      // The trace kept for JUnit is in the JSON report only with --trace.
      std::optional<std::vector<hostsim::TraceLine>> trace;
      if (!args.trace) trace = std::exchange(report.trace, std::nullopt);
      std::ostringstream line;
      WriteJson(line, report, true);
      result.json = line.str();
      if (trace) report.trace = std::move(trace);
    }
    result.stamp = stamp;
    if (!suite.html.empty()) {
      // The file's own page, as `check FILE --html` writes it but without the
      // graph, which a suite does not stop to lay out.
      const std::string page = PagePath(suite.pages, index, file);
      if (WriteStreamed(page, [&](std::ostream& html) { WriteHtml(html, report, std::nullopt); })) result.page = page;
    }
    return result;
  };
  return RunSuite(std::move(cases), suite);
}

}  // namespace

Subcommand AddCheck(CLI::App& parent) {
  auto args = std::make_shared<CheckArgs>();
  CLI::App* check = parent.add_subcommand("check", "Run a check entry on session files and report the verdict");
  check
      ->add_option("FILE", args->files,
                   "Session files (lucompat-session/1; '-': standard input) and folders (every *.json below)")
      ->type_name("")
      ->required();
  check->add_option("--entry", args->entry, "Entry to run instead of the file's: editor or ids")
      ->type_name("ENTRY")
      ->check(OneOf({"editor", "ids"}));
  check->add_flag("--rep-only", args->rep_only, "Turn the representation-only switch on");
  check->add_flag("--handoff", args->handoff, "Hand the identificators to a batch context after the check");
  check->add_flag("--trace", args->trace, "Print the engine's trace lines (in the summary or the JSON report)");
  check->add_flag("--json", args->json,
                  "Print the JSON report instead of the summary (a suite: JSON Lines, one report per file, then "
                  "the summary)");
  check->add_flag("--why", args->why, "Print every culprit of every test and every object that was never checked");
  check->add_flag("--strict", args->strict,
                  "Exit with 5 when the export is allowed but objects were never checked (in a suite: the status "
                  "a file's expectation is held against)");
  check
      ->add_option("--html", args->html,
                   "Also write the report as one self-contained HTML page to FILE; in a suite, a page listing "
                   "every file, each linked to its own page in FILE.files/")
      ->type_name("FILE");
  check->add_option("--dot", args->dot, "Also write the scope graph to FILE (.dot), and .svg beside it (one file)")
      ->type_name("FILE");
  check->add_option("--color", args->color, "Colour: auto (on a terminal, unless NO_COLOR or TERM=dumb), always, never")
      ->type_name("WHEN")
      ->check(OneOf({"auto", "always", "never"}));
  check->add_option("-j,--jobs", args->jobs, "Sessions checked at once in a suite, 1 to 4,096 (default: the cores)")
      ->type_name("N")
      ->check(WholeNumber(1, 4096));
  check->add_option("--junit", args->junit, "Run as a suite and write a JUnit XML report to FILE")->type_name("FILE");
  check
      ->add_option("-k", args->patterns,
                   "In a suite, run only the files whose path matches EXPR: a part of the path, or a glob when it "
                   "holds *, ? or [; names joined by and, or, not and parentheses (\"cycle and not dws\"); given "
                   "several times, a file runs when any matches")
      ->type_name("EXPR")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  check->add_flag("-x,--exitfirst", args->exitfirst,
                  "In a suite, stop at the first failure: no file starts after it (those left count as not run)");
  check->add_flag("--last-failed", args->last_failed,
                  "In a suite, run only the files that failed in its last run (every file when none did); the "
                  "state is kept in .lucompat-cache/ (or $LUCOMPAT_CACHE_DIR)");
  check->add_flag("-q,--quiet", args->quiet, "In a suite, print lines for the failures only");
  check->add_option("--durations", args->durations, "In a suite, list the N slowest files at the end")
      ->type_name("N")
      ->check(CheckDurations, "");
  check->add_flag("--update-expect", args->update_expect,
                  "Run as a suite and write each file's outcome (key and status) into its \"expect\", changing no "
                  "other byte of the file");
  args->max_option =
      check
          ->add_option("--max-components", args->max_components,
                       "Refuse a session whose check would collect more components (default: what fits in half "
                       "the memory, shared by the sessions of a suite checked at once)")
          ->type_name("N")
          ->check(WholeNumber(1, UINT64_MAX));
  args->timeout_option =
      check
          ->add_option("--timeout", args->timeout,
                       "Seconds each file may take (0.001 to 10^9); a check past it is stopped, and fails with "
                       "status 2 (a suite's case fails; default in a suite: 300, for one file: none)")
          ->type_name("SECONDS")
          ->check(CheckTimeout, "");
  args->max_work_option =
      check
          ->add_option("--max-work", args->max_work,
                       "Refuse a session whose check would walk more components in its passes over the roots (the "
                       "editor entry walks everything collected so far once per root; default: about a minute's "
                       "work, and with the trace kept what its lines fit in)")
          ->type_name("N")
          ->check(WholeNumber(1, UINT64_MAX));
  check->footer(
      "Exit status of a single file, the first that applies:\n"
      "  2  usage error, or the session file is refused (unreadable, invalid, too large)\n"
      "  4  the references are not balanced\n"
      "  3  the entry returned a failure or wrote no key\n"
      "  1  a key other than No_Err was written: the export is refused\n"
      "  0  No_Err: the export is allowed\n"
      "  5  with --strict, No_Err but objects of the scope were never checked that the\n"
      "     file's expect.unchecked does not accept\n"
      "With several files or a folder (a suite): 0 when every file gave what it expects\n"
      "(\"expect\" in the file; without it any verdict with balanced references), 1 otherwise.\n"
      "\n"
      "Examples:\n"
      "  lucompat check examples/need_save.json --handoff --trace\n"
      "  lucompat check examples/ --junit build/lucompat-junit.xml\n"
      "  lucompat check examples/ -k cycle --update-expect\n"
      "  lucompat check examples/ -k \"cycle or dws\" -x --json > build/suite.jsonl\n"
      "  lucompat check examples/ --last-failed");
  return {check, [args] {
            const bool suite_only = !args->junit.empty() || args->update_expect || !args->patterns.empty() ||
                                    args->durations > 0 || args->quiet || args->exitfirst || args->last_failed;
            if (args->files.size() == 1 && !suite_only && !IsDirectory(args->files.front())) return RunOne(*args);
            return RunMany(*args);
          }};
}

}  // namespace lucompat::cli
