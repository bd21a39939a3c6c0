// What the explainer of a check reads its answers from: the session's objects
// by position, and the calls of the run that tell something (those that
// failed, the openings), looked up by operation and object. Internal to the
// report: the explanation (explain.cpp and the scope navigator), and the
// graph's marks (dot_writer.cpp), which read the objects' facts alike.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "hostsim/session.h"

namespace lucompat::explain_detail {

using hostsim::Iface;
using hostsim::Kind;
using hostsim::LinkField;
using hostsim::Op;
using hostsim::OpKey;
using Entry = hostsim::CallLog::Entry;

constexpr const char* kBuiltInTypes[] = {"PLMCoreReference", "PLMCoreRepReference", "PLMCoreInstance",
                                         "PLMCoreRepInstance", "PLMDMTDocument"};

/// No object: a host-wide call, or a link or place that names none.
constexpr std::uint32_t kNoObject = hostsim::CallLog::kHostWide;

constexpr OpKey Query(Iface iface) { return OpKey{Op::QueryInterface, static_cast<int>(iface)}; }

inline std::string FailedOn(const OpKey& op, const std::string& id) { return hostsim::OpName(op) + " failed on " + id; }

// Whether the session makes `op` fail on the object at `at` whatever the
// call's number: a failure, or a failing result, injected on the object.
inline bool FailsByInjection(const hostsim::Session& session, std::uint32_t at, const OpKey& op) {
  const HRESULT* injected = session.InjectedAt(at, op);
  return injected && FAILED(*injected);
}

inline std::string AnsweredNullOn(const OpKey& op, const std::string& id) {
  return hostsim::OpName(op) + " answered null on " + id;
}

inline bool IsUnsaved(const hostsim::Session& session, std::uint32_t at) {
  const std::optional<int> status = session.StatusAt(at);
  return status && *status >= VEXPLMLogStatusCreated && *status <= VEXPLMLogStatusDeleted;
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

// The built-in type names and those the session declares, looked up once per
// object instead of searched; the names are the session's.
inline absl::flat_hash_set<std::string_view> DeclaredTypes(const hostsim::Session& session) {
  absl::flat_hash_set<std::string_view> names(std::begin(kBuiltInTypes), std::end(kBuiltInTypes));
  for (const hostsim::Session::DeclaredType& t : session.DeclaredTypes()) names.insert(t.name);
  return names;
}

// The position that link `k` of `field` of the object at `at` names, or
// kNoObject for a null link or none.
inline std::uint32_t Linked(const hostsim::Session& session, std::uint32_t at, LinkField field, std::size_t k = 0) {
  const std::int64_t to = session.LinkAt(at, field, k);
  return to < 0 ? kNoObject : static_cast<std::uint32_t>(to);
}

// The calls of a run that tell something, looked up by operation and object
// position (kNoObject for a host-wide call): those that failed, and the
// openings whether or not they did. Most calls succeed, so the index stays
// small beside the call log, and an object (of the session's `objects`) on
// which no call failed is told apart without a lookup.
class CallIndex {
 public:
  CallIndex(const hostsim::CallLog& calls, std::size_t objects) : _failed_on(objects) {
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const hostsim::CallLog::Entry& c = calls.entry(i);
      const bool opening = c.key.op == Op::CompleteAndOpen || c.key.op == Op::AddElement;
      if (SUCCEEDED(c.result) && !opening) continue;
      if (FAILED(c.result)) _any_failed = true;
      if (c.key.op == Op::Next) {
        if (FAILED(c.result)) {
          auto [it, added] = _first_failed_draw.emplace(c.object, c.key.arg);
          if (!added) it->second = std::min(it->second, c.key.arg);
        }
        continue;
      }
      auto [it, added] = _calls.emplace(Key{c.key.op, c.key.arg, c.object}, FAILED(c.result));
      if (!added && FAILED(c.result)) it->second = true;
      if (FAILED(c.result) && c.object < _failed_on.size()) _failed_on[c.object] = true;
    }
  }

  /// Some call of the run failed.
  bool AnyFailed() const { return _any_failed; }
  /// A call of `op` on the object at `at` (kNoObject: host-wide) failed in
  /// this run.
  bool Failed(const OpKey& op, std::uint32_t at) const {
    if (_calls.empty() || (at < _failed_on.size() && !_failed_on[at])) return false;
    auto it = _calls.find(Key{op.op, op.arg, at});
    return it != _calls.end() && it->second;
  }
  /// A call of `op` on the object at `at` was made; known for openings only.
  bool Called(const OpKey& op, std::uint32_t at) const { return _calls.count(Key{op.op, op.arg, at}) > 0; }
  /// The first draw of the publication iterator of the object at `at` that
  /// failed, or 0.
  int FirstFailedDraw(std::uint32_t at) const {
    if (_first_failed_draw.empty()) return 0;
    auto it = _first_failed_draw.find(at);
    return it == _first_failed_draw.end() ? 0 : it->second;
  }

 private:
  struct Key {
    Op op;
    int arg;
    std::uint32_t object;
    bool operator==(const Key&) const = default;
    template <typename H>
    friend H AbslHashValue(H h, const Key& k) {
      return H::combine(std::move(h), static_cast<int>(k.op), k.arg, k.object);
    }
  };
  absl::flat_hash_map<Key, bool> _calls;
  absl::flat_hash_map<std::uint32_t, int> _first_failed_draw;
  // Whether a call other than a draw failed on each object, by position.
  std::vector<bool> _failed_on;
  bool _any_failed = false;
};

// What must go right for the engine to reach an object: a host call on the
// object at `on`, or, for the publication walk, every draw up to `draw`.
struct Need {
  OpKey op;
  std::uint32_t on;
};

// Whether `need` went wrong in this run.
inline bool WentWrong(const hostsim::Session& session, const CallIndex& calls, const Need& need) {
  if (need.op.op == Op::Next) {
    const int draw = calls.FirstFailedDraw(need.on);
    return draw != 0 && draw <= need.op.arg;
  }
  return calls.Failed(need.op, need.on) || (session.has_null_answers() && session.AnswersNullAt(need.on, need.op));
}

// A need that went wrong, as a reason.
inline std::string WhatWentWrong(const hostsim::Session& session, const CallIndex& calls, const Need& need) {
  const std::string& id = session.IdAt(need.on);
  if (need.op.op == Op::Next) return FailedOn(OpKey{Op::Next, calls.FirstFailedDraw(need.on)}, id);
  if (!calls.Failed(need.op, need.on) && session.AnswersNullAt(need.on, need.op)) return AnsweredNullOn(need.op, id);
  std::string reason = FailedOn(need.op, id);
  if ((need.op.op == Op::GetAdpID || need.op.op == Op::GetAdpIdentificatorFromPLMID) && !session.TypeNameAt(need.on) &&
      !FailsByInjection(session, need.on, need.op))
    reason += ": it has no adapter identificator";
  return reason;
}

}  // namespace lucompat::explain_detail
