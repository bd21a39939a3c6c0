// --update-expect: writes each file's outcome into its "expect" once the
// suite has run, and makes the results say what the files now expect.
#pragma once

#include <ostream>
#include <vector>

#include "suite.h"

namespace lucompat::cli {

/// For each result whose file ran and expects something else, rewrites the
/// file's "expect" (ReplaceFile: only while it is still the regular file of
/// the result's stamp, its owner, mode and links kept) and marks the result
/// as passing what it now expects. Prints on `lines` "updated:" and one line
/// per file changed with what changed (`a.json: key "No_Err" →
/// "ErrorMsg.NeedSave", status 0 → 1`), on standard error a line for each
/// file skipped or not written and the count; an interrupt meanwhile prints
/// which files were updated. False when an update failed (a file skipped
/// for having changed is no failure: it is named, and its result stays).
bool UpdateExpectations(std::vector<CaseResult>& results, std::ostream& lines);

}  // namespace lucompat::cli
