// Helpers of the scope-collection tests: naming list contents, giving back
// what a list holds, and the trace lines that recur in every expansion.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host_fixture.h"

namespace lucompat_test::scope {

using Names = std::vector<std::string>;

/// Ids of the objects behind the elements of `list` ("null" for a null one).
template <class List>
Names NamesOf(const hostsim::Session& session, const List& list) {
  Names names;
  for (int i = 1; i <= list.Size(); ++i) names.push_back(list[i] ? session.NameOf(list[i]) : "null");
  return names;
}

/// Releases every non-null element of `list` (whose references the test
/// holds) and empties it.
template <class List>
void ReleaseAll(List& list) {
  for (int i = 1; i <= list.Size(); ++i) {
    if (auto* element = list[i]) element->Release();
  }
  list.RemoveAll(hostsim::kEmptyOnly);
}

/// Interface `iid` of object `id`, with one reference for the caller.
template <class T>
T* Query(const hostsim::Session& session, std::string_view id, const IID& iid) {
  void* p = nullptr;
  session.Component(id)->QueryInterface(iid, &p);
  return static_cast<T*>(p);
}

// Trace lines.
inline const std::string kRoot = "LuCompatibilityIntCmdEngine:GetObjectsUnderRoot";
inline const std::string kRef = "LuCompatibilityIntCmdEngine:CheckUnderReference - ";
inline const std::string kOcc = "LuCompatibilityIntCmdEngine:CheckUnderOccurrence - ";
inline const std::string kPub = "LuCompatibilityIntCmdEngine:BrowsePublications";
inline const std::string kPubIn = "LuCompatibilityIntCmdEngine:BrowsePublicationsInternal";

inline TraceLine RootEnter() { return Enter(kRoot); }
inline TraceLine RootLeave(int size) {
  return Leave(kRoot + " - " + std::to_string(size) +
               " Components have just been added to the list of component to process");
}
inline TraceLine RootCycle() { return Error(kRoot + " - Cycle in the product structure, the root cannot be expanded"); }
inline TraceLine SilverEditor() { return Log(kRoot + " - We are in Silver Editor, navigating on occurence "); }

inline TraceLine RefEnter(int size) {
  return Enter(kRef + "There are " + std::to_string(size) + " reference in the entry list");
}
inline TraceLine RefHas(int position, int children) {
  return Log(kRef + "Ref[" + std::to_string(position) + "] has " + std::to_string(children) + " direct child(ren) \n");
}
inline TraceLine RefNoChildren(int position) {
  return Error(kRef + "No Children under Ref[" + std::to_string(position) + "], continue to next... \n");
}
/// An instance whose component and reference's component were both appended.
inline Lines RefInstance() {
  return {Log(kRef + "This is an instance \n"), Log(kRef + "An Instance has been added to the component list\n"),
          Log(kRef + "A reference has been added to the component list \n")};
}

inline TraceLine OccEnter(int size) {
  return Enter(kOcc + "There are " + std::to_string(size) + " occurrence in the entry list");
}
inline TraceLine OccHas(int children) {
  return Log(kOcc + "Occurrense has " + std::to_string(children) + " direct child(ren) \n");
}
inline TraceLine OccInstance() { return Log(kOcc + "An Instance has been added to the component list"); }
inline TraceLine OccNoChildren() { return Warning(kOcc + "No Children under occurrence \n"); }
inline TraceLine OccLeave(int next) {
  return Leave(kOcc + "still " + std::to_string(next) + " occurrences to check again");
}

/// Publication browsing of a reference or entity whose iterator yields
/// `count` publications, each with a component.
inline Lines Publications(int count) {
  Lines lines{Enter(kPub), Enter(kPubIn)};
  for (int i = 1; i <= count; ++i) {
    lines.push_back(Log(kPubIn + " - Publication number " + std::to_string(i)));
    lines.push_back(Log(kPubIn + " - Another publication Component has been added to the component list"));
  }
  lines.push_back(Leave(kPubIn));
  lines.push_back(Leave(kPub));
  return lines;
}
/// Publication browsing of a reference without publications interface.
inline Lines NoPublications() { return {Enter(kPub), Log(kPub + " -  No publication under reference"), Leave(kPub)}; }

}  // namespace lucompat_test::scope
