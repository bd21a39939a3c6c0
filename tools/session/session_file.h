// Session files: a JSON description of one PLM session of the host stand-in.
//
//   auto read = lucompat::ReadSessionFile("examples/exportable.json");
//   if (!read) { std::cerr << read.DescribeAll("examples/exportable.json") << "\n"; ... }
//   std::unique_ptr<hostsim::Session> session = std::move(read.session());
//
// The reader (session_reader.cpp) walks the text once; the rules of the
// format (session_rules.cpp) judge each object as it comes and hand what they
// accept to the stand-in session's builder (session_sinks.cpp), its links by
// position once every object is in, so that a file is either refused with
// every problem and its place, or gives its session. The same rules can fill
// the file's model instead (ParseSessionFile), which BuildSession turns into
// a session.
#pragma once

#include "session_build.h"
#include "session_errors.h"
#include "session_model.h"
#include "session_reader.h"
