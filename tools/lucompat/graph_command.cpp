// lucompat graph: the scope of a session file as a Graphviz graph, rendered
// as SVG beside it when dot is on PATH.
#include <iostream>

#include "check_run.h"
#include "cli.h"
#include "dot_writer.h"
#include "expansion_count.h"
#include "graphviz.h"

namespace lucompat::cli {

namespace {

// A check that collects more components than this takes seconds and gigabytes;
// the graph is then drawn without its verdict.
constexpr std::uint64_t kMaxCheckedComponents = 2'000'000;

// Larger graphs take dot minutes to lay out; the .dot file is still written.
constexpr std::size_t kMaxRenderedNodes = 3000;
constexpr std::size_t kMaxRenderedEdges = 6000;
// What dot may take for the graphs it is given (LUCOMPAT_DOT_TIMEOUT).
constexpr double kDotSeconds = 60;

// x.dot -> x.svg, anything else -> anything.svg.
std::string SvgPath(const std::string& dot_path) {
  if (dot_path.size() > 4 && dot_path.compare(dot_path.size() - 4, 4, ".dot") == 0)
    return dot_path.substr(0, dot_path.size() - 4) + ".svg";
  return dot_path + ".svg";
}

struct GraphArgs {
  std::string file;
  std::string entry;
  std::string output = "-";
  bool no_svg = false;
};

}  // namespace

bool RefuseGraphOverwrite(const std::string& dot, bool svg, const std::string& input) {
  return RefuseOverwrite(dot, input) || (svg && dot != "-" && RefuseOverwrite(SvgPath(dot), input));
}

// Notes go to standard error so that they never mix with a report on
// standard output.
bool WriteGraph(const hostsim::Session& session, hostsim::Entry entry, const std::string& out, bool svg,
                const Report* report) {
  if (out == "-") {
    WriteScopeDot(std::cout, session, entry, report);
    return Finish(0) == 0;
  }
  // Written as it is made: a large graph is never held whole.
  ScopeShape shape;
  if (!WriteStreamed(out, [&](std::ostream& file) { shape = WriteScopeDot(file, session, entry, report); }))
    return false;
  std::cerr << "lucompat: wrote " << Printable(out) << " (" << Counted(shape.nodes, "object", "objects") << ")\n";
  if (!svg) return true;
  std::optional<std::string> program = FindOnPath("dot");
  if (!program) {
    std::cerr << "lucompat: dot is not on PATH; no SVG rendered\n";
    return true;
  }
  if (shape.nodes > kMaxRenderedNodes || shape.edges > kMaxRenderedEdges) {
    std::cerr << "lucompat: " << Counted(shape.nodes, "object", "objects") << " and "
              << Counted(shape.edges, "link", "links")
              << " are too many to lay out quickly; no SVG rendered (lucompat check FILE --html report.html "
                 "shows a scope of any size)\n";
    return true;
  }
  const std::string svg_path = SvgPath(out);
  Rendered rendered = RenderSvg(*program, ScopeDot(session, entry, report), DotTimeLimit(kDotSeconds));
  if (!rendered.svg) {
    std::cerr << "lucompat: no SVG rendered: " << rendered.failure << "\n";
    return true;
  }
  if (!WriteFile(svg_path, *rendered.svg)) return false;
  std::cerr << "lucompat: wrote " << Printable(svg_path) << "\n";
  return true;
}

Subcommand AddGraph(CLI::App& parent) {
  auto args = std::make_shared<GraphArgs>();
  CLI::App* graph = parent.add_subcommand("graph", "Draw the scope of a session file as a Graphviz graph");
  graph->add_option("FILE", args->file, "Session file")->type_name("")->required();
  graph->add_option("-o,--output", args->output, "Output .dot file ('-': standard output); x.dot also gives x.svg")
      ->type_name("FILE");
  graph->add_option("--entry", args->entry, "Scope of this entry instead of the file's: editor or ids")
      ->type_name("ENTRY")
      ->check(OneOf({"editor", "ids"}));
  graph->add_flag("--no-svg", args->no_svg, "Do not render an SVG even when dot is on PATH");
  return {graph, [args] {
            if (RefuseGraphOverwrite(args->output, !args->no_svg, args->file)) return kUsageOrFileError;
            std::optional<SessionOfFile> file = Load(args->file);
            if (!file) return kUsageOrFileError;
            std::unique_ptr<hostsim::Session> session = std::move(file->session);
            // The check runs too, so that the graph shows its verdict, unless
            // its expansion would be too large to run at once.
            CheckOptions options;
            options.entry = EntryOf(args->entry, session->entry());
            options.rep_only = session->rep_only();
            options.keep_trace = false;
            options.explain = true;
            const std::uint64_t components = CountComponents(*session, options.entry);
            if (components > kMaxCheckedComponents) {
              std::cerr << "lucompat: the check would collect " << Grouped(components)
                        << " components; the graph shows no verdict\n";
              return WriteGraph(*session, options.entry, args->output, !args->no_svg) ? 0 : kUsageOrFileError;
            }
            Report report = RunCheck(*session, options);
            return WriteGraph(*session, options.entry, args->output, !args->no_svg, &report) ? 0 : kUsageOrFileError;
          }};
}

}  // namespace lucompat::cli
