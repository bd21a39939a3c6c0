// lucompat generate: writes a synthetic session file.
#include <iostream>

#include "cli.h"
#include "generate.h"

namespace lucompat::cli {

namespace {

struct GenerateArgs {
  GenerateOptions options;
  std::string tree = "reference";
  std::uint64_t objects = 0;
  std::string output = "-";
};

}  // namespace

Subcommand AddGenerate(CLI::App& parent) {
  auto args = std::make_shared<GenerateArgs>();
  GenerateOptions& gen = args->options;
  CLI::App* generate = parent.add_subcommand("generate", "Write a synthetic session file");
  generate->option_defaults()->always_capture_default();
  generate->add_option("--tree", args->tree, "Navigate as a reference tree or an occurrence tree")
      ->check(CLI::IsMember({"reference", "occurrence"}));
  generate->add_option("--fanout", gen.fanout, "Instances under each reference")->check(CLI::Range(0, 1000000));
  generate->add_option("--depth", gen.depth, "Reference levels below the root")->check(CLI::Range(0, 1000000));
  CLI::Option* objects =
      generate->add_option("--objects", args->objects, "Grow to about N objects (the depth no longer limits)")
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
  generate->add_option("-o,--output", args->output, "Output file ('-': standard output)");
  return {generate, [args, objects] {
            GenerateOptions options = args->options;
            options.occurrence = args->tree == "occurrence";
            if (objects->count()) options.objects = args->objects;
            std::string text = GenerateSession(options);
            if (args->output == "-") {
              std::cout << text;
              return Finish(0);
            }
            return WriteFile(args->output, text) ? 0 : kUsageOrFileError;
          }};
}

}  // namespace lucompat::cli
