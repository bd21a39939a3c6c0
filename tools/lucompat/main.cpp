// lucompat: runs the export-readiness engine on a session file of the host
// stand-in and reports the verdict, the trace, the hand-off and the
// reference audit; also validates, draws and generates session files.
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "cli.h"

int main(int argc, char** argv) {
  using namespace lucompat::cli;
  CLI::App app{
      "Runs the export-readiness check engine on a session file of the host stand-in.\n"
      "Exit status of check: 0 export allowed (No_Err), 1 export refused (another key),\n"
      "3 the entry failed or wrote no key, 4 references not balanced, 2 usage or file error.",
      "lucompat"};
  app.set_version_flag("--version", std::string("lucompat ") + LUCOMPAT_VERSION);
  app.require_subcommand(1);
  app.fallthrough(false);

  const std::vector<Subcommand> subcommands = {AddCheck(app), AddValidate(app), AddGraph(app), AddGenerate(app)};

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);
    return Fail(std::string(e.what()) + " (see lucompat --help)");
  }
  for (const Subcommand& s : subcommands)
    if (*s.app) return RunGuarded(s.run);
  return kUsageOrFileError;
}
