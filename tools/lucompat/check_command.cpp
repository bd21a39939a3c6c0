// lucompat check: runs a check entry on a session file and reports what the
// engine answered.
#include <unistd.h>

#include <iostream>

#include "check_run.h"
#include "cli.h"
#include "json_writer.h"
#include "summary_writer.h"

namespace lucompat::cli {

namespace {

struct CheckArgs {
  std::string file;
  std::string entry;
  std::string color = "auto";
  std::string dot;
  bool rep_only = false;
  bool handoff = false;
  bool trace = false;
  bool json = false;
};

int Run(const CheckArgs& args) {
  if (!args.dot.empty() && RefuseGraphOverwrite(args.dot, true, args.file)) return kUsageOrFileError;
  std::optional<SessionFile> model = Load(args.file);
  if (!model) return kUsageOrFileError;
  CheckOptions options;
  options.entry = EntryOf(args.entry, model->entry);
  options.rep_only = args.rep_only || model->rep_only;
  options.handoff = args.handoff;
  std::unique_ptr<hostsim::Session> session = Build(args.file, *model, !args.dot.empty());
  if (!session) return kUsageOrFileError;
  if (!args.dot.empty() && !WriteGraph(*model, options.entry, args.dot, true)) return kUsageOrFileError;
  Report report = RunCheck(*session, options);
  if (args.json)
    WriteJson(std::cout, report);
  else
    WriteSummary(std::cout, report, {args.trace, ChooseColours(args.color, STDOUT_FILENO)});
  return ExitStatus(report);
}

}  // namespace

Subcommand AddCheck(CLI::App& parent) {
  auto args = std::make_shared<CheckArgs>();
  CLI::App* check = parent.add_subcommand("check", "Run a check entry on a session file and report the verdict");
  check->add_option("FILE", args->file, "Session file (lucompat-session/1)")->required();
  check->add_option("--entry", args->entry, "Entry to run instead of the file's: editor or ids")
      ->check(CLI::IsMember({"editor", "ids"}));
  check->add_flag("--rep-only", args->rep_only, "Turn the representation-only switch on");
  check->add_flag("--handoff", args->handoff, "Hand the identificators to a batch context after the check");
  check->add_flag("--trace", args->trace, "Print the engine's trace lines with their levels");
  check->add_flag("--json", args->json, "Print the JSON report instead of the summary");
  check->add_option("--dot", args->dot, "Also write the scope graph to this .dot file (and .svg beside it)");
  check->add_option("--color", args->color, "Colour the summary: auto (on a terminal, unless NO_COLOR), always, never")
      ->check(CLI::IsMember({"auto", "always", "never"}));
  return {check, [args] { return Run(*args); }};
}

}  // namespace lucompat::cli
