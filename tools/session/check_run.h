// One check run of the engine on a stand-in session, and its report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/session.h"
#include "hostsim/trace.h"
#include "nlohmann/json.hpp"

namespace lucompat {

struct CheckOptions {
  hostsim::Entry entry = hostsim::Entry::Editor;
  bool rep_only = false;
  /// Runs SetPLMContext on a stand-in batch context after the check.
  bool handoff = false;
};

struct Handoff {
  HRESULT hresult = 0;
  /// Ids of the selected objects; nullopt for a null element.
  std::vector<std::optional<std::string>> selected;
  std::optional<int> dws_mode;
};

struct CheckReport {
  hostsim::Entry entry = hostsim::Entry::Editor;
  HRESULT hresult = 0;
  /// The message key; nullopt when the entry wrote none.
  std::optional<std::string> key;
  std::vector<hostsim::TraceLine> trace;
  /// The engine's identificators right after the entry, by object id;
  /// nullopt for a null element.
  std::vector<std::optional<std::string>> identificators;
  std::optional<Handoff> handoff;
  bool balanced = true;
  /// Ledger entries whose count is off: references handed out minus given
  /// back (a release below zero counts as -1 for each).
  std::vector<hostsim::Session::Imbalance> problems;
};

/// Installs `session`, captures the trace from the engine's construction to
/// its destruction, runs the entry, reads the identificators, optionally hands
/// off, destroys the engine and audits the ledger. Leaves no session installed
/// and the previous trace sink in place.
CheckReport RunCheck(hostsim::Session& session, const CheckOptions& options);

/// The report as the format fixes it (keys in that order).
nlohmann::ordered_json ReportJson(const CheckReport& report);

/// Exit status: 4 unbalanced references, 3 failure or no key, 1 a key other
/// than "No_Err", 0 for "No_Err".
int ExitStatus(const CheckReport& report);

/// What a key means, in a few plain words.
std::string KeyMeaning(const std::optional<std::string>& key);

/// "S_OK", "E_FAIL", "E_INVALIDARG", … or the value in hexadecimal.
std::string HresultName(HRESULT hr);

}  // namespace lucompat
