// The session's COM objects: queries, reference counts and the navigation
// operations, each with its fault injection.
#include <cstring>
#include <optional>
#include <typeinfo>

#include "state.h"

namespace hostsim {
namespace {

// The same interface identifier. The exported operator== is a call through
// the library's symbol table on every use; queries are frequent enough to
// compare the sixteen bytes in line.
inline bool Same(const IID& a, const IID& b) { return std::memcmp(&a, &b, sizeof(IID)) == 0; }

}  // namespace

// The base identifier IID_VEXBaseUnknown has no entry here and gives nullopt like an unknown one,
// so each caller that accepts it has to map it to Iface::Component itself.
std::optional<Iface> IfaceOf(const IID& iid) {
  if (Same(iid, IID_VEXIPLMComponent)) return Iface::Component;
  if (Same(iid, IID_VEXIPLMNavReference)) return Iface::NavReference;
  if (Same(iid, IID_VEXIPLMNavInstance)) return Iface::NavInstance;
  if (Same(iid, IID_VEXIPLMNavRepInstance)) return Iface::NavRepInstance;
  if (Same(iid, IID_VEXIPLMNavRepReference)) return Iface::NavRepReference;
  if (Same(iid, IID_VEXIPLMNavEntity)) return Iface::NavEntity;
  if (Same(iid, IID_VEXIPLMNavOccurrence)) return Iface::NavOccurrence;
  if (Same(iid, IID_PLMIPublications)) return Iface::Publications;
  if (Same(iid, IID_PLMIPublication)) return Iface::Publication;
  return std::nullopt;
}

namespace {

// Answers a query on an object that offers a single interface.
template <class Self>
HRESULT QuerySingle(Self* self, const IID& own, const IID& iid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  // The object answers to two identifiers, its own interface and the common base, with the same
  // pointer. Any other identifier clears the output and is refused.
  if (Same(iid, own) || Same(iid, IID_VEXBaseUnknown)) {
    self->ledger.Add();
    *ppv = static_cast<VEXBaseUnknown*>(self);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// The key Object::QueryInterface builds for a component query. Offers looks the fault up under the
// same key, so both see the same injected result.
constexpr OpKey kQueryComponent{Op::QueryInterface, static_cast<int>(Iface::Component)};

}  // namespace

HRESULT TypeInfo::QueryInterface(const IID& iid, void** ppv) { return QuerySingle(this, IID_VEXIAdpType, iid, ppv); }
HRESULT Identificator::QueryInterface(const IID& iid, void** ppv) {
  return QuerySingle(this, IID_VEXIAdpPLMIdentificator, iid, ppv);
}
HRESULT PubIterator::QueryInterface(const IID& iid, void** ppv) {
  return QuerySingle(this, IID_PublicationIterator, iid, ppv);
}
HRESULT SaveScope::QueryInterface(const IID& iid, void** ppv) {
  return QuerySingle(this, IID_VEXIPLMSaveScope, iid, ppv);
}
HRESULT CompletionParameters::QueryInterface(const IID& iid, void** ppv) {
  return QuerySingle(this, IID_VEXIAdpProtectedCompletionParameters, iid, ppv);
}

// Tells whether the object supports an interface without counting a reference or writing a record.
// GiveLink's callers and the component lookups in the services use it to decide before they hand
// out a pointer.
bool Object::Offers(Iface iface) const {
  switch (iface) {
    case Iface::Component:
      // Every kind of object is a component, so only an injected result for the component query
      // can take that away. An injected success code keeps it offered.
      if (faults)
        if (const HRESULT* r = faults->Find(kQueryComponent)) return SUCCEEDED(*r);
      return true;
    case Iface::NavReference:
      return kind == Kind::Reference;
    case Iface::NavInstance:
      return kind == Kind::Instance;
    case Iface::NavRepInstance:
      return kind == Kind::RepInstance;
    // A representation reference offers two interfaces, so both cases test the same kind.
    case Iface::NavRepReference:
    case Iface::NavEntity:
      return kind == Kind::RepReference;
    case Iface::NavOccurrence:
      return kind == Kind::Occurrence;
    case Iface::Publications:
      // The list's presence counts, not its length: an object with an empty publication list still
      // offers the interface.
      return more && more->publications.has_value();
    case Iface::Publication:
      return kind == Kind::Publication;
  }
  return false;
}

// Picks the base sub-object of the interface, through which the caller will make its calls. It
// neither asks Offers nor counts a reference; both are left to the caller.
VEXBaseUnknown* Object::Sub(Iface iface) {
  switch (iface) {
    case Iface::Component:
      return static_cast<VEXIPLMComponent*>(this);
    case Iface::NavReference:
      return static_cast<VEXIPLMNavReference*>(this);
    case Iface::NavInstance:
      return static_cast<VEXIPLMNavInstance*>(this);
    case Iface::NavRepInstance:
      return static_cast<VEXIPLMNavRepInstance*>(this);
    case Iface::NavRepReference:
      return static_cast<VEXIPLMNavRepReference*>(this);
    case Iface::NavEntity:
      return static_cast<VEXIPLMNavEntity*>(this);
    case Iface::NavOccurrence:
      return static_cast<VEXIPLMNavOccurrence*>(this);
    case Iface::Publications:
      return static_cast<PLMIPublications*>(this);
    case Iface::Publication:
      return static_cast<PLMIPublication*>(this);
  }
  return nullptr;
}

HRESULT Object::QueryInterface(const IID& iid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  // The base query is answered before a key exists, so it never reaches Perform and no fault can
  // be set for it here. It gives the component sub-object, the same pointer that a component query
  // gives.
  if (Same(iid, IID_VEXBaseUnknown)) {
    ledger.Add();
    *ppv = Sub(Iface::Component);
    return S_OK;
  }
  std::optional<Iface> iface = IfaceOf(iid);
  if (!iface) return E_NOINTERFACE;
  // The interface's number is the key's argument, so a fault can be aimed at one interface and
  // leave the others alone.
  OpKey key{Op::QueryInterface, static_cast<int>(*iface)};
  return session->Perform(this, key, [&]() -> HRESULT {
    // Each bit of null_queries stands for one interface number and makes its query succeed with a
    // null pointer and no reference. With NavReference as number 1, the value 2 gives (2 >> 1) & 1
    // = 1, and that query returns S_OK with null.
    if ((null_queries >> key.arg) & 1) return S_OK;
    // A component query skips Offers, whose only ground for refusing it is a fault under this same
    // key, and Perform is given that key already.
    if (*iface != Iface::Component && !Offers(*iface)) return E_NOINTERFACE;
    ledger.Add();
    *ppv = Sub(*iface);
    return S_OK;
  });
}

// The identificator is a part of the object, so repeated calls give the same address. The
// reference goes on the identificator's own ledger, not on the object's, and a failure leaves the
// output as it was.
HRESULT Object::GetAdpID(VEXIAdpPLMIdentificator*& out) {
  constexpr OpKey key{Op::GetAdpID};
  return session->Perform(this, key, [&]() -> HRESULT {
    if (!has_identificator()) return E_FAIL;
    identificator.ledger.Add();
    out = &identificator;
    return S_OK;
  });
}

HRESULT Identificator::GetAdpType(VEXIAdpType*& type) {
  constexpr OpKey key{Op::GetAdpType};
  SessionState* session = owner->session;
  // Use after release is reported but does not stop the call, which goes on to give its normal
  // answer.
  if (ledger.Released()) [[unlikely]]
    session->Misuse(owner->id + ".identificator", "used after its release");
  return session->Perform(owner, key, [&]() -> HRESULT {
    if (!owner->type) return E_FAIL;
    // The owner refers to its type as const, while the caller receives a pointer that is not.
    TypeInfo* t = const_cast<TypeInfo*>(owner->type);
    t->ledger.Add();
    type = t;
    return S_OK;
  });
}

HRESULT Object::ListChildren(VEXListPtrVEXIPLMNavEntity& list, int*, int) {
  constexpr OpKey key{Op::ListChildren};
  return session->Perform(this, key, [&]() -> HRESULT {
    // A null child is appended as a null entry, so positions in the list match those of the
    // children. Every other entry carries one reference that the caller must release.
    for (Object* child : children()) {
      if (child) child->ledger.Add();
      list.Append(child ? child->AsEntity() : nullptr);
    }
    return S_OK;
  });
}

HRESULT Object::ListChildren(VEXListPtrVEXIPLMNavOccurrence& list) {
  // Both overloads share this key, so a fault set for ListChildren applies to either list type.
  constexpr OpKey key{Op::ListChildren};
  return session->Perform(this, key, [&]() -> HRESULT {
    for (Object* child : children()) {
      if (child) child->ledger.Add();
      list.Append(child ? child->AsOccurrence() : nullptr);
    }
    return S_OK;
  });
}

namespace {

// Hands out `target`'s sub-object `iface` through `out` when `usable`.
template <class T>
HRESULT GiveLink(SessionState* session, Object* self, const OpKey& key, Object* target, bool usable, T*& out,
                 T* (*sub)(Object*)) {
  return session->Perform(self, key, [&]() -> HRESULT {
    // A link that is missing and a link to the wrong kind of object fail alike, and the output is
    // then not written.
    if (!target || !usable) return E_FAIL;
    target->ledger.Add();
    out = sub(target);
    return S_OK;
  });
}

}  // namespace

// The test of `of` must come before Offers, because the argument is worked out before GiveLink can
// check the target for null. An object whose `of` is a representation reference fails here but
// succeeds in GetRepReferenceInstanceOf.
HRESULT Object::GetReferenceInstanceOf(VEXIPLMNavReference*& out) {
  return GiveLink<VEXIPLMNavReference>(session, this, OpKey{Op::GetReferenceInstanceOf}, of,
                                       of && of->Offers(Iface::NavReference), out,
                                       [](Object* o) { return o->AsReference(); });
}

HRESULT Object::GetRepReferenceInstanceOf(VEXIPLMNavRepReference*& out) {
  return GiveLink<VEXIPLMNavRepReference>(session, this, OpKey{Op::GetRepReferenceInstanceOf}, of,
                                          of && of->Offers(Iface::NavRepReference), out,
                                          [](Object* o) { return o->AsRepReference(); });
}

// Only a missing instance fails: the constant true means that the target's kind is not checked.
HRESULT Object::GetRelatedInstance(VEXBaseUnknown*& out) {
  return GiveLink<VEXBaseUnknown>(session, this, OpKey{Op::GetRelatedInstance}, instance, true, out,
                                  [](Object* o) { return static_cast<VEXBaseUnknown*>(o->AsInstance()); });
}

HRESULT Object::GetRelatedReference(VEXIPLMNavReference*& out) {
  return GiveLink<VEXIPLMNavReference>(session, this, OpKey{Op::GetRelatedReference}, reference, true, out,
                                       [](Object* o) { return o->AsReference(); });
}

HRESULT Object::ListPublications(PublicationIterator*& out) {
  constexpr OpKey key{Op::ListPublications};
  return session->Perform(this, key, [&]() -> HRESULT {
    ObjectExtras& x = extras();
    // The last iterator, once given back with no stray release, starts over
    // instead of staying beside a new one: a session serves any number of
    // walks without growing.
    PubIterator* it = nullptr;
    if (!x.iterators.empty()) {
      PubIterator* last = x.iterators.back().get();
      // A reference still held means that a walk may be under way, and restarting it would move
      // that caller back to the first item. An iterator with a stray release is left alone so that
      // its ledger keeps the evidence.
      if (last->ledger.outstanding == 0 && last->ledger.below_zero == 0) {
        last->draws = 0;
        it = last;
      }
    }
    if (!it) {
      auto number = static_cast<std::uint32_t>(x.iterators.size() + 1);
      // The vector holds pointers, so an iterator handed out earlier keeps its address when the
      // vector grows.
      it = x.iterators.emplace_back(std::make_unique<PubIterator>(this, number)).get();
    }
    it->ledger.Add();
    out = it;
    return S_OK;
  });
}

HRESULT PubIterator::Next(VEXBaseUnknown*& item) {
  SessionState* session = owner->session;
  // The draw is counted before its outcome is known, so a failed draw uses up its item. If draw 2
  // is made to fail, draw 3 gives items[2], and items[1] is not given in this walk.
  OpKey key{Op::Next, ++draws};
  std::optional<HRESULT> injected = session->Fault(owner, key);
  HRESULT hr;
  if (injected && FAILED(*injected)) {
    hr = *injected;
  } else {
    const auto& items = owner->more->publications;
    auto index = static_cast<std::size_t>(draws - 1);
    // Draw 1 reads index 0. Both a draw past the end and a null item give S_FALSE with the output
    // unwritten, but after a null item the next draw goes on to the item behind it.
    Object* target = items && index < items->size() ? (*items)[index] : nullptr;
    if (target) {
      target->ledger.Add();
      item = target->AsComponent();
      // An injected success code replaces only the result; the item is still handed out with its
      // reference.
      hr = injected.value_or(S_OK);
    } else {
      hr = injected.value_or(S_FALSE);
    }
  }
  session->Record(key, owner, hr);
  return hr;
}

// The session's classes are final, so an exact type test and the offset to
// the most derived object (both read from the virtual table) replace the
// hierarchy search of a dynamic_cast to the class.
Object* ObjectOf(VEXBaseUnknown* p) {
  // The null test must come first, because typeid of a dereferenced null pointer throws. An object
  // of a foreign class gives null, which callers treat as an unknown object.
  if (!p || typeid(*p) != typeid(Object)) return nullptr;
  // The cast to void* gives the start of the whole object whichever of its interfaces p points to,
  // so the static_cast lands on the right address.
  return static_cast<Object*>(dynamic_cast<void*>(p));
}

Object* OwnerOf(VEXIAdpPLMIdentificator* p) {
  if (!p || typeid(*p) != typeid(Identificator)) return nullptr;
  return static_cast<Identificator*>(p)->owner;
}

}  // namespace hostsim
