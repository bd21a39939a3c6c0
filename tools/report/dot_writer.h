// The scope of a session as a Graphviz graph (the DOT writer).
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "hostsim/session.h"
#include "report.h"

namespace lucompat {

/// Number of nodes and edges ScopeDot draws (what a layout's time grows
/// with), without drawing them.
struct ScopeShape {
  std::size_t nodes = 0;
  std::size_t edges = 0;
};
ScopeShape ScopeShapeOf(const hostsim::Session& session, hostsim::Entry entry);

/// DOT text of the objects `entry` reaches in `session`: for the editor
/// entry every object reachable from the edited roots through children, of,
/// instance, reference and publications, and what opening one loads (opens);
/// for the identifier-list entry the objects the ids name. One node per
/// object, in the order the walk reaches them, shaped by kind and filled by
/// the first verdict test it makes fail (unsaved, not best so far, in a
/// workspace, not a core type); roots and ids are drawn with a double border;
/// a legend explains the swatches. With the report of a check of the session:
/// the verdict and key in the title, the objects that reached the
/// identificators with a green border, the culprits of the key named, the
/// objects never checked dashed. The session is read as it was built, by
/// position; nothing in it is called.
std::string ScopeDot(const hostsim::Session& session, hostsim::Entry entry, const Report* report = nullptr);
/// ScopeDot's text written to `out` as it is made, never held whole (the
/// graph of a million objects is some 150 MB); gives the shape it drew.
ScopeShape WriteScopeDot(std::ostream& out, const hostsim::Session& session, hostsim::Entry entry,
                         const Report* report = nullptr);

}  // namespace lucompat
