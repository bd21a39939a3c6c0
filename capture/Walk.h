// The walk of a capture: the host-wide answers, then the scope of one check
// entry object by object, every question the engine could ask of each
// object asked once, through the host contract alone.
//
// Objects are told apart by the pointers the host hands out for them: an
// object's VEXIPLMComponent is its identity, and every other interface
// pointer it was handed out through, or answered a query with, is known as
// its own. The walk holds one reference on each of these until it ends, so
// that no address is reused while it runs, and gives every one back when it
// is destroyed.
//
// Everything the walk keeps is on the plug-in heap. When an allocation
// fails, the reference at hand is given back at once, the session is marked
// (CapturedSession::failed) and the walk asks the host nothing more.
//
// The walk's members are split by what they ask the host: Walk.cpp tells
// objects apart and notes their answers; answers/ asks the host as a whole
// (HostAnswers.cpp) and each object (ObjectAnswers.cpp); navigation/ follows
// what an object leads to (Navigate.cpp) and opens a root the engine would
// open (Opening.cpp); entry/ gives each check entry's scope; writing/
// describes every object for the session file (Describe.cpp).
#pragma once

#include <cstddef>

#include "CapturedSession.h"
#include "Held.h"
#include "PluginArray.h"
#include "PointerIndex.h"
#include "VEXHost.h"
#include "answers/Interfaces.h"
#include "answers/TypeAnswers.h"

namespace lucompat_capture {

/// The host-wide answers: trace channel, frame and workshop, environment,
/// save scope and run-time switches.
void ReadHost(CapturedSession& session);

class Walk {
 public:
  /// Fills `session`, which must outlive the walk; ReadHost has run on it.
  explicit Walk(CapturedSession& session);
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;
  /// Gives back every reference the walk took.
  ~Walk();

  /// The current editor's roots, each expanded breadth-first as far as its
  /// navigation reaches, and opened when the engine would open it.
  void Editor();
  /// The identifiers of the list, in order (read only).
  void Ids(VEXListValVEXPLMID& ids);
  /// What the hand-off asks of `context`, when there is one.
  void Handoff(VEXIAdpPLMBatchContext* context);
  /// The answers that need the whole scope (the batch object service's best
  /// so far), then every object's kind, type and answers into the session.
  void Finish();

 private:
  static constexpr int kIfaces = kIfaceCount;

  /// An object met, as plain values: the pointers in it each hold one
  /// reference of the walk's, which ~Walk gives back.
  struct Seen {
    VEXBaseUnknown* ptr[kIfaces] = {};  // by interface, as VEXBaseUnknown
    int more = kNull;                   // other pointers handed out for it: a list in _more
    HRESULT query[kIfaces] = {};        // what QueryInterface answered
    bool asked[kIfaces] = {};
    bool offers[kIfaces] = {};  // shown by a query or by an operation that gives only that interface
    bool answered_null[kIfaces] = {};  // the query succeeded and gave no pointer
    bool queued[kIfaces] = {};  // its operations on that interface are asked
    VEXIAdpPLMIdentificator* identificator = nullptr;
    bool component_asked = false, identificator_asked = false;
    bool adp_id_asked = false;
    HRESULT adp_id = 0;
    bool has_type = false;
    TypeAnswers type;
    bool has_id_type = false;
    TypeAnswers id_type;  // the type its PLM identifier names
    int status = 0;
    bool bsf = true, bsf_failed = false;
    bool vexpart = false;
    bool in_workspace = false;
    bool listed = false;  // its children are known
    Links children;
    int of = kNull, instance = kNull, reference = kNull;
    bool publications_known = false;
    Links publications;
    bool opened = false;
    bool has_opens = false;
    Links opens;
    AnswerList answers;
  };
  /// One more pointer of an object's, in a list.
  struct MorePointer {
    VEXBaseUnknown* p;
    int next;
  };
  /// A navigation interface of an object whose operations are to be asked.
  struct Pending {
    int index, iface;
  };

  Seen& At(int index) { return _objects[static_cast<std::size_t>(index)]; }
  const Seen& At(int index) const { return _objects[static_cast<std::size_t>(index)]; }
  /// Whether the walk goes on: nothing has run out of room.
  bool Going() const { return !_session.failed(); }
  /// A new object, its index; kNull (NoRoom) when there is no room.
  int AddObject();

  /// The mode IsAttachedToWorkspace answers in, asked once.
  void AskWorkspaceMode();
  /// The object `p` (an interface pointer, whose reference the walk takes
  /// over) belongs to, met for the first time or again; kNull for null, and
  /// when there is no room (the reference given back).
  /// `via` is the interface `p` is a pointer of (-1: not said); `offered`
  /// says the operation that gave it gives no other interface.
  int Meet(VEXBaseUnknown* p, int via, bool offered = false);
  /// Keeps `p` as object `index`'s pointer of interface `iface` (or as one
  /// more of its pointers) and knows it as the object's from now on; a
  /// pointer kept already, or one there is no room for, is given back.
  void Keep(int index, int iface, Held<VEXBaseUnknown>&& p);
  /// Keeps `id` as the object's identificator unless it has one; given back
  /// otherwise.
  void KeepIdentificator(int index, Held<VEXIAdpPLMIdentificator>&& id);
  /// Asks what the object's component and identificator answer, once each.
  void Probe(int index);
  void AskComponent(int index);
  void AskIdentificator(int index);
  /// Queues the navigation operations of the object's interfaces.
  void Queue(int index);
  /// Asks the queued operations until none is left.
  void Drain();
  void Navigate(int index, int iface);
  /// Meets the pointers of the host's list `children` in turn (each
  /// reference taken over) as the object's children, unless they are known
  /// already; given back otherwise.
  template <class List>
  void TakeChildren(int index, HRESULT listed, const List& children, int iface);
  /// Whether the engine's expansion of root `index` fails, so that it opens
  /// the root instead.
  bool ExpansionFails(int index);
  bool OnCycle(int root, bool occurrences);
  void Open(int index, VEXOmbLifeCycleRootsBag& bag);
  /// Notes what operation `op` of object `index` answered, once.
  void Note(int index, const Answer& answer);
  void Note(int index, const char* op, HRESULT result) { Note(index, Answer{op, nullptr, -1, result}); }
  void NoteHost(const char* op, HRESULT result);
  /// The byte GetBSFMinors writes for a list of one identificator (or none).
  bool AskBsfMinors(VEXIAdpPLMIdentificator* id, unsigned char& byte);
  /// What the batch object service answers for the objects whose versioning
  /// service did not say they are the best so far.
  void AskBestSoFar();
  /// Every object's kind, type and answers into the session.
  void Describe();

  CapturedSession& _session;
  lucompat_runtime::PluginArray<Seen> _objects;
  lucompat_runtime::PluginArray<MorePointer> _more;
  PointerIndex _known;  // interface and identificator pointers
  lucompat_runtime::PluginArray<Pending> _queue;
  std::size_t _queue_head = 0;  // the next of _queue to ask
  bool _navigate = true;
  int _workspace_mode = -1;  // the mode IsAttachedToWorkspace answers in, -1: none
  int _missing = 0;          // identifiers that name no object
};

}  // namespace lucompat_capture
