// Filling the input buffer from a report file: plain text, XML, PDF and the imported formats.
//
// Plain text is split at CR LF, LF and lone CR; XML gets one line per tag; PDF goes through the
// PDF library and the line builder (pdf_input.h). The spreadsheet, database and word-processor readers (".xls",
// ".dbf", ".wks", ".mdb", ".doc") fill the import table, whose rows then become delimited lines.
#pragma once

#include <string>

namespace vexlode {

struct Workspace;

// Empties the input buffer and, when `path` names an existing file, fills it by the file's
// extension (compared in lower case). Does not change ReportName or Saved. Throws VexlodeError
// when the file cannot be read or converted; the buffer then keeps what was put into it so far
// and `input_failed` is set until the next load.
void LoadInput(Workspace& workspace, const std::string& path);

// Appends one input line per row of the import table: the row's values in column order, joined
// by the project's ImportDelimiter. What the import readers hand over becomes lines this way.
void AppendImportRows(Workspace& workspace);

// The ReportName that the Load input file command stores for `input_path`: the bare file name
// when the file lies in the folder of `project_file` (folders compared without regard to case),
// else the file's absolute path. A project never saved has no folder: the path is kept whole.
std::string ReportNameFor(const std::string& input_path, const std::string& project_file);

}  // namespace vexlode
