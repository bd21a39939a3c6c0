// Names of the host operations that a session can make fail or answer with a
// chosen HRESULT, and of the other calls its call log records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hostsim {

/// Interfaces an object of the session may offer besides VEXBaseUnknown.
enum class Iface : std::uint8_t {
  Component,        // VEXIPLMComponent
  NavReference,     // VEXIPLMNavReference
  NavInstance,      // VEXIPLMNavInstance
  NavRepInstance,   // VEXIPLMNavRepInstance
  NavRepReference,  // VEXIPLMNavRepReference
  NavEntity,        // VEXIPLMNavEntity
  NavOccurrence,    // VEXIPLMNavOccurrence
  Publications,     // PLMIPublications
  Publication,      // PLMIPublication
};
inline constexpr int kIfaceCount = 9;

/// "VEXIPLMComponent", "VEXIPLMNavReference", …, as in "QueryInterface:<name>".
const char* IfaceName(Iface iface);
std::optional<Iface> ParseIfaceName(std::string_view name);

enum class Op : std::uint8_t {
  // Per-object operations: can be made to fail on one object.
  GetAdpID,
  GetAdpType,
  QueryInterface,  // arg: the Iface
  ListChildren,
  GetReferenceInstanceOf,
  GetRepReferenceInstanceOf,
  GetRelatedInstance,
  GetRelatedReference,
  ListPublications,
  Next,  // arg: the draw of the publication iterator, from 1
  ComponentId,
  GetTodoStatus,
  CheckIsBestSoFar,
  GetAdpIdentificatorFromPLMID,
  GetPLMCompFromAdpIdentificator,
  GetPLMCompInNavTOS,
  AddElement,
  CompleteAndOpen,
  // Host-wide operations.
  GetEditedRootPLMComponents,
  SetSelectedObjects,
  GetObjectManager,
  IsAttachedToWorkspace,  // arg: the mode byte, 1 or 0
  GetBSFMinors,
  // Recorded in the call log only; answered from the session's settings.
  GetFrame,
  GetCurrentWorkshop,
  GetCurrentEditor,
  GetSaveScope,
  IsProcessAnyMinorActive,
  IsVEXQRT_DWSSuppActive,
  GetEnv,
  GetDocExtn,
  Authoring,
  MakeUnlocker,           // arg: the mode
  SetDWSSupportModeType,  // arg: the mode
};

/// An operation with its argument: the interface of a query, the draw of
/// Next, the mode byte of IsAttachedToWorkspace; 0 otherwise.
struct OpKey {
  Op op;
  int arg = 0;
  bool operator==(const OpKey&) const = default;
};

/// "GetAdpType", "QueryInterface:VEXIPLMComponent", "Next@2",
/// "IsAttachedToWorkspace@1", …
std::string OpName(const OpKey& key);
/// Parses a name as OpName writes it; nullopt for an unknown name.
std::optional<OpKey> ParseOpName(std::string_view name);

/// Operations a session file may name on an object.
bool IsPerObjectOp(Op op);
/// Operations a session file may name under host.
bool IsHostWideOp(Op op);
/// Operations that fault injection reaches (per object or host-wide).
inline bool IsFallibleOp(Op op) { return IsPerObjectOp(op) || IsHostWideOp(op); }

}  // namespace hostsim
