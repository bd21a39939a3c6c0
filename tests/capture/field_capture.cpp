// A host in the field, for the round trip across builds: for every property
// session without call-numbered faults, both entries and both switches, it
// checks the session with the engine and writes what it gave (NAME.direct.json,
// in the shape of lucompat check --json --trace --handoff), then captures the
// same session with the capture plug-in (NAME.json). Built for Windows it runs
// under Wine, with the engine and the plug-in as DLLs, and lucompat replays
// its captures on Linux (field_round_trip.py).
//
//   field_capture OUT_FOLDER [LAST_SEED]
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "LuCompatibilityCapture.h"
#include "LuCompatibilityIntCmdEngine.h"
#include "engine_inspect.h"
#include "generator.h"
#include "hostsim/session.h"
#include "hostsim/trace.h"
#include "hostsim/values.h"
#include "session_spec.h"

namespace {

std::string Json(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Name(const hostsim::Session& session, const void* p) {
  return p ? Json(session.NameOf(p)) : std::string("null");
}

// The engine's check of `session` with the hand-off, as lucompat check reports it.
std::string Direct(hostsim::Session& session, hostsim::Entry entry, bool rep_only) {
  hostsim::CaptureSink sink;
  // The sink is a local, so the previous one has to be put back before the function returns. Its
  // lines are read after that, while it still exists.
  hostsim::TraceSink* previous = hostsim::SetTraceSink(&sink);
  session.Install();
  std::ostringstream out;
  {
    // Engine, key and context live in this block so that they are gone before Uninstall and before
    // Balanced is asked; a reference the engine still held would otherwise count against the
    // session.
    auto engine = std::make_unique<LuCompatibilityIntCmdEngine>();
    VEXUnicodeString key("");
    HRESULT hr;
    if (entry == hostsim::Entry::Editor) {
      hr = engine->CheckObjectsInEditor(key, rep_only ? 1 : 0);
    } else {
      VEXListValVEXPLMID ids;
      session.AppendIds(ids);
      hr = engine->CheckObjectsInUX(ids, key, rep_only ? 1 : 0);
    }
    const std::string text = hostsim::Text(key);
    out << "{\"hresult\": " << hr << ", \"key\": " << (text.empty() ? "null" : Json(text)) << ", \"identificators\": [";
    const VEXListPtrVEXIAdpPLMIdentificator& ids = lucompat_inspect::Identificators(*engine);
    for (int i = 1; i <= ids.Size(); ++i) out << (i > 1 ? ", " : "") << Name(session, ids[i]);
    hostsim::BatchContext context;
    // The hand-off is asked of the engine that has just made the check, after its identificators
    // were written out, so the report shows them as the check left them.
    const HRESULT handed = engine->SetPLMContext(&context);
    out << "], \"handoff\": {\"hresult\": " << handed << ", \"selected\": [";
    for (std::size_t i = 0; i < context.selected().size(); ++i)
      out << (i ? ", " : "") << (context.selected()[i].empty() ? "null" : Json(context.selected()[i]));
    out << "], \"dws_mode\": " << (context.dws_mode() ? std::to_string(*context.dws_mode()) : "null") << "}";
  }
  session.Uninstall();
  hostsim::SetTraceSink(previous);
  out << ", \"references\": {\"balanced\": " << (session.Balanced() ? "true" : "false") << "}, \"trace\": [";
  for (std::size_t i = 0; i < sink.lines().size(); ++i)
    out << (i ? ", " : "") << "{\"level\": \"" << hostsim::TraceLevelName(sink.lines()[i].level)
        << "\", \"text\": " << Json(sink.lines()[i].text) << "}";
  out << "]}\n";
  return out.str();
}

}  // namespace

// Exit status 2 means that no folder was given, 1 that a capture failed or left references
// unbalanced, 0 that the run reached its end. A seed gives at most eight runs (two flavours, two
// entries, two switch settings), so the default of 40 seeds writes at most 320 pairs of files.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: field_capture OUT_FOLDER [LAST_SEED]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const unsigned long last = argc > 2 ? std::stoul(argv[2]) : 40;
  int written = 0;
  for (unsigned long seed = 1; seed <= last; ++seed) {
    for (const auto flavour : {lucompat_property::Flavour::Faulty, lucompat_property::Flavour::Modelled}) {
      const lucompat_property::SessionSpec spec = lucompat_property::GenerateSession(seed, flavour);
      // Where a fault tied to a call number strikes depends on how many host calls come before it,
      // which a check and a capture need not share.
      if (spec.fail_call != 0) continue;
      for (const auto entry : {hostsim::Entry::Editor, hostsim::Entry::Ids}) {
        for (const bool rep_only : {false, true}) {
          // The whole case goes into the name, so runs do not overwrite each other: seed 3,
          // faulty, by identifiers with the switch on is seed3-faulty-ids-rep.
          const std::string name = folder + "/seed" + std::to_string(seed) +
                                   (flavour == lucompat_property::Flavour::Faulty ? "-faulty-" : "-modelled-") +
                                   (entry == hostsim::Entry::Editor ? "editor" : "ids") + (rep_only ? "-rep" : "");
          std::unique_ptr<hostsim::Session> direct = lucompat_property::BuildSession(spec);
          // The unnamed stream closes at the end of this statement, so the file is complete before
          // the capture starts on a fresh session of its own.
          std::ofstream(name + ".direct.json", std::ios::binary) << Direct(*direct, entry, rep_only);

          std::unique_ptr<hostsim::Session> captured = lucompat_property::BuildSession(spec);
          captured->Install();
          HRESULT hr;
          {
            hostsim::BatchContext context;
            VEXListValVEXPLMID ids;
            captured->AppendIds(ids);
            hr = LuCompatibilityCaptureSession((name + ".json").c_str(), entry == hostsim::Entry::Ids ? &ids : nullptr,
                                               rep_only ? 1 : 0, &context);
          }
          captured->Uninstall();
          // Balance is asked once the block above has dropped the context and the list. The first
          // failure ends the program and leaves the files written so far in place.
          if (hr != S_OK || !captured->Balanced()) {
            std::fprintf(stderr, "%s: the capture returned %d, references %s\n", name.c_str(), static_cast<int>(hr),
                         captured->Balanced() ? "balanced" : "not balanced");
            return 1;
          }
          ++written;
        }
      }
    }
  }
  std::printf("%d sessions checked and captured\n", written);
  return 0;
}
