/*
 * Turns the outcome of a check into JSON text through a small streaming writer that remembers only
 * a stack of open containers and one flag. Keys and values alike pass through BeforeValue, which
 * alone decides on commas and on the line break and indentation before an item, so callers deal
 * only with content. Text goes out at once and cannot be taken back: the order of calls is the
 * order of the output, and each Begin call needs its matching End.
 */
#include "json_writer.h"

#include "escape.h"

#include <string>

#include "nlohmann/json.hpp"

namespace lucompat {

void JsonStream::BeforeValue() {
  // A key has already written the separator for the pair, so its value follows on the same line
  // and only clears the flag.
  if (_after_key) {
    _after_key = false;
    return;
  }
  // The outermost value has no container around it and so gets neither comma nor line break.
  if (_empty.empty()) return;
  if (_compact) {
    if (!_empty.back()) _out << ',';
    _empty.back() = false;
    return;
  }
  _out << (_empty.back() ? "\n" : ",\n");
  _empty.back() = false;
  // Two blanks per open container: a key inside an object inside the root object finds two entries
  // on the stack and starts after four blanks.
  for (std::size_t i = 0; i < _empty.size(); ++i) _out << "  ";
}

// BeforeValue has to run before the push, because the bracket is itself an item of the enclosing
// container and takes its comma and indentation from there.
void JsonStream::Open(char bracket) {
  BeforeValue();
  _out << bracket;
  _empty.push_back(true);
}

// Popping first puts the closing bracket at the indentation of the line that opened it. A
// container that got no items closes on the same line, as [] or {}. Something must be open when
// this is called.
void JsonStream::Close(char bracket) {
  const bool empty = _empty.back();
  _empty.pop_back();
  if (!empty && !_compact) {
    _out << '\n';
    for (std::size_t i = 0; i < _empty.size(); ++i) _out << "  ";
  }
  _out << bracket;
}

JsonStream& JsonStream::BeginObject() {
  Open('{');
  return *this;
}
JsonStream& JsonStream::EndObject() {
  Close('}');
  return *this;
}
JsonStream& JsonStream::BeginArray() {
  Open('[');
  return *this;
}
JsonStream& JsonStream::EndArray() {
  Close(']');
  return *this;
}

// Writing the key as a string gives it the comma and indentation of a new item. The flag is set
// only afterwards, or the key itself would be taken for a value and lose its separator.
JsonStream& JsonStream::Key(std::string_view key) {
  String(key);
  _out << (_compact ? ":" : ": ");
  _after_key = true;
  return *this;
}

JsonStream& JsonStream::String(std::string_view text) {
  BeforeValue();
  _out << JsonQuoted(text);
  return *this;
}

JsonStream& JsonStream::Int(std::int64_t value) {
  BeforeValue();
  _out << value;
  return *this;
}

JsonStream& JsonStream::Bool(bool value) {
  BeforeValue();
  _out << (value ? "true" : "false");
  return *this;
}

JsonStream& JsonStream::Null() {
  BeforeValue();
  _out << "null";
  return *this;
}

namespace {

// A null element keeps its place as null, so positions in the array match those in the list.
void Ids(JsonStream& json, const std::vector<std::optional<std::string>>& ids) {
  json.BeginArray();
  for (const auto& id : ids) id ? json.String(*id) : json.Null();
  json.EndArray();
}

// The ids from the root down to an object; just its id when its place is
// not known.
void Path(JsonStream& json, const Explanation& e, PathRef path, const std::string& id) {
  // Both cases give an array, so a reader finds a list of one id, not a bare string, for an object
  // without a path.
  json.BeginArray();
  if (path == kNoPath)
    json.String(id);
  else
    for (const std::string& step : e.paths.Path(path)) json.String(step);
  json.EndArray();
}

}  // namespace

void WriteJson(std::ostream& out, const Report& report, bool compact) {
  JsonStream json(out, compact);
  json.BeginObject();
  json.Key("format").String(kReportFormat);
  json.Key("file").String(report.file);
  json.Key("entry").String(EntryName(report.entry));
  // Written as a signed decimal number, so failures are negative: E_FAIL appears as -2147467259.
  json.Key("hresult").Int(report.hresult);
  json.Key("key");
  // The key is present even without a message, as null, whereas the trace and the hand-off are
  // left out altogether when the report has none.
  report.key ? json.String(*report.key) : json.Null();
  if (report.trace) {
    json.Key("trace").BeginArray();
    for (const auto& line : *report.trace)
      json.BeginObject()
          .Key("level")
          .String(hostsim::TraceLevelName(line.level))
          .Key("text")
          .String(line.text)
          .EndObject();
    json.EndArray();
  }
  json.Key("identificators");
  Ids(json, report.identificators);
  if (report.handoff) {
    json.Key("handoff").BeginObject();
    json.Key("hresult").Int(report.handoff->hresult);
    json.Key("selected");
    Ids(json, report.handoff->selected);
    json.Key("dws_mode");
    report.handoff->dws_mode ? json.Int(*report.handoff->dws_mode) : json.Null();
    json.EndObject();
  }
  const Explanation& e = report.explanation;
  json.Key("explanation").BeginObject();
  for (const TestFinding& t : e.tests) {
    json.Key(t.test).BeginObject().Key("ran").Bool(t.ran).Key("failed").Bool(t.failed);
    if (!t.ran) json.Key("would_fail").Bool(t.would_fail);
    // The ids, reasons and paths are parallel arrays: the same index in each speaks of the same
    // culprit, so all three loops must walk the culprits in the same order without skipping.
    json.Key("ids").BeginArray();
    for (const Culprit& c : t.culprits) json.String(c.id);
    json.EndArray().Key("reasons").BeginArray();
    for (const Culprit& c : t.culprits) json.String(c.reason);
    json.EndArray().Key("paths").BeginArray();
    for (const Culprit& c : t.culprits) Path(json, e, c.path, c.id);
    json.EndArray().Key("host_answer");
    t.host_answer ? json.String(*t.host_answer) : json.Null();
    json.Key("note");
    t.note ? json.String(*t.note) : json.Null();
    json.EndObject();
  }
  json.EndObject();
  json.Key("unchecked").BeginArray();
  for (const UncheckedObject& u : e.unchecked) {
    json.BeginObject().Key("id").String(u.id).Key("path");
    Path(json, e, u.path, u.id);
    json.Key("reason").String(u.reason).Key("would_fail").BeginArray();
    // Parallel to would_fail_reasons below, index by index.
    for (const WouldFail& w : u.would_fail) json.String(w.test);
    json.EndArray().Key("would_fail_reasons").BeginArray();
    for (const WouldFail& w : u.would_fail) json.String(w.reason);
    json.EndArray().EndObject();
  }
  json.EndArray();
  json.Key("references").BeginObject().Key("balanced").Bool(report.balanced).Key("problems").BeginArray();
  for (const auto& p : report.problems)
    json.BeginObject().Key("name").String(p.name).Key("difference").Int(p.difference).EndObject();
  json.EndArray().EndObject();
  json.Key("status").Int(ExitStatus(report));
  // The strict result stands apart from the status: a refused export has status 1 even when
  // unaccepted objects make "passed" false here.
  if (report.strict) {
    const std::vector<const UncheckedObject*> unaccepted = UnacceptedUnchecked(report);
    json.Key("strict").BeginObject().Key("passed").Bool(unaccepted.empty()).Key("unaccepted").BeginArray();
    for (const UncheckedObject* u : unaccepted) json.String(u->id);
    json.EndArray().EndObject();
  }
  json.Key("warnings").BeginArray();
  for (const FileWarning& w : report.warnings) {
    json.BeginObject().Key("text").String(w.text);
    if (w.line) json.Key("line").Int(static_cast<std::int64_t>(*w.line));
    if (w.column) json.Key("column").Int(static_cast<std::int64_t>(*w.column));
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  out << "\n";
}

void WriteNotRunJson(std::ostream& out, const std::string& file, const std::string& error) {
  // Compact whatever the caller prefers, since each record of JSON Lines must stay on one line.
  JsonStream json(out, true);
  json.BeginObject().Key("format").String(kReportFormat).Key("file").String(file);
  json.Key("status").Int(2).Key("error").String(error).EndObject();
  out << "\n";
}

}  // namespace lucompat
