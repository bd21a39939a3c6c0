// Building the stand-in session a loaded model describes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "hostsim/builder.h"
#include "hostsim/session.h"
#include "session_model.h"

namespace lucompat {

/// Makes the stand-in session the file describes. Throws hostsim::BuildError
/// when the stand-in refuses it (the loader checks the same rules first).
std::unique_ptr<hostsim::Session> BuildSession(const SessionFile& file);
/// The same, moving the file's strings and lists into the session: leaves
/// `file` with its ids and links emptied.
std::unique_ptr<hostsim::Session> BuildSession(SessionFile&& file);

/// Gives `ob` an object's own fields, all but its links: the kind's type
/// unless it names another (no name is copied for it), its status and
/// best-so-far flag from `o`, its workspace, extension and injections from
/// `extra` (the model keeps those apart; a checked object holds them itself).
template <class Object, class Extra>
void GiveOwnFields(hostsim::ObjectBuilder& ob, const Object& o, const Extra& extra) {
  const char* builtin = hostsim::DefaultTypeName(o.kind);
  if (!o.type)
    ob.NoIdentificator();
  else if (!builtin || std::string_view(*o.type) != builtin)
    ob.Type(std::string(*o.type));
  if (o.status)
    ob.Status(*o.status);
  else
    ob.StatusUnwritten();
  ob.Bsf(o.bsf);
  if (extra.workspace) ob.Workspace(std::string(*extra.workspace));
  if (!extra.extension.empty()) ob.Extension(std::string(extra.extension));
  for (const hostsim::OpKey& op : extra.fail) ob.Fail(hostsim::OpName(op));
  for (const Injection& r : extra.results) ob.Result(hostsim::OpName(r.op), r.result);
  for (const hostsim::OpKey& op : extra.null_queries) ob.AnswerNull(hostsim::OpName(op));
}

/// Gives `b` the parts of a file beside its objects: types, editor, ids,
/// entry, host settings and host-wide faults; moved from `parts` when it is
/// given up.
void GiveParts(const SessionParts& parts, hostsim::SessionBuilder& b);
void GiveParts(SessionParts&& parts, hostsim::SessionBuilder& b);

/// Reads, checks and builds; on failure returns null and sets `error` (the
/// first problem). With `model`, the model of the file is read as well.
std::unique_ptr<hostsim::Session> LoadAndBuild(std::string_view bytes, LoadError& error, SessionFile* model = nullptr);

}  // namespace lucompat
