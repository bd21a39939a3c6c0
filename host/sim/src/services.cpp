// The contract's static services, value objects and handles, answered from
// the current session.
#include <cstdlib>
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

namespace {

SessionState* S() { return hostsim::Current(); }

void Record(SessionState* s, const OpKey& key, const Object* object, HRESULT result) {
  if (s) s->Record(key, object, result);
}

void Made(Session::Value v, const char* event = nullptr) {
  if (SessionState* s = S()) {
    s->Made(v);
    if (event) s->Lifetime(event);
  }
}
void Gone(Session::Value v, const char* event = nullptr) {
  if (SessionState* s = S()) {
    s->Gone(v);
    if (event) s->Lifetime(event);
  }
}

}  // namespace

struct VEXFrameAccess {
  static VEXApplicationFrame* Frame() {
    static VEXApplicationFrame frame;
    return &frame;
  }
  static VEXFrmEditor* Editor() {
    static VEXFrmEditor editor;
    return &editor;
  }
};

// Repository names.
VEXPLMRepositoryName::VEXPLMRepositoryName() = default;
VEXPLMRepositoryName::VEXPLMRepositoryName(const char* name) : _name(name ? name : "") {}
const char* VEXPLMRepositoryName::Name() const { return _name.c_str(); }
const VEXPLMRepositoryName VEXPLMRepositoryName_Null;

// PLM ids.
VEXPLMID::VEXPLMID() = default;
VEXPLMID::VEXPLMID(const VEXPLMID& other) = default;
VEXPLMID& VEXPLMID::operator=(const VEXPLMID& other) = default;
VEXPLMID::~VEXPLMID() = default;

HRESULT VEXPLMID::GetAdpIdentificatorFromPLMID(const VEXPLMID& plm_id, VEXIAdpPLMIdentificator*& id) {
  constexpr OpKey key{Op::GetAdpIdentificatorFromPLMID};
  SessionState* s = S();
  if (!s) return E_FAIL;
  Object* o = plm_id._object;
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

std::string TypeName(const hostsim::TypeInfo* type) { return type ? type->name : std::string("none"); }

void TypeHandleMade(const hostsim::TypeInfo* type) {
  if (SessionState* s = S(); s && s->recording_lifetimes) [[unlikely]]
    s->Lifetime("make type handle " + TypeName(type));
}

}  // namespace

HRESULT VEXPLMTypeDescriptor::IsKindOf(const VEXPLMTypeH& kind) const {
  const hostsim::TypeInfo* wanted = kind._type;
  if (_made_at != 0 && _type->drops >= _made_at) [[unlikely]]
    _type->session->Misuse("type " + _type->name, "used after its release");
  if (!_type || !wanted) return E_FAIL;
  if (_type->leave != 0 && wanted->leave != 0)
    return wanted->enter <= _type->enter && _type->leave <= wanted->leave ? S_OK : S_FALSE;
  for (const hostsim::TypeInfo* t = _type; t; t = t->parent)
    if (t == wanted) return S_OK;
  return S_FALSE;
}

VEXPLMTypeH::VEXPLMTypeH(const char* name, const VEXPLMRepositoryName&) {
  if (SessionState* s = S(); s && name) _type = s->FindType(name);
  TypeHandleMade(_type);
}

VEXPLMTypeH::VEXPLMTypeH(VEXIAdpType* type) {
  if (type && typeid(*type) == typeid(hostsim::TypeInfo)) {
    const auto* t = static_cast<const hostsim::TypeInfo*>(type);
    if (t->ledger.Released()) [[unlikely]]
      t->session->Misuse("type " + t->name, "used after its release");
    _type = t;
    _made_at = t->drops + 1;
  }
  TypeHandleMade(_type);
}

VEXPLMTypeH::VEXPLMTypeH(const VEXPLMID& plm_id) {
  if (const Object* o = Access::object(plm_id)) _type = o->type;
  TypeHandleMade(_type);
}

// A copy names the same type but watches no releases.
VEXPLMTypeH::VEXPLMTypeH(const VEXPLMTypeH& other) : VEXPLMTypeDescriptor() {
  _type = other._type;
  TypeHandleMade(_type);
}
VEXPLMTypeH& VEXPLMTypeH::operator=(const VEXPLMTypeH& other) {
  _type = other._type;
  _made_at = 0;
  return *this;
}
VEXPLMTypeH::~VEXPLMTypeH() {
  if (_made_at != 0 && _type->drops < _made_at) [[unlikely]]
    _type->session->Misuse("type " + _type->name, "type handle dropped before the type was released");
  if (SessionState* s = S(); s && s->recording_lifetimes) [[unlikely]]
    s->Lifetime("drop type handle " + TypeName(_type));
}

// Component ids.
VEXComponentId::VEXComponentId() { Made(Session::Value::ComponentId, "make component id"); }
VEXComponentId::VEXComponentId(const VEXComponentId& other) : _object(other._object) {
  Made(Session::Value::ComponentId, "make component id");
}
VEXComponentId& VEXComponentId::operator=(const VEXComponentId& other) = default;
VEXComponentId::~VEXComponentId() { Gone(Session::Value::ComponentId, "drop component id"); }

HRESULT VEXComponentId::Get(VEXBaseUnknown* object, VEXComponentId& id) {
  constexpr OpKey key{Op::ComponentId};
  SessionState* s = S();
  if (!s) return E_FAIL;
  Object* o = hostsim::ObjectOf(object);
  return s->Perform(o, key, [&]() -> HRESULT {
    if (!o) return E_FAIL;
    id._object = o;
    return S_OK;
  });
}

bool VEXComponentId::IsNull() const { return _object == nullptr; }

HRESULT VEXComponentId::GetTodoStatus(VEXPLMLogStatus& status, VEXTosTodoLevel) const {
  constexpr OpKey key{Op::GetTodoStatus};
  SessionState* s = S();
  if (!s) return E_FAIL;
  return s->Perform(_object, key, [&]() -> HRESULT {
    if (!_object) return E_FAIL;
    if (!_object->status_unwritten) status = static_cast<VEXPLMLogStatus>(_object->status);
    return S_OK;
  });
}

// Save scope.
HRESULT VEXPLMEnginesToolbox::GetSaveScope(VEXIPLMSaveScope*& scope) {
  SessionState* s = S();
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
    for (int i = 1; i <= ids.Size(); ++i) {
      Object* o = hostsim::OwnerOf(ids[i]);
      if (!o) continue;
      is_bsf.Append(o->bsf ? 1 : 0);
      if (!o->bsf) {
        any = true;
        VEXPLMID id;
        Access::name(id) = o->id;
        Access::object(id) = o;
        non_bsf.Append(id);
      }
    }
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
  OpKey key{Op::IsAttachedToWorkspace, mode};
  SessionState* s = S();
  if (!s) return E_FAIL;
  return s->Perform(nullptr, key, [&]() -> HRESULT {
    in_reference.RemoveAll(VEXCollec::ReleaseAllocatedMemory);
    in_workspace.RemoveAll(VEXCollec::ReleaseAllocatedMemory);
    // Room for every id in either list: a list of handles grows by moving
    // each handle it holds, and room never written to is never touched.
    Access::items(in_reference).reserve(static_cast<std::size_t>(ids.Size()));
    Access::items(in_workspace).reserve(static_cast<std::size_t>(ids.Size()));
    const std::string* name = nullptr;
    for (int i = 1; i <= ids.Size(); ++i) {
      Object* o = hostsim::OwnerOf(ids[i]);
      if (o && o->workspace) {
        if (!name) name = o->workspace;
        in_workspace.Append(ids[i]);
      } else {
        in_reference.Append(ids[i]);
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
  Record(s, OpKey{Op::IsProcessAnyMinorActive}, nullptr, 0);
  return value;
}

int QRTRunTimeEnvironment::IsVEXQRT_DWSSuppActive() {
  SessionState* s = S();
  int value = s ? s->settings.dws_support : 0;
  Record(s, OpKey{Op::IsVEXQRT_DWSSuppActive}, nullptr, 0);
  return value;
}

// Component lookups.
VEXUnicodeString QRTPLMServices::GetDocExtn(VEXIPLMComponent_var component) {
  SessionState* s = S();
  Object* o = hostsim::ObjectOf(component.GetPointer());
  Record(s, OpKey{Op::GetDocExtn}, o, 0);
  return VEXUnicodeString(o && o->extension ? o->extension->c_str() : "");
}

VEXIPLMComponent_var QRTPLMServices::GetPLMCompFromAdpIdentificator(const VEXIAdpPLMIdentificator_var& id) {
  constexpr OpKey key{Op::GetPLMCompFromAdpIdentificator};
  SessionState* s = S();
  if (!s) return {};
  Object* o = hostsim::OwnerOf(id);
  std::optional<HRESULT> injected = s->Fault(o, key);
  VEXIPLMComponent_var component;
  HRESULT hr;
  if (injected && FAILED(*injected)) {
    hr = *injected;
  } else if (!o || !o->Offers(Iface::Component)) {
    hr = E_FAIL;
  } else {
    component = o->AsComponent();
    hr = injected.value_or(S_OK);
  }
  s->Record(key, o, hr);
  return component;
}

HRESULT VEXImmRFLPLinkedObjectsPanelServices::GetPLMCompInNavTOS(VEXPLMID& plm_id, VEXIPLMComponent_var& component) {
  constexpr OpKey key{Op::GetPLMCompInNavTOS};
  SessionState* s = S();
  if (!s) return E_FAIL;
  Object* o = Access::object(plm_id);
  return s->Perform(o, key, [&]() -> HRESULT {
    if (!o || !o->Offers(Iface::Component)) return E_FAIL;
    component = o->AsComponent();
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
    if (!editor || !s->has_editor) return E_FAIL;
    for (Object* root : s->editor_roots) {
      if (root) root->ledger.Add();
      roots.Append(root ? root->AsComponent() : nullptr);
    }
    return S_OK;
  });
}

// Frame, editor, environment.
VEXApplicationFrame* VEXApplicationFrame::GetFrame() {
  SessionState* s = S();
  VEXApplicationFrame* frame = s && s->settings.frame ? VEXFrameAccess::Frame() : nullptr;
  Record(s, OpKey{Op::GetFrame}, nullptr, 0);
  return frame;
}

VEXString VEXApplicationFrame::GetCurrentWorkshop() {
  SessionState* s = S();
  Record(s, OpKey{Op::GetCurrentWorkshop}, nullptr, 0);
  return VEXString(s ? s->settings.workshop.c_str() : "");
}

VEXFrmEditor* VEXFrmEditor::GetCurrentEditor() {
  SessionState* s = S();
  VEXFrmEditor* editor = s && s->has_editor ? VEXFrameAccess::Editor() : nullptr;
  Record(s, OpKey{Op::GetCurrentEditor}, nullptr, 0);
  return editor;
}

const char* VEXGetEnv(const char* name) {
  SessionState* s = S();
  Record(s, OpKey{Op::GetEnv}, nullptr, 0);
  if (!name) return nullptr;
  if (s && s->settings.env) {
    auto it = s->settings.env->find(name);
    return it == s->settings.env->end() ? nullptr : it->second.c_str();
  }
  return std::getenv(name);
}

// Navigation guard.
VEXPLMExtendedNavigationUnlocker::VEXPLMExtendedNavigationUnlocker(VEXPLMExtendedNavigationUnlockerMode mode)
    : _mode(mode) {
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
  if (!s) return {};
  return VEXIAdpProtectedCompletionParameters_var(&s->completion);
}

VEXPLMComponentData::VEXPLMComponentData() { Made(Session::Value::ComponentData); }
VEXPLMComponentData::~VEXPLMComponentData() { Gone(Session::Value::ComponentData); }

HRESULT VEXPLMComponentData::Next(const IID& iid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (_next >= _loaded.size()) return S_FALSE;
  Object* o = _loaded[_next++];
  std::optional<Iface> iface = hostsim::IfaceOf(iid);
  if (iid == IID_VEXBaseUnknown) iface = Iface::Component;
  if (!iface || !o->Offers(*iface)) return E_NOINTERFACE;
  o->ledger.Add();
  *ppv = o->Sub(*iface);
  return S_OK;
}

VEXOmbLifeCycleRootsBag::VEXOmbLifeCycleRootsBag() { Made(Session::Value::RootsBag); }
VEXOmbLifeCycleRootsBag::~VEXOmbLifeCycleRootsBag() { Gone(Session::Value::RootsBag); }

VEXAdpProtectedOpener::VEXAdpProtectedOpener(VEXIAdpProtectedCompletionParameters_var parameters, VEXIAdpErrorMonitor*)
    : _parameters(parameters) {
  Made(Session::Value::Opener);
}

VEXAdpProtectedOpener::~VEXAdpProtectedOpener() { Gone(Session::Value::Opener); }

HRESULT VEXAdpProtectedOpener::AddElement(VEXIAdpPLMIdentificator* id) {
  constexpr OpKey key{Op::AddElement};
  SessionState* s = S();
  if (!s) return E_FAIL;
  Object* o = hostsim::OwnerOf(id);
  std::optional<HRESULT> injected = s->Fault(o, key);
  HRESULT hr;
  if (!id) {
    hr = E_INVALIDARG;
  } else if (injected && FAILED(*injected)) {
    hr = *injected;
  } else if (!o) {
    hr = E_FAIL;
  } else {
    _elements.push_back(o);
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
  std::optional<HRESULT> injected = s->Fault(_elements.data(), _elements.size(), key);
  const Object* first = _elements.empty() ? nullptr : _elements.front();
  HRESULT hr;
  if (injected && FAILED(*injected)) {
    hr = *injected;
  } else {
    for (Object* root : _elements) {
      Access::roots(bag).push_back(root);
      if (root->more && root->more->opens) {
        for (Object* loaded : *root->more->opens) {
          if (!loaded) break;
          Access::loaded(data).push_back(loaded);
        }
      } else {
        Access::loaded(data).push_back(root);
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
  std::optional<HRESULT> injected = s ? s->Fault(nullptr, key) : std::nullopt;
  hostsim::BatchContext& context = Access::batch(this);
  ++Access::set_selected_calls(context);
  HRESULT hr;
  if (injected && FAILED(*injected)) {
    hr = *injected;
  } else {
    std::vector<std::string>& selected = Access::selected(context);
    selected.clear();
    for (int i = 1; i <= objects.Size(); ++i) {
      Object* o = hostsim::OwnerOf(objects[i]);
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
    manager = Access::NewBatchObject(this);
    ++Access::object_managers(Access::batch(this));
    hr = injected.value_or(S_OK);
  }
  Record(s, key, nullptr, hr);
  return hr;
}

VEXIAdpPLMBatchObject::VEXIAdpPLMBatchObject(VEXIAdpPLMBatchContext* context) : _context(context) {
  Made(Session::Value::BatchObject);
}

VEXIAdpPLMBatchObject::~VEXIAdpPLMBatchObject() { Gone(Session::Value::BatchObject); }

void VEXIAdpPLMBatchObject::SetDWSSupportModeType(int mode) {
  Access::dws_mode(Access::batch(_context)) = mode;
  Record(S(), OpKey{Op::SetDWSSupportModeType, mode}, nullptr, 0);
}
