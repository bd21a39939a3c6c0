#include "bare_walk.h"

#include <vector>

#include "VEXHost.h"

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
      _components.push_back(root);
      if (auto* reference = Query<VEXIPLMNavReference>(root, IID_VEXIPLMNavReference)) {
        WalkReferences(reference);
      } else if (auto* occurrence = Query<VEXIPLMNavOccurrence>(root, IID_VEXIPLMNavOccurrence)) {
        _occurrence_mode = true;
        WalkOccurrences(occurrence);
      }
      root->Release();
    }
    roots.RemoveAll(VEXCollec::ReleaseAllocatedMemory);
    const std::size_t collected = then(_components, _occurrence_mode);
    for (VEXIPLMComponent* component : _components) component->Release();
    _components.clear();
    return collected;
  }

 private:
  void Collect(VEXBaseUnknown* object) {
    if (auto* component = Query<VEXIPLMComponent>(object, IID_VEXIPLMComponent)) _components.push_back(component);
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

  void WalkReferences(VEXIPLMNavReference* root) {
    std::vector<VEXIPLMNavReference*> level{root};
    std::vector<VEXIPLMNavReference*> next;
    while (!level.empty()) {
      for (VEXIPLMNavReference* reference : level) {
        // The level step holds the reference in a handle while it expands
        // it, and gives the publication browsing a copy of that handle.
        const VEXIPLMNavReference_var held(reference);
        VEXListPtrVEXIPLMNavEntity children(0);
        int options = 0;
        if (SUCCEEDED(held->ListChildren(children, &options, 0)) && children.Size() > 0) {
          for (int j = 1; j <= children.Size(); ++j) Child(children[j], next);
          for (int j = 1; j <= children.Size(); ++j)
            if (children[j] != nullptr) children[j]->Release();
          const VEXIPLMNavReference_var copy(held);
          Publications(copy.GetPointer());
        }
      }
      // The expansion gives a level's references back once the level step
      // is done with all of them.
      for (VEXIPLMNavReference* reference : level) reference->Release();
      level.swap(next);
      next.clear();
    }
  }

  void Child(VEXIPLMNavEntity* child, std::vector<VEXIPLMNavReference*>& next) {
    if (child == nullptr) return;
    if (auto* instance = HandleQuery<VEXIPLMNavInstance>(child, IID_VEXIPLMNavInstance)) {
      Collect(instance);
      VEXIPLMNavReference* reference = nullptr;
      if (SUCCEEDED(instance->GetReferenceInstanceOf(reference)) && reference != nullptr) {
        const std::size_t before = _components.size();
        Collect(reference);
        if (_components.size() > before)
          next.push_back(reference);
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
    for (int j = 1; j <= first.Size(); ++j)
      if (first[j] != nullptr) first[j]->Release();
    first.RemoveAll(VEXCollec::ReleaseAllocatedMemory);
    if (!has_children) {
      root->Release();
      return;
    }
    std::vector<VEXIPLMNavOccurrence*> level{root};
    std::vector<VEXIPLMNavOccurrence*> next;
    while (!level.empty()) {
      for (VEXIPLMNavOccurrence* occurrence : level) {
        VEXListPtrVEXIPLMNavOccurrence children(0);
        if (SUCCEEDED(occurrence->ListChildren(children))) {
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
              const std::size_t before = _components.size();
              Collect(reference);
              if (_components.size() > before) {
                next.push_back(child);
                passed_on = true;
              }
              // The occurrence step browses the publications through a
              // handle of its own on the reference.
              Publications(VEXIPLMNavReference_var(reference).GetPointer());
              reference->Release();
            }
            if (!passed_on) child->Release();
          }
        }
      }
      // As for references: the level's occurrences go back after the step.
      for (VEXIPLMNavOccurrence* occurrence : level) occurrence->Release();
      level.swap(next);
      next.clear();
    }
  }

  std::vector<VEXIPLMComponent*> _components;
  bool _occurrence_mode = false;
};

// The verdict's host calls on the components of a walk.
class Verdict {
 public:
  std::size_t Run(const std::vector<VEXIPLMComponent*>& components, bool occurrence_mode) {
    // The tests run on the components that have an identificator.
    std::vector<VEXIPLMComponent*> verdict;
    verdict.reserve(components.size());
    _ids.reserve(components.size());
    for (VEXIPLMComponent* component : components) {
      VEXIAdpPLMIdentificator* id = nullptr;
      if (SUCCEEDED(component->GetAdpID(id)) && id != nullptr) {
        verdict.push_back(component);
        _ids.push_back(id);
      }
    }
    Dirty(verdict);
    Keep(QRTRunTimeEnvironment::IsProcessAnyMinorActive());
    BestSoFar(verdict);
    Workspace(occurrence_mode);
    CoreTypes();
    return _ids.size();
  }

  /// Gives the identificators back.
  void Release() {
    for (VEXIAdpPLMIdentificator* id : _ids) id->Release();
    _ids.clear();
  }

 private:
  static void Dirty(const std::vector<VEXIPLMComponent*>& components) {
    VEXPLMExtendedNavigationUnlocker unlocker(UnlockerMode());
    VEXIPLMSaveScope* scope = nullptr;
    VEXPLMEnginesToolbox::GetSaveScope(scope);
    for (VEXIPLMComponent* component : components) {
      VEXComponentId id;
      VEXPLMLogStatus status = VEXPLMLogStatusError;
      if (SUCCEEDED(VEXComponentId::Get(component, id)) && !id.IsNull()) id.GetTodoStatus(status, 0);
      Keep(status);
    }
    if (scope != nullptr) scope->Release();
  }

  static void BestSoFar(const std::vector<VEXIPLMComponent*>& components) {
    VEXPLMClientCoreVersioningInfo versioning;
    const VEXPLMTypeH reference("PLMCoreReference", VEXPLMRepositoryName_Null);
    const VEXPLMTypeH rep_reference("PLMCoreRepReference", VEXPLMRepositoryName_Null);
    for (VEXIPLMComponent* component : components) {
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
    for (VEXIAdpPLMIdentificator* id : _ids) {
      const VEXIAdpPLMIdentificator_var handle(id);
      ids.Append(handle);
    }
    VEXListValVEXIAdpPLMIdentificator_var in_reference;
    VEXListValVEXIAdpPLMIdentificator_var in_workspace;
    VEXUnicodeString workspace("");
    PLMCoexDwsMgmtServices::IsAttachedToWorkspace(nullptr, ids, in_reference, workspace, in_workspace,
                                                  occurrence_mode ? 0 : 1);
    ids.RemoveAll(VEXCollec::ReleaseAllocatedMemory);
    in_reference.RemoveAll(VEXCollec::ReleaseAllocatedMemory);
    in_workspace.RemoveAll(VEXCollec::ReleaseAllocatedMemory);
  }

  void CoreTypes() const {
    const VEXPLMTypeH kinds[] = {
        VEXPLMTypeH("PLMCoreReference", VEXPLMRepositoryName_Null),
        VEXPLMTypeH("PLMCoreRepReference", VEXPLMRepositoryName_Null),
        VEXPLMTypeH("PLMCoreInstance", VEXPLMRepositoryName_Null),
        VEXPLMTypeH("PLMCoreRepInstance", VEXPLMRepositoryName_Null),
    };
    std::size_t core = 0;
    for (VEXIAdpPLMIdentificator* id : _ids) {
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

  std::vector<VEXIAdpPLMIdentificator*> _ids;
};

}  // namespace

std::size_t BareWalk() {
  return Walk().Run([](const std::vector<VEXIPLMComponent*>& components, bool) { return components.size(); });
}

std::size_t BareCheck() {
  // As the engine: the components go back at the end of the check, the
  // identificators after them, when the engine is destroyed.
  Verdict verdict;
  const std::size_t obtained =
      Walk().Run([&verdict](const std::vector<VEXIPLMComponent*>& components, bool occurrence_mode) {
        return verdict.Run(components, occurrence_mode);
      });
  verdict.Release();
  return obtained;
}

}  // namespace lucompat_bench
