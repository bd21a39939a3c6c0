#include "dot_writer.h"

#include <absl/container/flat_hash_map.h>

#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

#include "call_index.h"
#include "escape.h"

namespace lucompat {

namespace {

using hostsim::LinkField;
using hostsim::Session;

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

// The words and colours below hold nothing that DOT or the page would need
// escaped: they are written as they are.
struct Reason {
  const char* word;
  const char* colour;
};
constexpr Reason kUnsaved{"unsaved", "#f4a3a3"};
constexpr Reason kNotBsf{"not best so far", "#f7c47f"};
constexpr Reason kWorkspace{"in a workspace", "#c9b3f0"};
constexpr Reason kNotCore{"not a core type", "#d0d0d0"};

// The verdict tests an object would fail, in the order the chain runs them.
struct Reasons {
  const Reason* reason[4];
  std::size_t count = 0;
  void Add(const Reason& r) { reason[count++] = &r; }
};

// Whether each type the objects name is of a core kind, worked out once per
// type: the session holds each type's name once, so its address stands for
// the type.
class CoreTypes {
 public:
  explicit CoreTypes(const Session& session) : _session(session) {}

  bool IsCore(const std::string* type) {
    if (!type) return false;
    auto [it, added] = _core.try_emplace(type, false);
    if (added)
      for (const char* kind : {"PLMCoreReference", "PLMCoreRepReference", "PLMCoreInstance", "PLMCoreRepInstance"})
        it->second = it->second || _session.IsKindOf(*type, kind);
    return it->second;
  }

 private:
  const Session& _session;
  absl::flat_hash_map<const std::string*, bool> _core;
};

Reasons ReasonsAt(const Session& session, std::size_t at, CoreTypes& core) {
  Reasons reasons;
  if (explain_detail::IsUnsaved(session, static_cast<std::uint32_t>(at))) reasons.Add(kUnsaved);
  if (!session.BsfAt(at)) reasons.Add(kNotBsf);
  if (session.WorkspaceAt(at)) reasons.Add(kWorkspace);
  if (!core.IsCore(session.TypeNameAt(at))) reasons.Add(kNotCore);
  return reasons;
}

// How one object leads to another, in the order an object's links are drawn.
enum class Edge { Child, Of, Instance, Reference, Publication, Opens };

// What an edge of each kind is drawn with.
constexpr const char* kEdgeStyle[] = {
    "",
    " [label=\"of\", style=dashed]",
    " [label=\"instance\", style=dashed]",
    " [label=\"reference\", style=dashed]",
    " [label=\"publication\", style=dashed]",
    " [label=\"opens\", style=bold, color=\"#1565c0\", fontcolor=\"#1565c0\"]",
};

constexpr std::uint32_t kNotReached = UINT32_MAX;

// The objects an entry reaches, numbered in the order they are reached.
class Scope {
 public:
  Scope(const Session& session, hostsim::Entry entry)
      : _session(session), _number(session.object_count(), kNotReached) {
    if (entry == hostsim::Entry::Ids) {
      // The identifier list names its objects by id: each is looked up once.
      for (const std::string& id : session.ids()) Reach(session.PositionOf(id), true);
      return;
    }
    if (!session.has_editor()) return;
    for (std::size_t k = 0; k < session.EditorRootCount(); ++k) Reach(session.EditorRootAt(k), true);
    for (std::size_t next = 0; next < order.size(); ++next)
      ForEachLink(order[next], [&](std::int64_t to, Edge) { Reach(to, false); });
  }

  // Calls f(target position, edge) for every product-structure link of the
  // object at `at` that names an object.
  template <class F>
  void ForEachLink(std::uint32_t at, F&& f) const {
    const Session& s = _session;
    for (std::size_t k = 0, n = s.LinkCountAt(at, LinkField::Children); k < n; ++k)
      if (const std::int64_t to = s.LinkAt(at, LinkField::Children, k); to >= 0) f(to, Edge::Child);
    if (const std::int64_t to = s.LinkAt(at, LinkField::Of); to >= 0) f(to, Edge::Of);
    if (const std::int64_t to = s.LinkAt(at, LinkField::Instance); to >= 0) f(to, Edge::Instance);
    if (const std::int64_t to = s.LinkAt(at, LinkField::Reference); to >= 0) f(to, Edge::Reference);
    for (std::size_t k = 0, n = s.LinkCountAt(at, LinkField::Publications); k < n; ++k)
      if (const std::int64_t to = s.LinkAt(at, LinkField::Publications, k); to >= 0) f(to, Edge::Publication);
    for (std::size_t k = 0, n = s.OpensCountAt(at); k < n; ++k)
      if (const std::int64_t to = s.OpensAt(at, k); to >= 0) f(to, Edge::Opens);
  }

  // Calls f(from, to, edge), node numbers, for every edge ScopeDot draws.
  template <class F>
  void ForEachDrawnEdge(F&& f) const {
    for (std::size_t i = 0; i < order.size(); ++i) {
      ForEachLink(order[i], [&](std::int64_t to, Edge edge) {
        const std::uint32_t j = _number[static_cast<std::size_t>(to)];
        if (j == kNotReached) return;
        // An object that opens as itself needs no arrow to say so.
        if (j == i && edge == Edge::Opens) return;
        f(i, std::size_t{j}, edge);
      });
    }
  }

  /// Session positions of the nodes, by node number.
  std::vector<std::uint32_t> order;
  /// Whether each node is an edited root or named by an id.
  std::vector<bool> root;

 private:
  void Reach(std::int64_t at, bool is_root) {
    if (at < 0) return;
    std::uint32_t& number = _number[static_cast<std::size_t>(at)];
    if (number == kNotReached) {
      number = static_cast<std::uint32_t>(order.size());
      order.push_back(static_cast<std::uint32_t>(at));
      root.push_back(is_root);
    } else if (is_root) {
      root[number] = true;
    }
  }

  const Session& _session;
  // Node number of each session position, or kNotReached.
  std::vector<std::uint32_t> _number;
};

// Swatches of the node fills and borders and the edge styles, as a table.
void AppendLegend(std::string& out, bool with_report) {
  out +=
      "  legend [shape=plaintext, style=\"\", label=<<table border=\"0\" cellborder=\"1\" cellspacing=\"2\" "
      "cellpadding=\"3\"><tr><td colspan=\"2\"><b>legend</b></td></tr>";
  for (const Reason& r : {kUnsaved, kNotBsf, kWorkspace, kNotCore})
    out.append("<tr><td bgcolor=\"")
        .append(r.colour)
        .append("\">   </td><td align=\"left\">")
        .append(r.word)
        .append("</td></tr>");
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
}

// The lines of a DOT string, a line break between two.
class DotLines {
 public:
  explicit DotLines(std::string& out) : _out(out) {}
  // A text of the session or of the report.
  void Text(std::string_view text) {
    Break();
    AppendDotEscaped(_out, text);
  }
  // A word of this writer's own, which needs no escaping.
  void Word(const char* word) {
    Break();
    _out += word;
  }

 private:
  void Break() {
    if (_any) _out += "\\n";
    _any = true;
  }
  std::string& _out;
  bool _any = false;
};

// "n<number>".
void AppendNode(std::string& out, std::size_t number) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out += 'n';
  out.append(digits, end);
}

// What a check's report says of each object of the session, by position.
class Marks {
 public:
  static constexpr std::uint8_t kIdentificator = 1, kUnchecked = 2;

  Marks(const Session& session, const Report* report) {
    if (!report) return;
    _marks.assign(session.object_count(), 0);
    auto mark = [&](std::int64_t at, std::uint8_t what) {
      if (at >= 0) _marks[static_cast<std::size_t>(at)] |= what;
    };
    // The report names objects by id; each is looked up once.
    for (const auto& id : report->identificators)
      if (id) mark(session.PositionOf(*id), kIdentificator);
    for (const UncheckedObject& u : report->explanation.unchecked) mark(session.PositionOf(u.id), kUnchecked);
    if (const TestFinding* t = report->explanation.KeyTest())
      for (const Culprit& c : t->culprits) {
        // A culprit carries its position; the first reason given for an
        // object is the one drawn.
        const std::int64_t at = c.at < session.object_count() && session.IdAt(c.at) == c.id
                                    ? static_cast<std::int64_t>(c.at)
                                    : session.PositionOf(c.id);
        if (at >= 0) _culprit.try_emplace(static_cast<std::uint32_t>(at), &c.reason);
      }
  }

  std::uint8_t At(std::size_t at) const { return _marks.empty() ? 0 : _marks[at]; }
  const std::string* CulpritAt(std::size_t at) const {
    if (_culprit.empty()) return nullptr;
    auto it = _culprit.find(static_cast<std::uint32_t>(at));
    return it == _culprit.end() ? nullptr : it->second;
  }

 private:
  std::vector<std::uint8_t> _marks;
  absl::flat_hash_map<std::uint32_t, const std::string*> _culprit;
};

}  // namespace

ScopeShape ScopeShapeOf(const Session& session, hostsim::Entry entry) {
  const Scope scope(session, entry);
  ScopeShape shape{scope.order.size(), 0};
  scope.ForEachDrawnEdge([&](std::size_t, std::size_t, Edge) { ++shape.edges; });
  return shape;
}

namespace {

// The text of a stream is handed over in pieces of about this size.
constexpr std::size_t kPiece = std::size_t{1} << 16;

// ScopeDot's text into `out`; with `stream`, `out` is emptied into it each
// time it holds a piece, and at the end. Gives the shape drawn.
ScopeShape Draw(const Session& session, hostsim::Entry entry, const Report* report, std::string& out,
                std::ostream* stream) {
  const Scope scope(session, entry);
  const Marks marks(session, report);
  CoreTypes core(session);
  auto spill = [&out, stream](std::size_t least) {
    if (!stream || out.size() < least) return;
    stream->write(out.data(), static_cast<std::streamsize>(out.size()));
    out.clear();
  };
  if (!stream) out.reserve(2048 + scope.order.size() * 160);
  out += "digraph scope {\n";
  out += "  graph [rankdir=TB, fontname=\"Helvetica\", labelloc=t, label=\"";
  {
    DotLines title(out);
    if (report) {
      const Verdict v = VerdictOf(*report);
      const std::string verdict = v == Verdict::None      ? "No verdict"
                                  : v == Verdict::Allowed ? "Export allowed"
                                                          : "Export refused";
      title.Text(verdict + ": " + (report->key ? *report->key : std::string("no key")) + " (" +
                 KeyMeaning(report->key) + ")");
    }
    title.Word(entry == hostsim::Entry::Editor ? "editor scope" : "identifier list");
  }
  out += "\"];\n";
  out += "  node [fontname=\"Helvetica\", style=filled, fillcolor=white];\n";
  out += "  edge [fontname=\"Helvetica\", fontsize=10];\n";
  AppendLegend(out, report != nullptr);
  std::string kind_line;
  for (std::size_t i = 0; i < scope.order.size(); ++i) {
    const std::size_t at = scope.order[i];
    const hostsim::Kind kind = session.KindAt(at);
    const Reasons reasons = ReasonsAt(session, at, core);
    const std::uint8_t mark = marks.At(at);
    const bool identified = (mark & Marks::kIdentificator) != 0, hidden = (mark & Marks::kUnchecked) != 0;
    out += "  ";
    AppendNode(out, i);
    out += " [label=\"";
    DotLines label(out);
    label.Text(session.IdAt(at));
    kind_line = hostsim::KindName(kind);
    if (const std::string* type = session.TypeNameAt(at)) kind_line.append(" ").append(*type);
    label.Text(kind_line);
    for (std::size_t r = 0; r < reasons.count; ++r) label.Word(reasons.reason[r]->word);
    if (const std::string* culprit = marks.CulpritAt(at)) label.Text("culprit: " + *culprit);
    if (identified) label.Word("identificator");
    if (hidden) label.Word("never checked");
    out.append("\", shape=").append(Shape(kind));
    if (reasons.count) out.append(", fillcolor=\"").append(reasons.reason[0]->colour).append("\"");
    if (scope.root[i]) out += ", peripheries=2";
    if (scope.root[i] || identified) out += ", penwidth=2";
    if (identified) out += ", color=\"#2e7d32\"";
    if (hidden) out += ", style=\"filled,dashed\"";
    out += "];\n";
    spill(kPiece);
  }
  ScopeShape shape{scope.order.size(), 0};
  scope.ForEachDrawnEdge([&](std::size_t from, std::size_t to, Edge edge) {
    ++shape.edges;
    out += "  ";
    AppendNode(out, from);
    out += " -> ";
    AppendNode(out, to);
    out += kEdgeStyle[static_cast<std::size_t>(edge)];
    out += ";\n";
    spill(kPiece);
  });
  out += "}\n";
  spill(0);
  return shape;
}

}  // namespace

std::string ScopeDot(const Session& session, hostsim::Entry entry, const Report* report) {
  std::string out;
  Draw(session, entry, report, out, nullptr);
  return out;
}

ScopeShape WriteScopeDot(std::ostream& out, const Session& session, hostsim::Entry entry, const Report* report) {
  std::string piece;
  piece.reserve(kPiece + 4096);
  return Draw(session, entry, report, piece, &out);
}

}  // namespace lucompat
