#include "dot_writer.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace lucompat {

namespace {

const char* Shape(hostsim::Kind kind) {
  switch (kind) {
    case hostsim::Kind::Reference:
      return "box";
    case hostsim::Kind::Instance:
      return "ellipse";
    case hostsim::Kind::RepReference:
      return "note";
    case hostsim::Kind::RepInstance:
      return "component";
    case hostsim::Kind::Occurrence:
      return "hexagon";
    case hostsim::Kind::Publication:
      return "invhouse";
    case hostsim::Kind::Document:
      return "folder";
    case hostsim::Kind::Other:
      return "octagon";
  }
  return "plaintext";
}

struct Reason {
  const char* word;
  const char* colour;
};
constexpr Reason kUnsaved{"unsaved", "#f4a3a3"};
constexpr Reason kNotBsf{"not best so far", "#f7c47f"};
constexpr Reason kWorkspace{"in a workspace", "#c9b3f0"};
constexpr Reason kNotCore{"not a core type", "#d0d0d0"};

std::vector<Reason> Reasons(const SessionFile& file, const ObjectSpec& o) {
  std::vector<Reason> reasons;
  if (o.status && *o.status >= VEXPLMLogStatusCreated && *o.status <= VEXPLMLogStatusDeleted)
    reasons.push_back(kUnsaved);
  if (!o.bsf) reasons.push_back(kNotBsf);
  if (o.extra().workspace) reasons.push_back(kWorkspace);
  bool core = false;
  if (o.type)
    for (const char* kind : {"PLMCoreReference", "PLMCoreRepReference", "PLMCoreInstance", "PLMCoreRepInstance"})
      core = core || file.IsKindOf(*o.type, kind);
  if (!core) reasons.push_back(kNotCore);
  return reasons;
}

// A double-quoted DOT string of `lines`, one below the other.
std::string Quote(const std::vector<std::string>& lines) {
  std::string out = "\"";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += "\\n";
    out += DotEscaped(lines[i]);
  }
  return out + "\"";
}

class Scope {
 public:
  Scope(const SessionFile& file, hostsim::Entry entry) : _file(file) {
    if (entry == hostsim::Entry::Ids) {
      for (const std::string& id : file.ids)
        if (const ObjectSpec* o = file.Find(id)) Reach(o, true);
      return;
    }
    if (!file.editor) return;
    for (const Link& edited : *file.editor)
      if (edited) Reach(file.Find(*edited), true);
    for (std::size_t next = 0; next < order.size(); ++next) {
      const ObjectSpec& o = *order[next];
      ForEachEdge(o, [&](const ObjectSpec* to, const char*) { Reach(to, false); });
    }
  }

  // Calls f(target, label) for every product-structure link of `o`.
  template <class F>
  void ForEachEdge(const ObjectSpec& o, F&& f) const {
    for (const Link& child : o.children)
      if (child) f(_file.Find(*child), "");
    if (o.of()) f(_file.Find(*o.of()), "of");
    if (o.extra().instance) f(_file.Find(*o.extra().instance), "instance");
    if (o.extra().reference) f(_file.Find(*o.extra().reference), "reference");
    if (o.extra().publications)
      for (const Link& p : *o.extra().publications)
        if (p) f(_file.Find(*p), "publication");
    if (o.extra().opens)
      for (const Link& p : *o.extra().opens)
        if (p) f(_file.Find(*p), "opens");
  }

  std::vector<const ObjectSpec*> order;
  std::unordered_map<const ObjectSpec*, std::size_t> number;
  std::vector<bool> root;

 private:
  void Reach(const ObjectSpec* o, bool is_root) {
    if (!o) return;
    auto [it, added] = number.emplace(o, order.size());
    if (added) {
      order.push_back(o);
      root.push_back(is_root);
    } else if (is_root) {
      root[it->second] = true;
    }
  }

  const SessionFile& _file;
};

// Calls f(from, to, label) for every edge ScopeDot draws.
template <class F>
void ForEachDrawnEdge(const Scope& scope, F&& f) {
  for (std::size_t i = 0; i < scope.order.size(); ++i) {
    scope.ForEachEdge(*scope.order[i], [&](const ObjectSpec* to, const char* label) {
      auto it = scope.number.find(to);
      if (it == scope.number.end()) return;
      // An object that opens as itself needs no arrow to say so.
      if (it->second == i && std::string_view(label) == "opens") return;
      f(i, it->second, label);
    });
  }
}

}  // namespace

ScopeShape ScopeShapeOf(const SessionFile& file, hostsim::Entry entry) {
  Scope scope(file, entry);
  ScopeShape shape{scope.order.size(), 0};
  ForEachDrawnEdge(scope, [&](std::size_t, std::size_t, const char*) { ++shape.edges; });
  return shape;
}

namespace {

// Swatches of the node fills and borders and the edge styles, as a table.
std::string Legend(bool with_report) {
  std::string out =
      "  legend [shape=plaintext, style=\"\", label=<<table border=\"0\" cellborder=\"1\" cellspacing=\"2\" "
      "cellpadding=\"3\"><tr><td colspan=\"2\"><b>legend</b></td></tr>";
  for (const Reason& r : {kUnsaved, kNotBsf, kWorkspace, kNotCore})
    out += std::string("<tr><td bgcolor=\"") + r.colour + "\">   </td><td align=\"left\">" + r.word + "</td></tr>";
  out += "<tr><td border=\"3\">   </td><td align=\"left\">double border: edited root or named by an id</td></tr>";
  if (with_report) {
    out += "<tr><td color=\"#2e7d32\" border=\"3\">   </td><td align=\"left\">reached the identificators</td></tr>";
    out += "<tr><td style=\"dashed\">   </td><td align=\"left\">never checked (dashed)</td></tr>";
  }
  out +=
      "<tr><td>&#8594;</td><td align=\"left\">solid edge: child</td></tr>"
      "<tr><td>- -&gt;</td><td align=\"left\">dashed edge: of, instance, reference, publication</td></tr>"
      "<tr><td><font color=\"#1565c0\"><b>&#8658;</b></font></td><td align=\"left\">bold blue edge: what an opening "
      "loads (opens)</td></tr></table>>];\n";
  return out;
}

}  // namespace

std::string ScopeDot(const SessionFile& file, hostsim::Entry entry, const Report* report) {
  Scope scope(file, entry);
  std::unordered_set<std::string_view> identificators, unchecked;
  std::unordered_map<std::string_view, std::string> culprit;
  if (report) {
    for (const auto& id : report->identificators)
      if (id) identificators.insert(*id);
    for (const UncheckedObject& u : report->explanation.unchecked) unchecked.insert(u.id);
    if (const TestFinding* t = report->explanation.KeyTest())
      for (const Culprit& c : t->culprits) culprit.emplace(c.id, c.reason);
  }
  std::vector<std::string> title;
  if (report) {
    const Verdict v = VerdictOf(*report);
    const std::string verdict = v == Verdict::None      ? "No verdict"
                                : v == Verdict::Allowed ? "Export allowed"
                                                        : "Export refused";
    title.push_back(verdict + ": " + (report->key ? *report->key : std::string("no key")) + " (" +
                    KeyMeaning(report->key) + ")");
  }
  title.push_back(entry == hostsim::Entry::Editor ? "editor scope" : "identifier list");
  std::string out;
  out += "digraph scope {\n";
  out += "  graph [rankdir=TB, fontname=\"Helvetica\", labelloc=t, label=" + Quote(title) + "];\n";
  out += "  node [fontname=\"Helvetica\", style=filled, fillcolor=white];\n";
  out += "  edge [fontname=\"Helvetica\", fontsize=10];\n";
  out += Legend(report != nullptr);
  for (std::size_t i = 0; i < scope.order.size(); ++i) {
    const ObjectSpec& o = *scope.order[i];
    std::vector<Reason> reasons = Reasons(file, o);
    std::vector<std::string> label{o.id, hostsim::KindName(o.kind)};
    if (o.type) label.back() += " " + *o.type;
    for (const Reason& r : reasons) label.emplace_back(r.word);
    const bool identified = identificators.count(o.id) > 0, hidden = unchecked.count(o.id) > 0;
    if (auto it = culprit.find(o.id); it != culprit.end()) label.push_back("culprit: " + it->second);
    if (identified) label.emplace_back("identificator");
    if (hidden) label.emplace_back("never checked");
    out += "  n" + std::to_string(i) + " [label=" + Quote(label) + ", shape=" + Shape(o.kind);
    if (!reasons.empty()) out += std::string(", fillcolor=\"") + reasons.front().colour + "\"";
    if (scope.root[i]) out += ", peripheries=2";
    if (scope.root[i] || identified) out += ", penwidth=2";
    if (identified) out += ", color=\"#2e7d32\"";
    if (hidden) out += ", style=\"filled,dashed\"";
    out += "];\n";
  }
  ForEachDrawnEdge(scope, [&](std::size_t from, std::size_t to, const char* label) {
    out += "  n" + std::to_string(from) + " -> n" + std::to_string(to);
    if (std::string_view(label) == "opens")
      out += " [label=\"opens\", style=bold, color=\"#1565c0\", fontcolor=\"#1565c0\"]";
    else if (*label)
      out += std::string(" [label=\"") + label + "\", style=dashed]";
    out += ";\n";
  });
  out += "}\n";
  return out;
}

}  // namespace lucompat
