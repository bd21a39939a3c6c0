#include "html_writer.h"

#include <sstream>
#include <string_view>

#include "json_writer.h"

namespace lucompat {

// The page, made from report_page.html at build time.
extern const std::string_view kReportPage;

namespace {

constexpr std::string_view kReportSlot = "/*REPORT-JSON*/";
constexpr std::string_view kPageSlot = "/*PAGE-JSON*/";

void OrNull(JsonStream& json, const std::optional<std::string>& text) { text ? json.String(*text) : json.Null(); }

// What the page needs beside the report.
std::string PageData(const Report& report, const std::optional<std::string>& svg) {
  std::ostringstream out;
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
  return out.str();
}

// JSON text made safe inside a script element: only "</" could end it early,
// and "<" never stands outside a string in JSON, so every one is escaped.
void WriteEmbedded(std::ostream& out, const std::string& json) {
  std::size_t from = 0;
  for (std::size_t at = json.find('<'); at != std::string::npos; at = json.find('<', from)) {
    out.write(json.data() + from, static_cast<std::streamsize>(at - from)) << "\\u003c";
    from = at + 1;
  }
  out.write(json.data() + from, static_cast<std::streamsize>(json.size() - from));
}

}  // namespace

void WriteHtml(std::ostream& out, const Report& report, const std::optional<std::string>& svg) {
  std::ostringstream json;
  WriteJson(json, report, true);
  const std::size_t report_at = kReportPage.find(kReportSlot), page_at = kReportPage.find(kPageSlot);
  out << kReportPage.substr(0, report_at);
  WriteEmbedded(out, json.str());
  out << kReportPage.substr(report_at + kReportSlot.size(), page_at - report_at - kReportSlot.size());
  WriteEmbedded(out, PageData(report, svg));
  out << kReportPage.substr(page_at + kPageSlot.size());
}

}  // namespace lucompat
