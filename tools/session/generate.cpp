#include "generate.h"

#include <deque>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "saturating.h"

namespace lucompat {

namespace {

using saturating::Add;
using saturating::kMax;

// Uniform in [0, 1) from 64 random bits, the same on every standard library.
double Unit(std::uint64_t bits) { return static_cast<double>(bits >> 11) * 0x1.0p-53; }

// The choices of instances, drawn in the order the references are expanded.
class Chance {
 public:
  explicit Chance(std::uint64_t seed) : _engine(seed) {}
  bool operator()(double p) { return p > 0 && Unit(_engine()) < p; }
  std::uint64_t Below(std::uint64_t n) { return static_cast<std::uint64_t>(Unit(_engine()) * static_cast<double>(n)); }

 private:
  std::mt19937_64 _engine;
};

// What a reference is, a function of the seed and its number alone, so that
// it is known wherever it is needed without being kept.
struct Flags {
  bool unsaved, not_bsf, workspace, rep;
};

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

Flags FlagsOf(const GenerateOptions& o, std::uint64_t reference) {
  const std::uint64_t base = Mix(o.seed ^ Mix(reference));
  auto draw = [&](std::uint64_t which, double p) { return p > 0 && Unit(Mix(base + which)) < p; };
  return {draw(1, o.unsaved), draw(2, o.not_bsf), draw(3, o.workspace), draw(4, o.reps)};
}

// Objects a reference stands for in the file: itself, and its rep instance and
// rep reference when it carries one.
std::uint64_t ReferenceSize(const GenerateOptions& o, std::uint64_t reference) {
  return FlagsOf(o, reference).rep ? 3 : 1;
}

// Expands the references breadth-first (references are numbered in that
// order) and calls f(reference, first instance, targets) for each, `targets`
// being the references its instances instantiate. Returns the objects counted
// (references, representations, instances and for an occurrence tree one
// occurrence per instance and the root's), or more than `enough` once it
// stops early.
template <class F>
std::uint64_t Expand(const GenerateOptions& o, std::uint64_t budget, std::uint64_t enough, F&& f) {
  Chance chance(o.seed);
  const std::uint64_t per_instance = o.occurrence ? 2 : 1;
  std::uint64_t counted = (o.occurrence ? 1 : 0) + ReferenceSize(o, 0);
  std::uint64_t made = 1, instances = 0;
  // References [level_begin, made) are the level below the one expanded;
  // `level_end` is where the level being expanded ends.
  std::uint64_t depth = 0, level_end = 1, level_begin = 1;
  std::vector<std::uint64_t> targets;
  for (std::uint64_t next = 0; next < made; ++next) {
    if (next == level_end) {
      ++depth;
      level_end = made;
      level_begin = made;
    }
    targets.clear();
    if (depth < static_cast<std::uint64_t>(o.depth) && o.fanout > 0) {
      for (int k = 0; k < o.fanout && (budget == kMax || Add(counted, per_instance + ReferenceSize(o, made)) <= budget);
           ++k) {
        std::uint64_t target;
        if (made > level_begin && chance(o.share)) {
          target = level_begin + chance.Below(made - level_begin);
        } else {
          target = made++;
          counted = Add(counted, ReferenceSize(o, target));
        }
        targets.push_back(target);
        counted = Add(counted, per_instance);
      }
    }
    f(next, instances, targets);
    instances += targets.size();
    if (counted > enough) return counted;
  }
  return counted;
}

// The structure an occurrence tree is made from.
struct Structure {
  std::vector<std::uint64_t> first;  // per reference: its first instance
  std::vector<std::uint64_t> of;     // per instance: its reference
};

// One occurrence per path from the root, numbered breadth-first, at most
// `limit` of them; calls f(occurrence, instance or kNone, reference, first
// child, children) for each.
constexpr std::uint64_t kNone = kMax;

template <class F>
void Occurrences(const Structure& s, std::uint64_t limit, F&& f) {
  struct Pending {
    std::uint64_t id, reference, instance;
  };
  std::deque<Pending> queue{{0, 0, kNone}};
  std::uint64_t made = 1;
  while (!queue.empty()) {
    Pending p = queue.front();
    queue.pop_front();
    const std::uint64_t first_child = made;
    const std::uint64_t begin = s.first[p.reference];
    const std::uint64_t end = p.reference + 1 < s.first.size() ? s.first[p.reference + 1] : s.of.size();
    for (std::uint64_t k = begin; k < end && made < limit; ++k) queue.push_back({made++, s.of[k], k});
    f(p.id, p.instance, p.reference, first_child, made - first_child);
  }
}

// Occurrences of the tree: one per path from the root, at most `limit`.
std::uint64_t CountOccurrences(const Structure& s, std::uint64_t limit) {
  // Every instance leads to a reference numbered after its own.
  std::vector<std::uint64_t> paths(s.first.size(), 1);
  for (std::uint64_t r = s.first.size(); r-- > 0;) {
    const std::uint64_t end = r + 1 < s.first.size() ? s.first[r + 1] : s.of.size();
    for (std::uint64_t k = s.first[r]; k < end; ++k) paths[r] = Add(paths[r], paths[s.of[k]]);
  }
  return paths.empty() ? 0 : std::min(paths[0], limit);
}

std::uint64_t Budget(const GenerateOptions& o) { return o.objects ? *o.objects : kMax; }

GenerateOptions Effective(const GenerateOptions& options) {
  GenerateOptions o = options;
  if (o.objects) o.depth = std::numeric_limits<int>::max();
  return o;
}

// The occurrences allowed beside the references and instances of the budget.
std::uint64_t OccurrenceLimit(const GenerateOptions& o, std::uint64_t non_occurrences) {
  const std::uint64_t budget = Budget(o);
  return budget == kMax ? kMax : budget - non_occurrences;
}

void Id(std::ostream& out, char prefix, std::uint64_t n) { out << '"' << prefix << n << '"'; }

}  // namespace

std::uint64_t CountGenerated(const GenerateOptions& options, std::uint64_t enough) {
  const GenerateOptions o = Effective(options);
  Structure s;
  std::uint64_t objects = 0;
  const std::uint64_t counted = Expand(
      o, Budget(o), enough, [&](std::uint64_t r, std::uint64_t first, const std::vector<std::uint64_t>& targets) {
        objects += ReferenceSize(o, r) + targets.size();
        if (o.occurrence) {
          s.first.push_back(first);
          s.of.insert(s.of.end(), targets.begin(), targets.end());
        }
      });
  if (counted > enough || !o.occurrence) return counted > enough ? counted : objects;
  return Add(objects, CountOccurrences(s, OccurrenceLimit(o, objects)));
}

void WriteGeneratedSession(std::ostream& out, const GenerateOptions& options) {
  const GenerateOptions o = Effective(options);
  out << "{\"format\": \"lucompat-session/1\", \"entry\": \"editor\",\n";
  out << (o.occurrence ? " \"editor\": {\"roots\": [\"O0\"]},\n" : " \"editor\": {\"roots\": [\"R0\"]},\n");
  out << " \"objects\": {\n";
  bool first_object = true;
  auto begin = [&](char prefix, std::uint64_t n, const char* kind) {
    out << (first_object ? "  " : ",\n  ");
    first_object = false;
    Id(out, prefix, n);
    out << ": {\"kind\": \"" << kind << '"';
  };
  Structure s;
  std::uint64_t objects = 0;
  Expand(o, Budget(o), kMax, [&](std::uint64_t r, std::uint64_t first, const std::vector<std::uint64_t>& targets) {
    const Flags flags = FlagsOf(o, r);
    begin('R', r, "reference");
    if (flags.unsaved) out << ", \"status\": \"modified\"";
    if (flags.not_bsf) out << ", \"bsf\": false";
    if (flags.workspace) out << ", \"workspace\": \"WS1\"";
    if (!targets.empty() || flags.rep) {
      out << ", \"children\": [";
      for (std::size_t k = 0; k < targets.size(); ++k) {
        if (k) out << ", ";
        Id(out, 'I', first + k);
      }
      if (flags.rep) {
        if (!targets.empty()) out << ", ";
        Id(out, 'P', r);
      }
      out << ']';
    }
    out << '}';
    if (flags.rep) {
      begin('P', r, "rep_instance");
      out << ", \"of\": ";
      Id(out, 'Q', r);
      out << '}';
      begin('Q', r, "rep_reference");
      out << ", \"extension\": \"VEXPart\"}";
    }
    for (std::size_t k = 0; k < targets.size(); ++k) {
      begin('I', first + k, "instance");
      out << ", \"of\": ";
      Id(out, 'R', targets[k]);
      out << '}';
    }
    objects += ReferenceSize(o, r) + targets.size();
    if (o.occurrence) {
      s.first.push_back(first);
      s.of.insert(s.of.end(), targets.begin(), targets.end());
    }
  });
  if (o.occurrence) {
    // An instance reached twice through shared references stands for two
    // occurrences.
    Occurrences(s, OccurrenceLimit(o, objects),
                [&](std::uint64_t id, std::uint64_t instance, std::uint64_t reference, std::uint64_t first_child,
                    std::uint64_t children) {
                  begin('O', id, "occurrence");
                  if (instance != kNone) {
                    out << ", \"instance\": ";
                    Id(out, 'I', instance);
                  }
                  out << ", \"reference\": ";
                  Id(out, 'R', reference);
                  if (children) {
                    out << ", \"children\": [";
                    for (std::uint64_t k = 0; k < children; ++k) {
                      if (k) out << ", ";
                      Id(out, 'O', first_child + k);
                    }
                    out << ']';
                  }
                  out << '}';
                });
  }
  out << "\n }\n}\n";
}

std::string GenerateSession(const GenerateOptions& options) {
  std::ostringstream out;
  WriteGeneratedSession(out, options);
  return std::move(out).str();
}

}  // namespace lucompat
