// The scope of a session file as a Graphviz graph (the DOT writer).
#pragma once

#include <string>

#include "session_file.h"

namespace lucompat {

/// DOT text of the objects `entry` reaches: for the editor entry every object
/// reachable from the edited roots through children, of, instance, reference
/// and publications; for the identifier-list entry the objects the ids name.
/// One node per object, shaped by kind and filled by the first verdict test
/// it makes fail (unsaved, not best so far, in a workspace, not a core
/// type); roots and ids are drawn with a double border.
std::string ScopeDot(const SessionFile& file, hostsim::Entry entry);

/// Number of nodes ScopeDot draws.
std::size_t ScopeSize(const SessionFile& file, hostsim::Entry entry);

}  // namespace lucompat
