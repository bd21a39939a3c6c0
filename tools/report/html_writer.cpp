#include "html_writer.h"

#include <ostream>
#include <streambuf>
#include <string_view>

#include "json_writer.h"

namespace lucompat {

// The page, made from report_page.html at build time.
extern const std::string_view kReportPage;

namespace {

constexpr std::string_view kReportSlot = "/*REPORT-JSON*/";
constexpr std::string_view kPageSlot = "/*PAGE-JSON*/";

void OrNull(JsonStream& json, const std::optional<std::string>& text) { text ? json.String(*text) : json.Null(); }
void OrNull(JsonStream& json, const SharedName& text) { text ? json.String(*text) : json.Null(); }
void OrNull(JsonStream& json, const char* text) { text ? json.String(text) : json.Null(); }

// What the page needs beside the report.
void WritePageData(std::ostream& out, const Report& report, const std::optional<std::string>& svg) {
  JsonStream json(out, true);
  json.BeginObject();
  json.Key("meaning").String(KeyMeaning(report.key));
  json.Key("hresult_name").String(HresultName(report.hresult));
  json.Key("scope").BeginObject().Key("columns").BeginArray();
  for (const char* column : {"id", "parent", "via", "kind", "type", "unsaved", "bsf", "workspace"}) json.String(column);
  json.EndArray().Key("nodes").BeginArray();
  for (const ScopeNode& n : report.explanation.scope) {
    json.BeginArray().String(n.id).Int(n.parent).String(n.via).String(n.kind);
    OrNull(json, n.type);
    OrNull(json, n.unsaved);
    json.Bool(n.bsf);
    OrNull(json, n.workspace);
    json.EndArray();
  }
  json.EndArray().Key("shared").BeginArray();
  for (const auto& [parent, node] : report.explanation.shared) json.BeginArray().Int(parent).Int(node).EndArray();
  json.EndArray().EndObject();
  // What the tests would find on the objects never checked, for the banner.
  json.Key("unchecked_findings").String(UncheckedFindings(report));
  json.Key("svg");
  OrNull(json, svg);
  json.EndObject();
}

// Passes JSON text on to `out` made safe inside a script element, as it is
// written: only "</" could end the element early, and "<" never stands
// outside a string in JSON, so every one is escaped.
class ScriptSafe : public std::streambuf {
 public:
  explicit ScriptSafe(std::ostream& out) : _out(out) {}

 protected:
  std::streamsize xsputn(const char* text, std::streamsize n) override {
    std::streamsize from = 0;
    for (std::streamsize at = 0; at < n; ++at) {
      if (text[at] != '<') continue;
      _out.write(text + from, at - from) << "\\u003c";
      from = at + 1;
    }
    _out.write(text + from, n - from);
    return n;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    xsputn(&ch, 1);
    return c;
  }

 private:
  std::ostream& _out;
};

}  // namespace

void WriteHtml(std::ostream& out, const Report& report, const std::optional<std::string>& svg) {
  // The report and the page's data are written through the escape as they
  // are made, never held whole.
  ScriptSafe safe_buffer(out);
  std::ostream safe(&safe_buffer);
  const std::size_t report_at = kReportPage.find(kReportSlot), page_at = kReportPage.find(kPageSlot);
  out << kReportPage.substr(0, report_at);
  WriteJson(safe, report, true);
  out << kReportPage.substr(report_at + kReportSlot.size(), page_at - report_at - kReportSlot.size());
  WritePageData(safe, report, svg);
  out << kReportPage.substr(page_at + kPageSlot.size());
}

}  // namespace lucompat
