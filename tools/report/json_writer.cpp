#include "json_writer.h"

namespace lucompat {

namespace {

nlohmann::ordered_json Ids(const std::vector<std::optional<std::string>>& ids) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& id : ids) out.push_back(id ? nlohmann::ordered_json(*id) : nlohmann::ordered_json(nullptr));
  return out;
}

}  // namespace

nlohmann::ordered_json ReportJson(const Report& report) {
  using ordered = nlohmann::ordered_json;
  ordered out;
  out["entry"] = EntryName(report.entry);
  out["hresult"] = report.hresult;
  out["key"] = report.key ? ordered(*report.key) : ordered(nullptr);
  if (report.trace) {
    ordered trace = ordered::array();
    for (const auto& line : *report.trace)
      trace.push_back(ordered{{"level", hostsim::TraceLevelName(line.level)}, {"text", line.text}});
    out["trace"] = std::move(trace);
  }
  out["identificators"] = Ids(report.identificators);
  if (report.handoff) {
    ordered handoff;
    handoff["hresult"] = report.handoff->hresult;
    handoff["selected"] = Ids(report.handoff->selected);
    handoff["dws_mode"] = report.handoff->dws_mode ? ordered(*report.handoff->dws_mode) : ordered(nullptr);
    out["handoff"] = std::move(handoff);
  }
  ordered problems = ordered::array();
  for (const auto& p : report.problems) problems.push_back(ordered{{"name", p.name}, {"difference", p.difference}});
  out["references"] = ordered{{"balanced", report.balanced}, {"problems", std::move(problems)}};
  return out;
}

void WriteJson(std::ostream& out, const Report& report) {
  out << ReportJson(report).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

}  // namespace lucompat
