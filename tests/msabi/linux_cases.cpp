// Writes the cases a Microsoft-ABI build of the engine repeats: every bundled
// example and the property runs' sessions, each with the outcome the engine
// of this (Linux) build gives on it, and the captures of those sessions by
// the capture plug-in of this build.
//
//   msabi_linux_cases --examples DIR --out FILE [--seeds N]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LuCompatibilityCapture.h"
#include "capture_cases.h"
#include "case_file.h"
#include "generator.h"
#include "property_cases.h"
#include "runner.h"
#include "session_file.h"

namespace {

using lucompat_msabi::Case;
using lucompat_property::Fault;
using lucompat_property::SessionSpec;

// The session of a loaded file as a property run describes it, fed to the
// stand-in's builder the same way: every field the loader fills in. A file's
// call-numbered faults beyond the first have no place in the description.
bool ToSpec(const lucompat::SessionFile& file, SessionSpec& spec, std::string& error) {
  if (file.fail_calls.size() > 1) {
    error = "more than one call-numbered fault";
    return false;
  }
  for (const lucompat::TypeSpec& type : file.types) spec.types.emplace_back(type.name, type.parent);
  for (std::size_t k = 0; k < file.objects.size(); ++k) {
    const lucompat::ObjectSpec& o = file.objects[k];
    lucompat_property::ObjectSpec& to = spec.objects.emplace_back();
    to.id = o.id;
    to.kind = o.kind;
    if (o.type)
      to.type = *o.type;
    else
      to.no_identificator = true;
    if (o.status)
      to.status = *o.status;
    else
      to.status_unwritten = true;
    to.bsf = o.bsf;
    to.children = o.children;
    if (o.of()) to.of = std::string(*o.of());
    const lucompat::ObjectSpec::Extra& extra = o.extra();
    to.workspace = extra.workspace;
    to.extension = extra.extension;
    to.instance = extra.instance;
    to.reference = extra.reference;
    to.publications = extra.publications;
    to.opens = extra.opens;
    for (const hostsim::OpKey& op : extra.fail) to.faults.push_back(Fault{hostsim::OpName(op), E_FAIL});
    for (const lucompat::Injection& r : extra.results) to.faults.push_back(Fault{hostsim::OpName(r.op), r.result});
  }
  spec.editor_roots = file.editor;
  spec.ids = file.ids;
  spec.rep_only = file.rep_only;
  spec.host = file.host;
  for (const hostsim::OpKey& op : file.host_fail) spec.host_faults.push_back(Fault{hostsim::OpName(op), E_FAIL});
  for (const lucompat::Injection& r : file.host_results)
    spec.host_faults.push_back(Fault{hostsim::OpName(r.op), r.result});
  if (!file.fail_calls.empty()) {
    spec.fail_call = file.fail_calls.front().call;
    spec.fail_call_persistent = !file.fail_calls.front().once;
    spec.fail_call_result = file.fail_calls.front().result;
  }
  // `lucompat check --handoff`: the file's entry, then the hand-off.
  spec.calls = {file.entry == hostsim::Entry::Editor ? SessionSpec::Call::Editor : SessionSpec::Call::Ids};
  return true;
}

int Usage() {
  std::fprintf(stderr, "usage: msabi_linux_cases --examples DIR --out FILE [--seeds N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string examples, out;
  std::uint64_t seeds = lucompat_msabi::kDefaultSeeds;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--examples")
      examples = argv[i + 1];
    else if (arg == "--out")
      out = argv[i + 1];
    else if (arg == "--seeds")
      seeds = std::stoull(argv[i + 1]);
    else
      return Usage();
  }
  if (examples.empty() || out.empty() || argc % 2 == 0) return Usage();

  std::vector<std::pair<std::string, SessionSpec>> sessions;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(examples))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path& path : files) {
    lucompat::LoadResult loaded = lucompat::LoadSessionFile(path.string());
    SessionSpec spec;
    std::string error;
    if (!loaded) error = loaded.error().Describe(path.string());
    if (!loaded || !ToSpec(loaded.file(), spec, error)) {
      std::fprintf(stderr, "msabi_linux_cases: %s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
    sessions.emplace_back("example " + path.filename().string(), std::move(spec));
  }
  for (auto& session : lucompat_msabi::PropertySessions(seeds)) sessions.push_back(std::move(session));

  std::vector<Case> cases;
  cases.reserve(sessions.size());
  for (auto& [name, spec] : sessions) {
    const lucompat_property::RunRecord run = lucompat_property::Run(spec, lucompat_property::HostCallBound(spec));
    cases.push_back(Case{std::move(name), std::move(spec), lucompat_property::OutcomeFields(run)});
  }
  // The capture plug-in on the same sessions: each example and each property
  // session it can capture, with the trace channel as drawn.
  const std::string capture_file = out + ".capture.json";
  const std::size_t engine_cases = cases.size();
  for (std::size_t i = 0; i < engine_cases; ++i) {
    const Case& c = cases[i];
    if (!lucompat_msabi::Captured(c.spec) || c.name.ends_with(", trace switched")) continue;
    cases.push_back(Case{"capture " + c.name, c.spec,
                         lucompat_msabi::CaptureOutcome(c.spec, &LuCompatibilityCaptureSession,
                                                        lucompat_property::LinkedEngine(), capture_file)});
  }
  std::filesystem::remove(capture_file);
  const std::string text = lucompat_msabi::WriteCases(cases);
  // What the file says must read back as it was written: the other build
  // runs the sessions it reads.
  std::string error;
  const auto read = lucompat_msabi::ReadCases(text, error);
  if (!read || read->size() != cases.size()) {
    std::fprintf(stderr, "msabi_linux_cases: the cases do not read back: %s\n", error.c_str());
    return 1;
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& a = cases[i];
    const Case& b = (*read)[i];
    if (a.name != b.name || a.outcome != b.outcome ||
        lucompat_property::ToSessionFile(a.spec) + lucompat_property::RunNote(a.spec) !=
            lucompat_property::ToSessionFile(b.spec) + lucompat_property::RunNote(b.spec)) {
      std::fprintf(stderr, "msabi_linux_cases: %s reads back otherwise\n", a.name.c_str());
      return 1;
    }
  }
  const std::string temporary = out + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary);
    file << text;
    if (!file.flush()) {
      std::fprintf(stderr, "msabi_linux_cases: cannot write %s\n", temporary.c_str());
      return 1;
    }
  }
  std::filesystem::rename(temporary, out);
  std::printf("msabi_linux_cases: %zu cases (%zu examples, %zu captures) in %s\n", cases.size(), files.size(),
              cases.size() - engine_cases, out.c_str());
  return 0;
}
