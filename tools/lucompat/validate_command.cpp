// lucompat validate: checks a session file and builds its session without
// running the engine.
#include <iostream>

#include "cli.h"
#include "report.h"

namespace lucompat::cli {

Subcommand AddValidate(CLI::App& parent) {
  auto file = std::make_shared<std::string>();
  CLI::App* validate = parent.add_subcommand("validate", "Check a session file without running anything");
  validate->add_option("FILE", *file, "Session file")->required();
  return {validate, [file] {
            std::optional<SessionFile> model = Load(*file);
            if (!model || !Build(*file, *model, true)) return kUsageOrFileError;
            std::cout << Printable(*file) << ": valid session file (" << model->objects.size()
                      << (model->objects.size() == 1 ? " object" : " objects") << ", entry " << EntryName(model->entry)
                      << ")\n";
            return 0;
          }};
}

}  // namespace lucompat::cli
