/*
 * Turns a seed into a random test session and also builds a fixed set of small sessions by hand. A
 * random session is drawn in stages from one number stream: objects first, then the links between
 * them, then their states, the editor, the identifiers, the host and the faults. Later stages pick
 * from the objects that earlier ones made, so the order matters. A finished draw is measured by
 * unfolding its structure from the editor roots, and is thrown away and drawn again when that
 * grows too large. The same measure gives the limit on host calls that a run is held to.
 */
#include "generator.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "hostsim/ops.h"

namespace lucompat_property {

using hostsim::Kind;
using hostsim::Link;

namespace {

// Draws from std::mt19937_64 with plain arithmetic, so that a seed gives the
// same session with every standard library.
class Rng {
 public:
  // The standard fixes the output sequence of mt19937_64 but leaves the algorithms of its
  // distributions open, which is why the draws below use the raw numbers.
  explicit Rng(std::uint64_t seed) : _gen(seed) {}
  /// 0 .. n-1 (n > 0).
  std::uint64_t Below(std::uint64_t n) { return _gen() % n; }
  /// True with probability percent / 100.
  bool Chance(int percent) { return static_cast<int>(Below(100)) < percent; }
  // The list must not be empty, as Below(0) would divide by zero. The result refers into the list,
  // so callers that pass a temporary vector copy the value within the same statement.
  template <class T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(items.size())];
  }

 private:
  std::mt19937_64 _gen;
};

// One answer per operation: a later fault on the same operation replaces the
// earlier one, as a session file can state only one.
void SetFault(std::vector<Fault>& faults, std::string op, HRESULT result) {
  for (Fault& fault : faults)
    if (fault.op == op) {
      fault.result = result;
      return;
    }
  faults.push_back({std::move(op), result});
}

// E_FAIL stands three times to be drawn in 3 of 7 cases. S_FALSE, 2 and 0x7FFFFFFF are not
// negative, so SUCCEEDED accepts them although they are not S_OK.
const std::vector<HRESULT> kOddResults = {E_FAIL, E_FAIL, E_FAIL, E_INVALIDARG, S_FALSE, 2, 0x7FFFFFFF};

// Good for one session: Make fills the members and then moves the session out. Every choice draws
// from the shared _rng, so adding, removing or moving a draw changes what the existing seeds
// produce.
class Generator {
 public:
  Generator(std::uint64_t seed, Flavour flavour) : _rng(seed), _faulty(flavour == Flavour::Faulty) {}

  SessionSpec Make() {
    // Each type is paired with its parent, and nullopt marks one without a parent. MyPart reaches
    // PLMCoreReference in two steps, through MyProduct, while LooseChild ends at Loose and reaches
    // no core type.
    _spec.types = {{"MyProduct", "PLMCoreReference"},
                   {"MyPart", "MyProduct"},
                   {"MyRep", "PLMCoreRepReference"},
                   {"MyInst", "PLMCoreInstance"},
                   {"MyDoc", "PLMDMTDocument"},
                   {"Loose", std::nullopt},
                   {"LooseChild", "Loose"}};
    // Percentages drawn once per session, so that trouble comes in clusters. The repeated zeros
    // leave half of the sessions without dirty objects, whereas a workspace value of 100 puts
    // every object into a workspace.
    _p_dirty = _rng.Pick(std::vector<int>{0, 0, 3, 15});
    _p_nonbsf = _rng.Pick(std::vector<int>{0, 0, 4, 25});
    _p_workspace = _rng.Pick(std::vector<int>{0, 0, 10, 50, 100});
    _p_odd_type = _rng.Pick(std::vector<int>{10, 10, 60});

    // Most sessions are small; some are larger, with deeper trees and more
    // sharing.
    _big = _rng.Chance(15);
    // Some modelled sessions contain themselves too: a reference below itself,
    // an occurrence below itself or standing for the reference of one above.
    _cyclic = _faulty || _rng.Chance(15);
    // At least one reference is made, since later steps take the front of _refs or pick from it
    // without checking. The other kinds may be absent, and their users test for that.
    const int references = 1 + static_cast<int>(_rng.Below(_big ? 14 : 6));
    const int reps = static_cast<int>(_rng.Below(4));
    const int publications = static_cast<int>(_rng.Below(5));
    const int documents = static_cast<int>(_rng.Below(4));
    const int others = static_cast<int>(_rng.Below(3));
    for (int i = 0; i < references; ++i) _refs.push_back(Add(Kind::Reference, "R" + std::to_string(i)));
    for (int i = 0; i < reps; ++i) _reps.push_back(Add(Kind::RepReference, "Q" + std::to_string(i)));
    for (int i = 0; i < publications; ++i) _pubs.push_back(Add(Kind::Publication, "U" + std::to_string(i)));
    for (int i = 0; i < documents; ++i) _docs.push_back(Add(Kind::Document, "D" + std::to_string(i)));
    for (int i = 0; i < others; ++i) _others.push_back(Add(Kind::Other, "X" + std::to_string(i)));

    for (int i = 0; i < references; ++i) MakeChildren(i);
    if (_rng.Chance(50)) MakeOccurrences(1 + static_cast<int>(_rng.Below(_big ? 16 : 6)));
    for (const std::string& id : _refs) MaybePublications(id);
    for (const std::string& id : _reps) MaybePublications(id);

    // Object states, once every object exists.
    for (ObjectSpec& object : _spec.objects) AssignState(object);

    MakeEditor();
    MakeIds();
    MakeHost();
    _spec.rep_only = _rng.Chance(40);
    using Call = SessionSpec::Call;
    const int order = static_cast<int>(_rng.Below(100));
    // 60 of 100 sessions check the editor and then the identifiers, 25 do it the other way round,
    // and the remaining 15 make two to four random calls or, in one of ten of those, none.
    if (order < 60) {
      _spec.calls = {Call::Editor, Call::Ids};
    } else if (order < 85) {
      _spec.calls = {Call::Ids, Call::Editor};
    } else {
      // Repeated calls on the one engine accumulate or replace its
      // identificators.
      _spec.calls.clear();
      const int count = _rng.Chance(10) ? 0 : 2 + static_cast<int>(_rng.Below(3));
      for (int i = 0; i < count; ++i)
        _spec.calls.push_back(_rng.Pick(std::vector<Call>{Call::Editor, Call::Ids, Call::FillIds}));
    }
    _spec.null_context = _rng.Chance(12);
    if (_faulty)
      MakeFaults();
    else
      MakeModelledFaults();
    // A member is not moved by a plain return, so the move is spelled out to avoid copying the
    // session. The generator must not be used afterwards.
    return std::move(_spec);
  }

 private:
  // Returns the id and not a reference, because later additions may move the objects. Entering the
  // id in _all makes the object available to AnyObject.
  std::string Add(Kind kind, std::string id) {
    ObjectSpec object;
    object.kind = kind;
    object.id = id;
    _spec.objects.push_back(std::move(object));
    _all.push_back(id);
    return id;
  }
  // Searches from the start on each call. The reference holds only until the next Add, so look the
  // object up again after adding others.
  ObjectSpec& Obj(const std::string& id) {
    for (ObjectSpec& object : _spec.objects)
      if (object.id == id) return object;
    throw std::logic_error("no object " + id);
  }
  // One counter serves every prefix, so numbers are not consecutive within a kind: an instance may
  // be I0, the next representation instance P1 and the one after that J2.
  std::string Fresh(const char* prefix) { return prefix + std::to_string(_next_id++); }
  std::string AnyObject() { return _rng.Pick(_all); }

  // Draws the child list of reference number i. Out of 100 slots about 55 are for instances, 23
  // for representation instances, 8 for nulls, 7 for documents or other objects, and 7 for any
  // object, or null in a modelled session. A slot may be dropped, so the list can be shorter than
  // count.
  void MakeChildren(int i) {
    const int count = static_cast<int>(_rng.Below(_big ? 6 : 4));
    std::vector<Link> children;
    for (int c = 0; c < count; ++c) {
      const int roll = static_cast<int>(_rng.Below(100));
      const int references = static_cast<int>(_refs.size());
      if (roll < 55) {
        std::optional<int> target;
        // Apart from this branch a target has a higher index than i, which rules out cycles. With
        // six references and i = 2, the line below gives 3 + Below(3), so 3, 4 or 5.
        if (_cyclic && _rng.Chance(20))
          target = static_cast<int>(_rng.Below(references));  // may close a cycle
        else if (i + 1 < references)
          target = i + 1 + static_cast<int>(_rng.Below(references - i - 1));
        // The last reference has no later one to point to. The slot is left out before an instance
        // is made, so no unused instance remains.
        if (!target) continue;
        std::string instance = Add(Kind::Instance, Fresh("I"));
        // Because _faulty is tested first, modelled sessions spend no draw here. In faulty ones 5
        // percent of the instances point to any object, and 3 percent of the rest get no target.
        if (_faulty && _rng.Chance(5))
          Obj(instance).of = AnyObject();
        else if (!(_faulty && _rng.Chance(3)))
          Obj(instance).of = _refs[*target];
        children.push_back(instance);
      } else if (roll < 78) {
        if (_reps.empty()) continue;
        std::string rep_instance = Add(Kind::RepInstance, Fresh("P"));
        if (_faulty && _rng.Chance(5))
          Obj(rep_instance).of = AnyObject();
        else if (!(_faulty && _rng.Chance(3)))
          Obj(rep_instance).of = _rng.Pick(_reps);
        children.push_back(rep_instance);
      } else if (roll < 86) {
        children.push_back(hostsim::kNull);
      } else if (roll < 93) {
        std::vector<std::string> odd = _others;
        odd.insert(odd.end(), _docs.begin(), _docs.end());
        if (odd.empty())
          children.push_back(hostsim::kNull);
        else
          children.push_back(_rng.Pick(odd));
      } else {
        children.push_back(_faulty ? Link(AnyObject()) : Link(hostsim::kNull));
      }
    }
    // Set only now, because the instances added in the loop may have moved the objects. A
    // reference to this one taken before the loop could dangle.
    Obj(_refs[i]).children = std::move(children);
  }

  // Grows a tree of at most count occurrences, level by level from O0, and then gives them
  // instances and references in a second pass.
  void MakeOccurrences(int count) {
    std::vector<std::string> occurrences;
    std::map<std::string, std::vector<std::string>> ancestors;
    occurrences.push_back(Add(Kind::Occurrence, "O0"));
    _occurrence_root = "O0";
    // The list is also the work queue, so it is walked by index while it grows. It can run out
    // early: if O0 draws no children, the tree stays at one occurrence whatever count says.
    for (std::size_t next = 0; next < occurrences.size() && static_cast<int>(occurrences.size()) < count; ++next) {
      // A copy, since the push_back further down may move the strings.
      const std::string parent = occurrences[next];
      const int children = static_cast<int>(_rng.Below(4));
      std::vector<Link> links;
      for (int c = 0; c < children && static_cast<int>(occurrences.size()) < count; ++c) {
        if (_rng.Chance(8)) {
          links.push_back(hostsim::kNull);
          continue;
        }
        if (_cyclic && _rng.Chance(10)) {
          // An ancestor (a cycle) or, with faults, any object at all.
          std::vector<std::string> up = ancestors[parent];
          // The parent itself is among the candidates, so an occurrence can be listed directly
          // below itself, and the list picked from is not empty.
          up.push_back(parent);
          links.push_back(!_faulty || _rng.Chance(50) ? _rng.Pick(up) : AnyObject());
          continue;
        }
        std::string child = Add(Kind::Occurrence, "O" + std::to_string(occurrences.size()));
        // The path of a child is the path of its parent plus the parent. For O3 below O1 below O0
        // it is O0, O1.
        ancestors[child] = ancestors[parent];
        ancestors[child].push_back(parent);
        occurrences.push_back(child);
        links.push_back(child);
      }
      Obj(parent).children = std::move(links);
    }
    // The reference behind each occurrence. Along a path from the root the
    // references are distinct (their index grows), as in a product whose
    // structure does not contain itself; a modelled cycle is an occurrence
    // listed below itself, which the host answers the same way every time.
    // With faults, anything goes.
    std::map<std::string, int> reference_index{{"O0", -1}};
    // Parents stand before their children in this list, so the reference of an ancestor is settled
    // before its descendants ask for it.
    for (const std::string& id : occurrences) {
      if (_rng.Chance(85)) {
        // The target of the instance is drawn independently of the occurrence's own reference
        // below, so the two may name different references.
        std::string instance = Add(Kind::Instance, Fresh("J"));
        Obj(instance).of = _rng.Pick(_refs);
        Obj(id).instance = _faulty && _rng.Chance(5) ? AnyObject() : instance;
      }
      const int references = static_cast<int>(_refs.size());
      int floor = -1;
      for (const std::string& up : ancestors[id]) floor = std::max(floor, reference_index[up]);
      if (_faulty) {
        if (_rng.Chance(90)) Obj(id).reference = _rng.Chance(5) ? AnyObject() : _rng.Pick(_refs);
      } else if (id != "O0" && floor + 1 < references && _rng.Chance(90)) {
        // Picks an index above those of the ancestors. With six references and ancestors at 1 and
        // 3, floor is 3 and the result is 4 + Below(2), so 4 or 5. Once an ancestor has the last
        // index, the test above fails and the occurrence stays without a reference.
        const int index = floor + 1 + static_cast<int>(_rng.Below(references - floor - 1));
        reference_index[id] = index;
        Obj(id).reference = _refs[index];
      } else if (id == "O0" && _rng.Chance(50)) {
        Obj(id).reference = _rng.Pick(_refs);
      }
    }
  }

  // Leaving early keeps publications unset, which is not the same as the empty list that a count
  // of 0 gives.
  void MaybePublications(const std::string& id) {
    if (!_rng.Chance(35)) return;
    const int count = static_cast<int>(_rng.Below(4));
    std::vector<Link> items;
    for (int i = 0; i < count; ++i) {
      const int roll = static_cast<int>(_rng.Below(100));
      // When there are no publications, a roll below 70 falls through to the next test and becomes
      // a null. A roll meant for a missing document likewise ends in the last branch.
      if (roll < 70 && !_pubs.empty())
        items.push_back(_rng.Pick(_pubs));
      else if (roll < 82)
        items.push_back(hostsim::kNull);
      else if (roll < 92 && !_docs.empty())
        items.push_back(_rng.Pick(_docs));
      else
        items.push_back(_faulty ? Link(AnyObject()) : Link(hostsim::kNull));
    }
    Obj(id).publications = std::move(items);
  }

  // Sets type, status, version, workspace, extension and opened components independently of each
  // other. No object is added here, which matters because the caller is looping over the objects.
  void AssignState(ObjectSpec& o) {
    const int roll = static_cast<int>(_rng.Below(100));
    if (_rng.Chance(_p_odd_type)) {
      // Undeclared does not occur in the type table of the session, so it covers a type that the
      // table cannot place.
      o.type = _rng.Pick(std::vector<std::string>{"Loose", "LooseChild", "Undeclared"});
    } else if (roll < 72) {
      // the kind's default type
    } else if (roll < 85) {
      switch (o.kind) {
        case Kind::Reference:
          o.type = _rng.Chance(50) ? "MyProduct" : "MyPart";
          break;
        case Kind::RepReference:
          o.type = "MyRep";
          break;
        case Kind::Instance:
          o.type = "MyInst";
          break;
        case Kind::Document:
          o.type = "MyDoc";
          break;
        case Kind::RepInstance:
          o.type = "PLMCoreRepInstance";
          break;
        case Kind::Publication:
        case Kind::Occurrence:
        case Kind::Other:
          o.type = _rng.Pick(std::vector<std::string>{"Loose", "PLMCoreReference", "MyRep"});
          break;
      }
    } else if (roll < 95) {
      o.type = _rng.Pick(std::vector<std::string>{"Loose", "LooseChild", "Undeclared"});
    } else {
      o.no_identificator = true;
    }

    if (_rng.Chance(_p_dirty)) {
      o.status = 1 + static_cast<int>(_rng.Below(3));
    } else {
      // Objects not drawn as dirty still vary: 75 percent get 0, 8 percent -1, 9 percent an
      // unusual number, and for the last 8 percent the status is marked as not written.
      const int s = static_cast<int>(_rng.Below(100));
      if (s < 75)
        o.status = 0;
      else if (s < 83)
        o.status = -1;
      else if (s < 92)
        o.status = _rng.Pick(std::vector<int>{4, -2, 7, 0x7FFFFFFF, -100, 99});
      else
        o.status_unwritten = true;
    }
    o.bsf = !_rng.Chance(_p_nonbsf);
    if (_rng.Chance(_p_workspace)) o.workspace = _rng.Chance(70) ? "WS1" : "WS2";
    if (o.kind == Kind::RepReference) {
      // Of the representations, 75 percent are parts, 15 percent have an empty extension and 10
      // percent are drawings.
      const int e = static_cast<int>(_rng.Below(100));
      o.extension = e < 75 ? "VEXPart" : (e < 90 ? "" : "VEXDrawing");
    } else if (_rng.Chance(10)) {
      o.extension = "VEXPart";
    }
    // These are drawn from every object made so far, so an object can be opened to itself, and the
    // same entry can occur twice.
    if (_rng.Chance(15)) {
      std::vector<Link> opens;
      const int count = 1 + static_cast<int>(_rng.Below(3));
      for (int i = 0; i < count; ++i) opens.push_back(_rng.Chance(10) ? Link(hostsim::kNull) : Link(AnyObject()));
      o.opens = std::move(opens);
    }
  }

  void MakeEditor() {
    const int roll = static_cast<int>(_rng.Below(100));
    if (roll < 6) return;  // no current editor
    std::vector<Link> roots;
    // Rolls 6 to 10 skip this block and leave an editor with an empty root list, which is a
    // different case from having no editor.
    if (roll >= 11) {
      const int count = _rng.Chance(70) ? 1 : 2 + static_cast<int>(_rng.Below(2));
      for (int i = 0; i < count; ++i) {
        // R0 is favoured with 45 of 100, because references mostly list later ones, so the
        // structure below the first can reach furthest.
        const int r = static_cast<int>(_rng.Below(100));
        if (r < 10)
          roots.push_back(hostsim::kNull);
        else if (r < 55)
          roots.push_back(_refs.front());
        else if (r < 70)
          roots.push_back(_rng.Pick(_refs));
        else if (r < 85)
          roots.push_back(_occurrence_root.empty() ? _rng.Pick(_refs) : _occurrence_root);
        else if (r < 93 && !_reps.empty())
          roots.push_back(_rng.Pick(_reps));
        else
          roots.push_back(AnyObject());
      }
    }
    _spec.editor_roots = std::move(roots);
  }

  void MakeIds() {
    const int count = static_cast<int>(_rng.Below(7));
    // NOPE ids match no object, which exercises a failed lookup. Other ids may repeat.
    for (int i = 0; i < count; ++i) _spec.ids.push_back(_rng.Chance(12) ? "NOPE" + std::to_string(i) : AnyObject());
  }

  void MakeHost() {
    hostsim::HostSettings& h = _spec.host;
    h.trace = _rng.Chance(85);
    h.frame = _rng.Chance(90);
    h.workshop = _rng.Chance(75) ? "UNIWorkshop" : "AssemblyWorkshop";
    h.save_scope = _rng.Chance(93);
    h.process_any_minor = _rng.Chance(20);
    const int d = static_cast<int>(_rng.Below(100));
    // Mode 0 is drawn in 70 of 100 sessions, 1 in 15, 2 in 10 and -1 in 5.
    h.dws_support = d < 70 ? 0 : (d < 85 ? 1 : (d < 95 ? 2 : -1));
    std::map<std::string, std::string> env;
    // An empty value is drawn as often as "1", so that a variable that is set but empty is covered
    // besides one that is missing.
    if (_rng.Chance(30)) env["XKR_ODT_OUT"] = _rng.Chance(50) ? "1" : "";
    if (_rng.Chance(20)) env["XKR_ODT_OUTPUT"] = "1";
    h.env = std::move(env);
    if (_faulty && _rng.Chance(30)) h.bsf_minors = _rng.Pick(std::vector<int>{0, 1, 5});
  }

  void MakeFaults() {
    std::vector<hostsim::Op> per_object, host_wide;
    // Goes through the operations by number, so it relies on their values having no gaps and on
    // SetDWSSupportModeType being the last. An operation placed after it would not be drawn.
    for (int op = 0; op <= static_cast<int>(hostsim::Op::SetDWSSupportModeType); ++op) {
      const auto o = static_cast<hostsim::Op>(op);
      if (hostsim::IsPerObjectOp(o)) per_object.push_back(o);
      if (hostsim::IsHostWideOp(o)) host_wide.push_back(o);
    }
    const int object_faults = static_cast<int>(_rng.Below(7));
    for (int i = 0; i < object_faults; ++i) {
      hostsim::OpKey key{_rng.Pick(per_object), 0};
      // Some operations are told apart by an argument: the interface asked for here, and a number
      // from 1 to 3 for Next. The rest keep 0.
      if (key.op == hostsim::Op::QueryInterface) key.arg = static_cast<int>(_rng.Below(hostsim::kIfaceCount));
      if (key.op == hostsim::Op::Next) key.arg = 1 + static_cast<int>(_rng.Below(3));
      SetFault(Obj(AnyObject()).faults, hostsim::OpName(key), _rng.Pick(kOddResults));
    }
    const int host_faults = static_cast<int>(_rng.Below(3));
    for (int i = 0; i < host_faults; ++i) {
      hostsim::OpKey key{_rng.Pick(host_wide), 0};
      if (key.op == hostsim::Op::IsAttachedToWorkspace) key.arg = static_cast<int>(_rng.Below(2));
      SetFault(_spec.host_faults, hostsim::OpName(key), _rng.Pick(kOddResults));
    }
    // One faulty session in four also names a failing host call by its number, 1 to 150, and about
    // a third of those make the failure persistent.
    if (_rng.Chance(25)) {
      _spec.fail_call = 1 + _rng.Below(150);
      _spec.fail_call_persistent = _rng.Chance(30);
      _spec.fail_call_result = _rng.Pick(kOddResults);
    }
  }

  // Faults whose effect the model follows: the two component lookups of the
  // identifier-list entry, the adapter identificator and type, the to-do
  // status, the versioning question with its fallback, and the answers of the
  // workspace question.
  void MakeModelledFaults() {
    // Pushed directly instead of through SetFault, since each operation is named at most once per
    // object here. The second lookup fails only together with the first, so its fallback is seen
    // both working and failing.
    for (ObjectSpec& o : _spec.objects) {
      if (_rng.Chance(6)) {
        o.faults.push_back({"GetPLMCompFromAdpIdentificator", E_FAIL});
        if (_rng.Chance(50)) o.faults.push_back({"GetPLMCompInNavTOS", E_FAIL});
      }
      if (_rng.Chance(4)) o.faults.push_back({"GetAdpID", E_FAIL});
      if (_rng.Chance(3)) o.faults.push_back({"GetAdpType", E_FAIL});
      if (_rng.Chance(3)) o.faults.push_back({_rng.Chance(50) ? "GetTodoStatus" : "ComponentId", E_FAIL});
      if (_rng.Chance(4)) o.faults.push_back({"CheckIsBestSoFar", E_FAIL});
    }
    if (_rng.Chance(25)) _spec.host_faults.push_back({"GetBSFMinors", E_FAIL});
    if (_rng.Chance(30)) _spec.host.bsf_minors = _rng.Pick(std::vector<int>{0, 1, 5});
    if (_rng.Chance(25))
      _spec.host_faults.push_back({"IsAttachedToWorkspace@1", _rng.Pick(std::vector<HRESULT>{S_FALSE, 2, E_FAIL})});
    if (_rng.Chance(20))
      _spec.host_faults.push_back({"IsAttachedToWorkspace@0", _rng.Pick(std::vector<HRESULT>{S_FALSE, E_FAIL})});
  }

  Rng _rng;
  bool _faulty;
  bool _big = false;
  bool _cyclic = false;
  SessionSpec _spec;
  int _p_dirty = 0, _p_nonbsf = 0, _p_workspace = 0, _p_odd_type = 10;
  int _next_id = 0;
  std::vector<std::string> _all, _refs, _reps, _pubs, _docs, _others;
  // Stays empty when the session has no occurrences; MakeEditor then uses a reference instead.
  std::string _occurrence_root;
};

// Every object a host call on `o` can lead the engine to.
std::vector<std::string> Links(const ObjectSpec& o) {
  // Nulls are left out, as nothing can be reached through them. The opened components are not
  // included either; UnfoldedSize adds their number separately.
  std::vector<std::string> out;
  auto add = [&](const std::vector<Link>& links) {
    for (const Link& link : links)
      if (link) out.push_back(*link);
  };
  add(o.children);
  if (o.of) out.push_back(*o.of);
  if (o.instance) out.push_back(*o.instance);
  if (o.reference) out.push_back(*o.reference);
  if (o.publications) add(*o.publications);
  return out;
}

}  // namespace

SessionSpec GenerateSession(std::uint64_t seed, Flavour flavour) {
  const std::uint64_t cap = flavour == Flavour::Modelled ? 3000 : 20000;
  // A structure whose unfolding is too large is drawn again from a derived
  // seed: the runs are meant to be many and small.
  for (std::uint64_t attempt = 0;; ++attempt) {
    // Mixes seed, attempt and flavour so that each combination starts another stream. The unsigned
    // products may wrap around, which is well defined.
    const std::uint64_t mixed = seed * 0x9E3779B97F4A7C15ull + attempt * 0xBF58476D1CE4E5B9ull +
                                (flavour == Flavour::Faulty ? 0x94D049BB133111EBull : 0);
    SessionSpec spec = Generator(mixed, flavour).Make();
    // The size is cut off at cap, so a result equal to cap means too large and only a smaller one
    // is accepted.
    if (UnfoldedSize(spec, cap) < cap) return spec;
  }
}

// Counts visits and not distinct objects. If R lists I1 and I2, both of A, the visits are R, I1,
// A, I2, A, so 5, and the root adds 1 more when it has nothing to open.
std::uint64_t UnfoldedSize(const SessionSpec& spec, std::uint64_t cap) {
  std::map<std::string, std::vector<std::string>> links;
  for (const ObjectSpec& o : spec.objects) links[o.id] = Links(o);
  std::uint64_t total = 0;
  std::set<std::string> path;
  std::function<void(const std::string&)> unfold = [&](const std::string& id) {
    if (total >= cap) return;
    ++total;
    // The visit is counted before this test, so the object that closes a cycle counts once more
    // and is not followed: C, CI, C gives 3. The path holds only the objects above, and erasing on
    // the way out lets a shared object be unfolded again elsewhere.
    if (!path.insert(id).second) return;
    for (const std::string& next : links[id]) unfold(next);
    path.erase(id);
  };
  if (spec.editor_roots)
    for (const Link& root : *spec.editor_roots) {
      if (!root) continue;
      unfold(*root);
      // A root that fails to expand is opened instead.
      if (const ObjectSpec* o = spec.Find(*root); o && o->opens)
        total += o->opens->size();
      else
        total += 1;
    }
  return std::min(total, cap);
}

std::uint64_t HostCallBound(const SessionSpec& spec) {
  // Every node of the unfolding, every object and every identifier costs the
  // engine a bounded number of host calls (queries, listing, lookups, the
  // verdict's questions); 50 covers the most expensive of them. The editor
  // entry walks the whole component list again for every root.
  const std::uint64_t roots = spec.editor_roots ? spec.editor_roots->size() : 0;
  // Uses no cap, so the whole unfolding is walked; keep the structure small. For the
  // reference_cycle session below it gives 11 + 8 objects + 1 identifier + 1 = 21 units, and with
  // one root the bound is 50 * 2 * 21 = 2100. The final 1 keeps the bound above zero for an empty
  // session.
  const std::uint64_t units = UnfoldedSize(spec, UINT64_MAX) + spec.objects.size() + spec.ids.size() + 1;
  return 50 * (roots + 1) * units;
}

namespace {

ObjectSpec& AddTo(SessionSpec& spec, Kind kind, std::string id) {
  ObjectSpec o;
  o.kind = kind;
  o.id = std::move(id);
  spec.objects.push_back(std::move(o));
  return spec.objects.back();
}

// The common start of the fixed sessions: a short type table and an empty environment, with no
// objects or editor yet.
SessionSpec Base() {
  SessionSpec spec;
  spec.types = {{"MyProduct", "PLMCoreReference"}, {"MyDoc", "PLMDMTDocument"}, {"Loose", std::nullopt}};
  spec.host.env = std::map<std::string, std::string>{};
  return spec;
}

}  // namespace

std::vector<NamedSession> SweepSessions() {
  std::vector<NamedSession> sessions;
  {
    SessionSpec s = Base();
    ObjectSpec& r = AddTo(s, Kind::Reference, "R");
    r.type = "MyProduct";
    // I1 and I2 are both of A, so its subtree is reached twice, and the null sits between two real
    // children to show whether the walk goes on after it.
    r.children = {"I1", "P1", "I2", hostsim::kNull, "I3"};
    r.publications = {"U1", "U2"};
    AddTo(s, Kind::Instance, "I1").of = "A";
    AddTo(s, Kind::RepInstance, "P1").of = "Q";
    AddTo(s, Kind::Instance, "I2").of = "A";
    AddTo(s, Kind::Instance, "I3").of = "B";
    AddTo(s, Kind::Reference, "A").children = {"I4"};
    AddTo(s, Kind::Instance, "I4").of = "C";
    ObjectSpec& q = AddTo(s, Kind::RepReference, "Q");
    q.extension = "VEXPart";
    // U1 is also listed by R and B, so one publication is reached from three owners.
    q.publications = {"U3", hostsim::kNull, "U1"};
    AddTo(s, Kind::Reference, "B").publications = {"U1", "D1"};
    AddTo(s, Kind::Reference, "C").workspace = "WS1";
    AddTo(s, Kind::Publication, "U1");
    AddTo(s, Kind::Publication, "U2").type = "Loose";
    AddTo(s, Kind::Publication, "U3");
    AddTo(s, Kind::Document, "D1");
    s.editor_roots = std::vector<Link>{"R"};
    s.ids = {"R", "Q"};
    sessions.push_back({"reference_tree", std::move(s)});
  }
  {
    SessionSpec s = Base();
    s.host.dws_support = 1;
    ObjectSpec& o = AddTo(s, Kind::Occurrence, "O");
    o.children = {"O1", "O2"};
    // The root and its child O1 stand for the same reference A, so A is repeated along one path
    // without any cycle of occurrences.
    o.reference = "A";
    ObjectSpec& o1 = AddTo(s, Kind::Occurrence, "O1");
    o1.instance = "J1";
    o1.reference = "A";
    ObjectSpec& o2 = AddTo(s, Kind::Occurrence, "O2");
    o2.instance = "J2";
    o2.reference = "B";
    o2.children = {"O3", hostsim::kNull};
    ObjectSpec& o3 = AddTo(s, Kind::Occurrence, "O3");
    o3.instance = "J3";
    o3.reference = "C";
    AddTo(s, Kind::Instance, "J1").of = "A";
    AddTo(s, Kind::Instance, "J2").of = "B";
    AddTo(s, Kind::Instance, "J3").of = "C";
    AddTo(s, Kind::Reference, "A").publications = {"U1"};
    AddTo(s, Kind::Reference, "B").status = VEXPLMLogStatusNull;
    AddTo(s, Kind::Reference, "C").workspace = "WS1";
    AddTo(s, Kind::Publication, "U1").type = "Loose";
    s.editor_roots = std::vector<Link>{"O"};
    sessions.push_back({"occurrence_tree", std::move(s)});
  }
  {
    SessionSpec s = Base();
    s.host.env = std::map<std::string, std::string>{{"XKR_ODT_OUT", "1"}};
    // The list is filled before it is checked, and the editor check comes last. No editor roots
    // are set in this session, so that check runs without an editor.
    s.calls = {SessionSpec::Call::FillIds, SessionSpec::Call::Ids, SessionSpec::Call::Editor};
    AddTo(s, Kind::Reference, "R").type = "MyProduct";
    AddTo(s, Kind::RepReference, "Q").extension = "VEXPart";
    AddTo(s, Kind::Document, "D1");
    AddTo(s, Kind::Document, "D2").type = "MyDoc";
    AddTo(s, Kind::Other, "X").type = "Loose";
    AddTo(s, Kind::Instance, "I").of = "R";
    s.ids = {"R", "D1", "NOPE", "Q", "D2", "X", "I"};
    sessions.push_back({"identifier_list", std::move(s)});
  }
  {
    SessionSpec s = Base();
    s.rep_only = true;
    ObjectSpec& root = AddTo(s, Kind::Occurrence, "Ob");
    root.type = "Loose";
    // The root has no children, so what it contributes comes from this list, null included. A is
    // named here, is reached through R and is a root of its own as well.
    root.opens = {"R", "Q", hostsim::kNull, "A"};
    AddTo(s, Kind::Reference, "R").children = {"I1"};
    AddTo(s, Kind::Instance, "I1").of = "A";
    AddTo(s, Kind::Reference, "A");
    AddTo(s, Kind::RepReference, "Q").extension = "VEXPart";
    AddTo(s, Kind::Other, "X");
    s.editor_roots = std::vector<Link>{"Ob", "A", "X"};
    s.ids = {"Q"};
    sessions.push_back({"opened_root", std::move(s)});
  }
  {
    SessionSpec s = Base();
    ObjectSpec& r = AddTo(s, Kind::Reference, "R");
    r.children = {"I1"};
    r.publications = {"U1"};
    AddTo(s, Kind::Instance, "I1").of = "A";
    AddTo(s, Kind::Reference, "A").children = {"I2", "I3"};
    // Closes the long cycle R, I1, A, I2, R. The instance I4 below closes a short one, as B
    // contains itself.
    AddTo(s, Kind::Instance, "I2").of = "R";
    AddTo(s, Kind::Instance, "I3").of = "B";
    AddTo(s, Kind::Reference, "B").children = {"I4"};
    AddTo(s, Kind::Instance, "I4").of = "B";
    AddTo(s, Kind::Publication, "U1");
    s.editor_roots = std::vector<Link>{"R"};
    s.ids = {"A"};
    sessions.push_back({"reference_cycle", std::move(s)});
  }
  {
    SessionSpec s = Base();
    ObjectSpec& o = AddTo(s, Kind::Occurrence, "O");
    o.children = {"O1"};
    ObjectSpec& o1 = AddTo(s, Kind::Occurrence, "O1");
    // Lists the occurrence above and O1 itself, so a cycle of two steps and one of a single step
    // occur in the same child list.
    o1.children = {"O", "O1"};
    o1.instance = "J";
    o1.reference = "A";
    AddTo(s, Kind::Instance, "J").of = "A";
    AddTo(s, Kind::Reference, "A").publications = {"U1"};
    AddTo(s, Kind::Publication, "U1");
    s.editor_roots = std::vector<Link>{"O"};
    sessions.push_back({"occurrence_cycle", std::move(s)});
  }
  return sessions;
}

}  // namespace lucompat_property
