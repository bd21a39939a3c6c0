// A host command's use of the installed engine: fill it from PLM ids, hand
// the core-kind objects to a batch context, and give every reference back.
#include <iostream>

#include "LuCompatibilityIntCmdEngine.h"
#include "hostsim/builder.h"
#include "hostsim/session.h"

int main() {
  hostsim::SessionBuilder builder;
  builder.Reference("R");
  builder.Document("D");
  auto session = builder.Build();
  session->Install();

  std::cout << "marker " << ORVALIS_QMA2_INTERNAL_LuCompatibilityIntCmd() << "\n";
  hostsim::BatchContext context;
  {
    LuCompatibilityIntCmdEngine engine;
    VEXListValVEXPLMID ids;
    session->AppendIds(ids, {"R", "D"});
    engine.SetPLMIdsInPLMContext(ids);
    std::cout << "SetPLMContext " << engine.SetPLMContext(&context) << "\n";
  }
  std::cout << "selected";
  for (const std::string& id : context.selected()) std::cout << " " << id;
  std::cout << "\nbalanced " << session->Balanced() << "\n";
  session->Uninstall();
  return 0;
}
