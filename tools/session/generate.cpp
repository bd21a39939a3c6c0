#include "generate.h"

#include <deque>
#include <random>
#include <vector>

namespace lucompat {

namespace {

// Uniform in [0, 1), the same on every standard library.
class Chance {
 public:
  explicit Chance(std::uint64_t seed) : _engine(seed) {}
  bool operator()(double p) { return p > 0 && Uniform() < p; }
  std::uint64_t Below(std::uint64_t n) { return static_cast<std::uint64_t>(Uniform() * static_cast<double>(n)); }

 private:
  double Uniform() { return static_cast<double>(_engine() >> 11) * 0x1.0p-53; }
  std::mt19937_64 _engine;
};

struct Reference {
  std::vector<std::size_t> instances;  // indexes into Structure::of
  bool unsaved = false, not_bsf = false, workspace = false, rep = false;
  int depth = 0;
};

struct Structure {
  std::vector<Reference> references;
  std::vector<std::size_t> of;  // instance -> reference
  std::uint64_t objects = 0;    // references, instances and representations
  std::uint64_t counted = 0;    // the same and, for an occurrence tree, one occurrence per instance and the root's
};

Structure Grow(const GenerateOptions& o, Chance& chance, std::uint64_t budget) {
  Structure s;
  const std::uint64_t per_instance = o.occurrence ? 2 : 1;
  s.counted = o.occurrence ? 1 : 0;
  auto make = [&](int depth) {
    Reference r;
    r.depth = depth;
    r.unsaved = chance(o.unsaved);
    r.not_bsf = chance(o.not_bsf);
    r.workspace = chance(o.workspace);
    r.rep = chance(o.reps);
    s.objects += r.rep ? 3 : 1;
    s.counted += r.rep ? 3 : 1;
    s.references.push_back(r);
    return s.references.size() - 1;
  };
  make(0);
  std::vector<std::size_t> level;  // references of the level being made
  int level_depth = 0;
  for (std::size_t next = 0; next < s.references.size(); ++next) {
    int depth = s.references[next].depth;
    if (depth >= o.depth || o.fanout <= 0) continue;
    if (depth + 1 != level_depth) {
      level.clear();
      level_depth = depth + 1;
    }
    for (int k = 0; k < o.fanout && s.counted + per_instance + 1 <= budget; ++k) {
      std::size_t target;
      if (!level.empty() && chance(o.share)) {
        target = level[chance.Below(level.size())];
      } else {
        target = make(depth + 1);
        level.push_back(target);
      }
      s.of.push_back(target);
      ++s.objects;
      s.counted += per_instance;
      s.references[next].instances.push_back(s.of.size() - 1);
    }
  }
  return s;
}

void Append(std::string& out, char prefix, std::uint64_t n) {
  out += '"';
  out += prefix;
  out += std::to_string(n);
  out += '"';
}

}  // namespace

std::string GenerateSession(const GenerateOptions& options) {
  GenerateOptions o = options;
  std::uint64_t budget = UINT64_MAX;
  if (o.objects) {
    budget = *o.objects;
    o.depth = INT32_MAX;
  }
  Chance chance(o.seed);
  Structure s = Grow(o, chance, budget);

  std::string out;
  out.reserve(static_cast<std::size_t>(s.objects) * 64 + 256);
  out += "{\"format\": \"lucompat-session/1\", \"entry\": \"editor\",\n";
  out += o.occurrence ? " \"editor\": {\"roots\": [\"O0\"]},\n" : " \"editor\": {\"roots\": [\"R0\"]},\n";
  out += " \"objects\": {\n";
  bool first = true;
  auto begin = [&](char prefix, std::uint64_t n, const char* kind) {
    out += first ? "  " : ",\n  ";
    first = false;
    Append(out, prefix, n);
    out += ": {\"kind\": \"";
    out += kind;
    out += '"';
  };
  for (std::size_t i = 0; i < s.references.size(); ++i) {
    const Reference& r = s.references[i];
    begin('R', i, "reference");
    if (r.unsaved) out += ", \"status\": \"modified\"";
    if (r.not_bsf) out += ", \"bsf\": false";
    if (r.workspace) out += ", \"workspace\": \"WS1\"";
    if (!r.instances.empty() || r.rep) {
      out += ", \"children\": [";
      for (std::size_t k = 0; k < r.instances.size(); ++k) {
        if (k) out += ", ";
        Append(out, 'I', r.instances[k]);
      }
      if (r.rep) {
        if (!r.instances.empty()) out += ", ";
        Append(out, 'P', i);
      }
      out += ']';
    }
    out += '}';
    if (r.rep) {
      begin('P', i, "rep_instance");
      out += ", \"of\": ";
      Append(out, 'Q', i);
      out += '}';
      begin('Q', i, "rep_reference");
      out += ", \"extension\": \"VEXPart\"}";
    }
  }
  for (std::size_t k = 0; k < s.of.size(); ++k) {
    begin('I', k, "instance");
    out += ", \"of\": ";
    Append(out, 'R', s.of[k]);
    out += '}';
  }
  if (o.occurrence) {
    // One occurrence per path from the root: an instance reached twice
    // through shared references stands for two occurrences.
    struct Pending {
      std::uint64_t id;
      std::size_t reference;
      std::optional<std::size_t> instance;
    };
    std::deque<Pending> queue{{0, 0, std::nullopt}};
    std::uint64_t made = 1, occurrence_budget = budget == UINT64_MAX ? UINT64_MAX : budget - s.objects;
    while (!queue.empty()) {
      Pending p = queue.front();
      queue.pop_front();
      begin('O', p.id, "occurrence");
      if (p.instance) {
        out += ", \"instance\": ";
        Append(out, 'I', *p.instance);
      }
      out += ", \"reference\": ";
      Append(out, 'R', p.reference);
      std::vector<std::uint64_t> children;
      for (std::size_t instance : s.references[p.reference].instances) {
        if (made >= occurrence_budget) break;
        children.push_back(made);
        queue.push_back({made++, s.of[instance], instance});
      }
      if (!children.empty()) {
        out += ", \"children\": [";
        for (std::size_t k = 0; k < children.size(); ++k) {
          if (k) out += ", ";
          Append(out, 'O', children[k]);
        }
        out += ']';
      }
      out += '}';
    }
  }
  out += "\n }\n}\n";
  return out;
}

}  // namespace lucompat
