#include "input/load_input.h"

#include "input/pdf_input.h"
#include "project/workspace.h"
#include "util/error.h"
#include "util/file_utils.h"
#include "util/text_utils.h"

namespace vexlode {

namespace {

bool IsImportExtension(const std::string& extension) {
  return extension == ".xls" || extension == ".dbf" || extension == ".wks" || extension == ".mdb" ||
         extension == ".doc";
}

// The whole file; a file that another program kept locked is a failed load, not an empty report.
std::string ReadWhole(const std::string& path) {
  bool locked = false;
  std::string text = LoadTextFile(path, &locked);
  if (locked) {
    throw VexlodeError("Cannot read " + path +
                       ": another program kept it locked for 15 seconds, so nothing was read");
  }
  return text;
}

void ReadFile(Workspace& workspace, const std::string& path) {
  const std::string extension = LowerExtension(path);
  if (extension == ".pdf") {
    LoadPdfFile(path, workspace.project.ImportDelimiter, workspace.input);
  } else if (extension == ".xml") {
    std::string text = ReadWhole(path);
    ReplaceAll(text, "><", ">\r\n<");
    workspace.input.SetText(std::move(text));
  } else if (IsImportExtension(extension)) {
    throw VexlodeError("Cannot load " + path + ": the reader for \"" + extension +
                       "\" files is not available yet");
  } else {
    workspace.input.SetText(ReadWhole(path));
  }
}

}  // namespace

void LoadInput(Workspace& workspace, const std::string& path) {
  workspace.input.Clear();
  workspace.input_failed = false;
  if (!InputFileExists(path)) return;
  workspace.ui->ShowStatus("Importing " + path + "...");
  workspace.import_table.Reset();
  try {
    ReadFile(workspace, path);
  } catch (...) {
    workspace.input_failed = true;
    workspace.ui->ShowStatus("");
    throw;
  }
  workspace.ui->ShowStatus("");
}

void AppendImportRows(Workspace& workspace) {
  const DataTable& table = workspace.import_table;
  const std::string& delimiter = workspace.project.ImportDelimiter;
  std::string line;
  for (size_t row = 0; row < table.RowCount(); ++row) {
    line.clear();
    for (int column = 0; column < table.ColumnCount(); ++column) {
      if (column > 0) line += delimiter;
      line += table.Value(row, column);
    }
    workspace.input.Add(line);
  }
}

std::string ReportNameFor(const std::string& input_path, const std::string& project_file) {
  const std::string path = AbsolutePath(input_path);
  if (!project_file.empty() &&
      EqualsIgnoreCase(FolderOf(path), FolderOf(AbsolutePath(project_file)))) {
    return FileNameOf(path);
  }
  return path;
}

}  // namespace vexlode
