// Session files: a JSON description of one PLM session of the host stand-in.
//
//   auto loaded = lucompat::LoadSessionFile("examples/exportable.json");
//   if (!loaded) { std::cerr << loaded.error().Describe("examples/exportable.json") << "\n"; ... }
//   std::unique_ptr<hostsim::Session> session = lucompat::BuildSession(loaded.file());
//
// Loading checks every rule of the format before anything is built, so a file
// is either refused with one error or gives a complete model. Building turns
// the model into a stand-in session; the model stays for the graph.
#pragma once

#include "session_build.h"
#include "session_errors.h"
#include "session_model.h"
#include "session_reader.h"
