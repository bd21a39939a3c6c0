/*
 * Turns operation keys into text and parses that text back into keys. An operation's base name
 * comes from one switch, to which OpName adds an interface name after ':' or a number after '@'
 * where the operation takes one; ParseOpName tries the base names in turn and checks what follows.
 * Both directions share the same name tables, so a name that one writes is spelled as the other
 * expects. The two range tests at the end, like the parser's loop, depend on the order of the Op
 * enumerators.
 */
#include "hostsim/ops.h"

#include <array>
#include <charconv>

namespace hostsim {
namespace {

// The position in this table is the interface's numeric value, as IfaceName and ParseIfaceName
// both rely on. A name out of place would mislabel interfaces, and a missing one would leave a
// null pointer at the end, which the comparison in ParseIfaceName cannot take.
constexpr std::array<const char*, kIfaceCount> kIfaceNames = {
    "VEXIPLMComponent", "VEXIPLMNavReference",  "VEXIPLMNavInstance", "VEXIPLMNavRepInstance", "VEXIPLMNavRepReference",
    "VEXIPLMNavEntity", "VEXIPLMNavOccurrence", "PLMIPublications",   "PLMIPublication"};

// The upper bound of ParseOpName's search. An operation added behind it would still be written by
// OpName but would not parse until this constant moves.
constexpr Op kLastOp = Op::SetDWSSupportModeType;

const char* BaseName(Op op) {
  switch (op) {
    case Op::GetAdpID:
      return "GetAdpID";
    case Op::GetAdpType:
      return "GetAdpType";
    case Op::QueryInterface:
      return "QueryInterface";
    case Op::ListChildren:
      return "ListChildren";
    case Op::GetReferenceInstanceOf:
      return "GetReferenceInstanceOf";
    case Op::GetRepReferenceInstanceOf:
      return "GetRepReferenceInstanceOf";
    case Op::GetRelatedInstance:
      return "GetRelatedInstance";
    case Op::GetRelatedReference:
      return "GetRelatedReference";
    case Op::ListPublications:
      return "ListPublications";
    case Op::Next:
      return "Next";
    case Op::ComponentId:
      return "ComponentId";
    case Op::GetTodoStatus:
      return "GetTodoStatus";
    case Op::CheckIsBestSoFar:
      return "CheckIsBestSoFar";
    case Op::GetAdpIdentificatorFromPLMID:
      return "GetAdpIdentificatorFromPLMID";
    case Op::GetPLMCompFromAdpIdentificator:
      return "GetPLMCompFromAdpIdentificator";
    case Op::GetPLMCompInNavTOS:
      return "GetPLMCompInNavTOS";
    case Op::AddElement:
      return "AddElement";
    case Op::CompleteAndOpen:
      return "CompleteAndOpen";
    case Op::GetEditedRootPLMComponents:
      return "GetEditedRootPLMComponents";
    case Op::SetSelectedObjects:
      return "SetSelectedObjects";
    case Op::GetObjectManager:
      return "GetObjectManager";
    case Op::IsAttachedToWorkspace:
      return "IsAttachedToWorkspace";
    case Op::GetBSFMinors:
      return "GetBSFMinors";
    case Op::GetFrame:
      return "GetFrame";
    case Op::GetCurrentWorkshop:
      return "GetCurrentWorkshop";
    case Op::GetCurrentEditor:
      return "GetCurrentEditor";
    case Op::GetSaveScope:
      return "GetSaveScope";
    case Op::IsProcessAnyMinorActive:
      return "IsProcessAnyMinorActive";
    case Op::IsVEXQRT_DWSSuppActive:
      return "IsVEXQRT_DWSSuppActive";
    case Op::GetEnv:
      return "GetEnv";
    case Op::GetDocExtn:
      return "GetDocExtn";
    case Op::Authoring:
      return "Authoring";
    case Op::MakeUnlocker:
      return "MakeUnlocker";
    case Op::SetDWSSupportModeType:
      return "SetDWSSupportModeType";
  }
  return "?";
}

// Operations whose name carries their argument after '@'.
bool HasCountArg(Op op) {
  // OpName and ParseOpName both ask here, which keeps the written and the accepted form in step.
  return op == Op::Next || op == Op::IsAttachedToWorkspace || op == Op::MakeUnlocker || op == Op::SetDWSSupportModeType;
}

}  // namespace

const char* IfaceName(Iface iface) { return kIfaceNames[static_cast<std::size_t>(iface)]; }

std::optional<Iface> ParseIfaceName(std::string_view name) {
  for (std::size_t i = 0; i < kIfaceNames.size(); ++i)
    if (name == kIfaceNames[i]) return static_cast<Iface>(i);
  return std::nullopt;
}

// The key {Next, 3} becomes "Next@3", and {QueryInterface, 1} becomes
// "QueryInterface:VEXIPLMNavReference". For an operation without an argument in its name, arg is
// dropped.
std::string OpName(const OpKey& key) {
  std::string name = BaseName(key.op);
  if (key.op == Op::QueryInterface) {
    name += ':';
    // The range test guards the table lookup in IfaceName, which does no check of its own.
    name += key.arg >= 0 && key.arg < kIfaceCount ? IfaceName(static_cast<Iface>(key.arg)) : "?";
  } else if (HasCountArg(key.op)) {
    name += '@';
    name += std::to_string(key.arg);
  }
  return name;
}

std::optional<OpKey> ParseOpName(std::string_view name) {
  for (int i = 0; i <= static_cast<int>(kLastOp); ++i) {
    Op op = static_cast<Op>(i);
    std::string_view base = BaseName(op);
    // A matching start is not enough. "NextX" passes this test for Next but leaves "X", which is
    // no '@' argument, so the search goes on and ends in nullopt.
    if (name.substr(0, base.size()) != base) continue;
    std::string_view rest = name.substr(base.size());
    if (op == Op::QueryInterface) {
      if (rest.empty() || rest[0] != ':') continue;
      std::optional<Iface> iface = ParseIfaceName(rest.substr(1));
      if (!iface) return std::nullopt;
      return OpKey{op, static_cast<int>(*iface)};
    }
    if (HasCountArg(op)) {
      if (rest.size() < 2 || rest[0] != '@') continue;
      std::string_view digits = rest.substr(1);
      // Refuses "01" but lets a single "0" through.
      if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
      int arg = 0;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), arg);
      // from_chars stops at the first character that is no digit, so "3x" would pass as 3 without
      // the test of the end. A number too large for int is caught by the error code.
      if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
      // Draws are numbered from 1, as PubIterator::Next raises its count before it builds the key.
      if (op == Op::Next && arg < 1) return std::nullopt;
      if (op == Op::IsAttachedToWorkspace && arg != 0 && arg != 1) return std::nullopt;
      return OpKey{op, arg};
    }
    if (rest.empty()) return OpKey{op, 0};
  }
  return std::nullopt;
}

// Holds only while the per-object operations stand first in Op, with CompleteAndOpen as the last
// of them.
bool IsPerObjectOp(Op op) { return op <= Op::CompleteAndOpen; }

// Both ends belong to the range, so an operation inserted between them counts as host-wide.
bool IsHostWideOp(Op op) { return op >= Op::GetEditedRootPLMComponents && op <= Op::GetBSFMinors; }

}  // namespace hostsim
