#include "bare_walk.h"

#include <utility>

#include "VEXHost.h"
#include "engine/ListRelease.h"
#include "engine/Prefetch.h"

namespace lucompat_bench {
namespace {

// Keeps a value the compiler would otherwise be free to drop with the code
// computing it.
template <class T>
void Keep(const T& value) {
  asm volatile("" : : "r,m"(value) : "memory");
}

// The navigation unlocker the editor entry and the unsaved-change detection
// hold, in the mode the current workshop asks for.
VEXPLMExtendedNavigationUnlockerMode UnlockerMode() {
  VEXUnicodeString workshop("");
  if (VEXApplicationFrame* frame = VEXApplicationFrame::GetFrame()) {
    workshop = static_cast<const char*>(frame->GetCurrentWorkshop());
  }
  return workshop == "UNIWorkshop" ? VEXPLMExtendedNavigationUnlockerMode0 : VEXPLMExtendedNavigationUnlockerMode1;
}

template <class T>
T* Query(VEXBaseUnknown* object, const IID& iid) {
  void* out = nullptr;
  if (object == nullptr || FAILED(object->QueryInterface(iid, &out))) return nullptr;
  return static_cast<T*>(out);
}

// What a navigation handle made from another interface does: it takes the
// pointer with a reference of its own, queries it and drops that reference.
template <class T>
T* HandleQuery(VEXBaseUnknown* object, const IID& iid) {
  object->AddRef();
  T* result = Query<T>(object, iid);
  object->Release();
  return result;
}

class Walk {
 public:
  /// Walks, hands the components collected (each with its reference) to
  /// `then`, and releases them.
  template <class Then>
  std::size_t Run(Then&& then) {
    VEXPLMExtendedNavigationUnlocker unlocker(UnlockerMode());
    VEXFrmEditor* editor = VEXFrmEditor::GetCurrentEditor();
    if (editor == nullptr) return 0;
    VEXListPtrVEXIPLMComponent roots(0);
    if (FAILED(VEXPLMComponentInterfacesServices::GetEditedRootPLMComponents(editor, roots))) return 0;
    for (int i = 1; i <= roots.Size(); ++i) {
      VEXIPLMComponent* root = roots[i];
      if (root == nullptr) continue;
      root->AddRef();
      _components.Append(root);
      if (auto* reference = Query<VEXIPLMNavReference>(root, IID_VEXIPLMNavReference)) {
        WalkReferences(reference);
      } else if (auto* occurrence = Query<VEXIPLMNavOccurrence>(root, IID_VEXIPLMNavOccurrence)) {
        _occurrence_mode = true;
        WalkOccurrences(occurrence);
      }
      root->Release();
    }
    roots.RemoveAll(lucompat::kEmptyOnly);
    const std::size_t collected = then(_components, _occurrence_mode);
    lucompat::ReleaseAndClear(_components);
    return collected;
  }

 private:
  void Collect(VEXBaseUnknown* object) {
    if (auto* component = Query<VEXIPLMComponent>(object, IID_VEXIPLMComponent)) _components.Append(component);
  }

  void Publications(VEXBaseUnknown* object) {
    auto* publications = Query<PLMIPublications>(object, IID_PLMIPublications);
    if (publications == nullptr) return;
    PublicationIterator* iterator = nullptr;
    if (SUCCEEDED(publications->ListPublications(iterator)) && iterator != nullptr) {
      VEXBaseUnknown* item = nullptr;
      while (SUCCEEDED(iterator->Next(item)) && item != nullptr) {
        if (auto* publication = Query<PLMIPublication>(item, IID_PLMIPublication)) {
          Collect(publication);
          publication->Release();
        }
        item->Release();
        item = nullptr;
      }
      iterator->Release();
    }
    publications->Release();
  }

  // The expansion's two level lists, which trade places at every level:
  // the next level becomes the current one, and the emptied current list
  // takes the level after.
  template <class List, class Nav, class Step>
  static void Levels(Nav* top, Step step) {
    List lists[2] = {List(0), List(0)};
    List* level = &lists[0];
    List* next = &lists[1];
    next->Append(top);
    do {
      std::swap(level, next);
      for (int i = 1; i <= level->Size(); ++i) step((*level)[i], *next);
      // The expansion gives a level's references or occurrences back once
      // the level step is done with all of them.
      lucompat::ReleaseAndClear(*level);
    } while (next->Size() > 0);
  }

  void WalkReferences(VEXIPLMNavReference* root) {
    Levels<VEXListPtrVEXIPLMNavReference>(
        root, [this](VEXIPLMNavReference* reference, VEXListPtrVEXIPLMNavReference& next) {
          // The level step holds the reference in a handle while it expands it,
          // and gives the publication browsing a copy of that handle.
          const VEXIPLMNavReference_var held(reference);
          VEXListPtrVEXIPLMNavEntity children(0);
          int options = 0;
          if (SUCCEEDED(held->ListChildren(children, &options, 0)) && children.Size() > 0) {
            for (int j = 1; j <= children.Size(); ++j) Child(children[j], next);
            lucompat::ReleaseAndClear(children);
            const VEXIPLMNavReference_var copy(held);
            Publications(copy.GetPointer());
          }
        });
  }

  void Child(VEXIPLMNavEntity* child, VEXListPtrVEXIPLMNavReference& next) {
    if (child == nullptr) return;
    if (auto* instance = HandleQuery<VEXIPLMNavInstance>(child, IID_VEXIPLMNavInstance)) {
      Collect(instance);
      VEXIPLMNavReference* reference = nullptr;
      if (SUCCEEDED(instance->GetReferenceInstanceOf(reference)) && reference != nullptr) {
        const int before = _components.Size();
        Collect(reference);
        if (_components.Size() > before)
          next.Append(reference);
        else
          reference->Release();
      }
      instance->Release();
    } else if (auto* rep_instance = HandleQuery<VEXIPLMNavRepInstance>(child, IID_VEXIPLMNavRepInstance)) {
      Collect(rep_instance);
      VEXIPLMNavRepReference* rep_reference = nullptr;
      if (SUCCEEDED(rep_instance->GetRepReferenceInstanceOf(rep_reference)) && rep_reference != nullptr) {
        if (auto* entity = Query<VEXIPLMNavEntity>(rep_reference, IID_VEXIPLMNavEntity)) {
          Collect(entity);
          Publications(entity);
          entity->Release();
        }
        rep_reference->Release();
      }
      rep_instance->Release();
    }
  }

  void WalkOccurrences(VEXIPLMNavOccurrence* root) {
    // The root's children are listed once to learn that it has any, and
    // again by the first level.
    VEXListPtrVEXIPLMNavOccurrence first(0);
    const bool has_children = SUCCEEDED(root->ListChildren(first)) && first.Size() > 0;
    lucompat::ReleaseAndClear(first);
    if (!has_children) {
      root->Release();
      return;
    }
    Levels<VEXListPtrVEXIPLMNavOccurrence>(
        root, [this](VEXIPLMNavOccurrence* occurrence, VEXListPtrVEXIPLMNavOccurrence& next) {
          VEXListPtrVEXIPLMNavOccurrence children(0);
          if (FAILED(occurrence->ListChildren(children))) return;
          for (int j = 1; j <= children.Size(); ++j) {
            VEXIPLMNavOccurrence* child = children[j];
            if (child == nullptr) continue;
            VEXBaseUnknown* instance = nullptr;
            if (SUCCEEDED(child->GetRelatedInstance(instance)) && instance != nullptr) {
              Collect(instance);
              instance->Release();
            }
            bool passed_on = false;
            VEXIPLMNavReference* reference = nullptr;
            if (SUCCEEDED(child->GetRelatedReference(reference)) && reference != nullptr) {
              const int before = _components.Size();
              Collect(reference);
              if (_components.Size() > before) {
                next.Append(child);
                passed_on = true;
              }
              // The occurrence step browses the publications through a handle
              // of its own on the reference.
              Publications(VEXIPLMNavReference_var(reference).GetPointer());
              reference->Release();
            }
            if (!passed_on) child->Release();
          }
        });
  }

  // The host's lists, as the engine's: they grow and keep their room as the
  // engine's lists do.
  VEXListPtrVEXIPLMComponent _components{0};
  bool _occurrence_mode = false;
};

// The verdict's host calls on the components of a walk.
class Verdict {
 public:
  std::size_t Run(const VEXListPtrVEXIPLMComponent& components, bool occurrence_mode) {
    // The tests run on the components that have an identificator.
    VEXListPtrVEXBaseUnknown verdict(0);
    for (int i = 1; i <= components.Size(); ++i) {
      lucompat::PrefetchAhead(components, i);
      VEXIPLMComponent* component = components[i];
      VEXIAdpPLMIdentificator* id = nullptr;
      if (SUCCEEDED(component->GetAdpID(id)) && id != nullptr) {
        verdict.Append(component);
        _ids.Append(id);
      }
    }
    Dirty(verdict);
    Keep(QRTRunTimeEnvironment::IsProcessAnyMinorActive());
    BestSoFar(verdict);
    Workspace(occurrence_mode);
    CoreTypes();
    return static_cast<std::size_t>(_ids.Size());
  }

  /// Gives the identificators back.
  void Release() { lucompat::ReleaseAndClear(_ids); }

 private:
  static void Dirty(const VEXListPtrVEXBaseUnknown& components) {
    VEXPLMExtendedNavigationUnlocker unlocker(UnlockerMode());
    VEXIPLMSaveScope* scope = nullptr;
    VEXPLMEnginesToolbox::GetSaveScope(scope);
    for (int i = 1; i <= components.Size(); ++i) {
      lucompat::PrefetchAhead(components, i);
      VEXComponentId id;
      VEXPLMLogStatus status = VEXPLMLogStatusError;
      if (SUCCEEDED(VEXComponentId::Get(components[i], id)) && !id.IsNull()) id.GetTodoStatus(status, 0);
      Keep(status);
    }
    if (scope != nullptr) scope->Release();
  }

  static void BestSoFar(const VEXListPtrVEXBaseUnknown& components) {
    VEXPLMClientCoreVersioningInfo versioning;
    const VEXPLMTypeH reference("PLMCoreReference", VEXPLMRepositoryName_Null);
    const VEXPLMTypeH rep_reference("PLMCoreRepReference", VEXPLMRepositoryName_Null);
    for (int i = 1; i <= components.Size(); ++i) {
      lucompat::PrefetchAhead(components, i);
      auto* component = static_cast<VEXIPLMComponent*>(components[i]);
      VEXIAdpPLMIdentificator* id = nullptr;
      if (FAILED(component->GetAdpID(id)) || id == nullptr) continue;
      VEXIAdpType* type = nullptr;
      if (FAILED(id->GetAdpType(type)) || type == nullptr) {
        id->Release();
        continue;
      }
      // As the engine: the versioning question, then the type and the
      // identificator are given back, and the type handle goes last.
      unsigned char is_bsf = 0;
      {
        const VEXPLMTypeH handle(type);
        if (handle.IsKindOf(reference) == S_OK || handle.IsKindOf(rep_reference) == S_OK)
          versioning.CheckIsBestSoFar(component, is_bsf);
        type->Release();
        id->Release();
      }
      Keep(is_bsf);
    }
  }

  void Workspace(bool occurrence_mode) const {
    // The list stores a copy of each handle, with a reference of its own.
    VEXListValVEXIAdpPLMIdentificator_var ids;
    for (int i = 1; i <= _ids.Size(); ++i) {
      lucompat::PrefetchAhead(_ids, i);
      const VEXIAdpPLMIdentificator_var handle(_ids[i]);
      ids.Append(handle);
    }
    VEXListValVEXIAdpPLMIdentificator_var in_reference;
    VEXListValVEXIAdpPLMIdentificator_var in_workspace;
    VEXUnicodeString workspace("");
    PLMCoexDwsMgmtServices::IsAttachedToWorkspace(nullptr, ids, in_reference, workspace, in_workspace,
                                                  occurrence_mode ? 0 : 1);
    ids.RemoveAll(lucompat::kEmptyOnly);
    in_reference.RemoveAll(lucompat::kEmptyOnly);
    in_workspace.RemoveAll(lucompat::kEmptyOnly);
  }

  void CoreTypes() const {
    const VEXPLMTypeH kinds[] = {
        VEXPLMTypeH("PLMCoreReference", VEXPLMRepositoryName_Null),
        VEXPLMTypeH("PLMCoreRepReference", VEXPLMRepositoryName_Null),
        VEXPLMTypeH("PLMCoreInstance", VEXPLMRepositoryName_Null),
        VEXPLMTypeH("PLMCoreRepInstance", VEXPLMRepositoryName_Null),
    };
    std::size_t core = 0;
    for (int i = 1; i <= _ids.Size(); ++i) {
      lucompat::PrefetchAhead(_ids, i);
      VEXIAdpPLMIdentificator* id = _ids[i];
      VEXIAdpType* type = nullptr;
      if (FAILED(id->GetAdpType(type)) || type == nullptr) continue;
      const VEXPLMTypeH handle(type);
      for (const VEXPLMTypeH& kind : kinds) {
        if (handle.IsKindOf(kind) == S_OK) {
          ++core;
          break;
        }
      }
      type->Release();
    }
    Keep(core);
  }

  VEXListPtrVEXIAdpPLMIdentificator _ids{0};
};

}  // namespace

std::size_t BareWalk() {
  return Walk().Run(
      [](const VEXListPtrVEXIPLMComponent& components, bool) { return static_cast<std::size_t>(components.Size()); });
}

std::size_t BareCheck() {
  // As the engine: the components go back at the end of the check, the
  // identificators after them, when the engine is destroyed.
  Verdict verdict;
  const std::size_t obtained =
      Walk().Run([&verdict](const VEXListPtrVEXIPLMComponent& components, bool occurrence_mode) {
        return verdict.Run(components, occurrence_mode);
      });
  verdict.Release();
  return obtained;
}

}  // namespace lucompat_bench
