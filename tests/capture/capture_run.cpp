/*
 * Runs the capture plug-in once on a hostsim session and gathers what it wrote and what it left
 * alive. The session is installed before the plug-in is called and uninstalled after, and the
 * ledger is read last. Reference imbalances, misuses and live host values are joined into one
 * text, which is empty when there are none.
 */
#include "capture_run.h"

#include <fstream>
#include <sstream>

#include "LuCompatibilityCapture.h"

namespace lucompat_capture_test {

CaptureRun CaptureTo(const std::string& file, hostsim::Session& session, hostsim::Entry entry, bool rep_only,
                     bool no_context) {
  CaptureRun run;
  run.path = file;
  const std::string& path = run.path;
  session.Install();
  {
    // The inner block ends the context and the identifier list while the session is still
    // installed, so what they hold is given back before the ledger is read.
    hostsim::BatchContext context;
    VEXListValVEXPLMID ids;
    session.AppendIds(ids);
    run.hresult = LuCompatibilityCaptureSession(path.c_str(), entry == hostsim::Entry::Ids ? &ids : nullptr,
                                                rep_only ? 1 : 0, no_context ? nullptr : &context);
  }
  session.Uninstall();
  // After a failed capture the text stays empty, and a file that was there before is not taken for
  // its result.
  if (run.hresult == S_OK) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    run.text = content.str();
  }
  run.balanced = session.Balanced();
  std::ostringstream left;
  for (const auto& i : session.Imbalances()) left << i.name << " " << i.difference << "\n";
  for (const auto& m : session.Misuses()) left << m.name << ": " << m.what << "\n";
  using V = hostsim::Session::Value;
  const std::pair<V, const char*> values[] = {
      {V::ComponentId, "component id"},     {V::Unlocker, "unlocker"}, {V::VersioningInfo, "versioning info"},
      {V::ComponentData, "component data"}, {V::Opener, "opener"},     {V::RootsBag, "roots bag"},
      {V::BatchObject, "batch object"}};
  for (const auto& [value, name] : values)
    if (session.Values(value).live != 0) left << session.Values(value).live << " " << name << " alive\n";
  run.leftovers = left.str();
  return run;
}

}  // namespace lucompat_capture_test
