// What a capture found, as plain values on the plug-in heap: the walk fills
// it, the writer turns it into a session file. Objects are indexed in the
// order the walk first met them; a link is an index, or kNull for a null
// element. Lists of links are slices of one array of links, answers lists
// threaded through one array of answers.
//
// Every array says whether it got the room it needed; whoever fills one calls
// NoRoom() when it did not, and a session with failed() set is not written.
#pragma once

#include "PluginArray.h"
#include "VEXTypes.h"
#include "writing/Text.h"

namespace lucompat_capture {

inline constexpr int kNull = -1;

/// The kinds a session file gives an object.
enum class Kind { Reference, Instance, RepReference, RepInstance, Occurrence, Publication, Document, Other };

/// An operation that answered otherwise than the session file's defaults
/// would: written as a "fail" entry for E_FAIL, as a "results" entry else.
/// Its name in the session file is `op`, then `detail` after a colon, then
/// `number` after an at sign: "GetAdpID", "QueryInterface:VEXIPLMNavReference",
/// "Next@2".
struct Answer {
  const char* op = "";
  const char* detail = nullptr;
  int number = -1;  // -1: none
  HRESULT result = 0;
  int next = kNull;  // the list's next answer
};

/// A list of answers, in the order they were noted.
struct AnswerList {
  int first = kNull, last = kNull;
};

/// `count` links from `begin` in the session's links.
struct Links {
  int begin = 0, count = 0;
};

/// An object's PLM type in the file: none (no adapter identificator), a
/// built-in type by its name, or a made-up one ("Type<number>").
struct TypeName {
  enum class Source { None, Builtin, MadeUp } source = Source::None;
  int index = 0;  // in kBuiltins, or the made-up type's number
};

/// A made-up type and the built-in type its answers imply as its parent (-1:
/// none).
struct MadeUpType {
  int number = 0;
  int parent = -1;
};

struct CapturedObject {
  Kind kind = Kind::Other;
  TypeName type;
  int status = 0;  // to-do status
  bool bsf = true;
  bool in_workspace = false;
  bool vexpart = false;  // its document extension is "VEXPart"
  Links children;
  int of = kNull, instance = kNull, reference = kNull;
  bool has_publications = false;  // false: it offers no PLMIPublications
  Links publications;
  bool has_opens = false;  // false: not opened, or opening it loads itself alone
  Links opens;
  AnswerList answers;
  /// The queries that succeeded and gave no pointer, by interface (bit i
  /// for interface i of answers/Interfaces.h).
  unsigned null_queries = 0;
};

/// An identifier of the list: an object, or a name ("Missing<number>") that
/// names none.
struct CapturedId {
  int object = kNull;
  int missing = 0;  // used when object is kNull
};

struct CapturedSession {
  CapturedSession() = default;
  CapturedSession(const CapturedSession&) = delete;
  CapturedSession& operator=(const CapturedSession&) = delete;

  bool ids_entry = false;
  bool rep_only = false;
  bool handoff = false;  // the batch context's answers were asked

  bool trace = true;
  bool frame = true;
  Text workshop;
  bool save_scope = true;
  bool process_any_minor = false;
  int dws_support = 0;
  /// The value of the environment variable the engine reads, when it is set.
  bool has_odt_out = false;
  Text odt_out;
  bool has_bsf_minors = false;
  int bsf_minors = 0;
  AnswerList host_answers;

  /// Made-up types, at most one per parent its answers imply.
  MadeUpType types[6];
  int type_count = 0;
  lucompat_runtime::PluginArray<CapturedObject> objects;
  /// The current editor's roots, when there is a current editor.
  bool has_roots = false;
  lucompat_runtime::PluginArray<int> roots;
  lucompat_runtime::PluginArray<CapturedId> ids;

  lucompat_runtime::PluginArray<int> links;
  lucompat_runtime::PluginArray<Answer> answers;

  /// Records that an array or text did not get the room it needed.
  void NoRoom() { _no_room = true; }
  /// Whether anything of the session did not get its room: it is incomplete.
  bool failed() const { return _no_room || workshop.failed() || odt_out.failed(); }

  /// Appends `list` to the links as one slice; false (NoRoom) when there is
  /// no room.
  bool AddLinks(const lucompat_runtime::PluginArray<int>& list, Links& slice) {
    if (!links.make_room(list.size())) {
      NoRoom();
      return false;
    }
    slice.begin = static_cast<int>(links.size());
    slice.count = static_cast<int>(list.size());
    for (int link : list) links.push_back_in_room(link);
    return true;
  }
  int Link(const Links& slice, int i) const { return links[static_cast<std::size_t>(slice.begin + i)]; }

  /// Notes `answer` at the end of `list` unless the list has an answer of the
  /// same operation already; false (NoRoom) when there is no room.
  bool Note(AnswerList& list, const Answer& answer);

 private:
  bool _no_room = false;
};

}  // namespace lucompat_capture
