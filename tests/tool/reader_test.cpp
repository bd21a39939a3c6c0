// The reader builds the session in the pass that judges the file: the
// session it gives holds what the session built from the file's model holds,
// object by object, and a file it refuses is refused with the same problems
// in the same order.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "generate.h"
#include "session_file.h"
#include "tool_runner.h"

namespace lucompat_tool_test {
namespace {

using hostsim::LinkField;
using hostsim::Session;

// Contents walks this list, so a link field missing from it would go uncompared. What an object
// opens is not a link field here and is written separately.
constexpr LinkField kLinkFields[] = {LinkField::Children, LinkField::Of, LinkField::Instance, LinkField::Reference,
                                     LinkField::Publications};

// Every operation with every argument a file can give it.
std::vector<hostsim::OpKey> EveryOperation() {
  // The loop takes the operations as numbers from 0 up to and including SetDWSSupportModeType, so
  // one numbered after it would escape the comparison. Arguments run from 0 to 31 for each
  // operation.
  std::vector<hostsim::OpKey> keys;
  for (int op = 0; op <= static_cast<int>(hostsim::Op::SetDWSSupportModeType); ++op)
    for (int arg = 0; arg < 32; ++arg) keys.push_back(hostsim::OpKey{static_cast<hostsim::Op>(op), arg});
  return keys;
}

// The quotes keep an absent text apart from an empty one, and from a text that reads null: these
// give null, "" and "null" in quotes.
std::string OrNull(const std::string* text) { return text ? "\"" + *text + "\"" : "null"; }
std::string OrNone(const HRESULT* result) { return result ? std::to_string(*result) : "none"; }

// What a session holds, read by position, as one text per object and one for
// the rest, so that a difference shows where it lies.
std::vector<std::string> Contents(const Session& s) {
  // Built once and kept, since every comparison calls Contents twice and each call goes through
  // the list for the session and again for each object.
  static const std::vector<hostsim::OpKey> kOperations = EveryOperation();
  std::vector<std::string> out;
  std::string whole = "entry " + std::to_string(static_cast<int>(s.entry())) + " rep_only " +
                      std::to_string(s.rep_only()) + " objects " + std::to_string(s.object_count()) + " ids";
  for (const std::string& id : s.ids()) whole += " " + id;
  const hostsim::HostSettings& h = s.settings();
  // The env flag is written apart from the variables, so a host without an environment differs
  // from a host with an empty one, although neither adds a name=value pair.
  whole += " host " + std::to_string(h.trace) + std::to_string(h.frame) + h.workshop + std::to_string(h.save_scope) +
           std::to_string(h.process_any_minor) + std::to_string(h.dws_support) +
           std::to_string(h.bsf_minors.value_or(-1)) + " env " + std::to_string(h.env.has_value());
  if (h.env)
    for (const auto& [name, value] : *h.env) whole += " " + name + "=" + value;
  // The flag tells a session without an editor from one whose editor has no roots.
  whole += " editor " + std::to_string(s.has_editor());
  for (std::size_t k = 0; k < s.EditorRootCount(); ++k) whole += " " + std::to_string(s.EditorRootAt(k));
  whole += " types";
  // A type is written with its parent, as in Sub<"MyRef", and with null when it has none.
  for (const Session::DeclaredType& t : s.DeclaredTypes()) whole += " " + std::string(t.name) + "<" + OrNull(t.parent);
  // Call faults enter the text as a count alone, not by call number or result.
  whole += " call faults " + std::to_string(s.call_fault_count()) + " host faults";
  // Only operations with an injected result are written, so a result that one session lacks shows
  // as a missing name=value pair.
  for (const hostsim::OpKey& key : kOperations)
    if (const HRESULT* result = s.HostInjected(key)) whole += " " + hostsim::OpName(key) + "=" + OrNone(result);
  // The session's own text comes first, so the object at position k is entry k + 1 of the result.
  out.push_back(whole);
  for (std::size_t k = 0; k < s.object_count(); ++k) {
    // A status that the session does not hold is written as a word, which no number can be
    // mistaken for.
    std::string o = s.IdAt(k) + " kind " + hostsim::KindName(s.KindAt(k)) + " type " + OrNull(s.TypeNameAt(k)) +
                    " status " + (s.StatusAt(k) ? std::to_string(*s.StatusAt(k)) : "unwritten") + " bsf " +
                    std::to_string(s.BsfAt(k)) + " workspace " + OrNull(s.WorkspaceAt(k)) + " extension " +
                    std::string(s.ExtensionAt(k)) + " publications " + std::to_string(s.HasPublicationsAt(k));
    // The field's name is written even when it has no links, so a link that lands in the wrong
    // field changes the text. The links keep their order, which is compared too.
    for (LinkField field : kLinkFields) {
      o += std::string(" ") + hostsim::LinkFieldName(field);
      for (std::size_t i = 0; i < s.LinkCountAt(k, field); ++i) o += " " + std::to_string(s.LinkAt(k, field, i));
    }
    // An object with an empty list of opens must differ from one with no list at all, and only
    // this flag shows it.
    o += " opens " + std::to_string(s.HasOpensAt(k));
    for (std::size_t i = 0; i < s.OpensCountAt(k); ++i) o += " " + std::to_string(s.OpensAt(k, i));
    // An injected result and a null answer are looked up independently, so an operation that has
    // both appears twice.
    for (const hostsim::OpKey& key : kOperations) {
      if (const HRESULT* result = s.InjectedAt(k, key)) o += " " + hostsim::OpName(key) + "=" + OrNone(result);
      if (s.AnswersNullAt(k, key)) o += " null " + hostsim::OpName(key);
    }
    out.push_back(o);
  }
  return out;
}

// Reads `bytes` both ways and compares what each gives.
void ExpectSameAsTheModel(const std::string& bytes) {
  lucompat::ReadResult read = lucompat::ReadSession(bytes);
  lucompat::LoadResult loaded = lucompat::ParseSessionFile(bytes);
  // Both ways must agree on accepting or refusing before either result is opened. A failed ASSERT
  // leaves only this function, so the caller goes on with its next file.
  ASSERT_EQ(static_cast<bool>(read), static_cast<bool>(loaded));
  if (!read) {
    // The full text compares the problems and their order. The count is compared as well, because
    // a result keeps a limited number of problems but counts them all.
    EXPECT_EQ(read.DescribeAll("s.json"), loaded.DescribeAll("s.json"));
    EXPECT_EQ(read.error_count(), loaded.error_count());
    return;
  }
  ASSERT_NE(read.session(), nullptr);
  const std::unique_ptr<Session> built = lucompat::BuildSession(loaded.file());
  EXPECT_EQ(Contents(*read.session()), Contents(*built));
  // This catches an expectation that only one side has, which the condition below would pass over
  // in silence.
  EXPECT_EQ(read.expect().has_value(), loaded.file().expect.has_value());
  if (read.expect() && loaded.file().expect) {
    EXPECT_EQ(read.expect()->key, loaded.file().expect->key);
    EXPECT_EQ(read.expect()->status, loaded.file().expect->status);
    EXPECT_EQ(read.expect()->unchecked, loaded.file().expect->unchecked);
  }
}

const std::string kEveryField = R"({"format": "lucompat-session/1", "entry": "ids", "rep_only": true,
  "types": {"MyRef": "PLMCoreReference", "Sub": "MyRef"},
  "host": {"trace": false, "frame": false, "workshop": "W", "save_scope": false, "process_any_minor": true,
           "dws_support": 2, "bsf_minors": true, "env": {"A": "1", "B": ""}, "fail": ["GetBSFMinors"],
           "results": {"GetEditedRootPLMComponents": 1},
           "fail_calls": [{"call": 3}, {"call": 9, "result": -2147024882, "once": false}]},
  "objects": {
    "R": {"status": "unwritten", "kind": "reference", "type": "Sub", "bsf": false, "workspace": "WS",
          "extension": "x", "children": ["I", null, "R"], "publications": [null, "U"], "opens": [],
          "fail": ["GetAdpID", "Next@2"], "results": {"ListChildren": 1, "GetAdpType": -2147467259},
          "null": ["QueryInterface:VEXIPLMNavOccurrence", "QueryInterface:PLMIPublications"]},
    "I": {"kind": "instance", "of": "R", "type": null, "status": -7, "workspace": null, "fail": null, "null": null},
    "P": {"kind": "rep_reference", "publications": [], "opens": ["R", null, "P"], "type": "PLMCoreRepReference"},
    "Q": {"kind": "rep_instance", "of": "P", "type": "Other", "extension": ""},
    "U": {"kind": "publication", "status": "modified"},
    "D": {"kind": "document", "status": 3},
    "X": {"kind": "other", "type": "Thing"},
    "O": {"kind": "occurrence", "instance": "I", "reference": "R", "children": ["O", null]}},
  "editor": {"roots": ["R", null, "O"]}, "ids": ["R", "nobody", "D"],
  "expect": {"key": null, "status": 1, "unchecked": ["X"]}, "captured": {"by": "hand"}})";

TEST(Reader, BuildsWhatTheModelBuilds) {
  {
    // The block ends this trace, so the failures of the files below do not carry it.
    SCOPED_TRACE("every field");
    ExpectSameAsTheModel(kEveryField);
  }
  // The directories are walked at run time, so a session file added to them is compared without a
  // change here. Files that are refused are welcome too: then the problems are compared.
  for (const char* dir : {"examples", "tests/tool/suite"})
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Source(dir))) {
      if (entry.path().extension() != ".json") continue;
      SCOPED_TRACE(entry.path().string());
      ExpectSameAsTheModel(ReadFile(entry.path().string()));
    }
  // A small tree, with every share above zero so that shared, unsaved and workspace objects and
  // representations can all turn up in it.
  lucompat::GenerateOptions options;
  options.fanout = 3;
  options.depth = 4;
  options.share = 0.3;
  options.unsaved = 0.2;
  options.not_bsf = 0.2;
  options.workspace = 0.2;
  options.reps = 0.5;
  for (bool occurrence : {false, true}) {
    SCOPED_TRACE(occurrence ? "generated occurrence tree" : "generated reference tree");
    options.occurrence = occurrence;
    ExpectSameAsTheModel(lucompat::GenerateSession(options));
  }
}

// A file the simdjson pass hands to the second parser (a number beyond 64
// bits, which only the second reads as a double), read with the strings that
// parser copies: the session is the same.
TEST(Reader, FileReadAgainByTheSecondParserBuildsTheSameSession) {
  std::string bytes = kEveryField;
  // 14 is the length of the text replaced, {"by": "hand"}. If kEveryField loses that text, find
  // gives npos and replace throws.
  bytes.replace(bytes.find(R"({"by": "hand"})"), 14, R"({"by": 123456789012345678901234567890})");
  ExpectSameAsTheModel(bytes);
  // The comparison above would also pass if both ways refused the file, so the read is repeated
  // here to require that it succeeds.
  lucompat::ReadResult read = lucompat::ReadSession(bytes);
  ASSERT_TRUE(read) << read.DescribeAll("s.json");
  EXPECT_EQ(read.session()->object_count(), 8u);
}

// Files that break rules of every kind, the objects' and the links' among
// them: the same problems, in the same order, however many there are.
TEST(Reader, RefusesAsTheModelRefuses) {
  // The head leaves the outer object open, and each case closes it with its own last brace.
  const std::string head = R"({"format": "lucompat-session/1", )";
  const std::string cases[] = {
      head + R"("objects": {"R": {"kind": "reference", "children": ["I", "X", "Y"]}, "I": {"kind": "instance"}}})",
      head + R"("objects": {"R": {"kind": "reference", "colour": 1}, "S": {"kind": "reference", "children": ["R"]}},
                "editor": {"roots": ["R", "T"]}, "expect": {"unchecked": ["Q"]}})",
      head + R"("objects": {"R": {"kind": "reference"}, "R": {"kind": "reference"}}})",
      // The first of two objects of one id is refused: the second stands.
      head + R"("objects": {"R": {"kind": "bad"}, "R": {"kind": "reference"}, "S": {"kind": "instance", "of": "R"}}})",
      head + R"("objects": {"I": {"kind": "instance", "of": "RR"}, "RX": {"kind": "reference"},
                "O": {"kind": "occurrence", "instance": "Z", "reference": "I", "children": [null, "W"]},
                "P": {"kind": "rep_reference", "publications": ["V"], "opens": ["U"]}}})",
      head + R"("objects": {"R": {"kind": "reference", "fail": ["Nope"], "results": [], "null": ["GetAdpID"]}},
                "types": {"A": "B", "B": "A"}, "host": {"fail_calls": [{"call": 1}, {"call": 1}]}})",
      head + R"("objects": {"R": 1, "": {"kind": "reference"}, "S": {"kind": "reference", "children": ["R", ""]}}})",
      head + R"("entry": "both", "objects": {"A": {"kind": "reference", "children": [1]}}, "ids": [2]})",
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    ExpectSameAsTheModel(bytes);
  }
  // More problems than are kept.
  std::string many = head + R"("objects": {)";
  // Each object names one child that is declared nowhere, which makes one problem each: for i = 1
  // the text gains , "R1": {"kind": "reference", "children": ["N1"]}.
  for (int i = 0; i < 30; ++i)
    many += (i ? ", " : "") + std::string("\"R") + std::to_string(i) + R"(": {"kind": "reference", "children": ["N)" +
            std::to_string(i) + R"("]})";
  many += "}}";
  SCOPED_TRACE("many");
  ExpectSameAsTheModel(many);
  lucompat::ReadResult read = lucompat::ReadSession(many);
  ASSERT_FALSE(read);
  // The count covers all 30 problems, while the list stops at kKeptLoadErrors. Raising that
  // constant above 30 needs more objects in this case.
  EXPECT_EQ(read.error_count(), 30u);
  EXPECT_EQ(read.errors().size(), lucompat::kKeptLoadErrors);
}

// A file read from its path, as the tool reads it, and the paths that are
// not files.
TEST(Reader, ReadsFilesByPath) {
  lucompat::ReadResult read = lucompat::ReadSessionFile(Source("examples/exportable.json"));
  ASSERT_TRUE(read) << read.DescribeAll("exportable.json");
  lucompat::LoadResult loaded = lucompat::LoadSessionFile(Source("examples/exportable.json"));
  ASSERT_TRUE(loaded);
  // The built session is a temporary that lives until Contents has returned its texts, which are
  // copies.
  EXPECT_EQ(Contents(*read.session()), Contents(*lucompat::BuildSession(loaded.file())));
  lucompat::ReadResult directory = lucompat::ReadSessionFile(Source("examples"));
  ASSERT_FALSE(directory);
  // The message bears the name given to Describe, and (document) stands where a problem inside a
  // file has its place.
  EXPECT_EQ(directory.error().Describe("examples"), "examples: (document): is a directory");
  lucompat::ReadResult missing = lucompat::ReadSessionFile(Source("examples/no such file.json"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Describe("x"), "x: (document): cannot be read");
}

}  // namespace
}  // namespace lucompat_tool_test
