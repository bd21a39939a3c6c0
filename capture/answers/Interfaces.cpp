/*
 * Maps an interface index to the IID it is queried with, its printed name, the cast its pointer
 * needs and the object kinds that offer it. Query and AsBase work as a pair: the raw pointer the
 * first stores goes to the second with the same index before the walk keeps it. The four switches
 * have to agree on the numbering. In each, kPublication is the default, so an index with no case
 * of its own is silently handled as kPublication.
 */
#include "answers/Interfaces.h"

namespace lucompat_capture {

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

// A void pointer has to go back to the exact interface type queried for; only then can the
// compiler adjust the address to the base. Casting straight to VEXBaseUnknown could give a wrong
// address where the base lies at an offset.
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

// An Instance, for example, offers kComponent and kNavInstance, and kPublications only when
// `publications` is true.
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

}  // namespace lucompat_capture
