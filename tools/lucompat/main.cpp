// lucompat: runs the export-readiness engine on a session file of the host
// stand-in and reports the verdict, the trace, the hand-off and the
// reference audit; also validates, draws and generates session files.
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "cli.h"
#include "hostsim/arena.h"
#include "nearest.h"
#include "signals.h"

int main(int argc, char** argv) {
  using namespace lucompat::cli;
  signals::Install();
  UseOwnStdoutBuffer();
  // One process per command: every session and model is built once and
  // walked a few times, and fresh memory offered huge pages is dearer to
  // touch than the walks gain (check --json of 10^6 objects: 4.3 s with the
  // advice, 3.6 s without; the same at 10^5).
  hostsim::SetHugePageAdvice(false);
  CLI::App app{
      "Runs the export-readiness check engine on a session file of the host stand-in.\n"
      "Exit status of check: 0 export allowed (No_Err), 1 export refused (another key),\n"
      "3 the entry failed or wrote no key, 4 references not balanced, 2 usage or file error;\n"
      "with --strict, 5 when the export is allowed but objects of the scope were never checked.",
      "lucompat"};
  app.set_version_flag("--version", std::string("lucompat ") + LUCOMPAT_VERSION);
  app.require_subcommand(1);
  app.fallthrough(false);

  const std::vector<Subcommand> subcommands = {AddCheck(app), AddValidate(app), AddGraph(app), AddGenerate(app),
                                               AddCapture(app)};

  std::string names;
  for (const Subcommand& s : subcommands) names += (names.empty() ? "" : ", ") + s.app->get_name();
  // A first word that is no option and no subcommand is a misspelt subcommand.
  if (argc > 1 && argv[1][0] != '-') {
    const std::string word = argv[1];
    bool known = false;
    for (const Subcommand& s : subcommands) known = known || s.app->get_name() == word;
    if (!known) {
      lucompat::Nearest nearest(word);
      for (const Subcommand& s : subcommands) nearest.Consider(s.app->get_name());
      const std::string hint = nearest.found().empty() ? std::string() : " (did you mean " + nearest.found() + "?)";
      return Fail("unknown subcommand " + lucompat::QuotedPrintable(word) + hint + "; the subcommands are " + names);
    }
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);
    // Point to the help of the subcommand the error is about.
    std::string help = "lucompat --help";
    CLI::App* parsed = &app;
    for (const Subcommand& s : subcommands)
      if (s.app->parsed()) {
        help = "lucompat " + s.app->get_name() + " --help";
        parsed = s.app;
      }
    return Fail(UsageText(e, *parsed, subcommands) + " (see " + help + ")");
  }
  for (const Subcommand& s : subcommands)
    if (*s.app) return RunGuarded(s.run);
  return kUsageOrFileError;
}
