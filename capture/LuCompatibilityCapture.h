// The capture plug-in: a library a host loads beside the engine, whose one
// entry walks what the engine would walk (the current editor, or a list of
// PLM identifiers) through the host contract, asks every question the engine
// could ask of what it meets, and writes the answers as a session file that
// `lucompat check` replays.
//
//   VEXListValVEXPLMID* ids = nullptr;  // or the command's identifiers
//   HRESULT hr = LuCompatibilityCaptureSession("C:/temp/refused.json", ids, rep_only, context);
//
// The library includes the host contract's headers alone, keeps no state
// between calls, and gives back every reference it takes before it returns.
#pragma once

#include "LuCompatibilityCaptureExport.h"
#include "VEXHost.h"

extern "C" {

/// Captures the session into the file `path` (UTF-8; written under a
/// temporary name beside it and renamed into place when complete; a device
/// or a FIFO is written directly, never replaced).
///
/// `ids` null: the editor entry's scope (the current editor's edited roots,
/// expanded as the engine expands them, a root that cannot be expanded opened
/// as the engine opens it); otherwise the identifier-list entry's scope, the
/// identifiers in their order. The list stays the caller's and is only read.
/// `rep_only` is the representation-only switch the command passes to the
/// check entry; it is recorded in the file.
/// `context` may be null. When given, the batch context is asked what the
/// hand-off asks of it (SetSelectedObjects, with an empty list, and
/// GetObjectManager, whose manager is deleted at once), so pass one the
/// command does not go on with.
///
/// Returns S_OK when the file was written, E_INVALIDARG for a null path,
/// E_OUTOFMEMORY when memory ran out (the host was asked nothing more, every
/// reference was given back and no file was written), E_FAIL when the file
/// could not be written.
LUCAPTURE_API HRESULT LuCompatibilityCaptureSession(const char* path, VEXListValVEXPLMID* ids, unsigned char rep_only,
                                                    VEXIAdpPLMBatchContext* context);

/// The library's version, "MAJOR.MINOR.PATCH", as the files it writes give it.
LUCAPTURE_API const char* LuCompatibilityCaptureVersion();
}
