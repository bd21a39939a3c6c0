// The navigation of the scope: every navigation interface an object offers is
// asked once for what it leads to (children, the reference or instance it
// stands for, publications), breadth-first, and whatever it hands out is met.
#include "Walk.h"

namespace lucompat_capture {

// The queued flag lets each interface of an object enter the queue once, however often the object
// is met. It is set just for interfaces whose pointer is already there, so a later call still
// picks up one that arrives afterwards. With _navigate off nothing is marked, which leaves the
// object free to be queued later.
void Walk::Queue(int index) {
  if (!_navigate) return;
  Seen& o = At(index);
  for (int i : {kNavReference, kNavInstance, kNavRepInstance, kNavOccurrence, kPublications}) {
    if (o.ptr[i] && !o.queued[i]) {
      o.queued[i] = true;
      if (!_queue.push_back(Pending{index, i})) return _session.NoRoom();
    }
  }
}

void Walk::Drain() {
  while (_queue_head < _queue.size() && Going()) {
    // Taken by value: an append to _queue while Navigate runs may move the storage, and a
    // reference into it would dangle.
    const Pending next = _queue[_queue_head++];
    Navigate(next.index, next.iface);
  }
  // Also reached when Going() ends the loop early; entries not yet drawn are then dropped.
  _queue.clear();
  _queue_head = 0;
}

// The first list taken for an object wins. Children offered later through another interface are
// given back, not merged.
template <class List>
void Walk::TakeChildren(int index, HRESULT listed, const List& children, int iface) {
  if (listed != S_OK) Note(index, "ListChildren", listed);
  if (FAILED(listed) || At(index).listed || !Going()) {
    for (int i = 1; i <= children.Size(); ++i) Held<VEXBaseUnknown> given_back(children[i]);
    return;
  }
  // Room for the whole list is reserved up front because push_back_in_room below does not check
  // for any.
  lucompat_runtime::PluginArray<int> met;
  if (!met.reserve(static_cast<std::size_t>(children.Size()))) _session.NoRoom();
  // Past a failure Meet gives each reference back.
  for (int i = 1; i <= children.Size(); ++i) {
    const int child = Meet(children[i], iface);
    if (Going()) met.push_back_in_room(child);
  }
  // Looked up after the last Meet, since meeting children may add objects and move the one a
  // reference pointed to.
  Seen& o = At(index);
  o.listed = true;
  if (Going()) _session.AddLinks(met, o.children);
}

void Walk::Navigate(int index, int iface) {
  // An operation that gives an object answers S_OK with it, or E_FAIL
  // without when there is none, unless the host says otherwise.
  auto note_link = [&](const char* op, HRESULT hr, const void* p) {
    // A pointer with S_OK or null with E_FAIL passes silently; a pointer with S_FALSE, or null
    // with S_OK, is noted.
    if (p ? hr != S_OK : hr != E_FAIL) Note(index, op, hr);
  };
  VEXBaseUnknown* self = At(index).ptr[iface];
  switch (iface) {
    case kNavReference: {
      VEXListPtrVEXIPLMNavEntity children(0);
      int options = 0;
      const HRESULT hr = static_cast<VEXIPLMNavReference*>(self)->ListChildren(children, &options, 0);
      TakeChildren(index, hr, static_cast<const VEXListPtrVEXIPLMNavEntity&>(children), kNavEntity);
      break;
    }
    case kNavOccurrence: {
      auto* occurrence = static_cast<VEXIPLMNavOccurrence*>(self);
      VEXListPtrVEXIPLMNavOccurrence children(0);
      const HRESULT hr = occurrence->ListChildren(children);
      TakeChildren(index, hr, static_cast<const VEXListPtrVEXIPLMNavOccurrence&>(children), kNavOccurrence);
      if (!Going()) break;

      VEXBaseUnknown* instance = nullptr;
      const HRESULT got_instance = occurrence->GetRelatedInstance(instance);
      note_link("GetRelatedInstance", got_instance, instance);
      const int instance_index = Meet(instance, -1);
      // Stopping here stores neither link; both are written together once both objects are met.
      if (!Going()) break;
      VEXIPLMNavReference* reference = nullptr;
      const HRESULT got_reference = occurrence->GetRelatedReference(reference);
      note_link("GetRelatedReference", got_reference, reference);
      const int reference_index = Meet(reference, kNavReference);
      Seen& o = At(index);
      o.instance = instance_index;
      o.reference = reference_index;
      break;
    }
    case kNavInstance: {
      VEXIPLMNavReference* reference = nullptr;
      const HRESULT hr = static_cast<VEXIPLMNavInstance*>(self)->GetReferenceInstanceOf(reference);
      note_link("GetReferenceInstanceOf", hr, reference);
      // Kept in a local so that At(index) is looked up after Meet has returned.
      const int of = Meet(reference, kNavReference, true);
      At(index).of = of;
      break;
    }
    case kNavRepInstance: {
      VEXIPLMNavRepReference* rep_reference = nullptr;
      const HRESULT hr = static_cast<VEXIPLMNavRepInstance*>(self)->GetRepReferenceInstanceOf(rep_reference);
      note_link("GetRepReferenceInstanceOf", hr, rep_reference);
      const int of = Meet(rep_reference, kNavRepReference, true);
      At(index).of = of;
      break;
    }
    case kPublications: {
      PublicationIterator* iterator = nullptr;
      const HRESULT hr = static_cast<PLMIPublications*>(self)->ListPublications(iterator);
      if (hr != S_OK) Note(index, "ListPublications", hr);
      // Holds the iterator whatever the result was: one handed out along with a failure is still
      // drawn from and let go.
      Held<PublicationIterator> held(iterator);
      lucompat_runtime::PluginArray<int> items;
      // Draws count from 1 and the number goes into the noted answer, so an odd third result
      // appears in the session file as "Next@3".
      for (int draw = 1; held && Going(); ++draw) {
        VEXBaseUnknown* item = nullptr;
        const HRESULT next = held->Next(item);
        Held<VEXBaseUnknown> drawn(item);
        const Answer op{"Next", nullptr, draw, next};
        // A success without an item is the normal end and is not noted; a failure ends the draw
        // too, but is.
        if (FAILED(next) || !drawn) {
          if (FAILED(next)) Note(index, op);
          break;
        }
        if (next != S_OK) Note(index, op);
        const int met = Meet(drawn.Take(), -1);
        if (Going() && !items.push_back(met)) _session.NoRoom();
      }
      Seen& o = At(index);
      // An empty list also sets publications_known, so Describe still counts the object as having
      // publications.
      if (!o.publications_known && Going()) {
        o.publications_known = true;
        _session.AddLinks(items, o.publications);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace lucompat_capture
