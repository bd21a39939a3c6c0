/*
 * Runs one session spec through a capture entry and flattens everything observable about the run
 * into text lines, so that two runs can be compared as plain string lists. The session is
 * installed only around the capture; balance, host calls and the written file are read once it is
 * uninstalled.
 */
#include "capture_cases.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "hostsim/session.h"

namespace lucompat_msabi {

using lucompat_property::SessionSpec;

bool Captured(const SessionSpec& spec) { return spec.fail_call == 0 && !spec.calls.empty(); }

std::vector<std::string> CaptureOutcome(const SessionSpec& spec, CaptureEntry capture,
                                        lucompat_property::EngineUnderTest& lists, const std::string& path) {
  std::vector<std::string> fields;
  std::unique_ptr<hostsim::Session> session = lucompat_property::BuildSession(spec);
  // A file left at this path by an earlier run would otherwise be read below as this run's output
  // if the capture writes none.
  std::remove(path.c_str());
  session->Install();
  session->RecordCalls(true);
  HRESULT hr;
  {
    // The inner block ends the context's lifetime before Uninstall and before the balance is
    // taken.
    hostsim::BatchContext context;
    VEXListValVEXPLMID* ids = lists.NewIds();
    session->AppendIds(*ids);
    // front() needs at least one call, which Captured checks. An Editor call passes a null list,
    // though the list is still made and deleted.
    const bool by_ids = spec.calls.front() != SessionSpec::Call::Editor;
    hr = capture(path.c_str(), by_ids ? ids : nullptr, spec.rep_only ? 1 : 0, &context);
    lists.DeleteIds(ids);
  }
  session->Uninstall();
  fields.push_back("capture result: " + std::to_string(hr));
  fields.push_back(std::string("balanced: ") + (session->Balanced() ? "yes" : "no"));
  for (const auto& imbalance : session->Imbalances())
    fields.push_back("imbalance: " + imbalance.name + " " + std::to_string(imbalance.difference));
  for (const hostsim::Session::Call& call : session->calls())
    fields.push_back("host call: " + hostsim::Session::CallText(call));
  std::ifstream file(path, std::ios::binary);
  std::string line;
  while (std::getline(file, line)) fields.push_back("file: " + line);
  return fields;
}

}  // namespace lucompat_msabi
