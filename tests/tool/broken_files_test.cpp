// A file that breaks a rule is refused before anything runs: one line on
// standard error naming the file, the place and the fault, nothing on
// standard output, exit status 2, whichever command reads it.
#include <gtest/gtest.h>

#include <string>

#include "session_reader.h"
#include "tool_runner.h"

namespace lucompat_tool_test {
namespace {

// One refused document and the exact text expected for it. The path is left out of the row because
// it is known only once the temporary file exists.
struct Broken {
  const char* name;
  // Held as std::string rather than a C string so that a row can carry a NUL or a byte that is not
  // UTF-8.
  std::string bytes;
  std::string message;  // what follows "lucompat: <path>"
};

// Builds the long inputs and paths of the nesting row: Repeat("/0", 32) gives 64 characters. Zero
// or fewer times gives an empty string.
std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Opens a document and leaves it open after a comma and a space, so a row adds further keys and
// the closing brace. It is 33 characters long, so a row's own text starts at column 34, and
// changing the length shifts the columns expected by the rows built on it. It also has to stay
// above kBroken, whose initializers read it: objects in one file are initialized in the order they
// are defined.
const std::string kHead = R"({"format": "lucompat-session/1", )";

// Lines and columns count from 1. An unknown or duplicate key is placed at the key, a wrong value
// at the value: after kHead, "extra" is reported at column 34, but the value of "entry" at 34 + 9
// = 43. Paths are JSON pointers, so the id a/b~c appears as a~1b~0c. Numeric rows sit just past a
// limit, such as 2147483648 for a signed 32-bit status. In the nesting row, the 33rd bracket is
// the first one too deep, hence column 33 and 32 path steps. The NUL row passes an explicit length
// of 3, since a plain literal would end at the NUL.
const Broken kBroken[] = {
    {"empty", "",
     ":1:1: (document): syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
    {"syntax", "{\"format\": \"lucompat-session/1\",\n  \"objects\": {\"R\": {\"kind\": \"reference\",}}}",
     ":2:41: /objects/R: syntax error while parsing object key - unexpected '}'; expected string literal"},
    {"trailing", R"({"format": "lucompat-session/1"} x)",
     ":1:34: (document): syntax error while parsing value - invalid literal; last read: '\"lucompat-session/1\"} x'; "
     "expected end of input"},
    {"not an object", "[1]", ":1:1: (document): the document must be an object, not an array"},
    {"no format", "{}", ":1:1: (document): missing key \"format\" (must be \"lucompat-session/1\")"},
    {"other format", R"({"format": "lucompat-session/2"})", ":1:12: /format: must be \"lucompat-session/1\""},
    {"unknown top key", kHead + R"("extra": 1})", ":1:34: /extra: unknown key"},
    {"unknown entry", kHead + R"("entry": "both"})", ":1:43: /entry: must be \"editor\" or \"ids\", not \"both\""},
    {"rep_only not bool", kHead + R"("rep_only": 1})", ":1:46: /rep_only: must be a boolean, not an integer"},
    {"unknown kind", kHead + R"("objects": {"R": {"kind": "assembly"}}})",
     ":1:60: /objects/R/kind: unknown kind \"assembly\" (kinds: reference, instance, rep_reference, rep_instance, "
     "occurrence, publication, document, other)"},
    {"no kind", kHead + R"("objects": {"R": {}}})", ":1:51: /objects/R: missing key \"kind\""},
    {"object not an object", kHead + R"("objects": {"R": 1}})", ":1:51: /objects/R: must be an object, not an integer"},
    {"empty id", kHead + R"("objects": {"": {"kind": "reference"}}})",
     ":1:50: /objects/: an object id must not be empty"},
    {"unknown object key", kHead + R"("objects": {"R": {"kind": "reference", "colour": "red"}}})",
     ":1:73: /objects/R/colour: unknown key"},
    {"key of another kind", kHead + R"("objects": {"I": {"kind": "instance", "children": []}}})",
     ":1:84: /objects/I/children: key \"children\" does not apply to an object of kind \"instance\""},
    {"unknown status", kHead + R"("objects": {"R": {"kind": "reference", "status": "dirty"}}})",
     ":1:83: /objects/R/status: unknown status \"dirty\" (error, null, created, modified, deleted, unwritten or an "
     "integer)"},
    {"fractional status", kHead + R"("objects": {"R": {"kind": "reference", "status": 1.5}}})",
     ":1:83: /objects/R/status: must be a status name or an integer, not a non-integer number"},
    {"status beyond 32 bits", kHead + R"("objects": {"R": {"kind": "reference", "status": 2147483648}}})",
     ":1:83: /objects/R/status: out of range: must be a 32-bit signed integer"},
    {"bsf not bool", kHead + R"("objects": {"a/b~c": {"kind": "reference", "bsf": 1}}})",
     ":1:84: /objects/a~1b~0c/bsf: must be a boolean, not an integer"},
    {"link to nothing",
     kHead + R"("objects": {"R": {"kind": "reference", "children": ["I", "X"]}, "I": {"kind": "instance"}}})",
     ":1:91: /objects/R/children/1: names no object: \"X\""},
    {"link not a string", kHead + R"("objects": {"R": {"kind": "reference", "children": [true]}}})",
     ":1:86: /objects/R/children/0: must be an id or null, not a boolean"},
    {"opens nothing", kHead + R"("objects": {"R": {"kind": "reference", "opens": [null, "Y"]}}})",
     ":1:89: /objects/R/opens/1: names no object: \"Y\""},
    {"editor root to nothing", kHead + R"("editor": {"roots": ["R"]}})",
     ":1:55: /editor/roots/0: names no object: \"R\""},
    {"editor key", kHead + R"("editor": {"root": []}})", ":1:45: /editor/root: unknown key (did you mean \"roots\"?)"},
    {"editor not an object", kHead + R"("editor": ["R"]})", ":1:44: /editor: must be an object or null, not an array"},
    {"id not a string", kHead + R"("ids": ["R", 2]})", ":1:47: /ids/1: must be a string, not an integer"},
    {"type cycle", kHead + R"("types": {"A": "B", "B": "C", "C": "A"}})",
     ":1:49: /types/A: cycle in the type hierarchy: A -> B -> C -> A"},
    {"type is its own parent", kHead + R"("types": {"A": "A"}})",
     ":1:49: /types/A: cycle in the type hierarchy: A -> A"},
    {"built-in type with parent", kHead + R"("types": {"PLMCoreReference": "X"}})",
     ":1:64: /types/PLMCoreReference: the built-in type \"PLMCoreReference\" has no parent"},
    {"host-wide op on an object", kHead + R"("objects": {"R": {"kind": "reference", "fail": ["GetBSFMinors"]}}})",
     ":1:82: /objects/R/fail/0: \"GetBSFMinors\" is a host-wide operation, not one on an object"},
    {"object op under host", kHead + R"("host": {"fail": ["GetAdpID"]}})",
     ":1:52: /host/fail/0: \"GetAdpID\" is an operation on an object, not a host-wide one"},
    {"unknown op", kHead + R"("host": {"results": {"Explode": 1}}})",
     ":1:66: /host/results/Explode: unknown operation \"Explode\""},
    {"draw zero", kHead + R"("objects": {"R": {"kind": "reference", "fail": ["Next@0"]}}})",
     ":1:82: /objects/R/fail/0: unknown operation \"Next@0\""},
    {"unknown interface", kHead + R"("objects": {"R": {"kind": "reference", "fail": ["QueryInterface:IFoo"]}}})",
     ":1:82: /objects/R/fail/0: unknown operation \"QueryInterface:IFoo\""},
    {"hresult beyond 32 bits", kHead + R"("host": {"results": {"GetBSFMinors": 4294967296}}})",
     ":1:71: /host/results/GetBSFMinors: out of range: must be a 32-bit HRESULT (from -2147483648 to 4294967295)"},
    {"hresult below 32 bits",
     kHead + R"("objects": {"R": {"kind": "reference", "results": {"GetAdpID": -2147483649}}}})",
     ":1:97: /objects/R/results/GetAdpID: out of range: must be a 32-bit HRESULT (from -2147483648 to 4294967295)"},
    {"huge number", kHead + R"("host": {"results": {"GetBSFMinors": 1e400}}})",
     ":1:75: /host/results/GetBSFMinors: number overflow parsing '1e400'"},
    {"dws_support as text", kHead + R"("host": {"dws_support": "yes"}})",
     ":1:58: /host/dws_support: must be an integer, not a string"},
    {"bsf_minors beyond a byte", kHead + R"("host": {"bsf_minors": 256}})",
     ":1:57: /host/bsf_minors: out of range: must be a byte (0 to 255) or a boolean"},
    {"env value not text", kHead + R"("host": {"env": {"A": 1}}})",
     ":1:56: /host/env/A: must be a string, not an integer"},
    {"unknown host key", kHead + R"("host": {"frames": true}})",
     ":1:43: /host/frames: unknown key (did you mean \"frame\"?)"},
    {"duplicate object", kHead + R"("objects": {"R": {"kind": "reference"}, "R": {"kind": "reference"}}})",
     ":1:74: /objects/R: duplicate key"},
    {"duplicate key", kHead + R"("entry": "ids", "entry": "editor"})", ":1:50: /entry: duplicate key"},
    {"deep nesting", Repeat("[", 100000), ":1:33: " + Repeat("/0", 32) + ": nested deeper than 32 levels"},
    {"invalid UTF-8", kHead + "\"objects\": {\"R\xff\": 1}}",
     ":1:48: /objects: syntax error while parsing object key - invalid string: ill-formed UTF-8 byte; last read: "
     "'\"R\\xFF'; expected string literal"},
    {"NUL byte after the document", kHead.substr(0, kHead.size() - 2) + std::string("}\0{", 3),
     ":1:33: (document): a NUL byte is not allowed in JSON text"},
    {"escaped NUL in an id", kHead + R"("objects": {"R\u0000x": {"kind": "reference", "children": ["Y"]}}})",
     ":1:93: /objects/R\\u{00}x/children/0: names no object: \"Y\""},
};

// Runs every row through three commands, which must all refuse it identically, so the fault has to
// be found in reading the file and not in the work of one command.
TEST(BrokenFiles, RefusedWithOneLineAndStatus2) {
  for (const Broken& c : kBroken) {
    // This scope and the one for the command nest, so a failure names both the row and the
    // command. The checks below are EXPECTs, which lets the remaining rows still run after a
    // mismatch.
    SCOPED_TRACE(c.name);
    std::string path = TempFile("broken.json", c.bytes);
    for (const char* command : {"validate", "check", "graph"}) {
      SCOPED_TRACE(command);
      Output run = Lucompat({command, path});
      EXPECT_EQ(run.status, 2);
      // Compares the whole of standard error, so a second reported problem or a missing final
      // newline fails too. For the "no format" row the text is "lucompat: ", the path, ":1:1:
      // (document): missing key ..." and one newline.
      EXPECT_EQ(run.err, "lucompat: " + path + c.message + "\n");
      // Nothing may be printed before the refusal, not even the beginning of a graph.
      EXPECT_EQ(run.out, "");
    }
  }
}

// The reader that builds the session refuses each with the same line.
TEST(BrokenFiles, RefusedAlikeByTheReaderOfTheSession) {
  // Calls the reader directly, without the tool, once on the file and once on the same bytes in
  // memory. Both results are held to the messages the tool test uses, so one table fixes the
  // wording for all of them.
  for (const Broken& c : kBroken) {
    SCOPED_TRACE(c.name);
    const std::string path = TempFile("broken.json", c.bytes);
    lucompat::ReadResult read = lucompat::ReadSessionFile(path);
    // An ASSERT, unlike the checks in the test above: a row that is accepted by mistake has no
    // problem to describe, so the test ends there and later rows are not tried.
    ASSERT_FALSE(read);
    // Neither the "lucompat: " prefix nor the final newline is expected here; those belong to the
    // tool's output.
    EXPECT_EQ(read.DescribeAll(path), path + c.message);
    // The reader gets no file name here, so the path comes in only through DescribeAll. The NUL
    // row also needs the full length of the string to be read: cut at the NUL, it would be a
    // complete JSON object with nothing left to report at column 33.
    lucompat::ReadResult from_memory = lucompat::ReadSession(c.bytes);
    ASSERT_FALSE(from_memory);
    EXPECT_EQ(from_memory.DescribeAll(path), path + c.message);
  }
}

// Covers a file that fails before there is any text to parse, so the message follows the path
// directly, with no line, column or place in the document.
TEST(BrokenFiles, UnreadableFiles) {
  const std::string dir = TestDir();
  // A separate type from Broken, because these cases have a path of their own and no bytes to
  // write.
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {dir + "no-such-session.json", ": cannot be read: No such file or directory"},
  };
  // Only check is run here. The path is streamed into the status check to identify the case, while
  // the message comparison already contains it.
  for (const Case& c : cases) {
    Output run = Lucompat({"check", c.path});
    EXPECT_EQ(run.status, 2) << c.path;
    EXPECT_EQ(run.err, "lucompat: " + c.path + c.message + "\n");
  }
}

}  // namespace
}  // namespace lucompat_tool_test
