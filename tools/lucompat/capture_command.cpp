// lucompat capture: loads a session into the stand-in and runs the capture
// plug-in on it as a host would, so that the file it writes can be compared
// with the one it was captured from.
#include <iostream>

#include "LuCompatibilityCapture.h"
#include "cli.h"

namespace lucompat::cli {

namespace {

struct CaptureArgs {
  std::string file;
  std::string output;
  std::string entry;
  bool rep_only = false;
};

}  // namespace

Subcommand AddCapture(CLI::App& parent) {
  auto args = std::make_shared<CaptureArgs>();
  CLI::App* capture = parent.add_subcommand(
      "capture", "Run the capture plug-in on a session, writing what it records as a session file");
  capture->add_option("FILE", args->file, "Session file ('-': standard input)")->type_name("")->required();
  capture->add_option("-o,--output", args->output, "Session file the plug-in writes")->type_name("FILE")->required();
  capture->add_option("--entry", args->entry, "Capture the scope of this entry instead of the file's: editor or ids")
      ->type_name("ENTRY")
      ->check(OneOf({"editor", "ids"}));
  capture->add_flag("--rep-only", args->rep_only,
                    "The command passes the representation-only switch on, whatever the file says");
  return {
      capture, [args] {
        if (args->output == "-") return Fail("capture writes a file: -o must name one, not standard output");
        if (RefuseOverwrite(args->output, args->file)) return kUsageOrFileError;
        std::optional<SessionOfFile> file = Load(args->file);
        if (!file) return kUsageOrFileError;
        std::string error;
        std::unique_ptr<hostsim::Session> session = std::move(file->session);
        const hostsim::Entry entry = EntryOf(args->entry, session->entry());
        const auto rep_only = static_cast<unsigned char>(session->rep_only() || args->rep_only ? 1 : 0);
        // The plug-in writes beside the output, which is put in place once
        // the capture is complete.
        std::unique_ptr<OutputFile> out = OutputFile::Open(args->output, error);
        if (!out) return Fail(error);
        const std::string writing = out->WritingPath(error);
        if (writing.empty()) return Fail(error);
        HRESULT hr = S_OK;
        {
          // As a host command would: with the session's identifiers for
          // the identifier-list entry, and a batch context of its own.
          session->Install();
          hostsim::BatchContext context;
          VEXListValVEXPLMID ids;
          session->AppendIds(ids);
          hr = LuCompatibilityCaptureSession(writing.c_str(), entry == hostsim::Entry::Ids ? &ids : nullptr,
                                             rep_only, &context);
          session->Uninstall();
          if (SUCCEEDED(hr) && !out->Commit(error)) return Fail(error);
        }
        if (FAILED(hr))
          return Fail("the capture plug-in could not write " + Printable(args->output) + " (" + HresultName(hr) + ")");
        std::cerr << "lucompat: wrote " << Printable(args->output) << " (the " << EntryName(entry)
                  << " entry's scope of " << Printable(Shown(args->file)) << ", captured by LuCompatibilityCapture "
                  << LuCompatibilityCaptureVersion() << ")\n";
        if (!session->Balanced()) {
          std::cerr << "lucompat: the capture plug-in did not give back every reference: "
                    << ProblemsText(session->Imbalances()) << "\n";
          return 4;
        }
        return Finish(0);
      }};
}

}  // namespace lucompat::cli
