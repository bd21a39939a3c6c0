// Trace lines of the verdict and its tests, shared by the verdict tests.
#pragma once

#include <string>

#include "host_fixture.h"

namespace lucompat_test::verdict {

// Expected traces built from these texts are compared for equality with what the engine logs, so
// spacing, single or double colons and wording must stay exactly as they are. Tidying one breaks
// the tests that use it.
inline const TraceLine kCheck = Enter("LuCompatibilityIntCmdEngine - CheckObjects");
inline const TraceLine kNeedsSave = Leave("LuCompatibilityIntCmdEngine - Session needs to be saved");
inline const TraceLine kNoRoot = Error("LuCompatibilityIntCmdEngine:: ObjectsOptimisation - No root has been found");
inline const TraceLine kSaved = Log("LuCompatibilityIntCmdEngine - Session does not needs to be saved");
inline const TraceLine kAnyMinor =
    Log("LuCompatibilityIntCmdEngine::CheckObjectsInEditor - IsProcessAnyMinorActive is activated");
inline const TraceLine kNoNonBsf = Log("LuCompatibilityIntCmdEngine - There is no non BSF minor version in the scope");
// The two DWS outcomes differ in kind as well as in text: found is a Leave line, kNoDws a Log
// line. Both E-R outcomes are Leave lines.
inline const TraceLine kDwsFound =
    Leave("LuCompatibilityIntCmdEngine:: ObjectsOptimisation- Session has objects that belong to DWS");
inline const TraceLine kNoDws =
    Log("LuCompatibilityIntCmdEngine:: ObjectsOptimisation - Session has NO objects that belong to DWS");
inline const TraceLine kErFound =
    Leave("LuCompatibilityIntCmdEngine:: ObjectsOptimisation - Session has objects that belong to E-R type");
inline const TraceLine kNoEr =
    Leave("LuCompatibilityIntCmdEngine:: ObjectsOptimisation - Session has NO objects that belong to E-R type");

// Unsaved-change detection.
inline const TraceLine kDirtyEnter = Enter("LuCompatibilityIntCmdEngine - Detect Dirty Components");
// An empty component list has an error line of its own, so a test can tell it from kAllSaved,
// where nothing unsaved was found.
inline const TraceLine kNoComponents = Error("LuCompatibilityIntCmdEngine - No Components has been found");
inline const TraceLine kUnsaved = Leave("LuCompatibilityIntCmdEngine - a component is unsaved");
inline const TraceLine kAllSaved = Leave("LuCompatibilityIntCmdEngine - No unsaved components found");
// The name follows the text with no separator: Status("X") expects a line ending in
// "VEXPLMLogStatusX". A blank, if wanted, has to come with the name.
inline TraceLine Status(const std::string& name) { return Log("LuCompatibilityIntCmdEngine - VEXPLMLogStatus" + name); }

// Best-so-far test.
inline const TraceLine kBsfEnter = Enter("LuCompatibilityIntCmdEngine - CheckIfObjsAreBSF");
// The text is the same as that of kBsfEnter; only the kind, Enter or Leave, tells the two apart.
inline const TraceLine kBsfLeave = Leave("LuCompatibilityIntCmdEngine - CheckIfObjsAreBSF");
inline const TraceLine kNoAdpId = Warning("LuCompatibilityIntCmdEngine::CheckIfObjsAreBSF - GetAdpID just failed");
// The number is printed in decimal between angle brackets, so IsBsf(1) ends in "obj is bsf <1>".
inline TraceLine IsBsf(int value) {
  return Log("LuCompatibilityIntCmdEngine - CheckIfObjsAreBSF obj is bsf <" + std::to_string(value) + ">");
}

// Workspace membership test.
inline const TraceLine kDwsUnknown = Error(
    "LuCompatibilityIntCmdEngine::CheckIfObjsBelongToDWS- Cannot determine if data belong to Reference or DWS "
    "(Default == Export Authorised)");
inline const TraceLine kDwsAllReference =
    Log("LuCompatibilityIntCmdEngine::CheckIfObjsBelongToDWS- All Component belongs to Reference");
// Goes with answer 0 in the workspace cases: the objects are all in workspaces and the host
// reports support. Without support the same objects give kDwsAllWorkspace and answer 1.
inline const TraceLine kDwsSupported =
    Log("LuCompatibilityIntCmdEngine::CheckIfObjsBelongToDWS- Corvane Env All Components belongs to a DWS");
inline const TraceLine kDwsAllWorkspace =
    Log("LuCompatibilityIntCmdEngine::CheckIfObjsBelongToDWS- All Components belongs to a DWS, Export not allowed!");
// The workspace cases expect this for a mix of reference and workspace objects, with answer 1 even
// when support is on.
inline const TraceLine kDwsSeveral = Log(
    "LuCompatibilityIntCmdEngine::CheckIfObjsBelongToDWS- Data belongs to several workspace ! Export not allowed !");

// Core-type test over `n` identificators of which `kept` are of a core kind.
inline Lines CoreTypeTest(int n, int kept) {
  // Three lines in the order they are expected. CoreTypeTest(3, 1) gives "[3] objects to process",
  // "There are 3 PLMIds in input" and "We keep [1/3] core types". The blank and line feed that end
  // the first text are part of what is compared.
  return {
      Log("LuCompatibilityIntCmdEngine::CheckIfObjsAreNotE-RType [" + std::to_string(n) + "] objects to process \n"),
      Enter("LuCompatibilityIntCmdEngine:PLMCoreFilter - There are " + std::to_string(n) + " PLMIds in input"),
      Leave("LuCompatibilityIntCmdEngine:PLMCoreFilter - We keep [" + std::to_string(kept) + "/" + std::to_string(n) +
            "] core types")};
}
inline const TraceLine kNoCoreInput = Error("LuCompatibilityIntCmdEngine::CheckIfObjsAreNotE-RType - no input objects");

}  // namespace lucompat_test::verdict
