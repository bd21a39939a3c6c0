// lucompat validate: checks a session file and builds its session without
// running the engine.
#include <iostream>

#include "cli.h"
#include "explain.h"
#include "report.h"

namespace lucompat::cli {

Subcommand AddValidate(CLI::App& parent) {
  auto file = std::make_shared<std::string>();
  CLI::App* validate = parent.add_subcommand("validate", "Check a session file without running anything");
  validate->add_option("FILE", *file, "Session file ('-': standard input)")->type_name("")->required();
  return {validate, [file] {
            std::vector<FileWarning> warnings;
            std::optional<SessionFile> model = Load(*file, &warnings);
            if (!model) return kUsageOrFileError;
            std::string error;
            if (!Build(*file, *model, error)) return Fail(error);
            std::cout << Printable(Shown(*file)) << ": valid session file ("
                      << Counted(model->objects.size(), "object", "objects") << ", entry " << EntryName(model->entry)
                      << ")\n";
            PrintWarnings(std::cout, *file, warnings);
            return Finish(0);
          }};
}

}  // namespace lucompat::cli
