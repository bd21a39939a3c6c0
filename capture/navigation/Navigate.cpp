// The navigation of the scope: every navigation interface an object offers is
// asked once for what it leads to (children, the reference or instance it
// stands for, publications), breadth-first, and whatever it hands out is met.
#include "Walk.h"

namespace lucompat_capture {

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

}  // namespace lucompat_capture
