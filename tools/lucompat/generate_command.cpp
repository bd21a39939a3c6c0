// lucompat generate: writes a synthetic session file.
#include <algorithm>
#include <iostream>
#include <memory>

#include "cli.h"
#include "generate.h"
#include "saturating.h"

namespace lucompat::cli {

namespace {

struct GenerateArgs {
  GenerateOptions options;
  std::string tree = "reference";
  std::uint64_t objects = 0;
  std::string output = "-";
  // A file of more objects could not be checked on any machine of today.
  std::uint64_t max_objects = 100'000'000;
};

// References and instances of a tree without sharing (a lower bound of the
// objects of the file otherwise).
std::uint64_t UnsharedObjects(const GenerateOptions& o) {
  std::uint64_t level = 1, total = 1;
  for (int d = 0; d < o.depth && level != 0 && total != saturating::kMax; ++d) {
    level = saturating::Times(level, static_cast<std::uint64_t>(o.fanout));
    // Each reference of the level and the instance that leads to it.
    total = saturating::Add(total, saturating::Times(2, level));
  }
  return total;
}

int Run(const GenerateArgs& args, bool sized) {
  GenerateOptions options = args.options;
  options.occurrence = args.tree == "occurrence";
  if (sized) options.objects = args.objects;
  // Counted before anything is written: no half file is left behind. Without
  // sharing the tree's size is known at once.
  const std::uint64_t unshared = !sized && options.share == 0 ? UnsharedObjects(options) : 0;
  std::uint64_t objects = unshared > args.max_objects ? unshared : CountGenerated(options, args.max_objects);
  if (objects > args.max_objects) {
    objects = std::max(objects, unshared);
    return Fail(
        "the file would hold " + std::string(sized || options.share > 0 || options.reps > 0 ? "at least " : "") +
        Grouped(objects) + " objects, more than --max-objects " + Grouped(args.max_objects) + " allows");
  }
  if (args.output == "-") {
    WriteGeneratedSession(std::cout, options);
    return Finish(0);
  }
  // Only the temporary file beside the output is ever removed.
  std::string error;
  std::unique_ptr<OutputFile> out = OutputFile::Open(args.output, error);
  if (!out) return Fail(error);
  WriteGeneratedSession(out->stream(), options);
  if (!out->Commit(error)) return Fail(error);
  std::cerr << "lucompat: wrote " << Printable(args.output) << "\n";
  return 0;
}

}  // namespace

Subcommand AddGenerate(CLI::App& parent) {
  auto args = std::make_shared<GenerateArgs>();
  GenerateOptions& gen = args->options;
  CLI::App* generate = parent.add_subcommand("generate", "Write a synthetic session file");
  generate->option_defaults()->always_capture_default();
  generate->add_option("--tree", args->tree, "Navigate as a reference tree or an occurrence tree")
      ->type_name("TREE")
      ->check(OneOf({"reference", "occurrence"}));
  generate->add_option("--fanout", gen.fanout, "Instances under each reference, 0 to 1,000,000")
      ->type_name("N")
      ->check(WholeNumber(0, 1000000));
  generate->add_option("--depth", gen.depth, "Reference levels below the root, 0 to 1,000,000")
      ->type_name("N")
      ->check(WholeNumber(0, 1000000));
  CLI::Option* objects =
      generate
          ->add_option("--objects", args->objects,
                       "Grow to about N objects, 1 to 100,000,000 (the depth no longer limits)")
          ->type_name("N")
          ->check(WholeNumber(1, 100000000))
          ->default_str("");
  generate->add_option("--share", gen.share, "Chance that an instance reuses a reference of its level")
      ->type_name("CHANCE")
      ->check(Number(0.0, 1.0));
  generate->add_option("--unsaved", gen.unsaved, "Chance that a reference has unsaved changes")
      ->type_name("CHANCE")
      ->check(Number(0.0, 1.0));
  generate->add_option("--not-bsf", gen.not_bsf, "Chance that a reference is not the best so far")
      ->type_name("CHANCE")
      ->check(Number(0.0, 1.0));
  generate->add_option("--workspace", gen.workspace, "Chance that a reference lies in a design workspace")
      ->type_name("CHANCE")
      ->check(Number(0.0, 1.0));
  generate->add_option("--reps", gen.reps, "Chance that a reference carries a VEXPart representation")
      ->type_name("CHANCE")
      ->check(Number(0.0, 1.0));
  generate->add_option("--seed", gen.seed, "Seed of the random choices (same seed, same file)")
      ->type_name("N")
      ->check(WholeNumber(0, UINT64_MAX));
  generate->add_option("-o,--output", args->output, "Output file ('-': standard output)")->type_name("FILE");
  generate->add_option("--max-objects", args->max_objects, "Refuse to write a file of more objects")
      ->type_name("N")
      ->check(WholeNumber(1, UINT64_MAX));
  return {generate, [args, objects] { return Run(*args, objects->count() > 0); }};
}

}  // namespace lucompat::cli
