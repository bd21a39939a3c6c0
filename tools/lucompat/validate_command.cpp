// lucompat validate: checks a session file and builds its session without
// running the engine.
#include <iostream>

#include "cli.h"
#include "explain.h"
#include "report.h"

namespace lucompat::cli {

// The option writes into the string during parsing, after this function has returned, and the
// callback reads it later; the shared pointer captured by value keeps it alive for both.
Subcommand AddValidate(CLI::App& parent) {
  auto file = std::make_shared<std::string>();
  CLI::App* validate = parent.add_subcommand("validate", "Check a session file without running anything");
  validate->add_option("FILE", *file, "Session file ('-': standard input)")->type_name("")->required();
  return {validate, [file] {
            std::vector<FileWarning> warnings;
            std::optional<SessionOfFile> read = Load(*file, &warnings);
            if (!read) return kUsageOrFileError;
            // Borrowed from `read`, which must outlive its uses below. Warnings are printed after
            // the valid line and do not change the 0 given to Finish.
            const hostsim::Session& session = *read->session;
            std::cout << Printable(Shown(*file)) << ": valid session file ("
                      << Counted(session.object_count(), "object", "objects") << ", entry " << EntryName(session.entry())
                      << ")\n";
            PrintWarnings(std::cout, *file, warnings);
            return Finish(0);
          }};
}

}  // namespace lucompat::cli
