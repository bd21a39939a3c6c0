// What a capture found, as plain values: the walk fills it, the writer turns
// it into a session file. Objects are indexed in the order the walk first
// met them; a link is an index, or kNull for a null element.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VEXTypes.h"

namespace lucompat_capture {

inline constexpr int kNull = -1;

/// The kinds a session file gives an object.
enum class Kind { Reference, Instance, RepReference, RepInstance, Occurrence, Publication, Document, Other };

/// An operation that answered otherwise than the session file's defaults
/// would: written as a "fail" entry for E_FAIL, as a "results" entry else.
struct Answer {
  std::string op;  // as the session file names it: "GetAdpID", "QueryInterface:VEXIPLMNavReference", "Next@2"
  HRESULT result;
};

struct CapturedObject {
  Kind kind = Kind::Other;
  /// The PLM type's name; nullopt: the object has no adapter identificator.
  std::optional<std::string> type;
  int status = 0;  // to-do status
  bool bsf = true;
  bool in_workspace = false;
  bool vexpart = false;  // its document extension is "VEXPart"
  std::vector<int> children;
  int of = kNull, instance = kNull, reference = kNull;
  /// nullopt: it offers no PLMIPublications.
  std::optional<std::vector<int>> publications;
  /// nullopt: not opened, or opening it loads itself alone.
  std::optional<std::vector<int>> opens;
  std::vector<Answer> answers;
};

struct CapturedSession {
  bool ids_entry = false;
  bool rep_only = false;
  bool handoff = false;  // the batch context's answers were asked

  bool trace = true;
  bool frame = true;
  std::string workshop;
  bool save_scope = true;
  bool process_any_minor = false;
  int dws_support = 0;
  /// The value of the environment variable the engine reads; nullopt: unset.
  std::optional<std::string> odt_out;
  std::optional<int> bsf_minors;
  std::vector<Answer> host_answers;

  /// Made-up type names with the parent their answers imply (nullopt: none).
  std::vector<std::pair<std::string, std::optional<std::string>>> types;
  std::vector<CapturedObject> objects;
  /// The current editor's roots; nullopt: there is no current editor.
  std::optional<std::vector<int>> roots;
  /// The identifiers, each an object or a name that names none.
  struct Id {
    int object = kNull;
    std::string missing;  // used when object is kNull
  };
  std::vector<Id> ids;
};

}  // namespace lucompat_capture
