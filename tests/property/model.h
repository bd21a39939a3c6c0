// An independent model of what the engine answers on a session without
// faults (or with only the faults the generator marks as modelled): which
// components each entry collects, which identificators the engine keeps, the
// message key the verdict writes and what the hand-off selects.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "session_spec.h"

namespace lucompat_property {

/// Points the engine may settle either way; the model follows the engine's
/// settled choice.
struct ModelChoices {
  /// The reference step collects the publications of a reference without
  /// children.
  bool publications_of_childless_reference = false;
  /// The expansion collects the publications of the reference behind an
  /// occurrence root.
  bool publications_of_occurrence_root = false;
  /// The expansion collects the publications of a standalone representation
  /// root.
  bool publications_of_rep_root = false;
  /// A check entry fails when no component reached the verdict, even when
  /// its last host call succeeded, since no key was written.
  bool fails_without_verdict = true;
  /// When the versioning question fails and the batch object service fails
  /// too, the best-so-far test confirms nothing (answers 0).
  bool bsf_fallback_failure_confirms_nothing = true;
};

/// What the model knows about an HRESULT.
struct ExpectedResult {
  enum class Kind { Unknown, Exact, Failure, Success } kind = Kind::Unknown;
  HRESULT value = 0;
  static ExpectedResult Exact(HRESULT hr) { return {Kind::Exact, hr}; }
  bool Matches(HRESULT hr) const;
  std::string Describe() const;
};

struct EntryPrediction {
  ExpectedResult result;
  /// The key written; nullopt: none written. Not predicted when `key_known`
  /// is false.
  std::optional<std::string> key;
  bool key_known = true;
  /// The engine's identificator list after the entry, by object id.
  std::vector<std::string> identificators;
};

struct Prediction {
  /// One per SessionSpec::calls element.
  std::vector<EntryPrediction> calls;
  HRESULT handoff_result = E_FAIL;
  bool handoff_selects = false;
  /// Object ids the batch context gets as its selected objects.
  std::vector<std::string> selected;
  std::optional<int> dws_mode;
};

/// The model's prediction for `spec` (which must be of the modelled flavour).
Prediction Predict(const SessionSpec& spec, const ModelChoices& choices);

}  // namespace lucompat_property
