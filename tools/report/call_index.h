// What the explainer of a check reads its answers from: the model's objects
// by the session position the stand-in gives them, and the calls of the run
// that tell something (those that failed, the openings), looked up by
// operation and object. Internal to the explanation (explain.cpp and the
// scope navigator).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "hostsim/session.h"
#include "session_file.h"

namespace lucompat::explain_detail {

using hostsim::Iface;
using hostsim::Kind;
using hostsim::LinkField;
using hostsim::Op;
using hostsim::OpKey;
using Entry = hostsim::CallLog::Entry;

constexpr const char* kBuiltInTypes[] = {"PLMCoreReference", "PLMCoreRepReference", "PLMCoreInstance",
                                         "PLMCoreRepInstance", "PLMDMTDocument"};

constexpr OpKey Query(Iface iface) { return OpKey{Op::QueryInterface, static_cast<int>(iface)}; }

inline std::string FailedOn(const OpKey& op, const std::string& id) { return hostsim::OpName(op) + " failed on " + id; }

// Whether the session file makes `op` fail on `o` whatever the call's number.
inline bool FailsByModel(const ObjectSpec& o, const OpKey& op) {
  if (std::find(o.extra().fail.begin(), o.extra().fail.end(), op) != o.extra().fail.end()) return true;
  for (const Injection& r : o.extra().results)
    if (r.op == op) return FAILED(r.result);
  return false;
}

// Whether the session file makes query `op` on `o` succeed with a null pointer.
inline bool AnswersNull(const ObjectSpec& o, const OpKey& op) {
  const std::vector<OpKey>& nulls = o.extra().null_queries;
  return std::find(nulls.begin(), nulls.end(), op) != nulls.end();
}

inline std::string AnsweredNullOn(const OpKey& op, const std::string& id) {
  return hostsim::OpName(op) + " answered null on " + id;
}

inline bool IsUnsaved(const ObjectSpec& o) {
  return o.status && *o.status >= VEXPLMLogStatusCreated && *o.status <= VEXPLMLogStatusDeleted;
}

inline const char* StatusName(int status) {
  switch (status) {
    case VEXPLMLogStatusCreated:
      return "created";
    case VEXPLMLogStatusModified:
      return "modified";
    case VEXPLMLogStatusDeleted:
      return "deleted";
    default:
      return "unknown";
  }
}

// The built-in type names and those declared under `types`, looked up once
// per object instead of searched.
inline absl::flat_hash_set<std::string_view> DeclaredTypes(const SessionFile& model) {
  absl::flat_hash_set<std::string_view> names(std::begin(kBuiltInTypes), std::end(kBuiltInTypes));
  for (const TypeSpec& t : model.types) names.insert(t.name);
  return names;
}

// The session's objects by position, as the model's objects: the session
// is built from the model in the model's order, so position i is the model's
// object i unless the two were made apart; then the id decides.
class Objects {
 public:
  Objects(const SessionFile& model, const hostsim::Session& session)
      : _model(model), _session(session), _by_position(session.object_count()) {
    for (std::size_t i = 0; i < _by_position.size(); ++i) {
      const std::string& id = session.IdAt(i);
      _by_position[i] = i < model.objects.size() && model.objects[i].id == id ? &model.objects[i] : model.Find(id);
    }
  }
  std::size_t size() const { return _by_position.size(); }
  /// The model's object at session position `position`, or null (a host-wide
  /// call, or an object the model lacks).
  const ObjectSpec* At(std::uint32_t position) const {
    return position < _by_position.size() ? _by_position[position] : nullptr;
  }

  /// An object of the model with its session position: kNoPosition for one
  /// the session lacks.
  struct Ref {
    const ObjectSpec* spec = nullptr;
    std::uint32_t at = kNoPosition;
    operator const ObjectSpec*() const { return spec; }
    const ObjectSpec* operator->() const { return spec; }
  };
  static constexpr std::uint32_t kNoPosition = UINT32_MAX;
  /// The model's object `id` (model.Find), found by its session position.
  Ref Find(std::string_view id) const {
    const std::int64_t at = _session.PositionOf(id);
    if (at >= 0) return {At(static_cast<std::uint32_t>(at)), static_cast<std::uint32_t>(at)};
    return {_model.Find(id), kNoPosition};
  }
  /// The model's object `id`, which link `k` of `field` of `from` names: the
  /// link the session resolved when it names an object of that id (the
  /// session was built from this model), else found by id.
  /// The id is compared on the model's object where there is one (it has
  /// the session object's id), which the caller reads next anyway.
  Ref Linked(const Ref& from, hostsim::LinkField field, std::size_t k, std::string_view id) const {
    if (from.at != kNoPosition) {
      const std::int64_t at = _session.LinkAt(from.at, field, k);
      if (at >= 0) {
        const ObjectSpec* spec = At(static_cast<std::uint32_t>(at));
        if (spec ? spec->id == id : _session.IdAt(static_cast<std::size_t>(at)) == id)
          return {spec, static_cast<std::uint32_t>(at)};
      }
    }
    return Find(id);
  }

 private:
  const SessionFile& _model;
  const hostsim::Session& _session;
  std::vector<const ObjectSpec*> _by_position;
};
using Ref = Objects::Ref;

// The calls of a run that tell something, looked up by operation and object:
// those that failed, and the openings whether or not they did. Most calls
// succeed, so the index stays small beside the call log; it is keyed by the
// model's objects (null for a host-wide call).
class CallIndex {
 public:
  CallIndex(const hostsim::CallLog& calls, const Objects& objects) {
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const hostsim::CallLog::Entry& c = calls.entry(i);
      const bool opening = c.key.op == Op::CompleteAndOpen || c.key.op == Op::AddElement;
      if (SUCCEEDED(c.result) && !opening) continue;
      const ObjectSpec* on = objects.At(c.object);
      // A call on an object the model lacks answers no question about it.
      if (!on && c.object != hostsim::CallLog::kHostWide) continue;
      if (FAILED(c.result)) _any_failed = true;
      if (c.key.op == Op::Next) {
        if (FAILED(c.result)) {
          auto [it, added] = _first_failed_draw.emplace(on, c.key.arg);
          if (!added) it->second = std::min(it->second, c.key.arg);
        }
        continue;
      }
      auto [it, added] = _calls.emplace(Key{c.key.op, c.key.arg, on}, FAILED(c.result));
      if (!added && FAILED(c.result)) it->second = true;
    }
  }

  /// Some call of the run failed.
  bool AnyFailed() const { return _any_failed; }
  /// A call of `op` on `o` (null: host-wide) failed in this run.
  bool Failed(const OpKey& op, const ObjectSpec* o) const {
    if (_calls.empty()) return false;
    auto it = _calls.find(Key{op.op, op.arg, o});
    return it != _calls.end() && it->second;
  }
  /// A call of `op` on `o` was made; known for openings only.
  bool Called(const OpKey& op, const ObjectSpec* o) const { return _calls.count(Key{op.op, op.arg, o}) > 0; }
  /// The first draw of `o`'s publication iterator that failed, or 0.
  int FirstFailedDraw(const ObjectSpec* o) const {
    if (_first_failed_draw.empty()) return 0;
    auto it = _first_failed_draw.find(o);
    return it == _first_failed_draw.end() ? 0 : it->second;
  }

 private:
  struct Key {
    Op op;
    int arg;
    const ObjectSpec* object;
    bool operator==(const Key&) const = default;
    template <typename H>
    friend H AbslHashValue(H h, const Key& k) {
      return H::combine(std::move(h), static_cast<int>(k.op), k.arg, k.object);
    }
  };
  absl::flat_hash_map<Key, bool> _calls;
  absl::flat_hash_map<const ObjectSpec*, int> _first_failed_draw;
  bool _any_failed = false;
};

// What must go right for the engine to reach an object: a host call on an
// object, or, for the publication walk, every draw up to `draw`.
struct Need {
  OpKey op;
  const ObjectSpec* on;
};

// Whether `need` went wrong in this run.
inline bool WentWrong(const CallIndex& calls, const Need& need) {
  if (need.op.op == Op::Next) {
    const int draw = calls.FirstFailedDraw(need.on);
    return draw != 0 && draw <= need.op.arg;
  }
  return calls.Failed(need.op, need.on) || AnswersNull(*need.on, need.op);
}

// A need that went wrong, as a reason.
inline std::string WhatWentWrong(const CallIndex& calls, const Need& need) {
  if (need.op.op == Op::Next) return FailedOn(OpKey{Op::Next, calls.FirstFailedDraw(need.on)}, need.on->id);
  if (!calls.Failed(need.op, need.on) && AnswersNull(*need.on, need.op)) return AnsweredNullOn(need.op, need.on->id);
  std::string reason = FailedOn(need.op, need.on->id);
  if ((need.op.op == Op::GetAdpID || need.op.op == Op::GetAdpIdentificatorFromPLMID) && !need.on->type &&
      !FailsByModel(*need.on, need.op))
    reason += ": it has no adapter identificator";
  return reason;
}

}  // namespace lucompat::explain_detail
