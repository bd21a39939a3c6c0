// lucompat: runs the export-readiness engine on a session file of the host
// stand-in and reports the verdict, the trace, the hand-off and the
// reference audit; also validates, draws and generates session files.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "check_run.h"
#include "generate.h"
#include "graph.h"
#include "session_file.h"

extern char** environ;

namespace {

constexpr int kUsageOrFileError = 2;
// Larger scopes take dot minutes to lay out; the .dot file is still written.
constexpr std::size_t kMaxRenderedNodes = 3000;

int Fail(const std::string& message) {
  std::cerr << "lucompat: " << message << "\n";
  return kUsageOrFileError;
}

struct Colours {
  bool on = false;
  std::string Paint(const std::string& text, const char* code) const {
    return on ? std::string("\033[") + code + "m" + text + "\033[0m" : text;
  }
};

// --color auto: only on a terminal, and not when NO_COLOR is set and not empty.
Colours ChooseColours(const std::string& mode) {
  if (mode == "always") return {true};
  if (mode == "never") return {false};
  const char* no_color = std::getenv("NO_COLOR");
  return {isatty(STDOUT_FILENO) == 1 && !(no_color && *no_color)};
}

std::optional<lucompat::SessionFile> Load(const std::string& path) {
  lucompat::LoadResult loaded = lucompat::LoadSessionFile(path);
  if (!loaded) {
    Fail(loaded.error().Describe(path));
    return std::nullopt;
  }
  return std::move(loaded.file());
}

// Builds the stand-in session; with `keep` false the model's strings move
// into it.
std::unique_ptr<hostsim::Session> Build(const std::string& path, lucompat::SessionFile& model, bool keep) {
  try {
    return keep ? lucompat::BuildSession(model) : lucompat::BuildSession(std::move(model));
  } catch (const hostsim::BuildError& e) {
    Fail(lucompat::LoadError{e.path, e.what(), std::nullopt, std::nullopt}.Describe(path));
  } catch (const std::exception& e) {
    Fail(lucompat::LoadError{"", e.what(), std::nullopt, std::nullopt}.Describe(path));
  }
  return nullptr;
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    Fail("cannot write " + lucompat::Printable(path));
    return false;
  }
  return true;
}

std::optional<std::string> FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// x.dot -> x.svg, anything else -> anything.svg.
std::string SvgPath(const std::string& dot_path) {
  if (dot_path.size() > 4 && dot_path.compare(dot_path.size() - 4, 4, ".dot") == 0)
    return dot_path.substr(0, dot_path.size() - 4) + ".svg";
  return dot_path + ".svg";
}

// Writes the scope graph to `out` ("-": standard output) and, when dot is on
// PATH and the graph is small enough, renders it next to it as SVG. Notes go
// to standard error so that they never mix with a report on standard output.
bool WriteGraph(const lucompat::SessionFile& file, hostsim::Entry entry, const std::string& out, bool svg) {
  std::string dot = lucompat::ScopeDot(file, entry);
  if (out == "-") {
    std::cout << dot;
    return true;
  }
  if (!WriteFile(out, dot)) return false;
  std::size_t nodes = lucompat::ScopeSize(file, entry);
  std::cerr << "lucompat: wrote " << lucompat::Printable(out) << " (" << nodes << " objects)\n";
  if (!svg) return true;
  std::optional<std::string> program = FindOnPath("dot");
  if (!program) {
    std::cerr << "lucompat: dot is not on PATH; no SVG rendered\n";
    return true;
  }
  if (nodes > kMaxRenderedNodes) {
    std::cerr << "lucompat: " << nodes << " objects are too many to lay out quickly; no SVG rendered\n";
    return true;
  }
  std::string svg_path = SvgPath(out);
  std::vector<std::string> args = {"dot", "-Tsvg", "-o", svg_path, out};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 0;
  if (posix_spawn(&pid, program->c_str(), nullptr, nullptr, argv.data(), environ) != 0 ||
      waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << "lucompat: dot could not render " << lucompat::Printable(svg_path) << "\n";
    return true;
  }
  std::cerr << "lucompat: wrote " << lucompat::Printable(svg_path) << "\n";
  return true;
}

// Trace text on one line: newlines and other control bytes escaped.
std::string OneLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else
      out += c;
  }
  return lucompat::Printable(out);
}

// The first ids of a list; the JSON report has them all.
std::string IdList(const std::vector<std::optional<std::string>>& ids) {
  constexpr std::size_t kShown = 20;
  if (ids.empty()) return "none";
  std::string out;
  for (std::size_t i = 0; i < ids.size() && i < kShown; ++i) {
    if (i) out += ", ";
    out += ids[i] ? lucompat::Printable(*ids[i]) : std::string("(null)");
  }
  if (ids.size() > kShown) out += ", ... (" + std::to_string(ids.size()) + " in all)";
  return out;
}

std::string Result(HRESULT hr) { return std::to_string(hr) + " (" + lucompat::HresultName(hr) + ")"; }

void PrintHuman(const lucompat::CheckReport& r, bool trace, const Colours& c) {
  std::string meaning = lucompat::KeyMeaning(r.key);
  if (r.hresult < 0 || !r.key)
    std::cout << c.Paint("No verdict", "1;33") << ": " << meaning << "; the entry returned " << Result(r.hresult)
              << ".\n";
  else if (*r.key == "No_Err")
    std::cout << c.Paint("Export allowed", "1;32") << ": " << *r.key << " (" << meaning << ").\n";
  else
    std::cout << c.Paint("Export refused", "1;31") << ": " << lucompat::Printable(*r.key) << " (" << meaning << ").\n";
  std::cout << "entry:          " << (r.entry == hostsim::Entry::Editor ? "editor" : "ids") << ", result "
            << Result(r.hresult) << "\n";
  std::cout << "identificators: " << IdList(r.identificators) << "\n";
  if (r.handoff) {
    std::cout << "hand-off:       result " << Result(r.handoff->hresult) << ", selected " << IdList(r.handoff->selected)
              << ", DWS mode " << (r.handoff->dws_mode ? std::to_string(*r.handoff->dws_mode) : std::string("not set"))
              << "\n";
  }
  if (r.balanced) {
    std::cout << "references:     balanced\n";
  } else {
    std::cout << "references:     " << c.Paint("NOT balanced", "1;31");
    for (std::size_t i = 0; i < r.problems.size(); ++i)
      std::cout << (i ? ", " : ": ") << lucompat::Printable(r.problems[i].name) << " "
                << (r.problems[i].difference > 0 ? "+" : "") << r.problems[i].difference;
    std::cout << "\n";
  }
  if (!trace) return;
  std::cout << "trace:          " << r.trace.size() << (r.trace.size() == 1 ? " line\n" : " lines\n");
  for (const auto& line : r.trace) {
    const char* colour = "0";
    switch (line.level) {
      case hostsim::TraceLevel::Enter:
      case hostsim::TraceLevel::Leave:
        colour = "36";
        break;
      case hostsim::TraceLevel::Log:
        colour = "0";
        break;
      case hostsim::TraceLevel::Warning:
        colour = "33";
        break;
      case hostsim::TraceLevel::Error:
        colour = "31";
        break;
    }
    std::string level = hostsim::TraceLevelName(line.level);
    level.resize(8, ' ');
    std::cout << "  " << c.Paint(level, colour) << OneLine(line.text) << "\n";
  }
}

hostsim::Entry EntryOf(const std::string& name, hostsim::Entry fallback) {
  if (name == "editor") return hostsim::Entry::Editor;
  if (name == "ids") return hostsim::Entry::Ids;
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Runs the export-readiness check engine on a session file of the host stand-in.\n"
      "Exit status of check: 0 export allowed (No_Err), 1 export refused (another key),\n"
      "3 the entry failed or wrote no key, 4 references not balanced, 2 usage or file error.",
      "lucompat"};
  app.set_version_flag("--version", std::string("lucompat ") + LUCOMPAT_VERSION);
  app.require_subcommand(1);
  app.fallthrough(false);

  std::string file, entry, color = "auto", dot_out, graph_out = "-", gen_out = "-", tree = "reference";
  bool rep_only = false, handoff = false, trace = false, json = false, no_svg = false;
  lucompat::GenerateOptions gen;
  std::uint64_t objects = 0;

  CLI::App* check = app.add_subcommand("check", "Run a check entry on a session file and report the verdict");
  check->add_option("FILE", file, "Session file (lucompat-session/1)")->required();
  check->add_option("--entry", entry, "Entry to run instead of the file's: editor or ids")
      ->check(CLI::IsMember({"editor", "ids"}));
  check->add_flag("--rep-only", rep_only, "Turn the representation-only switch on");
  check->add_flag("--handoff", handoff, "Hand the identificators to a batch context after the check");
  check->add_flag("--trace", trace, "Print the engine's trace lines with their levels");
  check->add_flag("--json", json, "Print the JSON report instead of the summary");
  check->add_option("--dot", dot_out, "Also write the scope graph to this .dot file (and .svg beside it)");
  check->add_option("--color", color, "Colour the summary: auto (on a terminal, unless NO_COLOR), always, never")
      ->check(CLI::IsMember({"auto", "always", "never"}));

  CLI::App* validate = app.add_subcommand("validate", "Check a session file without running anything");
  validate->add_option("FILE", file, "Session file")->required();

  CLI::App* graph = app.add_subcommand("graph", "Draw the scope of a session file as a Graphviz graph");
  graph->add_option("FILE", file, "Session file")->required();
  graph->add_option("-o,--output", graph_out, "Output .dot file ('-': standard output); x.dot also gives x.svg");
  graph->add_option("--entry", entry, "Scope of this entry instead of the file's: editor or ids")
      ->check(CLI::IsMember({"editor", "ids"}));
  graph->add_flag("--no-svg", no_svg, "Do not render an SVG even when dot is on PATH");

  CLI::App* generate = app.add_subcommand("generate", "Write a synthetic session file");
  generate->option_defaults()->always_capture_default();
  generate->add_option("--tree", tree, "Navigate as a reference tree or an occurrence tree")
      ->check(CLI::IsMember({"reference", "occurrence"}));
  generate->add_option("--fanout", gen.fanout, "Instances under each reference")->check(CLI::Range(0, 1000000));
  generate->add_option("--depth", gen.depth, "Reference levels below the root")->check(CLI::Range(0, 1000000));
  auto* objects_opt = generate->add_option("--objects", objects, "Grow to about N objects (the depth no longer limits)")
                          ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{100000000}))
                          ->default_str("");
  generate->add_option("--share", gen.share, "Chance that an instance reuses a reference of its level")
      ->check(CLI::Range(0.0, 1.0));
  generate->add_option("--unsaved", gen.unsaved, "Chance that a reference has unsaved changes")
      ->check(CLI::Range(0.0, 1.0));
  generate->add_option("--not-bsf", gen.not_bsf, "Chance that a reference is not the best so far")
      ->check(CLI::Range(0.0, 1.0));
  generate->add_option("--workspace", gen.workspace, "Chance that a reference lies in a design workspace")
      ->check(CLI::Range(0.0, 1.0));
  generate->add_option("--reps", gen.reps, "Chance that a reference carries a VEXPart representation")
      ->check(CLI::Range(0.0, 1.0));
  generate->add_option("--seed", gen.seed, "Seed of the random choices (same seed, same file)");
  generate->add_option("-o,--output", gen_out, "Output file ('-': standard output)");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);
    return Fail(std::string(e.what()) + " (see lucompat --help)");
  }

  if (*validate) {
    std::optional<lucompat::SessionFile> model = Load(file);
    if (!model || !Build(file, *model, true)) return kUsageOrFileError;
    std::cout << lucompat::Printable(file) << ": valid session file (" << model->objects.size()
              << (model->objects.size() == 1 ? " object" : " objects") << ", entry "
              << (model->entry == hostsim::Entry::Editor ? "editor" : "ids") << ")\n";
    return 0;
  }

  if (*graph) {
    std::optional<lucompat::SessionFile> model = Load(file);
    if (!model) return kUsageOrFileError;
    return WriteGraph(*model, EntryOf(entry, model->entry), graph_out, !no_svg) ? 0 : kUsageOrFileError;
  }

  if (*generate) {
    gen.occurrence = tree == "occurrence";
    if (objects_opt->count()) gen.objects = objects;
    std::string text = lucompat::GenerateSession(gen);
    if (gen_out == "-") {
      std::cout << text;
      return std::cout.flush() ? 0 : kUsageOrFileError;
    }
    return WriteFile(gen_out, text) ? 0 : kUsageOrFileError;
  }

  // check
  std::optional<lucompat::SessionFile> model = Load(file);
  if (!model) return kUsageOrFileError;
  lucompat::CheckOptions options;
  options.entry = EntryOf(entry, model->entry);
  options.rep_only = rep_only || model->rep_only;
  options.handoff = handoff;
  std::unique_ptr<hostsim::Session> session = Build(file, *model, !dot_out.empty());
  if (!session) return kUsageOrFileError;
  if (!dot_out.empty() && !WriteGraph(*model, options.entry, dot_out, true)) return kUsageOrFileError;
  lucompat::CheckReport report = lucompat::RunCheck(*session, options);
  if (json)
    std::cout << lucompat::ReportJson(report).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  else
    PrintHuman(report, trace, ChooseColours(color));
  return lucompat::ExitStatus(report);
}
