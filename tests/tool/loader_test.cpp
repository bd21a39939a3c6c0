// The session loader in process: which refusal wins when an object breaks
// several rules, where refusals inside nested values point, and what a
// loaded object holds.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "generate.h"
#include "session_file.h"
#include "tool_runner.h"

namespace lucompat_tool_test {
namespace {

// One session text that must be refused, with the whole line its refusal must give. The line holds
// a line and column, so changing even a blank inside objects moves the expected column.
struct Case {
  const char* name;
  // May be cut short or malformed on purpose, since File pastes it in without looking at it. Its
  // first byte lands in column 46.
  std::string objects;     // the inside of "objects"
  std::string error;       // LoadError::Describe("s.json")
  std::string after = "";  // top-level keys after "objects"
};

// The text before c.objects is 45 bytes long, which fixes the columns in the table. With "R": { at
// the start of objects, the id takes columns 46 to 48 and the brace column 51, the place given
// when "kind" is missing.
std::string File(const Case& c) {
  return R"({"format": "lucompat-session/1", "objects": {)" + c.objects + "}" + c.after + "}";
}

// Makes a run of members with the value 1, from the number from up to but not including to. The
// loop ends on equality, so step must land exactly on to. Each member ends in a comma and a blank,
// so the caller has to put one more member behind the run.
std::string Keys(int from, int to, int step) {
  std::string out;
  // The zero keeps numbers below 100 at two digits, so byte order and number order agree, and
  // makes each member 10 bytes long. Counting down from 20, k01 is the twentieth member and starts
  // at 73 + 19 * 10 = 263, the column its case expects.
  for (int i = from; i != to; i += step) out += "\"k" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\": 1, ";
  return out;
}

// An unknown or duplicate key is placed at the key itself, a refused value at the first byte of
// the value. In the first case "zeta" starts at column 73, "bsf" at 84 and "alpha" at 94, and 94
// is expected although "zeta" comes first in the text. Columns count bytes: the two-byte key in
// the non-ASCII case puts "zz" at 82, not 81.
const Case kCases[] = {
    // The fields of an object are judged in byte order of their keys ("kind"
    // first), whatever their order in the file.
    {"first key in byte order", R"("R": {"kind": "reference", "zeta": 1, "bsf": 2, "alpha": 3})",
     "s.json:1:94: /objects/R/alpha: unknown key"},
    {"upper case before lower case", R"("R": {"kind": "reference", "bsf": 1, "Bsf": 1})",
     "s.json:1:83: /objects/R/Bsf: unknown key (did you mean \"bsf\"?)"},
    {"non-ASCII after ASCII", "\"R\": {\"kind\": \"reference\", \"\xC3\xA9\": 1, \"zz\": 1}",
     "s.json:1:82: /objects/R/zz: unknown key"},
    {"kind before the others", R"("R": {"alpha": 1, "kind": "assembly"})",
     "s.json:1:72: /objects/R/kind: unknown kind \"assembly\" (kinds: reference, instance, rep_reference, "
     "rep_instance, "
     "occurrence, publication, document, other)"},
    {"kind missing", R"("R": {"alpha": 1})", "s.json:1:51: /objects/R: missing key \"kind\""},
    {"kind not a string", R"("R": {"kind": ["reference"]})",
     "s.json:1:60: /objects/R/kind: must be a string, not an array"},
    {"key of another kind before its value", R"("I": {"kind": "instance", "children": 5})",
     "s.json:1:84: /objects/I/children: key \"children\" does not apply to an object of kind \"instance\""},
    {"many keys", R"("R": {"kind": "reference", )" + Keys(20, 0, -1) + R"("bsf": true})",
     "s.json:1:263: /objects/R/k01: unknown key"},
    // Faults are judged after every other field: the list first, then the map.
    {"results after the other keys", R"("R": {"kind": "reference", "results": 1, "zeta": 1})",
     "s.json:1:87: /objects/R/zeta: unknown key"},
    {"fail before results", R"("R": {"kind": "reference", "results": {"GetBSFMinors": 1}, "fail": ["GetAdpID", 3]})",
     "s.json:1:126: /objects/R/fail/1: must be a string, not an integer"},
    {"results after fail", R"("R": {"kind": "reference", "results": {"GetBSFMinors": 1}, "fail": ["GetAdpID"]})",
     "s.json:1:101: /objects/R/results/GetBSFMinors: \"GetBSFMinors\" is a host-wide operation, not one on an object"},
    {"a null fail list is no list", R"("R": {"kind": "reference", "fail": null, "results": null})",
     "s.json:1:98: /objects/R/results: must be an object, not null"},
    {"results not an object", R"("R": {"kind": "reference", "results": ["GetAdpID"]})",
     "s.json:1:84: /objects/R/results: must be an object, not an array"},
    {"result not a number", R"("R": {"kind": "reference", "results": {"GetAdpID": [1]}})",
     "s.json:1:97: /objects/R/results/GetAdpID: must be an integer, not an array"},
    // Queries answered with a null pointer: a list of queries only.
    {"null answer of no query",
     R"("R": {"kind": "reference", "null": ["QueryInterface:VEXIPLMComponent", "GetAdpID"]})",
     "s.json:1:117: /objects/R/null/1: \"GetAdpID\" is not a query: only QueryInterface:<interface> can answer null"},
    {"null answer of an unknown query", R"("R": {"kind": "reference", "null": ["QueryInterface:VEXIPLMThing"]})",
     "s.json:1:82: /objects/R/null/0: unknown operation \"QueryInterface:VEXIPLMThing\""},
    {"null answers not a list", R"("R": {"kind": "reference", "null": "QueryInterface:VEXIPLMComponent"})",
     "s.json:1:81: /objects/R/null: must be an array, not a string"},
    // Lists that hold more than ids and nulls.
    {"number among links", R"("R": {"kind": "reference", "children": ["A", null, 3]})",
     "s.json:1:97: /objects/R/children/2: must be an id or null, not an integer"},
    {"array among links", R"("R": {"kind": "reference", "children": ["A", ["B"]]})",
     "s.json:1:91: /objects/R/children/1: must be an id or null, not an array"},
    {"null among operations", R"("R": {"kind": "reference", "fail": ["GetAdpID", null]})",
     "s.json:1:94: /objects/R/fail/1: must be a string, not null"},
    {"operation before a nested value", R"("R": {"kind": "reference", "fail": ["Bogus", ["x"]]})",
     "s.json:1:82: /objects/R/fail/0: unknown operation \"Bogus\""},
    {"links not an array", R"("R": {"kind": "reference", "opens": "R"})",
     "s.json:1:82: /objects/R/opens: must be an array of ids and nulls, not a string"},
    // Scalars of the wrong type or range.
    {"status an array", R"("R": {"kind": "reference", "status": ["x"]})",
     "s.json:1:83: /objects/R/status: must be a status name or an integer, not an array"},
    {"status beyond 64 bits signed", R"("R": {"kind": "reference", "status": 18446744073709551615})",
     "s.json:1:83: /objects/R/status: out of range: must be a 32-bit signed integer"},
    {"status below 32 bits", R"("R": {"kind": "reference", "status": -2147483649})",
     "s.json:1:83: /objects/R/status: out of range: must be a 32-bit signed integer"},
    {"type a fraction", R"("R": {"kind": "reference", "type": 1.5})",
     "s.json:1:81: /objects/R/type: must be a string, not a non-integer number"},
    // A refusal inside /objects waits until the parts judged before it are;
    // the first refused object wins, but the parser's own refusals do not wait.
    {"entry judged first", R"("R": {"kind": "x"})", "s.json:1:76: /entry: must be \"editor\" or \"ids\", not \"both\"",
     R"(, "entry": "both")"},
    {"editor judged after", R"("R": {"kind": "x"})",
     "s.json:1:60: /objects/R/kind: unknown kind \"x\" (kinds: reference, instance, rep_reference, rep_instance, "
     "occurrence, publication, document, other)",
     R"(, "editor": ["R"])"},
    {"first refused object", R"("R": {"kind": "x"}, "S": {"kind": "y"})",
     "s.json:1:60: /objects/R/kind: unknown kind \"x\" (kinds: reference, instance, rep_reference, rep_instance, "
     "occurrence, publication, document, other)"},
    {"duplicate id after a refused object", R"("R": {"kind": "x"}, "S": {"kind": "other"}, "S": {"kind": "other"})",
     "s.json:1:60: /objects/R/kind: unknown kind \"x\" (kinds: reference, instance, rep_reference, rep_instance, "
     "occurrence, publication, document, other)"},
    {"duplicate key after a refused object", R"("R": {"kind": "x"}, "S": {"kind": "other", "kind": "other"})",
     "s.json:1:89: /objects/S/kind: duplicate key"},
    {"syntax error after a refused object", R"("R": {"kind": "x"}, "S": {"kind": "other")",
     "s.json:2:2: (document): syntax error while parsing object - unexpected end of input; expected '}'", "\n"},
    {"duplicate id", R"("R": {"kind": "other"}, "S": {"kind": "other"}, "R": {"kind": "other"})",
     "s.json:1:94: /objects/R: duplicate key"},
    // Places inside an object.
    {"duplicate field", R"("R": {"kind": "other", "bsf": true, "bsf": true})",
     "s.json:1:82: /objects/R/bsf: duplicate key"},
    {"duplicate among many fields", R"("R": {"kind": "reference", )" + Keys(0, 20, 1) + R"("k03": 2})",
     "s.json:1:273: /objects/R/k03: duplicate key"},
    {"duplicate key in a list", R"("R": {"kind": "reference", "children": ["A", {"x": 1, "x": 2}]})",
     "s.json:1:100: /objects/R/children/1/x: duplicate key"},
    {"duplicate key deep in a field", R"("R": {"kind": "reference", "bsf": {"x": [1, 2, {"y": 1, "y": 1}]}})",
     "s.json:1:102: /objects/R/bsf/x/2/y: duplicate key"},
    {"nested too deep in a field",
     R"("R": {"kind": "reference", "children": )" + std::string(30, '[') + std::string(30, ']') + "}",
     "s.json:1:114: /objects/R/children" +
         [] {
           // The document, "objects" and R are levels 1 to 3, so the first bracket opens level 4
           // and the thirtieth level 33, the first beyond the limit. That array is reached through
           // 29 others, hence 29 steps of "/0". The first bracket is at column 85 and the
           // thirtieth at 114.
           std::string zeros;
           for (int i = 0; i < 29; ++i) zeros += "/0";
           return zeros;
         }() +
         ": nested deeper than 32 levels"},
    {"syntax error in a list", R"("R": {"kind": "reference", "children": ["A", 1 2]})",
     "s.json:1:93: /objects/R/children/2: syntax error while parsing array - unexpected number literal; expected ']'"},
    {"syntax error in a field", R"("R": {"kind": "other", "bsf": tru})",
     "s.json:1:79: /objects/R/bsf: syntax error while parsing value - invalid literal; last read: '\"bsf\": tru}'"},
    // Entries that are not objects.
    {"empty id", R"("": 1)", "s.json:1:50: /objects/: an object id must not be empty"},
    {"array entry", R"("R": [1, {"a": 1}])", "s.json:1:51: /objects/R: must be an object, not an array"},
    {"duplicate key in an array entry", R"("R": [1, {"a": 1, "a": 2}])", "s.json:1:64: /objects/R/1/a: duplicate key"},
    {"string entry", R"("R": "reference")", "s.json:1:51: /objects/R: must be an object, not a string"},
};

// Each text goes through both ParseSessionFile and ReadSession, and the two must refuse it in the
// same words. Comparing the whole line checks the choice of fault, its path, its position and its
// wording at once.
TEST(Loader, RefusesWithTheFirstFaultInOrder) {
  for (const Case& c : kCases) {
    // The assertions below sit in a loop and look alike in a failure, so the case name is what
    // tells them apart.
    SCOPED_TRACE(c.name);
    lucompat::LoadResult loaded = lucompat::ParseSessionFile(File(c));
    // error() is read only once the result is known to be a refusal. A text that loads by mistake
    // ends the test here, and the later cases do not run.
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().Describe("s.json"), c.error);
    // The same text is read again through the second entry point, so a rule changed for one of
    // them alone shows up here.
    lucompat::ReadResult read = lucompat::ReadSession(File(c));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().Describe("s.json"), c.error);
  }
}

// The call-numbered faults and the expectation: what they may hold and where
// a refusal points.
TEST(Loader, RefusesBrokenCallFaultsAndExpectations) {
  // These keys follow the 33 bytes of the format member directly, so top starts in column 34. For
  // "host" with "fail_calls" the list opens at column 57 and its first entry at 58. The numbers
  // sit just outside their ranges: call 0 below 1, result 4294967296 above the largest 32-bit
  // value, status 6 above 5. The repeated call 4 is refused at the second use of the number, in
  // the third entry, with another call between the two.
  const struct {
    std::string top;  // top-level keys beside "format"
    std::string error;
  } cases[] = {
      {R"("host": {"fail_calls": {"call": 1}})", "s.json:1:57: /host/fail_calls: must be an array, not an object"},
      {R"("host": {"fail_calls": [3]})", "s.json:1:58: /host/fail_calls/0: must be an object, not an integer"},
      {R"("host": {"fail_calls": [{"once": true}]})", "s.json:1:58: /host/fail_calls/0: missing key \"call\""},
      {R"("host": {"fail_calls": [{"call": 1}, {"call": 0}]})",
       "s.json:1:80: /host/fail_calls/1/call: out of range: must be a call number (from 1)"},
      {R"("host": {"fail_calls": [{"call": "7"}]})",
       "s.json:1:67: /host/fail_calls/0/call: must be an integer, not a string"},
      {R"("host": {"fail_calls": [{"call": 4, "once": 1}]})",
       "s.json:1:78: /host/fail_calls/0/once: must be a boolean, not an integer"},
      {R"("host": {"fail_calls": [{"call": 4, "result": 4294967296}]})",
       "s.json:1:80: /host/fail_calls/0/result: out of range: must be a 32-bit HRESULT (from -2147483648 to "
       "4294967295)"},
      {R"("host": {"fail_calls": [{"call": 4, "times": 2}]})", "s.json:1:70: /host/fail_calls/0/times: unknown key"},
      {R"("host": {"fail_calls": [{"call": 4}, {"call": 9}, {"call": 4, "once": false}]})",
       "s.json:1:93: /host/fail_calls/2/call: call 4 already has a fault"},
      {R"("expect": ["No_Err"])", "s.json:1:44: /expect: must be an object, not an array"},
      {R"("expect": null)", "s.json:1:44: /expect: must be an object, not null"},
      {R"("expect": {"key": 1})", "s.json:1:52: /expect/key: must be a string, not an integer"},
      {R"("expect": {"status": 6})",
       "s.json:1:55: /expect/status: out of range: must be an exit status of check (0 to 5)"},
      {R"("expect": {"status": "1"})", "s.json:1:55: /expect/status: must be an integer, not a string"},
      {R"("expect": {"key": "No_Err", "result": 0})", "s.json:1:62: /expect/result: unknown key"},
  };
  // None of these texts has an "objects" key, so the refusal can come only from the keys under
  // test.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.top);
    lucompat::LoadResult loaded = lucompat::ParseSessionFile(R"({"format": "lucompat-session/1", )" + c.top + "}");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().Describe("s.json"), c.error);
  }
}

TEST(Loader, HoldsCallFaultsAndExpectations) {
  // Loads a text that is expected to be accepted and hands back the file by value. A fatal
  // assertion cannot stand in a lambda that returns a value, so a refusal is recorded with
  // EXPECT_TRUE and its message printed, and the lambda still goes on to file().
  auto load = [](const std::string& top) {
    lucompat::LoadResult loaded = lucompat::ParseSessionFile(R"({"format": "lucompat-session/1", )" + top + "}");
    EXPECT_TRUE(loaded) << loaded.error().Describe("s.json");
    // file() belongs to the local result, which ends with this call. The lambda returns by value,
    // so the caller's file outlives it.
    return std::move(loaded.file());
  };
  // The three entries differ in what they leave out and in key order. 2147942487 is 0x80070057
  // written without a sign. It does not fit a signed 32-bit integer, yet must arrive as the
  // negative HRESULT E_INVALIDARG.
  lucompat::SessionFile faults = load(
      R"("host": {"fail_calls": [{"call": 9, "once": false, "result": 2147942487}, {"call": 2}, {"result": 1, "call": 3}]})");
  // The size is asserted before any entry is indexed. The entries keep the order of the file,
  // calls 9, 2 and 3, and are not sorted by call number.
  ASSERT_EQ(faults.fail_calls.size(), 3u);
  EXPECT_EQ(faults.fail_calls[0].call, 9u);
  EXPECT_EQ(faults.fail_calls[0].result, E_INVALIDARG);
  EXPECT_FALSE(faults.fail_calls[0].once);
  EXPECT_EQ(faults.fail_calls[1].call, 2u);
  // The second entry gives only its call, so this line and the next pin the defaults: the result
  // is E_FAIL and the fault strikes once.
  EXPECT_EQ(faults.fail_calls[1].result, E_FAIL);
  EXPECT_TRUE(faults.fail_calls[1].once);
  // A result need not be a failure code: 1 is kept as it is. In this entry "result" stands before
  // "call", so the order of the keys must not matter.
  EXPECT_EQ(faults.fail_calls[2].result, 1);
  // Without an "expect" key there is no expectation at all, which differs from the empty object in
  // the table below.
  EXPECT_EQ(faults.expect, std::nullopt);

  const struct {
    std::string expect;
    // Two layers keep three states apart. An empty outer optional means the key was not given, a
    // set outer one around an empty inner one means it was given as null, and both set means it
    // was given as a string. Flattening them would make {"key": null} equal to {}.
    std::optional<std::optional<std::string>> key;
    std::optional<int> status;
  } expectations[] = {
      {R"({"key": "ErrorMsg.NeedSave", "status": 1})", std::optional<std::string>("ErrorMsg.NeedSave"), 1},
      {R"({"key": null})", std::optional<std::string>(), std::nullopt},
      {R"({"status": 3})", std::nullopt, 3},
      {R"({})", std::nullopt, std::nullopt},
  };
  for (const auto& e : expectations) {
    SCOPED_TRACE(e.expect);
    lucompat::SessionFile file = load(R"("expect": )" + e.expect);
    // An empty object still counts as an expectation, so this must hold for {} as well, with both
    // members unset.
    ASSERT_TRUE(file.expect);
    EXPECT_EQ(file.expect->key, e.key);
    EXPECT_EQ(file.expect->status, e.status);
  }
}

// A link may name an object of another kind than it implies, as a host may
// hand one out and the stand-in's builder takes it: the file loads and builds.
TEST(Loader, LinksToObjectsOfUnexpectedKindsLoad) {
  const char* const cases[] = {
      R"("I": {"kind": "instance", "of": "Q"}, "Q": {"kind": "rep_reference"})",
      R"("P": {"kind": "rep_instance", "of": "R"}, "R": {"kind": "reference"})",
      R"("O": {"kind": "occurrence", "children": ["R", "D"]}, "R": {"kind": "reference"}, "D": {"kind": "document"})",
      R"("O": {"kind": "occurrence", "instance": "R"}, "R": {"kind": "reference"})",
      R"("O": {"kind": "occurrence", "reference": "I"}, "I": {"kind": "instance", "of": "O"})",
  };
  for (const char* objects : cases) {
    SCOPED_TRACE(objects);
    lucompat::LoadError error;
    // This runs the text through loading and building, where the other tests stop at the loaded
    // file. A null session stands for a refusal by either step, and error then says why.
    std::unique_ptr<hostsim::Session> session =
        lucompat::LoadAndBuild(std::string(R"({"format": "lucompat-session/1", "objects": {)") + objects + "}}", error);
    EXPECT_TRUE(session) << error.Describe("s.json");
  }
}

// Integers at every place that takes one, as tests/tool/numbers.json lists
// them (the schema test reads the same table): a number with a zero fraction
// is an integer, one out of range says so, one beyond a double has its place.
TEST(Loader, NumbersAsTheSchemaTakesThem) {
  // Under "places" the table holds whole session texts with the letters NUM where a number goes,
  // and each case names one of them. The numbers are stored as strings, because a JSON number
  // would lose its spelling when the table itself is parsed.
  const nlohmann::json table = nlohmann::json::parse(ReadFile(Source("tests/tool/numbers.json")));
  // With an empty or shortened table the loop below would pass without testing much, so a minimum
  // size is required first.
  ASSERT_GT(table.at("cases").size(), 20u);
  for (const nlohmann::json& c : table.at("cases")) {
    std::string text = table.at("places").at(c.at("place").get<std::string>()).get<std::string>();
    // The 3 is the length of "NUM", and only the first occurrence is replaced. If a place lacks
    // the marker, find gives npos and replace throws std::out_of_range, so a bad table fails the
    // test rather than parsing an unchanged text.
    text.replace(text.find("NUM"), 3, c.at("number").get<std::string>());
    SCOPED_TRACE(text);
    lucompat::LoadResult loaded = lucompat::ParseSessionFile(text);
    ASSERT_EQ(static_cast<bool>(loaded), c.at("loads").get<bool>());
    if (!loaded) {
      // The table holds the part of the line that follows the file name, so the name is put in
      // front here.
      EXPECT_EQ(loaded.error().Describe("s.json"), "s.json" + c.at("error").get<std::string>());
    }
    lucompat::ReadResult read = lucompat::ReadSession(text);
    ASSERT_EQ(static_cast<bool>(read), c.at("loads").get<bool>());
    if (!read) {
      EXPECT_EQ(read.error().Describe("s.json"), "s.json" + c.at("error").get<std::string>());
    }
  }
}

// A long id, key, operation name or parser token is cut in the error line,
// with its length, so that a huge one gives a short line.
TEST(Loader, LongUserTextIsCutInErrors) {
  const std::string id(100000, 'A');
  // Of a long text 48 bytes are shown, then the ellipsis, then the full length in bytes.
  const std::string head(48, 'A');
  const std::string shown = head + "\xE2\x80\xA6";  // "…"
  const struct {
    // The column is not shortened along with the text. In the first case the quoted id fills
    // columns 46 to 100047, so the value of "kind" starts at 100059. In the entry case the token
    // is one quote, 100000 letters and 8 bytes for the control character, 100009 in all, and the
    // quote leaves room for 47 letters. In the last case the two-byte character would straddle
    // byte 48, so only 47 bytes are shown.
    std::string file, error;
  } cases[] = {
      {R"({"format": "lucompat-session/1", "objects": {")" + id + R"(": {"kind": "x"}}})",
       "s.json:1:100059: /objects/" + shown +
           " (100000 bytes)/kind: unknown kind \"x\" (kinds: reference, instance, rep_reference, rep_instance, "
           "occurrence, publication, document, other)"},
      {R"({"format": "lucompat-session/1", "objects": {"R": {"kind": "reference", "children": [")" + id + R"("]}}})",
       "s.json:1:86: /objects/R/children/0: names no object: \"" + shown + "\" (100000 bytes)"},
      {R"({"format": "lucompat-session/1", "host": {"fail": [")" + id + R"("]}})",
       "s.json:1:52: /host/fail/0: unknown operation \"" + shown + "\" (100000 bytes)"},
      // The parser shows the control byte as <U+0001>, 8 bytes of the token.
      {R"({"format": "lucompat-session/1", "entry": ")" + id + "\x01\"}",
       "s.json:1:100044: /entry: syntax error while parsing value - invalid string: control character U+0001 (SOH) "
       "must be escaped to \\u0001; last read: '\"" +
           std::string(47, 'A') + "\xE2\x80\xA6 (100009 bytes)'"},
      // A multi-byte character is not cut in two.
      {R"({"format": "lucompat-session/1", "objects": {")" + std::string(47, 'B') + "\xC3\xA9" + id +
           R"(": {"kind": "x"}}})",
       "s.json:1:100108: /objects/" + std::string(47, 'B') +
           "\xE2\x80\xA6 (100049 bytes)/kind: unknown kind \"x\" (kinds: reference, instance, rep_reference, "
           "rep_instance, occurrence, publication, document, other)"},
  };
  for (const auto& c : cases) {
    lucompat::LoadResult loaded = lucompat::ParseSessionFile(c.file);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().Describe("s.json"), c.error);
  }
}

// Reading stops at the first NUL byte: a device of endless NULs is refused at
// once, and a NUL past the first blocks read is placed exactly.
TEST(Loader, ReadingStopsAtTheFirstNul) {
  // The device never reports an end, so a loader that first read the whole file would not return
  // from this call.
  lucompat::LoadResult zero = lucompat::LoadSessionFile("/dev/zero");
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error().Describe("/dev/zero"), "/dev/zero:1:1: (document): a NUL byte is not allowed in JSON text");

  // The newline after the bracket puts each id on a line of its own, so the place of the late NUL
  // depends on a right count of the lines in the earlier part of the text.
  std::string text = "{\"format\": \"lucompat-session/1\", \"ids\": [\n";
  while (text.size() < 300000) text += "  \"id\",\n";
  // One more than the newlines so far is the number of the line the next byte goes on, which is
  // the line that gets the NUL.
  const std::size_t lines = 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  // The NUL is added as a char, since a string literal would end at it. Two blanks, a quote and
  // the letter i come before it on its line, hence column 5.
  lucompat::LoadResult late = lucompat::LoadSessionFile(TempFile("late_nul.json", text + "  \"i" + '\0' + "d\"]}"));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().Describe("s.json"),
            "s.json:" + std::to_string(lines) + ":5: (document): a NUL byte is not allowed in JSON text");
}

// Text read with room past its end is parsed in place: whatever that room
// holds, and after a document large enough for the thread's parser to give
// its buffers back, every file loads or is refused as when it is copied.
TEST(Loader, TextParsedInPlaceAsWhenCopied) {
  // These sizes only have to give a text above the one MiB asserted below. Check that assertion
  // when changing them.
  lucompat::GenerateOptions large;
  large.fanout = 8;
  large.depth = 8;
  large.objects = 30000;
  // The accepted texts are a small one, the large one and one with blanks at its end. The refused
  // ones stop inside a string, stop with three objects open, link to an id that does not exist, or
  // carry a stray token behind the document.
  const std::string texts[] = {
      R"({"format": "lucompat-session/1", "objects": {"R": {"kind": "reference"}}, "editor": {"roots": ["R"]}})",
      lucompat::GenerateSession(large),
      R"({"format": "lucompat-session/1", "objects": {"R": {"kind": "refer)",
      R"({"format": "lucompat-session/1", "objects": {"R": {"kind": "reference")",
      R"({"format": "lucompat-session/1", "objects": {"R": {"kind": "reference", "children": ["X"]}}})",
      R"({"format": "lucompat-session/1", "ids": ["A", "B"]}  )",
      R"({"format": "lucompat-session/1", "ids": ["A", "B"]} 1)",
  };
  ASSERT_GT(texts[1].size(), std::size_t{1} << 20);
  // Each filler could change the outcome if the parser ran past the end: a quote would close the
  // cut string, a brace the open objects, a blank would pass as trailing space, and a backslash
  // would start an escape.
  for (char filler : {'"', ' ', '}', '\\'}) {
    // The large text is second, so the texts after it, and those of the next filler, are parsed by
    // a thread that has already handled a large document.
    for (const std::string& text : texts) {
      SCOPED_TRACE(text.substr(0, 80) + " with room of " + filler);
      // The string is first made 4096 bytes too long, all filler, and then shortened. Shortening
      // moves the end and keeps the storage, so filler remains behind the terminator. Building it
      // from the text directly would leave that room unknown.
      std::string roomy(text.size() + 4096, filler);
      roomy.resize(text.size());
      roomy.replace(0, text.size(), text);
      // The test means nothing without the spare room, so it is checked and not taken for granted
      // from the string class.
      ASSERT_GE(roomy.capacity(), text.size() + 4096);
      lucompat::LoadResult in_place = lucompat::ParseSessionText(roomy), copied = lucompat::ParseSessionFile(text);
      ASSERT_EQ(static_cast<bool>(in_place), static_cast<bool>(copied));
      if (!copied) {
        EXPECT_EQ(in_place.error().Describe("s.json"), copied.error().Describe("s.json"));
        // Both were refused with the same line, so there is no loaded file to compare.
        continue;
      }
      ASSERT_EQ(in_place.file().objects.size(), copied.file().objects.size());
      for (std::size_t i = 0; i < copied.file().objects.size(); ++i) {
        const lucompat::ObjectSpec &a = in_place.file().objects[i], &b = copied.file().objects[i];
        ASSERT_EQ(a.id, b.id);
        ASSERT_EQ(a.children, b.children);
        // of() gives a null pointer for an object without that link, so presence is compared
        // before either pointer is followed.
        ASSERT_EQ(a.of() != nullptr, b.of() != nullptr);
        if (a.of()) {
          ASSERT_EQ(*a.of(), *b.of());
        }
        ASSERT_EQ(a.extra().extension, b.extra().extension);
      }
      EXPECT_EQ(in_place.file().editor, copied.file().editor);
      EXPECT_EQ(in_place.file().ids, copied.file().ids);
    }
  }
}

TEST(Loader, ObjectHoldsEveryField) {
  const std::string bytes = R"({"format": "lucompat-session/1", "objects": {
    "R": {"status": "unwritten", "kind": "reference", "type": "MyRef", "bsf": false, "workspace": "WS",
          "extension": "x", "children": ["I", null, "R"], "publications": [null, "U"], "opens": [],
          "fail": ["GetAdpID", "Next@2"], "results": {"ListChildren": 1, "GetAdpType": -2147467259},
          "null": ["QueryInterface:VEXIPLMNavOccurrence", "QueryInterface:PLMIPublications"]},
    "I": {"kind": "instance", "of": "R", "type": null, "status": -7, "workspace": null, "fail": null, "null": null},
    "U": {"kind": "publication", "status": "modified"},
    "O": {"kind": "occurrence", "instance": "I", "reference": "R", "children": ["O"]}}})";
  lucompat::LoadResult loaded = lucompat::ParseSessionFile(bytes);
  ASSERT_TRUE(loaded) << loaded.error().Describe("s.json");
  const lucompat::SessionFile& file = loaded.file();
  ASSERT_EQ(file.objects.size(), 4u);
  using hostsim::Kind;
  using L = std::vector<lucompat::Link>;

  // Objects keep the order of the file, so the indexes 0 to 3 stand for R, I, U and O.
  const lucompat::ObjectSpec& r = file.objects[0];
  EXPECT_EQ(r.id, "R");
  EXPECT_EQ(r.kind, Kind::Reference);
  EXPECT_EQ(r.type, "MyRef");
  EXPECT_EQ(r.of(), nullptr);
  // The name "unwritten" loads as an empty optional. It differs from leaving the key out, which
  // gives O the status VEXPLMLogStatusNull below.
  EXPECT_EQ(r.status, std::nullopt);
  EXPECT_FALSE(r.bsf);
  EXPECT_EQ(r.extra().workspace, "WS");
  EXPECT_EQ(r.extra().extension, "x");
  // A null in a list stays as an empty link in its place. Dropping it would shift the later
  // entries.
  EXPECT_EQ(r.children, (L{"I", std::nullopt, "R"}));
  EXPECT_EQ(r.extra().publications, (L{std::nullopt, "U"}));
  // An empty list is held as a list with no entries, whereas I, which has no "opens" key, holds no
  // list at all.
  EXPECT_EQ(r.extra().opens, L{});
  ASSERT_EQ(r.extra().fail.size(), 2u);
  EXPECT_EQ(hostsim::OpName(r.extra().fail[0]), "GetAdpID");
  EXPECT_EQ(hostsim::OpName(r.extra().fail[1]), "Next@2");
  // The file has ListChildren first, but the map comes out sorted by key, so GetAdpType is entry
  // 0. The lists "fail" and "null" keep their own order.
  ASSERT_EQ(r.extra().results.size(), 2u);  // in key order
  EXPECT_EQ(hostsim::OpName(r.extra().results[0].op), "GetAdpType");
  EXPECT_EQ(r.extra().results[0].result, static_cast<HRESULT>(-2147467259));
  EXPECT_EQ(hostsim::OpName(r.extra().results[1].op), "ListChildren");
  EXPECT_EQ(r.extra().results[1].result, 1);
  ASSERT_EQ(r.extra().null_queries.size(), 2u);  // in the file's order
  EXPECT_EQ(hostsim::OpName(r.extra().null_queries[0]), "QueryInterface:VEXIPLMNavOccurrence");
  EXPECT_EQ(hostsim::OpName(r.extra().null_queries[1]), "QueryInterface:PLMIPublications");

  const lucompat::ObjectSpec& i = file.objects[1];
  EXPECT_EQ(i.kind, Kind::Instance);
  ASSERT_NE(i.of(), nullptr);
  EXPECT_EQ(*i.of(), "R");
  EXPECT_EQ(i.type, std::nullopt);
  // A status may be a plain number, negative ones included, and is kept even when it has no name
  // here.
  EXPECT_EQ(i.status, -7);
  EXPECT_TRUE(i.bsf);
  EXPECT_EQ(i.extra().workspace, std::nullopt);
  // A null for "fail" or "null" gives an empty list, not a refusal, unlike a null for "results".
  EXPECT_TRUE(i.extra().fail.empty());
  EXPECT_TRUE(i.extra().null_queries.empty());
  EXPECT_EQ(i.extra().publications, std::nullopt);
  EXPECT_EQ(i.extra().opens, std::nullopt);

  const lucompat::ObjectSpec& u = file.objects[2];
  EXPECT_EQ(u.type, std::nullopt);  // a publication has no type of its own
  EXPECT_EQ(u.status, VEXPLMLogStatusModified);

  const lucompat::ObjectSpec& o = file.objects[3];
  EXPECT_EQ(o.extra().instance, "I");
  EXPECT_EQ(o.extra().reference, "R");
  EXPECT_EQ(o.children, L{"O"});
  EXPECT_EQ(o.type, std::nullopt);
  EXPECT_EQ(o.status, VEXPLMLogStatusNull);
  // Find must return the element inside the file's own list, not a copy, which is why addresses
  // are compared.
  for (const lucompat::ObjectSpec& spec : file.objects) EXPECT_EQ(file.Find(spec.id), &spec);
}

// Objects of one type, given or by default, share its name; a copy of an
// object owns its rarely set fields apart from the original's.
TEST(Loader, TypeNamesSharedAndCopiesIndependent) {
  // A and B name the same declared type, while C and D name none and so fall back to the default
  // for a reference.
  const std::string bytes =
      R"({"format": "lucompat-session/1", "entry": "editor", "types": {"MyRef": "PLMCoreReference"},
  "objects": {"A": {"kind": "reference", "type": "MyRef"}, "B": {"kind": "reference", "type": "MyRef"},
    "C": {"kind": "reference"}, "D": {"kind": "reference", "workspace": "WS"}}})";
  lucompat::LoadResult loaded = lucompat::ParseSessionFile(bytes);
  ASSERT_TRUE(loaded) << loaded.error().Describe("s.json");
  const auto& objects = loaded.file().objects;
  ASSERT_EQ(objects.size(), 4u);
  // The addresses are compared, not the text: two equal strings stored apart would fail here.
  EXPECT_EQ(&*objects[0].type, &*objects[1].type);
  EXPECT_EQ(&*objects[2].type, &*objects[3].type);
  EXPECT_EQ(objects[2].type, "PLMCoreReference");

  // D already has a rarely set field, so its copy starts with values that a shallow copy would
  // share. Writing to the copy must leave "WS" and the empty fail list of the original alone.
  lucompat::ObjectSpec copy = objects[3];
  copy.mutable_extra().workspace = "WS2";
  copy.mutable_extra().fail.push_back(hostsim::OpKey{hostsim::Op::GetAdpID});
  EXPECT_EQ(objects[3].extra().workspace, "WS");
  EXPECT_TRUE(objects[3].extra().fail.empty());
  // A has none of the rarely set fields, so the first write has to give the copy a set of its own.
  // The original must go on reading the empty default.
  lucompat::ObjectSpec plain = objects[0];
  plain.mutable_extra().extension = "x";
  EXPECT_EQ(objects[0].extra().extension, "");
  EXPECT_EQ(plain.type, objects[0].type);
}

}  // namespace
}  // namespace lucompat_tool_test
