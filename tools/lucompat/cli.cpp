#include "cli.h"

#include <fstream>
#include <iostream>

namespace lucompat::cli {

int Fail(const std::string& message) {
  std::cerr << "lucompat: " << message << "\n";
  return kUsageOrFileError;
}

std::optional<SessionFile> Load(const std::string& path) {
  Reading(path);
  LoadResult loaded = LoadSessionFile(path);
  DoneReading();
  if (!loaded) {
    Fail(loaded.error().Describe(path));
    return std::nullopt;
  }
  return std::move(loaded.file());
}

std::unique_ptr<hostsim::Session> Build(const std::string& path, SessionFile& model, bool keep) {
  try {
    return keep ? BuildSession(model) : BuildSession(std::move(model));
  } catch (const hostsim::BuildError& e) {
    Fail(LoadError{e.path, e.what(), std::nullopt, std::nullopt}.Describe(path));
  } catch (const std::exception& e) {
    Fail(LoadError{"", e.what(), std::nullopt, std::nullopt}.Describe(path));
  }
  return nullptr;
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    Fail("cannot write " + Printable(path));
    return false;
  }
  return true;
}

hostsim::Entry EntryOf(const std::string& name, hostsim::Entry fallback) {
  if (name == "editor") return hostsim::Entry::Editor;
  if (name == "ids") return hostsim::Entry::Ids;
  return fallback;
}

}  // namespace lucompat::cli
