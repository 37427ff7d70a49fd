// Loads input files as the Load input file command does, for the import readers' tests.
#pragma once

#include <string>
#include <vector>

#include "input/load_input.h"
#include "project/workspace.h"
#include "util/error.h"
#include "util/line_list.h"

namespace vexlode::testing {

// A file of tests/fixtures/import.
inline std::string ImportFixture(const std::string& name) {
  return std::string(VEXLODE_FIXTURES) + "/import/" + name;
}

inline std::vector<std::string> LinesOf(const LineList& list) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < list.size(); ++i) lines.emplace_back(list[i]);
  return lines;
}

// The input lines of `path`, rows joined by `delimiter`; read as a batch run reads it (through
// scratch files) when `batch` is set.
inline std::vector<std::string> LoadImport(const std::string& path,
                                           const std::string& delimiter = ";",
                                           bool batch = false) {
  Workspace workspace;
  workspace.project.ImportDelimiter = delimiter;
  workspace.map_input = batch;
  LoadInput(workspace, path);
  return LinesOf(workspace.input);
}

// The message of the VexlodeError that loading `path` throws, and the lines kept.
inline std::string ImportLoadError(const std::string& path,
                                   std::vector<std::string>* kept = nullptr) {
  Workspace workspace;
  try {
    LoadInput(workspace, path);
  } catch (const VexlodeError& error) {
    if (kept != nullptr) *kept = LinesOf(workspace.input);
    return error.what();
  }
  return "(no error)";
}

}  // namespace vexlode::testing
