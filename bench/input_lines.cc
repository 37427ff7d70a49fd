// Prints the input lines that vexlode makes of a file (a report, a workbook, a table), one a
// line, so that two builds' readings can be compared byte for byte (bench/sheet_load.sh -check).
// -m reads as a batch run does (a text report mapped, an import's lines through a scratch file).
//   input_lines [-m] [-d DELIMITER] FILE
#include <cstdio>
#include <string>

#include "input/load_input.h"
#include "project/project_file.h"
#include "project/workspace.h"
#include "util/error.h"

int main(int argc, char** argv) {
  std::string path;
  std::string delimiter;
  bool batch = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-d" && i + 1 < argc) {
      delimiter = argv[++i];
    } else if (arg == "-m") {
      batch = true;
    } else {
      path = arg;
    }
  }
  if (path.empty()) {
    std::fputs("Usage: input_lines [-m] [-d DELIMITER] FILE\n", stderr);
    return 2;
  }
  vexlode::Workspace workspace;
  vexlode::NewProject(workspace);
  if (!delimiter.empty()) workspace.project.ImportDelimiter = delimiter;
  workspace.map_input = batch;
  int status = 0;
  try {
    vexlode::LoadInput(workspace, path);
  } catch (const vexlode::VexlodeError& error) {
    std::fprintf(stderr, "input_lines: %s\n", error.what());
    status = 1;  // the lines read before the fault are printed all the same
  }
  const vexlode::LineList& lines = workspace.input;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }
  return status;
}
