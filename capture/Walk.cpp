#include "Walk.h"

#include <cstring>
#include <map>
#include <string_view>

#include "SessionText.h"

namespace lucompat_capture {

namespace {

// What COM answers for an interface an object does not offer.
constexpr HRESULT kNoInterface = static_cast<HRESULT>(0x80004002u);

enum Iface : int {
  kComponent,
  kNavReference,
  kNavInstance,
  kNavRepInstance,
  kNavRepReference,
  kNavEntity,
  kNavOccurrence,
  kPublications,
  kPublication,
};

// Queries `p` for interface `iface`.
HRESULT Query(VEXBaseUnknown* p, int iface, void** out) {
  switch (iface) {
    case kComponent:
      return p->QueryInterface(IID_VEXIPLMComponent, out);
    case kNavReference:
      return p->QueryInterface(IID_VEXIPLMNavReference, out);
    case kNavInstance:
      return p->QueryInterface(IID_VEXIPLMNavInstance, out);
    case kNavRepInstance:
      return p->QueryInterface(IID_VEXIPLMNavRepInstance, out);
    case kNavRepReference:
      return p->QueryInterface(IID_VEXIPLMNavRepReference, out);
    case kNavEntity:
      return p->QueryInterface(IID_VEXIPLMNavEntity, out);
    case kNavOccurrence:
      return p->QueryInterface(IID_VEXIPLMNavOccurrence, out);
    case kPublications:
      return p->QueryInterface(IID_PLMIPublications, out);
    default:
      return p->QueryInterface(IID_PLMIPublication, out);
  }
}

const char* NameOf(int iface) {
  switch (iface) {
    case kComponent:
      return "VEXIPLMComponent";
    case kNavReference:
      return "VEXIPLMNavReference";
    case kNavInstance:
      return "VEXIPLMNavInstance";
    case kNavRepInstance:
      return "VEXIPLMNavRepInstance";
    case kNavRepReference:
      return "VEXIPLMNavRepReference";
    case kNavEntity:
      return "VEXIPLMNavEntity";
    case kNavOccurrence:
      return "VEXIPLMNavOccurrence";
    case kPublications:
      return "PLMIPublications";
    default:
      return "PLMIPublication";
  }
}

// The pointer a successful query stored, as the base interface.
VEXBaseUnknown* AsBase(int iface, void* p) {
  if (!p) return nullptr;
  switch (iface) {
    case kComponent:
      return static_cast<VEXIPLMComponent*>(p);
    case kNavReference:
      return static_cast<VEXIPLMNavReference*>(p);
    case kNavInstance:
      return static_cast<VEXIPLMNavInstance*>(p);
    case kNavRepInstance:
      return static_cast<VEXIPLMNavRepInstance*>(p);
    case kNavRepReference:
      return static_cast<VEXIPLMNavRepReference*>(p);
    case kNavEntity:
      return static_cast<VEXIPLMNavEntity*>(p);
    case kNavOccurrence:
      return static_cast<VEXIPLMNavOccurrence*>(p);
    case kPublications:
      return static_cast<PLMIPublications*>(p);
    default:
      return static_cast<PLMIPublication*>(p);
  }
}

// The built-in types, as the engine names them.
constexpr const char* kBuiltins[] = {"PLMCoreReference", "PLMCoreRepReference", "PLMCoreInstance", "PLMCoreRepInstance",
                                     "PLMDMTDocument"};
constexpr int kDocument = 4;

Walk::TypeAnswers Answers(const VEXPLMTypeH& type) {
  Walk::TypeAnswers answers;
  for (int k = 0; k < 5; ++k) {
    const VEXPLMTypeH builtin(kBuiltins[k], VEXPLMRepositoryName_Null);
    if (type.IsKindOf(builtin) == S_OK) {
      answers.builtin = k;
      answers.exact = builtin.IsKindOf(type) == S_OK;
      break;
    }
  }
  return answers;
}

// The answers of `type`, whose reference this gives back before the handle
// made from it goes.
Walk::TypeAnswers AnswersOf(VEXIAdpType* type) {
  const VEXPLMTypeH handle(type);
  const Walk::TypeAnswers answers = Answers(handle);
  type->Release();
  return answers;
}

// Whether an object of `kind` offers `iface` in a replay.
bool KindOffers(Kind kind, int iface, bool publications) {
  switch (iface) {
    case kComponent:
      return true;
    case kNavReference:
      return kind == Kind::Reference;
    case kNavInstance:
      return kind == Kind::Instance;
    case kNavRepInstance:
      return kind == Kind::RepInstance;
    case kNavRepReference:
    case kNavEntity:
      return kind == Kind::RepReference;
    case kNavOccurrence:
      return kind == Kind::Occurrence;
    case kPublications:
      return publications;
    default:
      return kind == Kind::Publication;
  }
}

std::string TextOf(const char* text) { return text ? text : ""; }

}  // namespace

void ReadHost(CapturedSession& s) {
  s.trace = BatchTrace.ActivityIndicator != nullptr && *BatchTrace.ActivityIndicator != 0;
  if (VEXApplicationFrame* frame = VEXApplicationFrame::GetFrame()) {
    s.frame = true;
    // The name the frame returns lives until the end of the statement.
    s.workshop = TextOf(frame->GetCurrentWorkshop());
  } else {
    s.frame = false;
  }
  if (const char* value = VEXGetEnv("XKR_ODT_OUT")) s.odt_out = value;
  VEXIPLMSaveScope* scope = nullptr;
  VEXPLMEnginesToolbox::GetSaveScope(scope);
  s.save_scope = scope != nullptr;
  if (scope) scope->Release();
  s.process_any_minor = QRTRunTimeEnvironment::IsProcessAnyMinorActive() != 0;
  s.dws_support = QRTRunTimeEnvironment::IsVEXQRT_DWSSuppActive();
}

Walk::Walk(CapturedSession& session) : _session(session) {
  // Membership of a design workspace is asked object by object, in the first
  // mode the host answers.
  for (const int mode : {1, 0}) {
    const VEXListValVEXIAdpPLMIdentificator_var none;
    VEXListValVEXIAdpPLMIdentificator_var in_reference, in_workspace;
    VEXUnicodeString name("");
    const HRESULT hr = PLMCoexDwsMgmtServices::IsAttachedToWorkspace(nullptr, none, in_reference, name, in_workspace,
                                                                     static_cast<unsigned char>(mode));
    NoteHost(mode == 1 ? "IsAttachedToWorkspace@1" : "IsAttachedToWorkspace@0", hr);
    if (SUCCEEDED(hr) && _workspace_mode < 0) _workspace_mode = mode;
  }
}

Walk::~Walk() = default;

void Walk::NoteHost(std::string op, HRESULT result) {
  if (result == S_OK) return;
  for (const Answer& a : _session.host_answers)
    if (a.op == op) return;
  _session.host_answers.push_back({std::move(op), result});
}

void Walk::Note(int index, std::string op, HRESULT result) {
  std::vector<Answer>& answers = _objects[static_cast<std::size_t>(index)].answers;
  for (const Answer& a : answers)
    if (a.op == op) return;
  answers.push_back({std::move(op), result});
}

void Walk::Keep(int index, int iface, Held<VEXBaseUnknown>&& p) {
  if (!p) return;
  Seen& o = _objects[static_cast<std::size_t>(index)];
  // A pointer held already: the duplicate reference goes with `p`.
  for (const Held<VEXBaseUnknown>& kept : o.ptr)
    if (kept.get() == p.get() && (iface < 0 || o.ptr[iface])) return;
  for (const Held<VEXBaseUnknown>& kept : o.more)
    if (kept.get() == p.get()) return;
  _known.emplace(p.get(), index);
  if (iface >= 0 && !o.ptr[iface])
    o.ptr[iface] = std::move(p);
  else
    o.more.push_back(std::move(p));
}

int Walk::Meet(VEXBaseUnknown* pointer, int via, bool offered) {
  if (!pointer) return kNull;
  Held<VEXBaseUnknown> p(pointer);
  int index = kNull;
  if (auto it = _known.find(p.get()); it != _known.end()) {
    index = it->second;
    Keep(index, via, std::move(p));
  } else {
    // Who it is: its component first, then every interface it offers.
    Held<VEXBaseUnknown> got[kIfaces];
    HRESULT query[kIfaces] = {};
    for (int i = 0; i < kIfaces && index == kNull; ++i) {
      void* q = nullptr;
      query[i] = Query(p.get(), i, &q);
      got[i] = Held<VEXBaseUnknown>(AsBase(i, q));
      if (got[i])
        if (auto found = _known.find(got[i].get()); found != _known.end()) index = found->second;
    }
    if (index == kNull) {
      index = static_cast<int>(_objects.size());
      Seen& o = _objects.emplace_back();
      for (int i = 0; i < kIfaces; ++i) {
        o.asked[i] = true;
        o.query[i] = query[i];
        o.offers[i] = static_cast<bool>(got[i]);
      }
    }
    for (int i = 0; i < kIfaces; ++i) Keep(index, i, std::move(got[i]));
    Keep(index, via, std::move(p));
  }
  if (offered && via >= 0) _objects[static_cast<std::size_t>(index)].offers[via] = true;
  Probe(index);
  Queue(index);
  return index;
}

void Walk::Probe(int index) {
  Seen& o = _objects[static_cast<std::size_t>(index)];
  if (o.ptr[kComponent] && !o.component_asked) AskComponent(index);
  if (o.identificator && !o.identificator_asked) AskIdentificator(index);
}

void Walk::AskComponent(int index) {
  Seen& o = _objects[static_cast<std::size_t>(index)];
  o.component_asked = true;
  auto* component = static_cast<VEXIPLMComponent*>(o.ptr[kComponent].get());

  VEXIAdpPLMIdentificator* id = nullptr;
  o.adp_id = component->GetAdpID(id);
  o.adp_id_asked = true;
  if (id) {
    Held<VEXIAdpPLMIdentificator> held(id);
    if (!o.identificator) {
      _known.emplace(id, index);
      o.identificator = std::move(held);
    }
  }

  {
    VEXComponentId cid;
    const HRESULT got = VEXComponentId::Get(component, cid);
    if (got != S_OK) Note(index, "ComponentId", got);
    if (SUCCEEDED(got) && !cid.IsNull()) {
      VEXPLMLogStatus status = VEXPLMLogStatusError;
      const HRESULT read = cid.GetTodoStatus(status, 0);
      if (read != S_OK) Note(index, "GetTodoStatus", read);
      if (SUCCEEDED(read)) o.status = static_cast<int>(status);
    }
  }
  {
    VEXPLMClientCoreVersioningInfo versioning;
    unsigned char bsf = 1;
    const HRESULT asked = versioning.CheckIsBestSoFar(component, bsf);
    if (asked != S_OK) Note(index, "CheckIsBestSoFar", asked);
    if (SUCCEEDED(asked))
      o.bsf = bsf != 0;
    else
      o.bsf_failed = true;
  }
  {
    const VEXUnicodeString extension = QRTPLMServices::GetDocExtn(VEXIPLMComponent_var(component));
    o.vexpart = extension == "VEXPart";
  }
}

void Walk::AskIdentificator(int index) {
  Seen& o = _objects[static_cast<std::size_t>(index)];
  o.identificator_asked = true;
  VEXIAdpPLMIdentificator* id = o.identificator.get();
  VEXIAdpType* type = nullptr;
  const HRESULT typed = id->GetAdpType(type);
  if (typed != S_OK) Note(index, "GetAdpType", typed);
  if (type) {
    o.type = AnswersOf(type);
    o.has_type = true;
  }
  if (_workspace_mode >= 0) {
    VEXListValVEXIAdpPLMIdentificator_var ids, in_reference, in_workspace;
    ids.Append(VEXIAdpPLMIdentificator_var(id));
    VEXUnicodeString name("");
    const HRESULT hr = PLMCoexDwsMgmtServices::IsAttachedToWorkspace(nullptr, ids, in_reference, name, in_workspace,
                                                                     static_cast<unsigned char>(_workspace_mode));
    if (SUCCEEDED(hr)) o.in_workspace = in_reference.Size() == 0;
  }
}

void Walk::Queue(int index) {
  if (!_navigate) return;
  Seen& o = _objects[static_cast<std::size_t>(index)];
  for (int i : {kNavReference, kNavInstance, kNavRepInstance, kNavOccurrence, kPublications}) {
    if (o.ptr[i] && !o.queued[i]) {
      o.queued[i] = true;
      _queue.emplace_back(index, i);
    }
  }
}

void Walk::Drain() {
  while (!_queue.empty()) {
    const auto [index, iface] = _queue.front();
    _queue.pop_front();
    Navigate(index, iface);
  }
}

void Walk::TakeChildren(int index, HRESULT listed, std::vector<Held<VEXBaseUnknown>>&& children, int iface) {
  if (listed != S_OK) Note(index, "ListChildren", listed);
  if (FAILED(listed) || _objects[static_cast<std::size_t>(index)].listed) return;  // the references go with `children`
  std::vector<int> met;
  met.reserve(children.size());
  for (Held<VEXBaseUnknown>& child : children) met.push_back(Meet(child.Take(), iface));
  Seen& o = _objects[static_cast<std::size_t>(index)];
  o.listed = true;
  o.children = std::move(met);
}

void Walk::Navigate(int index, int iface) {
  // An operation that gives an object answers S_OK with it, or E_FAIL
  // without when there is none, unless the host says otherwise.
  auto note_link = [&](const char* op, HRESULT hr, const void* p) {
    if (p ? hr != S_OK : hr != E_FAIL) Note(index, op, hr);
  };
  VEXBaseUnknown* self = _objects[static_cast<std::size_t>(index)].ptr[iface].get();
  switch (iface) {
    case kNavReference: {
      VEXListPtrVEXIPLMNavEntity children(0);
      int options = 0;
      const HRESULT hr = static_cast<VEXIPLMNavReference*>(self)->ListChildren(children, &options, 0);
      std::vector<Held<VEXBaseUnknown>> taken;
      const VEXListPtrVEXIPLMNavEntity& listed = children;
      for (int i = 1; i <= listed.Size(); ++i) taken.emplace_back(static_cast<VEXBaseUnknown*>(listed[i]));
      TakeChildren(index, hr, std::move(taken), kNavEntity);
      break;
    }
    case kNavOccurrence: {
      auto* occurrence = static_cast<VEXIPLMNavOccurrence*>(self);
      VEXListPtrVEXIPLMNavOccurrence children(0);
      const HRESULT hr = occurrence->ListChildren(children);
      std::vector<Held<VEXBaseUnknown>> taken;
      const VEXListPtrVEXIPLMNavOccurrence& listed = children;
      for (int i = 1; i <= listed.Size(); ++i) taken.emplace_back(static_cast<VEXBaseUnknown*>(listed[i]));
      TakeChildren(index, hr, std::move(taken), kNavOccurrence);

      VEXBaseUnknown* instance = nullptr;
      const HRESULT got_instance = occurrence->GetRelatedInstance(instance);
      note_link("GetRelatedInstance", got_instance, instance);
      const int instance_index = Meet(instance, -1);
      VEXIPLMNavReference* reference = nullptr;
      const HRESULT got_reference = occurrence->GetRelatedReference(reference);
      note_link("GetRelatedReference", got_reference, reference);
      const int reference_index = Meet(reference, kNavReference);
      Seen& o = _objects[static_cast<std::size_t>(index)];
      o.instance = instance_index;
      o.reference = reference_index;
      break;
    }
    case kNavInstance: {
      VEXIPLMNavReference* reference = nullptr;
      const HRESULT hr = static_cast<VEXIPLMNavInstance*>(self)->GetReferenceInstanceOf(reference);
      note_link("GetReferenceInstanceOf", hr, reference);
      const int of = Meet(reference, kNavReference, true);
      _objects[static_cast<std::size_t>(index)].of = of;
      break;
    }
    case kNavRepInstance: {
      VEXIPLMNavRepReference* rep_reference = nullptr;
      const HRESULT hr = static_cast<VEXIPLMNavRepInstance*>(self)->GetRepReferenceInstanceOf(rep_reference);
      note_link("GetRepReferenceInstanceOf", hr, rep_reference);
      const int of = Meet(rep_reference, kNavRepReference, true);
      _objects[static_cast<std::size_t>(index)].of = of;
      break;
    }
    case kPublications: {
      PublicationIterator* iterator = nullptr;
      const HRESULT hr = static_cast<PLMIPublications*>(self)->ListPublications(iterator);
      if (hr != S_OK) Note(index, "ListPublications", hr);
      Held<PublicationIterator> held(iterator);
      std::vector<int> items;
      for (int draw = 1; held; ++draw) {
        VEXBaseUnknown* item = nullptr;
        const HRESULT next = held->Next(item);
        Held<VEXBaseUnknown> drawn(item);
        const std::string op = "Next@" + std::to_string(draw);
        if (FAILED(next) || !drawn) {
          if (FAILED(next)) Note(index, op, next);
          break;
        }
        if (next != S_OK) Note(index, op, next);
        items.push_back(Meet(drawn.Take(), -1));
      }
      Seen& o = _objects[static_cast<std::size_t>(index)];
      if (!o.publications_known) {
        o.publications_known = true;
        o.publications = std::move(items);
      }
      break;
    }
    default:
      break;
  }
}

namespace {

// Whether a cycle is reachable from `start` in the graph `links` gives the
// edges of (kNull targets ignored): depth first, a node reached again while
// it is still being walked lies on a cycle.
template <class Links>
bool CycleFrom(int start, std::size_t nodes, Links links) {
  enum : char { kWhite, kGrey, kBlack };
  std::vector<char> colour(nodes, kWhite);
  std::vector<std::pair<int, std::vector<int>>> stack;
  stack.emplace_back(start, links(start));
  colour[static_cast<std::size_t>(start)] = kGrey;
  while (!stack.empty()) {
    if (stack.back().second.empty()) {
      colour[static_cast<std::size_t>(stack.back().first)] = kBlack;
      stack.pop_back();
      continue;
    }
    const int next = stack.back().second.back();
    stack.back().second.pop_back();
    if (next == kNull) continue;
    if (colour[static_cast<std::size_t>(next)] == kGrey) return true;
    if (colour[static_cast<std::size_t>(next)] == kWhite) {
      colour[static_cast<std::size_t>(next)] = kGrey;
      stack.emplace_back(next, links(next));
    }
  }
  return false;
}

}  // namespace

// The engine gives up a root whose expansion meets an ancestor again: in a
// reference tree a reference below itself, in an occurrence tree an
// occurrence that stands for the same reference as one above it (the root
// standing for itself). Both are judged here on links that hold at least the
// engine's, so a root is opened whenever the engine may give it up; opening
// one more root than the engine would changes nothing a replay shows.
bool Walk::OnCycle(int root, bool occurrences) const {
  const std::size_t n = _objects.size();
  auto seen = [&](int index) -> const Seen& { return _objects[static_cast<std::size_t>(index)]; };
  if (!occurrences)
    return CycleFrom(root, n, [&](int index) {
      std::vector<int> out = seen(index).children;
      out.push_back(seen(index).of);
      return out;
    });
  // Occurrences by the reference each stands for.
  auto identity = [&](int index) {
    return index == root || seen(index).reference == kNull ? index : seen(index).reference;
  };
  std::vector<std::vector<int>> edges(n);
  std::vector<char> reached(n, 0);
  std::vector<int> pending{root};
  reached[static_cast<std::size_t>(root)] = 1;
  while (!pending.empty()) {
    const int index = pending.back();
    pending.pop_back();
    for (int child : seen(index).children) {
      if (child == kNull) continue;
      edges[static_cast<std::size_t>(identity(index))].push_back(identity(child));
      if (!reached[static_cast<std::size_t>(child)]) {
        reached[static_cast<std::size_t>(child)] = 1;
        pending.push_back(child);
      }
    }
  }
  return CycleFrom(root, n, [&](int index) { return edges[static_cast<std::size_t>(index)]; });
}

bool Walk::ExpansionFails(int index) const {
  const Seen& o = _objects[static_cast<std::size_t>(index)];
  if (SUCCEEDED(o.query[kNavReference])) return OnCycle(index, false);
  if (SUCCEEDED(o.query[kNavOccurrence]) && o.ptr[kNavOccurrence])
    return !o.listed || o.children.empty() || OnCycle(index, true);
  if (SUCCEEDED(o.query[kNavRepReference]) && o.ptr[kNavRepReference]) return FAILED(o.query[kComponent]);
  return true;
}

void Walk::Open(int index, VEXOmbLifeCycleRootsBag& bag) {
  Seen& o = _objects[static_cast<std::size_t>(index)];
  if (o.opened) return;
  o.opened = true;
  // Without an identificator the opener refuses the root before it asks
  // anything of it.
  if (!o.identificator) return;
  VEXPLMComponentData data;
  VEXAdpProtectedOpener opener(VEXAdpProtectedCompletionParametersFactory::Authoring(), nullptr);
  const HRESULT added = opener.AddElement(o.identificator.get());
  if (added != S_OK) Note(index, "AddElement", added);
  if (FAILED(added)) return;
  const HRESULT opened = opener.CompleteAndOpen(data, bag, nullptr);
  if (opened != S_OK) Note(index, "CompleteAndOpen", opened);
  if (FAILED(opened)) return;
  // The engine only looks at what an opening loads, it does not navigate it.
  const bool navigate = _navigate;
  _navigate = false;
  std::vector<int> loaded;
  for (;;) {
    void* p = nullptr;
    const HRESULT next = data.Next(IID_VEXIPLMComponent, &p);
    Held<VEXBaseUnknown> component(AsBase(kComponent, p));
    if (next != S_OK || !component) break;
    loaded.push_back(Meet(component.Take(), kComponent));
  }
  _navigate = navigate;
  if (loaded.size() != 1 || loaded.front() != index)
    _objects[static_cast<std::size_t>(index)].opens = std::move(loaded);
}

void Walk::Editor() {
  VEXFrmEditor* editor = VEXFrmEditor::GetCurrentEditor();
  if (!editor) return;
  VEXListPtrVEXIPLMComponent listed(0);
  const HRESULT hr = VEXPLMComponentInterfacesServices::GetEditedRootPLMComponents(editor, listed);
  NoteHost("GetEditedRootPLMComponents", hr);
  std::vector<Held<VEXBaseUnknown>> roots;
  const VEXListPtrVEXIPLMComponent& given = listed;
  for (int i = 1; i <= given.Size(); ++i) roots.emplace_back(static_cast<VEXBaseUnknown*>(given[i]));
  _session.roots.emplace();
  if (FAILED(hr)) return;
  VEXOmbLifeCycleRootsBag bag;
  // Root by root, as the engine expands them: the first root's scope is met
  // before the second root.
  for (Held<VEXBaseUnknown>& root : roots) {
    const int index = Meet(root.Take(), kComponent);
    _session.roots->push_back(index);
    if (index == kNull) continue;
    Drain();
    if (ExpansionFails(index)) Open(index, bag);
  }
}

void Walk::Ids(VEXListValVEXPLMID& ids) {
  _navigate = false;
  for (int i = 1; i <= ids.Size(); ++i) {
    VEXPLMID& plm_id = ids[i];
    VEXIAdpPLMIdentificator* found = nullptr;
    const HRESULT looked_up = VEXPLMID::GetAdpIdentificatorFromPLMID(plm_id, found);
    Held<VEXIAdpPLMIdentificator> id(found);
    CapturedSession::Id entry;
    if (FAILED(looked_up) || !id) {
      if (looked_up != E_FAIL) {
        // An object answering with a result of its own; nothing else of it
        // can be asked.
        entry.object = static_cast<int>(_objects.size());
        _objects.emplace_back();
        Note(entry.object, "GetAdpIdentificatorFromPLMID", looked_up);
      } else {
        entry.missing = "Missing" + std::to_string(++_missing);
      }
      _session.ids.push_back(std::move(entry));
      continue;
    }
    int index = kNull;
    if (auto it = _known.find(id.get()); it != _known.end()) {
      index = it->second;
    } else {
      bool empty_lookup = false;
      std::optional<HRESULT> nav_tos;
      {
        VEXIPLMComponent_var component =
            QRTPLMServices::GetPLMCompFromAdpIdentificator(VEXIAdpPLMIdentificator_var(id.get()));
        if (!component) {
          empty_lookup = true;
          nav_tos = VEXImmRFLPLinkedObjectsPanelServices::GetPLMCompInNavTOS(plm_id, component);
        }
        if (!!component) {
          // The handle keeps its own reference; the walk takes one of its own.
          auto* c = static_cast<VEXBaseUnknown*>(component.GetPointer());
          c->AddRef();
          index = Meet(c, kComponent);
        }
      }
      if (index == kNull) {
        index = static_cast<int>(_objects.size());
        _objects.emplace_back();
      }
      Seen& o = _objects[static_cast<std::size_t>(index)];
      if (!o.identificator) {
        _known.emplace(id.get(), index);
        o.identificator = std::move(id);
      }
      // The component lookup finds nothing by itself for an object that is
      // no component.
      const bool component_refused = o.asked[kComponent] && FAILED(o.query[kComponent]);
      if (empty_lookup && !component_refused) Note(index, "GetPLMCompFromAdpIdentificator", E_FAIL);
      if (nav_tos && *nav_tos != S_OK && !(component_refused && *nav_tos == E_FAIL))
        Note(index, "GetPLMCompInNavTOS", *nav_tos);
      Probe(index);
    }
    if (looked_up != S_OK) Note(index, "GetAdpIdentificatorFromPLMID", looked_up);
    Seen& o = _objects[static_cast<std::size_t>(index)];
    if (!o.has_id_type) {
      const VEXPLMTypeH type(plm_id);
      o.id_type = Answers(type);
      o.has_id_type = true;
    }
    entry.object = index;
    _session.ids.push_back(std::move(entry));
  }
}

void Walk::Handoff(VEXIAdpPLMBatchContext* context) {
  if (!context) return;
  _session.handoff = true;
  const VEXListPtrVEXIAdpPLMIdentificator none(0);
  NoteHost("SetSelectedObjects", context->SetSelectedObjects(none, 0));
  VEXIAdpPLMBatchObject* manager = nullptr;
  VEXUnicodeString name("");
  NoteHost("GetObjectManager", context->GetObjectManager(manager, &name));
  delete manager;
}

bool Walk::AskBsfMinors(VEXIAdpPLMIdentificator* id, unsigned char& byte) {
  VEXListPtrVEXIAdpPLMIdentificator ids(0);
  if (id) ids.Append(id);
  VEXListValVEXBoolean is_bsf;
  VEXListValVEXPLMID non_bsf;
  byte = 0;
  const HRESULT hr = PLMBatchObjectServices::GetBSFMinors(ids, is_bsf, non_bsf, byte);
  NoteHost("GetBSFMinors", hr);
  return SUCCEEDED(hr);
}

void Walk::Finish() {
  // The batch object service answers for the objects the versioning service
  // could not answer for, unless it answers one byte whatever it is asked.
  unsigned char byte = 0;
  if (AskBsfMinors(nullptr, byte)) {
    std::optional<int> forced;
    if (byte != 0) forced = byte;
    for (Seen& o : _objects) {
      if (forced) break;
      if (!o.bsf && !o.bsf_failed && o.identificator && AskBsfMinors(o.identificator.get(), byte) && byte == 0)
        forced = 0;
    }
    _session.bsf_minors = forced;
    if (!forced)
      for (Seen& o : _objects)
        if (o.bsf_failed && o.identificator && AskBsfMinors(o.identificator.get(), byte)) o.bsf = byte == 0;
  }

  // Types by their answers: a built-in type by its name, any other by a
  // made-up name, one per parent its answers imply.
  std::map<int, std::string> made_up;  // parent's index (-1: none) → name
  auto type_name = [&](const TypeAnswers& a) -> std::string {
    if (a.builtin >= 0 && a.exact) return kBuiltins[a.builtin];
    auto [it, added] = made_up.emplace(a.builtin, "");
    if (added) {
      it->second = "Type" + std::to_string(made_up.size());
      _session.types.emplace_back(it->second,
                                  a.builtin >= 0 ? std::optional<std::string>(kBuiltins[a.builtin]) : std::nullopt);
    }
    return it->second;
  };

  _session.objects.reserve(_objects.size());
  for (std::size_t index = 0; index < _objects.size(); ++index) {
    Seen& o = _objects[index];
    CapturedObject out;
    const bool publications = o.offers[kPublications] || o.publications_known;
    if (o.offers[kNavReference])
      out.kind = Kind::Reference;
    else if (o.offers[kNavInstance])
      out.kind = Kind::Instance;
    else if (o.offers[kNavRepReference] || o.offers[kNavEntity])
      out.kind = Kind::RepReference;
    else if (o.offers[kNavRepInstance])
      out.kind = Kind::RepInstance;
    else if (o.offers[kNavOccurrence])
      out.kind = Kind::Occurrence;
    else if (o.offers[kPublication])
      out.kind = Kind::Publication;
    else if (!o.children.empty())
      out.kind = o.query[kNavReference] != kNoInterface || o.query[kNavOccurrence] == kNoInterface ? Kind::Reference
                                                                                                   : Kind::Occurrence;
    else if (o.instance != kNull || o.reference != kNull)
      out.kind = Kind::Occurrence;
    else if (publications)
      out.kind = o.query[kNavReference] != kNoInterface || o.query[kNavRepReference] == kNoInterface
                     ? Kind::Reference
                     : Kind::RepReference;
    else
      out.kind = Kind::Other;

    const TypeAnswers* answers = o.has_type ? &o.type : o.has_id_type ? &o.id_type : nullptr;
    if (o.identificator) {
      if (answers && out.kind == Kind::Other && answers->builtin == kDocument && answers->exact)
        out.kind = Kind::Document;
      if (answers)
        out.type = type_name(*answers);
      else if (DefaultType(out.kind))
        out.type = DefaultType(out.kind);
      else
        out.type = type_name(TypeAnswers{});
      if (o.adp_id_asked && o.adp_id != S_OK) Note(static_cast<int>(index), "GetAdpID", o.adp_id);
    } else if (o.adp_id_asked) {
      // Without an identificator GetAdpID fails by itself with E_FAIL.
      if (o.adp_id != E_FAIL) Note(static_cast<int>(index), "GetAdpID", o.adp_id);
    } else if (DefaultType(out.kind)) {
      out.type = DefaultType(out.kind);
    }

    for (int i = 0; i < kIfaces; ++i) {
      if (!o.asked[i]) continue;
      const HRESULT hr = o.query[i];
      const std::string op = std::string("QueryInterface:") + NameOf(i);
      if (KindOffers(out.kind, i, publications)) {
        if (hr != S_OK) Note(static_cast<int>(index), op, hr);
      } else if (FAILED(hr) && hr != kNoInterface) {
        Note(static_cast<int>(index), op, hr);
      }
    }

    out.status = o.status;
    out.bsf = o.bsf;
    out.in_workspace = o.in_workspace;
    out.vexpart = o.vexpart;
    out.children = std::move(o.children);
    out.of = o.of;
    out.instance = o.instance;
    out.reference = o.reference;
    if (publications) out.publications = std::move(o.publications);
    out.opens = std::move(o.opens);
    out.answers = std::move(o.answers);
    _session.objects.push_back(std::move(out));
  }
}

}  // namespace lucompat_capture
