/*
 * Drives the simulated host through its component interfaces and services and checks both the
 * answers and what the session records about them. A typical test describes objects, links and
 * faults on the builder b, calls Build, and then works on session. The ledger of references, the
 * logs of calls and lifetimes, and the running number of fallible calls belong to that session, so
 * what one step leaves behind shows in the next. References handed out must be given back before
 * ExpectBalanced is called. The arena tests at the end need no session.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "host_fixture.h"
#include "hostsim/arena.h"

namespace lucompat_test {
namespace {

using hostsim::Iface;
using hostsim::Kind;
using hostsim::kNull;
using hostsim::Op;
using hostsim::OpKey;
using Imbalances = std::vector<hostsim::Session::Imbalance>;

// Gives the IID to query with for an interface number. A value without a case yields null, which
// the caller below dereferences, so a new enumerator needs its case here before the loop over
// kIfaceCount reaches it.
const IID* IidOf(Iface iface) {
  switch (iface) {
    case Iface::Component:
      return &IID_VEXIPLMComponent;
    case Iface::NavReference:
      return &IID_VEXIPLMNavReference;
    case Iface::NavInstance:
      return &IID_VEXIPLMNavInstance;
    case Iface::NavRepInstance:
      return &IID_VEXIPLMNavRepInstance;
    case Iface::NavRepReference:
      return &IID_VEXIPLMNavRepReference;
    case Iface::NavEntity:
      return &IID_VEXIPLMNavEntity;
    case Iface::NavOccurrence:
      return &IID_VEXIPLMNavOccurrence;
    case Iface::Publications:
      return &IID_PLMIPublications;
    case Iface::Publication:
      return &IID_PLMIPublication;
  }
  return nullptr;
}

class SessionTest : public HostTest {
 protected:
  // Borrows the component without taking a reference, so the result must not be released unless a
  // reference was taken some other way.
  VEXIPLMComponent* C(const char* id) const { return session->Component(id); }
  // Hands the caller a reference that it has to release. T must be the interface that iid names,
  // because the pointer passes through void* and the cast cannot notice a mismatch. A failed query
  // is reported with the object's id, but the test goes on with whatever p holds.
  template <class T>
  T* Query(const char* id, const IID& iid) {
    void* p = nullptr;
    EXPECT_EQ(C(id)->QueryInterface(iid, &p), S_OK) << id;
    return static_cast<T*>(p);
  }
};

TEST_F(SessionTest, QueriesAnswerTheInterfacesOfTheKind) {
  struct Case {
    Kind kind;
    bool publications;
    std::vector<Iface> offered;
  };
  // Publications depend on the object and not on its kind alone: a reference or representation
  // reference offers the interface once it has been given a publication list. The other interfaces
  // follow from the kind.
  const Case cases[] = {
      {Kind::Reference, false, {Iface::Component, Iface::NavReference}},
      {Kind::Reference, true, {Iface::Component, Iface::NavReference, Iface::Publications}},
      {Kind::Instance, false, {Iface::Component, Iface::NavInstance}},
      {Kind::RepReference, false, {Iface::Component, Iface::NavRepReference, Iface::NavEntity}},
      {Kind::RepReference, true, {Iface::Component, Iface::NavRepReference, Iface::NavEntity, Iface::Publications}},
      {Kind::RepInstance, false, {Iface::Component, Iface::NavRepInstance}},
      {Kind::Occurrence, false, {Iface::Component, Iface::NavOccurrence}},
      {Kind::Publication, false, {Iface::Component, Iface::Publication}},
      {Kind::Document, false, {Iface::Component}},
      {Kind::Other, false, {Iface::Component}},
  };
  for (const Case& c : cases) {
    hostsim::SessionBuilder builder;
    auto object = builder.Add(c.kind, "X");
    // An empty list is enough to make the object offer the interface.
    if (c.publications) object.Publications({});
    auto s = builder.Build();
    for (int i = 0; i < hostsim::kIfaceCount; ++i) {
      auto iface = static_cast<Iface>(i);
      bool expected = std::find(c.offered.begin(), c.offered.end(), iface) != c.offered.end();
      // Starts as a non-null value so that a refused query has to overwrite it; otherwise the name
      // check and the release below would work on a pointer that was never handed out.
      void* p = reinterpret_cast<void*>(1);
      HRESULT hr = s->Component("X")->QueryInterface(*IidOf(iface), &p);
      SCOPED_TRACE(std::string(hostsim::KindName(c.kind)) + " " + hostsim::IfaceName(iface));
      EXPECT_EQ(hr, expected ? S_OK : E_NOINTERFACE);
      EXPECT_EQ(s->NameOf(p), expected ? "X" : "");
      EXPECT_EQ(s->References("X"), expected ? 1 : 0);
      // Gives the reference back within the round, so that the count of the next interface starts
      // from 0 again and an expected 1 really stems from that query.
      if (p) static_cast<VEXBaseUnknown*>(p)->Release();
    }
    EXPECT_TRUE(s->Balanced()) << DescribeLedger(*s);
  }
}

TEST_F(SessionTest, ReferenceChildrenAreEntitiesWithOneReferenceEach) {
  // Links may name objects that are declared further down, and kNull puts a null in the middle of
  // the children without ending the list.
  b.Reference("R").Children({"I1", kNull, "P1"});
  b.Instance("I1").Of("A");
  b.Reference("A");
  b.RepInstance("P1").Of("Q");
  b.RepReference("Q");
  Build();

  auto* reference = Query<VEXIPLMNavReference>("R", IID_VEXIPLMNavReference);
  // The list itself holds no references. What ListChildren hands out belongs to the caller, who
  // releases the non-null elements one by one.
  VEXListPtrVEXIPLMNavEntity children(0);
  int options = 0;
  ASSERT_EQ(reference->ListChildren(children, &options, 0), S_OK);
  ASSERT_EQ(children.Size(), 3);
  EXPECT_EQ(session->NameOf(children[1]), "I1");
  EXPECT_EQ(children[2], nullptr);
  EXPECT_EQ(session->NameOf(children[3]), "P1");
  // R is held through the query at the top and the two children through the list call. The null
  // child adds no entry, and neither A nor Q appears, since nobody has asked for them yet.
  EXPECT_EQ(session->Imbalances(), (Imbalances{{"R", 1}, {"I1", 1}, {"P1", 1}}));

  // The handle queries the entity for its concrete interface and holds a reference of its own, so
  // I1 is now held twice: here and through children[1].
  VEXIPLMNavInstance_var instance(children[1]);
  VEXIPLMNavReference* of = nullptr;
  EXPECT_EQ(instance->GetReferenceInstanceOf(of), S_OK);
  EXPECT_EQ(session->NameOf(of), "A");
  VEXIPLMNavRepInstance_var rep_instance(children[3]);
  VEXIPLMNavRepReference* rep = nullptr;
  EXPECT_EQ(rep_instance->GetRepReferenceInstanceOf(rep), S_OK);
  EXPECT_EQ(session->NameOf(rep), "Q");

  of->Release();
  rep->Release();
  children[1]->Release();
  children[3]->Release();
  reference->Release();
  // Both handles outlive the balance check below, so they are emptied by hand. Left as they are,
  // they would still hold I1 and P1 when the ledger is read.
  instance = static_cast<VEXIPLMNavInstance*>(nullptr);
  rep_instance = static_cast<VEXIPLMNavRepInstance*>(nullptr);
  ExpectBalanced();
}

TEST_F(SessionTest, LinkThatIsMissingOrOfTheWrongKindFailsWithNull) {
  b.Instance("I0");
  // I1 does have a link, but it leads to a document where a reference is required. I0 has no link
  // at all, and both must fail in the same way.
  b.Instance("I1").Of("D");
  b.Document("D");
  b.Occurrence("O");
  Build();
  for (const char* id : {"I0", "I1"}) {
    auto* instance = Query<VEXIPLMNavInstance>(id, IID_VEXIPLMNavInstance);
    VEXIPLMNavReference* of = nullptr;
    EXPECT_EQ(instance->GetReferenceInstanceOf(of), E_FAIL) << id;
    EXPECT_EQ(of, nullptr);
    instance->Release();
  }
  // The same rule for an occurrence that was declared without a related instance.
  auto* occurrence = Query<VEXIPLMNavOccurrence>("O", IID_VEXIPLMNavOccurrence);
  VEXBaseUnknown* related = nullptr;
  EXPECT_EQ(occurrence->GetRelatedInstance(related), E_FAIL);
  EXPECT_EQ(related, nullptr);
  occurrence->Release();
  ExpectBalanced();
}

TEST_F(SessionTest, OccurrencesGiveChildOccurrencesAndWhatTheyStandFor) {
  b.Occurrence("O").Children({"O1"}).Instance("I").Reference("R");
  b.Occurrence("O1");
  b.Instance("I");
  b.Reference("R");
  Build();
  auto* occurrence = Query<VEXIPLMNavOccurrence>("O", IID_VEXIPLMNavOccurrence);
  VEXListPtrVEXIPLMNavOccurrence children(0);
  ASSERT_EQ(occurrence->ListChildren(children), S_OK);
  ASSERT_EQ(children.Size(), 1);
  EXPECT_EQ(session->NameOf(children[1]), "O1");
  VEXBaseUnknown* instance = nullptr;
  VEXIPLMNavReference* reference = nullptr;
  ASSERT_EQ(occurrence->GetRelatedInstance(instance), S_OK);
  ASSERT_EQ(occurrence->GetRelatedReference(reference), S_OK);
  auto* as_instance = Query<VEXIPLMNavInstance>("I", IID_VEXIPLMNavInstance);
  EXPECT_EQ(instance, static_cast<VEXBaseUnknown*>(as_instance));
  as_instance->Release();
  EXPECT_EQ(session->NameOf(reference), "R");
  EXPECT_EQ(session->Imbalances(), (Imbalances{{"O", 1}, {"O1", 1}, {"I", 1}, {"R", 1}}));
  // The four pointers have different interface types, so they are brought to their common base to
  // be released in one loop, one reference each.
  for (VEXBaseUnknown* p : {static_cast<VEXBaseUnknown*>(children[1]), instance,
                            static_cast<VEXBaseUnknown*>(reference), static_cast<VEXBaseUnknown*>(occurrence)})
    p->Release();
  ExpectBalanced();
}

TEST_F(SessionTest, IdentificatorAndTypeAreLedgerEntriesOfTheirOwn) {
  b.Reference("R").Type("MyProduct");
  b.Occurrence("O");
  b.Type("MyProduct", "PLMCoreReference");
  Build();
  VEXIAdpPLMIdentificator* id = nullptr;
  ASSERT_EQ(C("R")->GetAdpID(id), S_OK);
  VEXIAdpType* type = nullptr;
  ASSERT_EQ(id->GetAdpType(type), S_OK);
  // The identificator is entered under its object and the type under its own name. The component R
  // is absent, because C only borrowed it.
  EXPECT_EQ(session->Imbalances(), (Imbalances{{"R.identificator", 1}, {"type MyProduct", 1}}));
  {
    const VEXPLMTypeH handle(type);
    // MyProduct was declared with PLMCoreReference as its parent, so the answer is yes.
    EXPECT_EQ(handle.IsKindOf(VEXPLMTypeH("PLMCoreReference", VEXPLMRepositoryName_Null)), S_OK);
    // The type goes back while the handle made from it is still alive. Dropping the handle first
    // would be recorded as a misuse.
    type->Release();
  }
  id->Release();

  VEXIAdpPLMIdentificator* none = nullptr;
  // An occurrence has no identificator, so the call fails and leaves nothing to release.
  EXPECT_EQ(C("O")->GetAdpID(none), E_FAIL);
  EXPECT_EQ(none, nullptr);
  ExpectBalanced();
}

// The order of a type handle and the references behind it: the stand-in sees
// an identificator or type used after its last release, and a handle made
// from an adapter type dropped while that type's reference is still held.
TEST_F(SessionTest, ReferencesUsedOutOfOrderAreMisuses) {
  using Misuses = std::vector<hostsim::Session::Misuse>;
  // These texts are compared with what the session records, so they have to match it word for
  // word.
  const char* kUsedAfter = "used after its release";
  const char* kDroppedFirst = "type handle dropped before the type was released";
  struct Case {
    const char* name;
    std::function<void(VEXIAdpPLMIdentificator*, VEXIAdpType*)> run;  // gets both references, gives both back
    Misuses misuses;
  };
  // Makes a handle from a type name. Such a handle has no adapter type behind it, so using and
  // dropping it adds no misuse in the cases below.
  auto reference_kind = [] { return VEXPLMTypeH("PLMCoreReference", VEXPLMRepositoryName_Null); };
  const Case cases[] = {
      {"release, then drop the handle",
       [&](VEXIAdpPLMIdentificator* id, VEXIAdpType* type) {
         {
           const VEXPLMTypeH handle(type);
           // The question comes while the type is still held, and the handle is dropped after the
           // release: this is the one order of the five that records nothing.
           EXPECT_EQ(handle.IsKindOf(reference_kind()), S_OK);
           type->Release();
           id->Release();
         }
       },
       {}},
      {"handle dropped first",
       [&](VEXIAdpPLMIdentificator* id, VEXIAdpType* type) {
         { const VEXPLMTypeH handle(type); }
         // The handle is already gone at this point while the type was still held, which is the
         // misuse expected here. The releases themselves are in order.
         type->Release();
         id->Release();
       },
       {{"type PLMCoreReference", kDroppedFirst, 1}}},
      {"asked after the release",
       [&](VEXIAdpPLMIdentificator* id, VEXIAdpType* type) {
         const VEXPLMTypeH handle(type);
         type->Release();
         id->Release();
         // Two questions after the release do not make two entries; they raise the count of one
         // entry to 2.
         handle.IsKindOf(reference_kind());
         handle.IsKindOf(reference_kind());
       },
       {{"type PLMCoreReference", kUsedAfter, 2}}},
      {"handle made after the release",
       [&](VEXIAdpPLMIdentificator* id, VEXIAdpType* type) {
         type->Release();
         id->Release();
         // Making the handle counts as one use after the release. Its drop at the end of the
         // lambda is recorded as well, because the release came before the handle existed and not
         // during its life.
         const VEXPLMTypeH handle(type);
       },
       {{"type PLMCoreReference", kUsedAfter, 1}, {"type PLMCoreReference", kDroppedFirst, 1}}},
      {"identificator asked after the release",
       [&](VEXIAdpPLMIdentificator* id, VEXIAdpType* type) {
         type->Release();
         id->Release();
         VEXIAdpType* again = nullptr;
         // The misuse is recorded, yet the call still answers with a type reference, which has to
         // be given back for the ledger to balance.
         id->GetAdpType(again);
         again->Release();
       },
       {{"R.identificator", kUsedAfter, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No type is declared for R, so it has the type PLMCoreReference, the name that the expected
    // entries carry. A session built anew for each case keeps the misuses of one case out of the
    // next.
    b.Reference("R");
    Build();
    VEXIAdpPLMIdentificator* id = nullptr;
    ASSERT_EQ(C("R")->GetAdpID(id), S_OK);
    VEXIAdpType* type = nullptr;
    ASSERT_EQ(id->GetAdpType(type), S_OK);
    c.run(id, type);
    EXPECT_EQ(session->Imbalances(), Imbalances{});
    EXPECT_EQ(session->Misuses(), c.misuses);
    // Misuses alone make the session unbalanced, even when the reference counts have all returned
    // to zero.
    EXPECT_EQ(session->Balanced(), c.misuses.empty());
  }
  // A reference handed out again may be used again.
  b.Reference("R");
  Build();
  VEXIAdpPLMIdentificator* id = nullptr;
  ASSERT_EQ(C("R")->GetAdpID(id), S_OK);
  id->Release();
  // The count went to zero and rises again with this call, so the uses that follow are in order
  // and leave no misuse behind.
  ASSERT_EQ(C("R")->GetAdpID(id), S_OK);
  VEXIAdpType* type = nullptr;
  ASSERT_EQ(id->GetAdpType(type), S_OK);
  type->Release();
  id->Release();
  ExpectBalanced();
}

TEST_F(SessionTest, LifetimeLogInterleavesValueObjectsReleasesAndCalls) {
  b.Reference("R");
  Build();
  session->RecordLifetimes(true);
  {
    VEXPLMExtendedNavigationUnlocker unlocker(VEXPLMExtendedNavigationUnlockerMode1);
    VEXUnicodeString text("abc");
    VEXComponentId id;
    ASSERT_EQ(VEXComponentId::Get(C("R"), id), S_OK);
    VEXIAdpPLMIdentificator* identificator = nullptr;
    ASSERT_EQ(C("R")->GetAdpID(identificator), S_OK);
    // A name that no type carries gives a handle that the log calls none.
    const VEXPLMTypeH none("NoSuchType", VEXPLMRepositoryName_Null);
    identificator->Release();
  }
  // The locals go in reverse order of declaration: type handle, component id, string, unlocker.
  // The identificator's release comes before them because it is called inside the scope. A string
  // is logged when it is dropped but not when it is made.
  EXPECT_EQ(
      session->lifetimes(),
      (std::vector<std::string>{"MakeUnlocker@1", "make unlocker 1", "make component id", "ComponentId R", "GetAdpID R",
                                "make type handle none", "release R.identificator", "drop type handle none",
                                "drop component id", "drop string \"abc\"", "drop unlocker"}));
  // The two logs are switched on separately: calls appear among the lifetimes although the call
  // log has stayed off.
  EXPECT_TRUE(session->calls().empty());
  session->ClearLifetimes();
  EXPECT_TRUE(session->lifetimes().empty());
  ExpectBalanced();
}

TEST_F(SessionTest, ReferenceCallsCountTheClientsAddRefAndReleaseOnly) {
  b.Reference("R");
  Build();
  // The counter is read through a free function and not from the session, so the test compares two
  // readings and does not count on a start at zero.
  const hostsim::ReferenceCallCount before = hostsim::ReferenceCalls();
  // A reference the session hands out is no AddRef call; giving it back is a
  // Release call, and so is a Release below zero.
  VEXIAdpPLMIdentificator* id = nullptr;
  ASSERT_EQ(C("R")->GetAdpID(id), S_OK);
  id->AddRef();
  id->Release();
  id->Release();
  C("R")->Release();
  const hostsim::ReferenceCallCount after = hostsim::ReferenceCalls();
  EXPECT_EQ(after.add_refs - before.add_refs, 1u);
  // Two releases of the identificator and one of R make 3. The release of R goes below zero and
  // counts all the same.
  EXPECT_EQ(after.releases - before.releases, 3u);
  EXPECT_EQ(session->ReleasesBelowZero(), (Imbalances{{"R", 1}}));
}

TEST_F(SessionTest, IsKindOfFollowsTheDeclaredParents) {
  b.Type("Product", "PLMCoreReference");
  b.Type("Part", "Shape");
  b.Type("Shape", "PLMCoreRepReference");
  b.Type("Bolt", "Product");
  b.Type("Part", "Product");  // declared again: the last parent holds
  // Giving an object a type makes the name known, with no parent. That is why Loose answers
  // S_FALSE below where Unknown fails.
  b.Other("X").Type("Loose");
  Build();
  auto H = [](const char* name) { return VEXPLMTypeH(name, VEXPLMRepositoryName_Null); };
  struct Case {
    const char* type;
    const char* kind;
    HRESULT expected;
  };
  // The walk goes from a type up through its parents: Bolt leads to Product and on to
  // PLMCoreReference. Part now hangs under Product, so its first parent Shape no longer counts. A
  // known type outside the chain gives S_FALSE, while an unknown name on either side gives E_FAIL.
  // S_FALSE is a success code, so callers must compare with S_OK.
  const Case cases[] = {
      {"PLMCoreReference", "PLMCoreReference", S_OK},
      {"Part", "PLMCoreReference", S_OK},
      {"Part", "Product", S_OK},
      {"Part", "Part", S_OK},
      {"Product", "Part", S_FALSE},
      {"Bolt", "Product", S_OK},
      {"Bolt", "Part", S_FALSE},
      {"Part", "Bolt", S_FALSE},
      {"Part", "Shape", S_FALSE},
      {"Shape", "PLMCoreReference", S_FALSE},
      {"Shape", "PLMCoreRepReference", S_OK},
      {"Loose", "Loose", S_OK},
      {"Loose", "PLMCoreReference", S_FALSE},
      {"PLMDMTDocument", "PLMCoreInstance", S_FALSE},
      {"Unknown", "PLMCoreReference", E_FAIL},
      {"Part", "Unknown", E_FAIL},
  };
  for (const Case& c : cases) EXPECT_EQ(H(c.type).IsKindOf(H(c.kind)), c.expected) << c.type << " of " << c.kind;
  // A handle made from an object's identifier stands for that object's declared type.
  EXPECT_EQ(VEXPLMTypeH(session->MakeId("X")).IsKindOf(H("Loose")), S_OK);
}

TEST_F(SessionTest, FaultsPerObjectAndHostWide) {
  b.Reference("R").Fail("GetAdpID");
  // S_FALSE is not a failure, so the call still hands out its reference and the caller has to
  // release it. Fail, by contrast, leaves the pointer null.
  b.Reference("A").Result("GetAdpID", S_FALSE);
  b.Reference("B");
  Build();
  VEXIAdpPLMIdentificator* id = nullptr;
  EXPECT_EQ(C("R")->GetAdpID(id), E_FAIL);
  EXPECT_EQ(id, nullptr);
  EXPECT_EQ(C("A")->GetAdpID(id), S_FALSE);
  EXPECT_EQ(session->NameOf(id), "A");
  id->Release();
  id = nullptr;
  EXPECT_EQ(C("B")->GetAdpID(id), S_OK);
  id->Release();
  id = nullptr;

  const HRESULT chosen = static_cast<HRESULT>(0x80070005u);
  // An empty object name sets the result for the operation on every object that has no setting of
  // its own: B answers with the chosen code, while R keeps its E_FAIL.
  session->SetResult("", OpKey{Op::GetAdpID}, chosen);
  EXPECT_EQ(C("B")->GetAdpID(id), chosen);
  EXPECT_EQ(id, nullptr);
  EXPECT_EQ(C("R")->GetAdpID(id), E_FAIL);
  // Both settings have to go before R can succeed. With the host-wide one left, R would fall back
  // to it once its own is cleared.
  session->ClearResult("", OpKey{Op::GetAdpID});
  session->ClearResult("R", OpKey{Op::GetAdpID});
  EXPECT_EQ(C("R")->GetAdpID(id), S_OK);
  id->Release();
  ExpectBalanced();
}

// A session built without faults answers every call at once; each way of
// setting a fault afterwards takes effect from the next call, and clearing it
// makes the session faultless again.
TEST_F(SessionTest, FaultsSetOnAFaultlessSessionTakeEffect) {
  b.Reference("R");
  Build();
  // Releases what it was given, so that the result code alone tells the steps apart and the ledger
  // stays even.
  auto Ask = [&] {
    VEXIAdpPLMIdentificator* id = nullptr;
    const HRESULT hr = C("R")->GetAdpID(id);
    if (id) id->Release();
    return hr;
  };
  const HRESULT chosen = static_cast<HRESULT>(0x80070005u);
  EXPECT_EQ(Ask(), S_OK);
  session->SetResult("R", OpKey{Op::GetAdpID}, chosen);
  EXPECT_EQ(Ask(), chosen);
  session->ClearResult("R", OpKey{Op::GetAdpID});
  EXPECT_EQ(Ask(), S_OK);
  session->SetResult("", OpKey{Op::GetAdpID}, chosen);
  EXPECT_EQ(Ask(), chosen);
  session->ClearResult("", OpKey{Op::GetAdpID});
  EXPECT_EQ(Ask(), S_OK);
  // Call numbers run from the start of the session. Five calls have been made, so this faults the
  // sixth, and the seventh succeeds again because the fault is not persistent.
  session->FailCall(session->fallible_calls() + 1, false, chosen);
  EXPECT_EQ(Ask(), chosen);
  EXPECT_EQ(Ask(), S_OK);
  // Call number 0 stands for no call and removes the numbered faults.
  session->FailCall(0, false, S_OK);
  // Seven calls have been made, so the fault starts at the ninth: the next call succeeds and the
  // two after it fail. Being persistent, it would go on until it is removed.
  session->AddFailCall(session->fallible_calls() + 2, true, chosen);
  EXPECT_EQ(Ask(), S_OK);
  EXPECT_EQ(Ask(), chosen);
  EXPECT_EQ(Ask(), chosen);
  session->FailCall(0, false, S_OK);
  EXPECT_EQ(Ask(), S_OK);
  ExpectBalanced();
}

TEST_F(SessionTest, FailCallCountsEveryFallibleCall) {
  b.Reference("R");
  Build();
  // Makes four calls and keeps their results in order. Releases are not fallible calls, so one run
  // moves the call number on by exactly 4.
  auto Results = [&] {
    std::vector<HRESULT> results;
    for (int i = 0; i < 4; ++i) {
      VEXIAdpPLMIdentificator* id = nullptr;
      results.push_back(C("R")->GetAdpID(id));
      if (id) id->Release();
    }
    return results;
  };
  // Without a code of its own, a numbered fault answers E_FAIL.
  session->FailCall(2, false);
  EXPECT_EQ(Results(), (std::vector<HRESULT>{S_OK, E_FAIL, S_OK, S_OK}));
  EXPECT_EQ(session->fallible_calls(), 4u);
  // Calls 1 to 4 are used up, which makes call 6 the second of this run. The fault persists, so
  // the third and fourth fail too.
  session->FailCall(6, true, E_INVALIDARG);
  EXPECT_EQ(Results(), (std::vector<HRESULT>{S_OK, E_INVALIDARG, E_INVALIDARG, E_INVALIDARG}));
  session->FailCall(0, false);
  EXPECT_EQ(Results(), (std::vector<HRESULT>{S_OK, S_OK, S_OK, S_OK}));
  ExpectBalanced();
}

// Several call-numbered faults side by side: a fault of one call only, a
// persistent one that a later entry takes over from, and the builder's
// refusals of a call number 0 or given twice.
TEST_F(SessionTest, SeveralCallFaultsEachDecideTheirCalls) {
  // The codes differ from each other so that each position in the result list shows which entry
  // decided it.
  constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
  constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
  b.Reference("R");
  // The entries need not come in order. E_INVALIDARG holds from call 5, calls 6 and 8 are answered
  // by their own entries, calls 7 and 9 fall back to the persistent one, and from call 10 the
  // later persistent entry takes over.
  b.FailCall(5, true, E_INVALIDARG).FailCall(2, false).FailCall(8, false, S_FALSE).FailCall(10, true, E_NOTIMPL);
  b.FailCall(6, false, E_POINTER);
  Build();
  std::vector<HRESULT> results;
  for (int i = 0; i < 12; ++i) {
    VEXIAdpPLMIdentificator* id = nullptr;
    results.push_back(C("R")->GetAdpID(id));
    // Call 8 answers S_FALSE and still hands out a reference, so the pointer decides about the
    // release and not the result code.
    if (id) id->Release();
  }
  EXPECT_EQ(results, (std::vector<HRESULT>{S_OK, E_FAIL, S_OK, S_OK, E_INVALIDARG, E_POINTER, E_INVALIDARG, S_FALSE,
                                           E_INVALIDARG, E_NOTIMPL, E_NOTIMPL, E_NOTIMPL}));
  ExpectBalanced();

  // A builder of its own, so that the refused entries stay apart from the session under test.
  hostsim::SessionBuilder refused;
  refused.FailCall(3, false);
  try {
    refused.FailCall(3, true);
    FAIL() << "a call number given twice was taken";
  } catch (const hostsim::BuildError& e) {
    EXPECT_EQ(e.path, "/host/fail_calls/1/call");
    EXPECT_STREQ(e.what(), "call 3 already has a fault");
  }
  try {
    refused.FailCall(0, false);
    FAIL() << "call 0 was taken";
  } catch (const hostsim::BuildError& e) {
    // The index is 1 again, because the duplicate refused above was not kept and the list still
    // holds one entry.
    EXPECT_EQ(e.path, "/host/fail_calls/1/call");
    EXPECT_STREQ(e.what(), "call numbers count from 1");
  }
}

TEST_F(SessionTest, QueryForTheComponentCanBeMadeToFail) {
  b.Instance("I").Fail("QueryInterface:VEXIPLMComponent");
  Build();
  void* p = nullptr;
  EXPECT_EQ(static_cast<VEXBaseUnknown*>(C("I"))->QueryInterface(IID_VEXIPLMComponent, &p), E_FAIL);
  EXPECT_EQ(p, nullptr);
  // The injected failure also reaches the service that leads from an identificator to its
  // component, which then returns an empty handle.
  EXPECT_TRUE(!QRTPLMServices::GetPLMCompFromAdpIdentificator(session->Identificator("I")));
  ExpectBalanced();
}

// A query made to answer null succeeds and hands out nothing, whether or not
// the kind offers the interface; it counts as a fallible call, is logged with
// its success, and a failure injected on the same query decides first.
TEST_F(SessionTest, QueriesCanAnswerSuccessWithANullPointer) {
  b.Reference("R").AnswerNull("QueryInterface:VEXIPLMNavReference").AnswerNull("QueryInterface:VEXIPLMNavOccurrence");
  // Both settings are made on one query to show their order: the answer is the failure and not a
  // success with null.
  b.Instance("I").AnswerNull("QueryInterface:VEXIPLMComponent").Fail("QueryInterface:VEXIPLMComponent");
  Build();
  session->RecordCalls(true);
  auto Ask = [&](const char* id, const IID& iid) {
    void* p = reinterpret_cast<void*>(std::uintptr_t{1});  // overwritten by every answer
    const HRESULT hr = static_cast<VEXBaseUnknown*>(C(id))->QueryInterface(iid, &p);
    EXPECT_EQ(p, nullptr) << id;
    return hr;
  };
  EXPECT_EQ(Ask("R", IID_VEXIPLMNavReference), S_OK);   // offered by the kind
  EXPECT_EQ(Ask("R", IID_VEXIPLMNavOccurrence), S_OK);  // not offered
  EXPECT_EQ(Ask("I", IID_VEXIPLMComponent), E_FAIL);
  VEXIPLMComponent* component = Query<VEXIPLMComponent>("R", IID_VEXIPLMComponent);  // the others answer as before
  EXPECT_EQ(session->NameOf(component), "R");
  component->Release();

  // The log is turned into text so that operation, object and result are compared together.
  // Results are printed as signed decimals, so E_FAIL, 0x80004005, reads -2147467259.
  std::vector<std::string> calls;
  for (const hostsim::Session::Call& call : session->calls()) calls.push_back(hostsim::Session::CallText(call));
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "QueryInterface:VEXIPLMNavReference R -> 0", "QueryInterface:VEXIPLMNavOccurrence R -> 0",
                       "QueryInterface:VEXIPLMComponent I -> -2147467259", "QueryInterface:VEXIPLMComponent R -> 0"}));
  // Three questions through Ask and one through Query make four; a null answer counts like the
  // others.
  EXPECT_EQ(session->fallible_calls(), 4u);
  EXPECT_EQ(session->References("R"), 0);
  ExpectBalanced();
}

TEST_F(SessionTest, PublicationIteratorYieldsItemsByDraw) {
  // The suffix @3 ties the result to the third draw and leaves the others as they are.
  b.Reference("R").Publications({"U1", kNull, "U2"}).Result("Next@3", S_FALSE);
  b.Publication("U1");
  b.Publication("U2");
  Build();
  auto* publications = Query<PLMIPublications>("R", IID_PLMIPublications);
  PublicationIterator* it = nullptr;
  ASSERT_EQ(publications->ListPublications(it), S_OK);
  // The iterator is an entry of its own, named after its object and numbered.
  EXPECT_EQ(session->Imbalances(), (Imbalances{{"R", 1}, {"R.iterator#1", 1}}));
  std::vector<std::pair<HRESULT, std::string>> draws;
  for (int i = 0; i < 4; ++i) {
    VEXBaseUnknown* item = nullptr;
    HRESULT hr = it->Next(item);
    draws.emplace_back(hr, session->NameOf(item));
    if (item) item->Release();
  }
  // The second draw meets the null and gives S_FALSE without an item, yet the iteration goes on.
  // The third has its result replaced but still yields U2. The fourth is past the end. S_FALSE is
  // therefore no sign of the end, and an item that comes with it must still be released.
  EXPECT_EQ(draws, (std::vector<std::pair<HRESULT, std::string>>{
                       {S_OK, "U1"}, {S_FALSE, ""}, {S_FALSE, "U2"}, {S_FALSE, ""}}));
  it->Release();
  publications->Release();
  ExpectBalanced();
}

TEST_F(SessionTest, ComponentIdAndVersioningAnswerFromTheObject) {
  b.Reference("R").Status(VEXPLMLogStatusModified).Bsf(false);
  // The status call on U succeeds without writing its output, while the best-so-far check on it
  // fails.
  b.Reference("U").StatusUnwritten().Fail("CheckIsBestSoFar");
  Build();
  {
    VEXComponentId id;
    EXPECT_TRUE(id.IsNull());
    ASSERT_EQ(VEXComponentId::Get(C("R"), id), S_OK);
    EXPECT_FALSE(id.IsNull());
    VEXPLMLogStatus status = VEXPLMLogStatusError;
    EXPECT_EQ(id.GetTodoStatus(status, 0), S_OK);
    EXPECT_EQ(status, VEXPLMLogStatusModified);
    ASSERT_EQ(VEXComponentId::Get(C("U"), id), S_OK);
    // Set again before the call, so that an unwritten output can be told from a written one: for U
    // the value stays as it was.
    status = VEXPLMLogStatusError;
    EXPECT_EQ(id.GetTodoStatus(status, 0), S_OK);
    EXPECT_EQ(status, VEXPLMLogStatusError);
    // Filling the same id a second time replaced its value, so one component id is alive and not
    // two.
    EXPECT_EQ(session->Values(hostsim::Session::Value::ComponentId).live, 1u);

    VEXPLMClientCoreVersioningInfo info;
    // Neither 0 nor 1, so it shows whether the call wrote to it: R overwrites it with 0, and the
    // failing call on U leaves the 7 in place.
    unsigned char bsf = 7;
    EXPECT_EQ(info.CheckIsBestSoFar(C("R"), bsf), S_OK);
    EXPECT_EQ(bsf, 0);
    bsf = 7;
    EXPECT_EQ(info.CheckIsBestSoFar(C("U"), bsf), E_FAIL);
    EXPECT_EQ(bsf, 7);
  }
  EXPECT_EQ(session->Values(hostsim::Session::Value::ComponentId).live, 0u);
  ExpectBalanced();
}

TEST_F(SessionTest, WorkspaceMembershipSplitsTheInput) {
  b.Reference("A").Workspace("WS1");
  b.Reference("B");
  // The suffix @1 limits the fault to calls whose last argument is 1. The same call with 0
  // succeeds further down.
  b.Fail("IsAttachedToWorkspace@1");
  Build();
  VEXListValVEXIAdpPLMIdentificator_var input, in_reference, in_workspace;
  input.Append(session->Identificator("A"));
  input.Append(session->Identificator("B"));
  // Filled beforehand to follow what happens to it: the failing call leaves this element, and the
  // successful one replaces it with the objects outside the workspace.
  in_reference.Append(session->Identificator("A"));
  VEXUnicodeString workspace("");
  EXPECT_EQ(PLMCoexDwsMgmtServices::IsAttachedToWorkspace(nullptr, input, in_reference, workspace, in_workspace, 1),
            E_FAIL);
  EXPECT_EQ(in_reference.Size(), 1);
  EXPECT_EQ(PLMCoexDwsMgmtServices::IsAttachedToWorkspace(nullptr, input, in_reference, workspace, in_workspace, 0),
            S_OK);
  ASSERT_EQ(in_reference.Size(), 1);
  EXPECT_EQ(session->NameOf(hostsim::At(in_reference, 1)), "B");
  ASSERT_EQ(in_workspace.Size(), 1);
  EXPECT_EQ(session->NameOf(hostsim::At(in_workspace, 1)), "A");
  // The name comes back through the argument, taken from the workspace that A was declared in.
  EXPECT_TRUE(workspace == "WS1");
  // Each object is in input and in one of the two output lists, and these lists hold a reference
  // per element, which makes 2 each. The lists are still alive, so no balance is asked for here.
  EXPECT_EQ(session->Imbalances(), (Imbalances{{"A.identificator", 2}, {"B.identificator", 2}}));
}

TEST_F(SessionTest, BestSoFarMinorsByteFollowsTheListOrTheForcedValue) {
  b.Reference("A");
  b.Reference("B").Bsf(false);
  Build();
  // Builds a pointer list from the given ids and returns the byte the service writes. The start
  // value 9 would show if nothing were written, and the cast makes a failure print as a number.
  auto Byte = [&](std::vector<const char*> ids) {
    VEXListPtrVEXIAdpPLMIdentificator list(0);
    for (const char* id : ids) list.Append(session->Identificator(id));
    VEXListValVEXBoolean is_bsf;
    VEXListValVEXPLMID non_bsf;
    unsigned char byte = 9;
    EXPECT_EQ(PLMBatchObjectServices::GetBSFMinors(list, is_bsf, non_bsf, byte), S_OK);
    return static_cast<int>(byte);
  };
  EXPECT_EQ(Byte({"A"}), 0);
  EXPECT_EQ(Byte({"A", "B"}), 1);
  // A forced value takes the place of the one worked out from the list, so B no longer turns the
  // byte to 1.
  session->settings().bsf_minors = 0;
  EXPECT_EQ(Byte({"A", "B"}), 0);
  ExpectBalanced();
}

TEST_F(SessionTest, EditedRootsAndProtectedOpening) {
  b.Reference("R").Opens({"X", kNull, "Y"});
  b.Reference("S").Fail("CompleteAndOpen");
  b.Reference("X");
  b.Reference("Y");
  // The editor's roots may include a null, which takes a position in the list like an object does.
  b.Editor({"R", kNull});
  Build();
  VEXListPtrVEXIPLMComponent roots(0);
  ASSERT_EQ(VEXPLMComponentInterfacesServices::GetEditedRootPLMComponents(VEXFrmEditor::GetCurrentEditor(), roots),
            S_OK);
  ASSERT_EQ(roots.Size(), 2);
  EXPECT_EQ(roots[1], C("R"));
  EXPECT_EQ(roots[2], nullptr);
  // The service handed out a reference with the root, and the pointer list will not give it back.
  roots[1]->Release();

  VEXOmbLifeCycleRootsBag bag;
  {
    VEXAdpProtectedOpener opener(VEXAdpProtectedCompletionParametersFactory::Authoring(), nullptr);
    // A null element is refused, and the opener can still be used afterwards.
    EXPECT_EQ(opener.AddElement(nullptr), E_INVALIDARG);
    ASSERT_EQ(opener.AddElement(session->Identificator("R")), S_OK);
    VEXPLMComponentData data;
    ASSERT_EQ(opener.CompleteAndOpen(data, bag, nullptr), S_OK);
    void* p = nullptr;
    EXPECT_EQ(data.Next(IID_VEXIPLMComponent, &p), S_OK);
    EXPECT_EQ(p, C("X"));
    static_cast<VEXIPLMComponent*>(p)->Release();
    // The null in the list given to Opens answers S_FALSE here and resets p. The test does not
    // draw again, so Y is never handed out and needs no release.
    EXPECT_EQ(data.Next(IID_VEXIPLMComponent, &p), S_FALSE);
    EXPECT_EQ(p, nullptr);
  }
  {
    VEXAdpProtectedOpener opener(VEXAdpProtectedCompletionParametersFactory::Authoring(), nullptr);
    ASSERT_EQ(opener.AddElement(session->Identificator("S")), S_OK);
    VEXPLMComponentData data;
    EXPECT_EQ(opener.CompleteAndOpen(data, bag, nullptr), E_FAIL);
    // A failed opening leaves the data without elements, so the first draw already gives S_FALSE.
    void* p = nullptr;
    EXPECT_EQ(data.Next(IID_VEXIPLMComponent, &p), S_FALSE);
  }
  // The inner blocks have ended both openers, so two were made and none is alive.
  EXPECT_EQ(session->Values(hostsim::Session::Value::Opener).made, 2u);
  EXPECT_EQ(session->Values(hostsim::Session::Value::Opener).live, 0u);
  ExpectBalanced();
}

TEST_F(SessionTest, HostSwitchesAndEnvironment) {
  b.Host().frame = false;
  // A map given to the session replaces the process environment as a whole: PATH is not in it and
  // so is not found.
  b.Host().env = std::map<std::string, std::string>{{"XKR_ODT_OUT", "1"}};
  Build();
  EXPECT_EQ(VEXApplicationFrame::GetFrame(), nullptr);
  EXPECT_EQ(VEXFrmEditor::GetCurrentEditor(), nullptr);
  EXPECT_STREQ(VEXGetEnv("XKR_ODT_OUT"), "1");
  EXPECT_EQ(VEXGetEnv("PATH"), nullptr);
  VEXIPLMSaveScope* scope = nullptr;
  EXPECT_EQ(VEXPLMEnginesToolbox::GetSaveScope(scope), S_OK);
  EXPECT_EQ(session->Imbalances(), (Imbalances{{"save scope", 1}}));
  scope->Release();
  // Settings can be changed on a running session. With this one off, the call still succeeds but
  // hands out null, so callers have to look at the pointer as well as the result.
  session->settings().save_scope = false;
  scope = nullptr;
  EXPECT_EQ(VEXPLMEnginesToolbox::GetSaveScope(scope), S_OK);
  EXPECT_EQ(scope, nullptr);
  ExpectBalanced();

  // The services are free or static functions that answer from the installed session. After it is
  // taken out there is no editor and the root lookup fails. The balance is checked before this
  // step.
  session->Uninstall();
  EXPECT_EQ(VEXFrmEditor::GetCurrentEditor(), nullptr);
  VEXListPtrVEXIPLMComponent roots(0);
  EXPECT_EQ(VEXPLMComponentInterfacesServices::GetEditedRootPLMComponents(nullptr, roots), E_FAIL);
}

TEST_F(SessionTest, LookupsByPlmIdentifier) {
  b.Reference("R");
  b.Occurrence("O");
  b.Document("D").Fail("GetPLMCompInNavTOS");
  Build();
  struct Case {
    const char* name;
    HRESULT identificator_result;
    const char* component;
  };
  // The two lookups are independent. O has a component but no identificator, D has an
  // identificator but a component lookup that is made to fail, and NOPE belongs to no object,
  // although MakeId gives it an identifier all the same.
  const Case cases[] = {
      {"R", S_OK, "R"},
      {"O", E_FAIL, "O"},
      {"D", S_OK, ""},
      {"NOPE", E_FAIL, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VEXPLMID plm_id = session->MakeId(c.name);
    VEXIAdpPLMIdentificator* id = nullptr;
    EXPECT_EQ(VEXPLMID::GetAdpIdentificatorFromPLMID(plm_id, id), c.identificator_result);
    EXPECT_EQ(session->NameOf(id), SUCCEEDED(c.identificator_result) ? c.name : "");
    if (id) id->Release();
    // Declared inside the loop so that its reference is dropped before the next case and before
    // the balance check.
    VEXIPLMComponent_var component(nullptr);
    VEXImmRFLPLinkedObjectsPanelServices::GetPLMCompInNavTOS(plm_id, component);
    EXPECT_EQ(session->NameOf(component.GetPointer()), c.component);
  }
  ExpectBalanced();
}

TEST_F(SessionTest, EnvironmentComesFromTheProcessUnlessTheSessionGivesOne) {
  ::setenv("LUCOMPAT_HOST_TEST_VARIABLE", "from the process", 1);
  Build();
  EXPECT_STREQ(VEXGetEnv("LUCOMPAT_HOST_TEST_VARIABLE"), "from the process");
  // An empty map is still a given environment, so it hides the process variables and does not fall
  // back to them.
  session->settings().env = std::map<std::string, std::string>{};
  EXPECT_EQ(VEXGetEnv("LUCOMPAT_HOST_TEST_VARIABLE"), nullptr);
  ::unsetenv("LUCOMPAT_HOST_TEST_VARIABLE");
}

TEST_F(SessionTest, BatchContextRecordsTheSelectionAndTheMode) {
  b.Reference("R");
  b.Instance("I");
  Build();
  hostsim::BatchContext context;
  VEXListPtrVEXIAdpPLMIdentificator selected(0);
  selected.Append(session->Identificator("R"));
  // A null in the selection is recorded as an empty name, so the positions of the others are kept.
  selected.Append(nullptr);
  selected.Append(session->Identificator("I"));
  EXPECT_EQ(context.SetSelectedObjects(selected, 0), S_OK);
  EXPECT_EQ(context.selected(), (std::vector<std::string>{"R", "", "I"}));
  VEXIAdpPLMBatchObject* manager = nullptr;
  EXPECT_EQ(context.GetObjectManager(manager, nullptr), S_OK);
  ASSERT_NE(manager, nullptr);
  manager->SetDWSSupportModeType(1);
  // The manager belongs to the caller and is deleted, not released. The mode set through it lives
  // on in the context, where it is read afterwards.
  delete manager;
  EXPECT_EQ(context.dws_mode(), 1);
  EXPECT_EQ(session->Values(hostsim::Session::Value::BatchObject).live, 0u);

  session->SetResult("", OpKey{Op::GetObjectManager}, E_FAIL);
  manager = nullptr;
  EXPECT_EQ(context.GetObjectManager(manager, nullptr), E_FAIL);
  EXPECT_EQ(manager, nullptr);
  // The failed request made no manager, so the count remains at the one from before.
  EXPECT_EQ(context.object_managers(), 1);
  ExpectBalanced();
}

TEST_F(SessionTest, CallLogRecordsOperationsWithTheirObject) {
  b.Reference("R");
  Build();
  session->RecordCalls(true);
  VEXIAdpPLMIdentificator* id = nullptr;
  C("R")->GetAdpID(id);
  id->Release();
  // This operation belongs to no object. Its mode is part of the logged key, as in MakeUnlocker@1,
  // and is also kept in unlocker_modes.
  VEXPLMExtendedNavigationUnlocker unlocker(VEXPLMExtendedNavigationUnlockerMode1);
  EXPECT_EQ(session->CountCalls("GetAdpID", "R"), 1u);
  EXPECT_EQ(session->CountCalls("GetAdpID", "A"), 0u);
  EXPECT_EQ(session->CountCalls("MakeUnlocker@1"), 1u);
  EXPECT_EQ(session->unlocker_modes(), std::vector<int>{1});
  // The identificator was released in between, but a release is not logged as a call, which leaves
  // two entries.
  ASSERT_EQ(session->calls().size(), 2u);
  EXPECT_EQ(session->calls()[0].key, (OpKey{Op::GetAdpID}));
  EXPECT_EQ(session->calls()[0].object, "R");
}

// The links the session resolved, by position: what the explanation walks
// instead of looking every linked id up.
TEST_F(SessionTest, LinksAreGivenByPosition) {
  using hostsim::LinkField;
  b.Reference("R").Children({"I1", kNull, "P1"}).Publications({"U1", kNull});  // 0
  b.Instance("I1").Of("A");                                                    // 1
  b.Reference("A");                                                            // 2
  b.RepInstance("P1").Of("Q");                                                 // 3
  b.RepReference("Q");                                                         // 4
  b.Publication("U1");                                                         // 5
  b.Occurrence("O").Instance("I1").Reference("A").Children({"O2"});            // 6
  b.Occurrence("O2");                                                          // 7
  Build();
  struct Case {
    std::size_t position;
    LinkField field;
    std::size_t k;
    std::int64_t expected;
  };
  // Positions and k count from 0: child 2 of R is P1, declared at position 3. The answer is -1 for
  // a null link, for a k past the end, for a link the object does not have, and for position 8,
  // which is one past the last object.
  const Case cases[] = {
      {0, LinkField::Children, 0, 1},      {0, LinkField::Children, 1, -1},    {0, LinkField::Children, 2, 3},
      {0, LinkField::Children, 3, -1},     {0, LinkField::Publications, 0, 5}, {0, LinkField::Publications, 1, -1},
      {0, LinkField::Publications, 2, -1}, {0, LinkField::Of, 0, -1},          {1, LinkField::Of, 0, 2},
      {1, LinkField::Of, 1, -1},           {3, LinkField::Of, 0, 4},           {6, LinkField::Instance, 0, 1},
      {6, LinkField::Reference, 0, 2},     {6, LinkField::Children, 0, 7},     {7, LinkField::Children, 0, -1},
      {2, LinkField::Publications, 0, -1}, {8, LinkField::Children, 0, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(session->LinkAt(c.position, c.field, c.k), c.expected)
        << c.position << " " << hostsim::LinkFieldName(c.field) << " " << c.k;
}

// A log far longer than one of its blocks: every entry keeps its operation,
// object and result across block boundaries; the filtered log keeps, in
// order, the calls of its operations and every call that failed.
TEST_F(SessionTest, CallLogKeepsLongRunsAndFilteredRunsInOrder) {
  for (int i = 0; i < 300; ++i) b.Reference("R" + std::to_string(i));
  b.Reference("Z").Fail("GetAdpType");
  Build();
  // Positions follow the order of declaration, so R7 is at 7 and Z comes after the 300 references.
  EXPECT_EQ(session->PositionOf("R7"), 7);
  EXPECT_EQ(session->PositionOf("Z"), 300);
  EXPECT_EQ(session->PositionOf("nowhere"), -1);
  EXPECT_EQ(session->IdAt(299), "R299");
  // The way back from a pointer works for a component and for an identificator alike; null gives
  // -1.
  EXPECT_EQ(session->PositionBehind(C("R42")), 42);
  EXPECT_EQ(session->PositionBehind(session->Identificator("R9")), 9);
  EXPECT_EQ(session->PositionBehind(nullptr), -1);

  // Calls on every object in turn, then one that fails.
  auto run = [&](int rounds) {
    // The expected lines are collected while the calls are made, so they hold the true order and
    // can be compared with the log entry by entry.
    std::vector<std::string> expected;
    for (int round = 0; round < rounds; ++round)
      for (int i = 0; i < 300; ++i) {
        const std::string id = "R" + std::to_string(i);
        VEXIAdpPLMIdentificator* identificator = nullptr;
        EXPECT_EQ(C(id.c_str())->GetAdpID(identificator), S_OK);
        VEXIAdpType* type = nullptr;
        EXPECT_EQ(identificator->GetAdpType(type), S_OK);
        type->Release();
        identificator->Release();
        expected.push_back("GetAdpID " + id + " -> 0");
        expected.push_back("GetAdpType " + id + " -> 0");
      }
    VEXIAdpPLMIdentificator* identificator = nullptr;
    EXPECT_EQ(C("Z")->GetAdpID(identificator), S_OK);
    VEXIAdpType* type = nullptr;
    // The failed call hands out no type, so only the identificator is released.
    EXPECT_EQ(identificator->GetAdpType(type), E_FAIL);
    identificator->Release();
    expected.push_back("GetAdpID Z -> 0");
    expected.push_back("GetAdpType Z -> " + std::to_string(E_FAIL));
    return expected;
  };
  auto logged = [&] {
    std::vector<std::string> lines;
    for (const hostsim::Session::Call& call : session->calls()) lines.push_back(hostsim::Session::CallText(call));
    return lines;
  };

  session->RecordCalls(true);
  const std::vector<std::string> all = run(10);  // 6002 calls, over two blocks
  session->RecordCalls(false);
  ASSERT_EQ(session->calls().size(), all.size());
  EXPECT_EQ(logged(), all);
  EXPECT_EQ(hostsim::Session::CallText(session->calls()[4097]), all[4097]);
  // Ten rounds over 300 objects give 3000, and the failing call on Z adds one.
  EXPECT_EQ(session->CountCalls("GetAdpType"), 3001u);
  EXPECT_EQ(session->CountCalls("GetAdpID", "R299"), 10u);

  session->ClearCalls();
  EXPECT_TRUE(session->calls().empty());
  session->RecordCalls(hostsim::CallFilter().Add(Op::GetAdpID).AndFailures());
  std::vector<std::string> kept;
  // The same run again, now reduced by hand to what the filter should keep. A failure prints a
  // negative number, so its line lacks the text for result 0. That leaves 301 GetAdpID lines and
  // the one failed GetAdpType.
  for (const std::string& line : run(1))
    if (line.rfind("GetAdpID ", 0) == 0 || line.find("-> 0") == std::string::npos) kept.push_back(line);
  EXPECT_EQ(logged(), kept);
  EXPECT_EQ(kept.back(), "GetAdpType Z -> " + std::to_string(E_FAIL));
  session->RecordCalls(false);
  session->ClearCalls();
  ExpectBalanced();
}

// An arena handed on by a move keeps its objects where they are and destroys
// each once; the one moved onto destroys what it held first.
TEST(ArenaTest, MovesKeepAddressesAndDestroyEachObjectOnce) {
  // Adds one to an outside counter when it is destroyed, so that a missing or doubled destruction
  // changes the total.
  struct Counted {
    explicit Counted(int* gone_, int value_) : gone(gone_), value(value_) {}
    ~Counted() { ++*gone; }
    int* gone;
    int value;
  };
  int gone = 0;
  {
    hostsim::Arena<Counted> first;
    std::vector<const Counted*> where;
    // The addresses are noted as the objects are made and compared after the moves. A move that
    // copied or relocated objects would show here.
    for (int i = 0; i < 1000; ++i) where.push_back(&first.emplace_back(&gone, i));
    hostsim::Arena<Counted> second(std::move(first));
    EXPECT_EQ(first.size(), 0u);
    ASSERT_EQ(second.size(), 1000u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(&second[static_cast<std::size_t>(i)], where[static_cast<std::size_t>(i)]);
    hostsim::Arena<Counted> third;
    for (int i = 0; i < 300; ++i) third.emplace_back(&gone, -i);
    // The 300 objects in third are destroyed at this point, and the 1000 taken over are not, so
    // the counter reads 300.
    third = std::move(second);
    EXPECT_EQ(gone, 300);
    ASSERT_EQ(third.size(), 1000u);
    int sum = 0;
    for (const Counted& c : third) sum += c.value;
    // The sum of 0 to 999 is 499500. The objects that third held before had negative values and
    // would pull it down.
    EXPECT_EQ(sum, 999 * 1000 / 2);
    EXPECT_EQ(&third.back(), where.back());
    first.emplace_back(&gone, 7);  // a moved-from arena is usable again
    EXPECT_EQ(first.back().value, 7);
  }
  // The 300 replaced objects, the 1000 moved ones and the one added to the moved-from arena make
  // 1301.
  EXPECT_EQ(gone, 1301);
}

#ifdef __linux__
// Whether the mapping that holds `address` was offered huge pages (the "hg"
// flag the kernel shows for it in /proc/self/smaps).
bool AdvisedHugePages(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  // Carries the match from the header line of a mapping to its flags line, which comes several
  // lines later.
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream range(line);
    // Tells the header of a mapping, such as 1000-2000 in hexadecimal, from its attribute lines.
    // An attribute like AnonHugePages also begins with a hexadecimal digit, so the dash has to be
    // checked as well.
    if (range >> std::hex >> from >> dash >> to && dash == '-') {
      // The end address is exclusive. A header that does not match sets the flag back, so the
      // flags of a later mapping are not taken for this one.
      inside = at >= from && at < to;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      // The added space lets the flag be found as a whole word even when it is the last on its
      // line.
      return (line + " ").find(" hg ") != std::string::npos;
    }
  }
  return false;
}

// A block of 2 MiB or more is offered huge pages while the advice is on, and
// not once it is turned off; the setting is put back after its scope.
TEST(ArenaTest, HugePageAdviceFollowsTheSwitch) {
  struct Record {
    char bytes[256];
  };
  auto last_block = [](bool advice) {
    // Stands before the arena so that the switch is set when the blocks are allocated, and is
    // restored after the arena is gone.
    const hostsim::ScopedHugePageAdvice scoped(advice);
    // Blocks double from 256 objects, so seven of them hold 256 + 512 and so on up to 16384, which
    // is 32512 in total. The loop fills them exactly, and back() lies in the seventh.
    hostsim::Arena<Record> arena;
    // 256 << 6 objects of 256 bytes: the seventh block is 4 MiB.
    for (std::size_t i = 0; i < (std::size_t{256} << 7) - 256; ++i) arena.emplace_back();
    // Asked while the arena is alive, since its mapping may be gone once it is destroyed.
    return AdvisedHugePages(&arena.back());
  };
  // The later check that the setting was put back means something only if the advice was on at the
  // start.
  ASSERT_TRUE(hostsim::HugePageAdvice());
  EXPECT_TRUE(last_block(true));
  EXPECT_FALSE(last_block(false));
  EXPECT_TRUE(hostsim::HugePageAdvice());
}
#endif

}  // namespace
}  // namespace lucompat_test
