// The contract's static services, value objects and handles, answered from
// the current session.
#include <cstdlib>
#include <new>
#include <typeinfo>

#include "VEXHost.h"
#include "state.h"

using hostsim::Access;
using hostsim::Iface;
using hostsim::Object;
using hostsim::Op;
using hostsim::OpKey;
using hostsim::Session;
using hostsim::SessionState;
using hostsim::TypeInfo;

namespace {

// May be null when no session is current. Each service decides for itself whether that is a
// failure or gives a default answer.
SessionState* S() { return hostsim::Current(); }

// For services that still answer without a session: the call then simply goes unrecorded.
void Record(SessionState* s, const OpKey& key, const Object* object, HRESULT result) {
  if (s) s->Record(key, object, result);
}

void Made(Session::Value v, const char* event = nullptr) {
  if (SessionState* s = S()) {
    s->Made(v);
    // The event's text is made only when the log is kept.
    if (event && s->recording_lifetimes) [[unlikely]]
      s->Lifetime(event);
  }
}
// The counterpart of Made, to be called once for each value counted there. The session is looked
// up afresh, so a value is taken off the session that is current when it goes, which need not be
// the one that counted it.
void Gone(Session::Value v, const char* event = nullptr) {
  if (SessionState* s = S()) {
    s->Gone(v);
    if (event && s->recording_lifetimes) [[unlikely]]
      s->Lifetime(event);
  }
}

}  // namespace

// Repository names.
const VEXPLMRepositoryName VEXPLMRepositoryName_Null;

// PLM ids.
VEXPLMID::VEXPLMID(const VEXPLMID& other) : _data(other._data) {}
VEXPLMID::~VEXPLMID() = default;

HRESULT VEXPLMID::GetAdpIdentificatorFromPLMID(const VEXPLMID& plm_id, VEXIAdpPLMIdentificator*& id) {
  constexpr OpKey key{Op::GetAdpIdentificatorFromPLMID};
  SessionState* s = S();
  if (!s) return E_FAIL;
  Object* o = hostsim::ObjectOf(plm_id);
  // An id without an object still goes through Perform, with a null object, instead of returning
  // early; the failure is decided inside.
  return s->Perform(o, key, [&]() -> HRESULT {
    if (!o || !o->has_identificator()) return E_FAIL;
    o->identificator.ledger.Add();
    id = &o->identificator;
    return S_OK;
  });
}

// PLM types. A handle made from an adapter type watches that type's
// releases: asked after the type was released, the handle is used after its
// release; dropped before the type was released, it went first.
namespace {

std::string TypeName(const TypeInfo* type) { return type ? type->name : std::string("none"); }

void TypeHandleMade(const TypeInfo* type) {
  if (SessionState* s = S(); s && s->recording_lifetimes) [[unlikely]]
    s->Lifetime("make type handle " + TypeName(type));
}

}  // namespace

HRESULT VEXPLMTypeDescriptor::IsKindOf(const VEXPLMTypeH& kind) const {
  const TypeInfo* type = hostsim::TypeOf(*this);
  const TypeInfo* wanted = hostsim::TypeOf(kind);
  // The serial is the release count at the handle's making plus one, so reaching it means a
  // release has happened since. A handle made at count 2 has serial 3, and the next release brings
  // the count to 3 and triggers the report. The type needs no null test here, because a serial is
  // set only together with a type.
  if (_serial != 0 && type->drops >= _serial) [[unlikely]]
    type->session->Misuse("type " + type->name, "used after its release");
  if (!type || !wanted) return E_FAIL;
  // Numbered types carry an interval that encloses those of their descendants, which saves the
  // walk up the parents. A type with 3 to 4 is a kind of one with 1 to 10, since 1 <= 3 and 4 <=
  // 10; the other way round gives S_FALSE. A leave of 0 marks a type without numbers.
  if (type->leave != 0 && wanted->leave != 0)
    return wanted->enter <= type->enter && type->leave <= wanted->leave ? S_OK : S_FALSE;
  // The walk starts at the type itself, so a type is a kind of itself here just as in the interval
  // test.
  for (const TypeInfo* t = type; t; t = t->parent)
    if (t == wanted) return S_OK;
  return S_FALSE;
}

VEXPLMTypeH::VEXPLMTypeH(const char* name, const VEXPLMRepositoryName&) {
  // Without a session or a name the handle gets no type. It then appears as "none" in the log, and
  // IsKindOf answers E_FAIL for it.
  if (SessionState* s = S(); s && name) hostsim::SetType(*this, s->FindType(name));
  TypeHandleMade(hostsim::TypeOf(*this));
}

// The handle notes the type's release count: a type handle made from an
// adapter type watches that type's releases (serial non-zero).
VEXPLMTypeH::VEXPLMTypeH(VEXIAdpType* type) {
  // Only the session's own type class is accepted, which makes the static_cast below valid. A null
  // pointer or a foreign class leaves the handle without a type.
  if (type && typeid(*type) == typeid(TypeInfo)) {
    const auto* t = static_cast<const TypeInfo*>(type);
    if (t->ledger.Released()) [[unlikely]]
      t->session->Misuse("type " + t->name, "used after its release");
    hostsim::SetType(*this, t);
    // The added one keeps the serial above zero even for a type never released, because zero means
    // that the handle watches nothing.
    VEXHostImpl<VEXPLMTypeDescriptor>::serial(*this) = t->drops + 1;
  }
  TypeHandleMade(hostsim::TypeOf(*this));
}

// The type is taken straight from the object, with no adapter type involved, so no serial is set
// and the release checks do not apply.
VEXPLMTypeH::VEXPLMTypeH(const VEXPLMID& plm_id) {
  if (const Object* o = hostsim::ObjectOf(plm_id)) hostsim::SetType(*this, o->type);
  TypeHandleMade(hostsim::TypeOf(*this));
}

VEXPLMTypeH::~VEXPLMTypeH() {
  const TypeInfo* type = hostsim::TypeOf(*this);
  const std::uint64_t serial = VEXHostImpl<VEXPLMTypeDescriptor>::serial(*this);
  // The type's count is still below the serial when no release has followed the handle's making. A
  // handle made at count 0 has serial 1: dropping it at once gives 0 < 1 and a report, while after
  // one release 1 < 1 is false. A correct caller therefore releases the adapter type first and
  // drops the handle afterwards.
  if (serial != 0 && type->drops < serial) [[unlikely]]
    type->session->Misuse("type " + type->name, "type handle dropped before the type was released");
  if (SessionState* s = S(); s && s->recording_lifetimes) [[unlikely]]
    s->Lifetime("drop type handle " + TypeName(type));
}

// Component ids.
VEXComponentId::VEXComponentId() { Made(Session::Value::ComponentId, "make component id"); }
VEXComponentId::~VEXComponentId() { Gone(Session::Value::ComponentId, "drop component id"); }

HRESULT VEXComponentId::Get(VEXBaseUnknown* object, VEXComponentId& id) {
  constexpr OpKey key{Op::ComponentId};
  SessionState* s = S();
  if (!s) return E_FAIL;
  Object* o = hostsim::ObjectOf(object);
  return s->Perform(o, key, [&]() -> HRESULT {
    // An object that is not the session's own fails here and leaves the id unchanged. Success ties
    // the id to the object without adding to its ledger.
    if (!o) return E_FAIL;
    hostsim::SetObject(id, o);
    return S_OK;
  });
}

bool VEXComponentId::IsNull() const { return _data == nullptr; }

HRESULT VEXComponentId::GetTodoStatus(VEXPLMLogStatus& status, VEXTosTodoLevel) const {
  constexpr OpKey key{Op::GetTodoStatus};
  SessionState* s = S();
  if (!s) return E_FAIL;
  Object* o = hostsim::ObjectOf(*this);
  return s->Perform(o, key, [&]() -> HRESULT {
    if (!o) return E_FAIL;
    // With status_unwritten set the call still succeeds but leaves the caller's variable as it
    // was, so a caller sees whatever it put there before.
    if (!o->status_unwritten) status = static_cast<VEXPLMLogStatus>(o->status);
    return S_OK;
  });
}

// Save scope.
HRESULT VEXPLMEnginesToolbox::GetSaveScope(VEXIPLMSaveScope*& scope) {
  SessionState* s = S();
  // With the save scope switched off the call returns S_OK all the same and does not touch the
  // output. The result alone does not tell the two cases apart; the caller has to set its pointer
  // to null first and test it afterwards.
  if (s && s->settings.save_scope) {
    s->save_scope.ledger.Add();
    scope = &s->save_scope;
  }
  Record(s, OpKey{Op::GetSaveScope}, nullptr, S_OK);
  return S_OK;
}

// Versioning.
VEXPLMClientCoreVersioningInfo::VEXPLMClientCoreVersioningInfo() { Made(Session::Value::VersioningInfo); }
VEXPLMClientCoreVersioningInfo::~VEXPLMClientCoreVersioningInfo() { Gone(Session::Value::VersioningInfo); }

HRESULT VEXPLMClientCoreVersioningInfo::CheckIsBestSoFar(VEXBaseUnknown* object, unsigned char& is_bsf) {
  constexpr OpKey key{Op::CheckIsBestSoFar};
  SessionState* s = S();
  if (!s) return E_FAIL;
  Object* o = hostsim::ObjectOf(object);
  return s->Perform(o, key, [&]() -> HRESULT {
    if (!o) return E_FAIL;
    is_bsf = o->bsf ? 1 : 0;
    return S_OK;
  });
}

HRESULT PLMBatchObjectServices::GetBSFMinors(const VEXListPtrVEXIAdpPLMIdentificator& ids, VEXListValVEXBoolean& is_bsf,
                                             VEXListValVEXPLMID& non_bsf, unsigned char& has_non_bsf) {
  constexpr OpKey key{Op::GetBSFMinors};
  SessionState* s = S();
  if (!s) return E_FAIL;
  return s->Perform(nullptr, key, [&]() -> HRESULT {
    bool any = false;
    // The contract's lists count from 1, so the last valid index is Size() itself.
    for (int i = 1; i <= ids.Size(); ++i) {
      Object* o = hostsim::OwnerOf(ids[i]);
      // An id without an object of the session adds no entry, so is_bsf can be shorter than ids.
      // For three ids with an unknown second one it gains two values, and the third id's answer
      // comes second.
      if (!o) continue;
      VEXHostImpl<VEXListValVEXBoolean>::data(is_bsf)->items.push_back(o->bsf ? 1 : 0);
      if (!o->bsf) {
        any = true;
        hostsim::Append(non_bsf, hostsim::MakePlmId(o));
      }
    }
    // A value set in the session overrides the computed flag, even against the lists, which are
    // filled from the objects either way.
    has_non_bsf = s->settings.bsf_minors ? static_cast<unsigned char>(*s->settings.bsf_minors) : (any ? 1 : 0);
    return S_OK;
  });
}

// Design workspaces.
HRESULT PLMCoexDwsMgmtServices::IsAttachedToWorkspace(VEXIAdpPLMIdentificator*,
                                                      const VEXListValVEXIAdpPLMIdentificator_var& ids,
                                                      VEXListValVEXIAdpPLMIdentificator_var& in_reference,
                                                      VEXUnicodeString& workspace,
                                                      VEXListValVEXIAdpPLMIdentificator_var& in_workspace,
                                                      unsigned char mode) {
  // The mode is part of the key, so calls with 0 and 1 are told apart as IsAttachedToWorkspace@0
  // and IsAttachedToWorkspace@1 and can have separate faults.
  OpKey key{Op::IsAttachedToWorkspace, mode};
  SessionState* s = S();
  if (!s) return E_FAIL;
  return s->Perform(nullptr, key, [&]() -> HRESULT {
    using Lists = VEXHostImpl<VEXListValVEXIAdpPLMIdentificator_var>;
    // Both result lists are emptied first, so that ids from an earlier call do not mix with the
    // new ones.
    in_reference.RemoveAll(hostsim::kEmptyOnly);
    in_workspace.RemoveAll(hostsim::kEmptyOnly);
    const std::vector<VEXIAdpPLMIdentificator*>& input = Lists::data(ids)->items;
    std::vector<VEXIAdpPLMIdentificator*>& reference = Lists::data(in_reference)->items;
    std::vector<VEXIAdpPLMIdentificator*>& dws = Lists::data(in_workspace)->items;
    // Room for every id in either list; room never written to is never
    // touched.
    reference.reserve(input.size());
    dws.reserve(input.size());
    const std::string* name = nullptr;
    // Each id goes to exactly one of the two lists, and both keep the input order. A null id, or
    // one without an object of the session, counts as not attached and lands in the reference
    // list.
    for (VEXIAdpPLMIdentificator* id : input) {
      // Each list stores a copy of the handle: one more reference.
      if (id) id->AddRef();
      Object* o = hostsim::OwnerOf(id);
      if (o && o->workspace) {
        // Only the first workspace met gives the name. Ids attached to another workspace still
        // join the same list, so the name need not fit all of them.
        if (!name) name = o->workspace;
        dws.push_back(id);
      } else {
        reference.push_back(id);
      }
    }
    workspace = name ? name->c_str() : "";
    return S_OK;
  });
}

// Run-time switches.
unsigned char QRTRunTimeEnvironment::IsProcessAnyMinorActive() {
  SessionState* s = S();
  unsigned char value = s && s->settings.process_any_minor ? 1 : 0;
  // The switch has no result code, so the record gets 0 whatever the answer was.
  Record(s, OpKey{Op::IsProcessAnyMinorActive}, nullptr, 0);
  return value;
}

// The setting is passed on as a number, not reduced to 0 or 1, and is 0 without a session.
int QRTRunTimeEnvironment::IsVEXQRT_DWSSuppActive() {
  SessionState* s = S();
  int value = s ? s->settings.dws_support : 0;
  Record(s, OpKey{Op::IsVEXQRT_DWSSuppActive}, nullptr, 0);
  return value;
}

// Component lookups.
VEXUnicodeString QRTPLMServices::GetDocExtn(VEXIPLMComponent_var component) {
  SessionState* s = S();
  // The object is null for an empty handle or a foreign component. The call is recorded all the
  // same and answers with empty text.
  Object* o = hostsim::ObjectOf(static_cast<VEXBaseUnknown*>(component.GetPointer()));
  Record(s, OpKey{Op::GetDocExtn}, o, 0);
  return VEXUnicodeString(o && o->extension ? o->extension->c_str() : "");
}

VEXIPLMComponent_var QRTPLMServices::GetPLMCompFromAdpIdentificator(const VEXIAdpPLMIdentificator_var& id) {
  constexpr OpKey key{Op::GetPLMCompFromAdpIdentificator};
  SessionState* s = S();
  if (!s) return VEXIPLMComponent_var(nullptr);
  Object* o = hostsim::OwnerOf(static_cast<VEXIAdpPLMIdentificator*>(id.GetPointer()));
  // The method returns a handle and not a result code, so it asks for the fault and writes the
  // record itself. The code reaches only the record; the caller sees any failure as a null handle.
  std::optional<HRESULT> injected = s->Fault(o, key);
  VEXIPLMComponent* component = nullptr;
  HRESULT hr;
  if (injected && FAILED(*injected)) {
    hr = *injected;
  } else if (!o || !o->Offers(Iface::Component)) {
    // Covers an unknown identificator as well as an object whose component query is made to fail,
    // since Offers takes that fault into account. Such an object is refused here without a fault
    // on this operation.
    hr = E_FAIL;
  } else {
    component = o->AsComponent();
    hr = injected.value_or(S_OK);
  }
  s->Record(key, o, hr);
  return VEXIPLMComponent_var(component);
}

HRESULT VEXImmRFLPLinkedObjectsPanelServices::GetPLMCompInNavTOS(VEXPLMID& plm_id, VEXIPLMComponent_var& component) {
  constexpr OpKey key{Op::GetPLMCompInNavTOS};
  SessionState* s = S();
  if (!s) return E_FAIL;
  Object* o = hostsim::ObjectOf(plm_id);
  return s->Perform(o, key, [&]() -> HRESULT {
    // As in GetPLMCompFromAdpIdentificator, a failing component query makes this lookup fail too.
    // The caller's handle is assigned only on success.
    if (!o || !o->Offers(Iface::Component)) return E_FAIL;
    component = VEXIPLMComponent_var(o->AsComponent());
    return S_OK;
  });
}

// Edited roots.
HRESULT VEXPLMComponentInterfacesServices::GetEditedRootPLMComponents(VEXFrmEditor* editor,
                                                                      VEXListPtrVEXIPLMComponent& roots) {
  constexpr OpKey key{Op::GetEditedRootPLMComponents};
  SessionState* s = S();
  if (!s) return E_FAIL;
  return s->Perform(nullptr, key, [&]() -> HRESULT {
    // Any editor pointer that is not null will do; it is not compared with the one from
    // GetCurrentEditor. The session must have an editor, though.
    if (!editor || !s->has_editor) return E_FAIL;
    for (Object* root : s->editor_roots) {
      // The caller owns one reference for each root that is not null. Null roots stay in the list
      // as null entries and carry none.
      if (root) root->ledger.Add();
      roots.Append(root ? root->AsComponent() : nullptr);
    }
    return S_OK;
  });
}

// Frame, editor, environment.
VEXApplicationFrame* VEXApplicationFrame::GetFrame() {
  SessionState* s = S();
  // One frame serves all sessions, so its address does not change between calls. It holds nothing
  // of a session: GetCurrentWorkshop reads the session that is current when it is called.
  static VEXApplicationFrame the_frame;
  VEXApplicationFrame* frame = s && s->settings.frame ? &the_frame : nullptr;
  Record(s, OpKey{Op::GetFrame}, nullptr, 0);
  return frame;
}

VEXString VEXApplicationFrame::GetCurrentWorkshop() {
  SessionState* s = S();
  Record(s, OpKey{Op::GetCurrentWorkshop}, nullptr, 0);
  return VEXHostImpl<VEXString>::Make(new VEXStringData{s ? s->settings.workshop : std::string()});
}

VEXFrmEditor* VEXFrmEditor::GetCurrentEditor() {
  SessionState* s = S();
  // Shared by all sessions like the frame; the session only decides whether it is handed out.
  static VEXFrmEditor the_editor;
  VEXFrmEditor* editor = s && s->has_editor ? &the_editor : nullptr;
  Record(s, OpKey{Op::GetCurrentEditor}, nullptr, 0);
  return editor;
}

const char* VEXGetEnv(const char* name) {
  SessionState* s = S();
  // Recorded ahead of the name check, so that a call with a null name shows up as well.
  Record(s, OpKey{Op::GetEnv}, nullptr, 0);
  if (!name) return nullptr;
  // A session with its own environment replaces the process's completely: a name missing there
  // gives null and is not looked up with getenv. The text returned belongs to the session's map
  // and lasts only as long as that entry.
  if (s && s->settings.env) {
    auto it = s->settings.env->find(name);
    return it == s->settings.env->end() ? nullptr : it->second.c_str();
  }
  return std::getenv(name);
}

// Navigation guard.
VEXPLMExtendedNavigationUnlocker::VEXPLMExtendedNavigationUnlocker(VEXPLMExtendedNavigationUnlockerMode mode) {
  // Does the work of Made by itself, because the log text carries the mode: mode 2 is logged as
  // "make unlocker 2". The modes are kept in the order in which the guards were made.
  if (SessionState* s = S()) {
    s->Made(Session::Value::Unlocker);
    s->unlocker_modes.push_back(static_cast<int>(mode));
    s->Record(OpKey{Op::MakeUnlocker, static_cast<int>(mode)}, nullptr, 0);
    if (s->recording_lifetimes) [[unlikely]]
      s->Lifetime("make unlocker " + std::to_string(static_cast<int>(mode)));
  }
}

VEXPLMExtendedNavigationUnlocker::~VEXPLMExtendedNavigationUnlocker() {
  Gone(Session::Value::Unlocker, "drop unlocker");
}

// Opening.
VEXIAdpProtectedCompletionParameters_var VEXAdpProtectedCompletionParametersFactory::Authoring() {
  SessionState* s = S();
  Record(s, OpKey{Op::Authoring}, nullptr, 0);
  // The session has a single completion object, and every handle made here refers to it. Without a
  // session the handle is null.
  return VEXIAdpProtectedCompletionParameters_var(s ? &s->completion : nullptr);
}

VEXPLMComponentData::VEXPLMComponentData() : _data(new VEXPLMComponentDataData) { Made(Session::Value::ComponentData); }
VEXPLMComponentData::~VEXPLMComponentData() {
  delete _data;
  Gone(Session::Value::ComponentData);
}

// Walks the objects that CompleteAndOpen loaded, one per call, and ends with S_FALSE and a null
// pointer. The caller must release each pointer it gets.
HRESULT VEXPLMComponentData::Next(const IID& iid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (_data->next >= _data->loaded.size()) return S_FALSE;
  // The position moves on before the interface is checked, so an object that lacks it is passed
  // over. The call returns E_NOINTERFACE, and the next call goes on with the following object
  // instead of stopping at the same one.
  Object* o = _data->loaded[_data->next++];
  std::optional<Iface> iface = hostsim::IfaceOf(iid);
  // IfaceOf does not know the base identifier, so it is answered through the component interface,
  // as Object::QueryInterface does.
  if (iid == IID_VEXBaseUnknown) iface = Iface::Component;
  if (!iface || !o->Offers(*iface)) return E_NOINTERFACE;
  o->ledger.Add();
  *ppv = o->Sub(*iface);
  return S_OK;
}

VEXOmbLifeCycleRootsBag::VEXOmbLifeCycleRootsBag() : _data(new VEXOmbLifeCycleRootsBagData) {
  Made(Session::Value::RootsBag);
}
VEXOmbLifeCycleRootsBag::~VEXOmbLifeCycleRootsBag() {
  delete _data;
  Gone(Session::Value::RootsBag);
}

VEXAdpProtectedOpener::VEXAdpProtectedOpener(VEXIAdpProtectedCompletionParameters_var parameters, VEXIAdpErrorMonitor*)
    : _data(new VEXAdpProtectedOpenerData(parameters)) {
  Made(Session::Value::Opener);
}

VEXAdpProtectedOpener::~VEXAdpProtectedOpener() {
  delete _data;
  Gone(Session::Value::Opener);
}

HRESULT VEXAdpProtectedOpener::AddElement(VEXIAdpPLMIdentificator* id) {
  constexpr OpKey key{Op::AddElement};
  SessionState* s = S();
  if (!s) return E_FAIL;
  Object* o = hostsim::OwnerOf(id);
  std::optional<HRESULT> injected = s->Fault(o, key);
  HRESULT hr;
  // A null id is reported as E_INVALIDARG even when a failure is injected, because this test comes
  // first.
  if (!id) {
    hr = E_INVALIDARG;
  } else if (injected && FAILED(*injected)) {
    hr = *injected;
  } else if (!o) {
    hr = E_FAIL;
  } else {
    // Only an id that led to an object gets this far, so the list holds no null pointers.
    // CompleteAndOpen uses its entries without checking them.
    _data->elements.push_back(o);
    hr = injected.value_or(S_OK);
  }
  s->Record(key, o, hr);
  return hr;
}

HRESULT VEXAdpProtectedOpener::CompleteAndOpen(VEXPLMComponentData& data, VEXOmbLifeCycleRootsBag& bag,
                                               VEXOmbLoadingModeRuleSet*) {
  constexpr OpKey key{Op::CompleteAndOpen};
  SessionState* s = S();
  if (!s) return E_FAIL;
  const std::vector<Object*>& elements = _data->elements;
  // The fault is looked up over all elements, so one set on a later element can decide the call
  // too. The record, in contrast, names only the first element, or none when nothing was added.
  std::optional<HRESULT> injected = s->Fault(elements.data(), elements.size(), key);
  const Object* first = elements.empty() ? nullptr : elements.front();
  HRESULT hr;
  if (injected && FAILED(*injected)) {
    hr = *injected;
  } else {
    std::vector<Object*>& loaded_list = VEXHostImpl<VEXPLMComponentData>::data(data)->loaded;
    for (Object* root : elements) {
      // Every element enters the bag as a root, even one whose opening loads nothing.
      VEXHostImpl<VEXOmbLifeCycleRootsBag>::data(bag)->roots.push_back(root);
      // A list in opens stands in for the root: its objects are loaded, and the root only if it is
      // among them. An empty list therefore loads nothing, while a root without such a list loads
      // itself.
      if (root->more && root->more->opens) {
        for (Object* loaded : *root->more->opens) {
          // A null entry ends this root's list, not the whole opening. From A, null, B only A is
          // loaded, and the next root follows. This also keeps nulls out of the list that
          // VEXPLMComponentData::Next reads unchecked.
          if (!loaded) break;
          loaded_list.push_back(loaded);
        }
      } else {
        loaded_list.push_back(root);
      }
    }
    hr = injected.value_or(S_OK);
  }
  s->Record(key, first, hr);
  return hr;
}

// Batch context.
HRESULT VEXIAdpPLMBatchContext::SetSelectedObjects(const VEXListPtrVEXIAdpPLMIdentificator& objects, int mode) {
  constexpr OpKey key{Op::SetSelectedObjects};
  SessionState* s = S();
  // The selection is stored in the batch context, not in the session, so the call works without a
  // session; there is then no fault and no record.
  std::optional<HRESULT> injected = s ? s->Fault(nullptr, key) : std::nullopt;
  hostsim::BatchContext& context = Access::batch(this);
  // Counted before the outcome is known, so calls that fail count as well.
  ++Access::set_selected_calls(context);
  HRESULT hr;
  if (injected && FAILED(*injected)) {
    hr = *injected;
  } else {
    std::vector<std::string>& selected = Access::selected(context);
    // A successful call replaces the earlier selection. An injected failure does not get here and
    // leaves the old selection and mode in place.
    selected.clear();
    for (int i = 1; i <= objects.Size(); ++i) {
      Object* o = hostsim::OwnerOf(objects[i]);
      // An unknown id is kept as empty text, so the stored list has as many entries as the one
      // passed in, in the same order.
      selected.push_back(o ? o->id : std::string());
    }
    Access::last_mode(context) = mode;
    hr = injected.value_or(S_OK);
  }
  Record(s, key, nullptr, hr);
  return hr;
}

HRESULT VEXIAdpPLMBatchContext::GetObjectManager(VEXIAdpPLMBatchObject*& manager, VEXUnicodeString*) {
  constexpr OpKey key{Op::GetObjectManager};
  SessionState* s = S();
  std::optional<HRESULT> injected = s ? s->Fault(nullptr, key) : std::nullopt;
  HRESULT hr;
  if (injected && FAILED(*injected)) {
    hr = *injected;
  } else {
#if defined(_WIN32)
    // The receiver deletes the manager. A host built with Microsoft's C
    // run-time makes it on the process heap, where a plug-in with no C++
    // run-time of its own (whose operator delete is HeapFree on that heap)
    // gives it back: so does the stand-in.
    void* room = HeapAlloc(GetProcessHeap(), 0, sizeof(VEXIAdpPLMBatchObject));
    // Placement new needs real memory at the address it is given, so a failed allocation must stop
    // here.
    if (room == nullptr) std::abort();
    manager = new (room) VEXIAdpPLMBatchObject(this);
#else
    // Made with plain new, to match the receiver's delete.
    manager = new VEXIAdpPLMBatchObject(this);
#endif
    // Counts only managers really made: a call with an injected failure neither adds to it nor
    // writes the output.
    ++Access::object_managers(Access::batch(this));
    hr = injected.value_or(S_OK);
  }
  Record(s, key, nullptr, hr);
  return hr;
}

// The manager keeps a plain pointer to its context, so the context must still exist when
// SetDWSSupportModeType is called.
VEXIAdpPLMBatchObject::VEXIAdpPLMBatchObject(VEXIAdpPLMBatchContext* context) : _context(context) {
  Made(Session::Value::BatchObject);
}

VEXIAdpPLMBatchObject::~VEXIAdpPLMBatchObject() { Gone(Session::Value::BatchObject); }

void VEXIAdpPLMBatchObject::SetDWSSupportModeType(int mode) {
  // The mode is written to the context that made the manager, so it remains after the manager is
  // deleted. With several managers of one context the last call wins.
  Access::dws_mode(Access::batch(_context)) = mode;
  Record(S(), OpKey{Op::SetDWSSupportModeType, mode}, nullptr, 0);
}
