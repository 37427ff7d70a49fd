// Filling the input buffer from a report file: plain text, XML, PDF and the imported formats.
//
// Plain text is split at CR LF, LF and lone CR; XML gets one line per tag; PDF goes through the
// PDF library and the line builder (pdf_input.h). The spreadsheet and database readers (".xls",
// ".xlsx", ".ods", ".wks", ".wk1", ".dbf", ".mdb") fill the import table, whose rows then become
// delimited lines; the word-processor reader (".doc") gives one line per paragraph or table row.
// The readers that rest on a third-party library that may crash on a damaged file (".mdb",
// ".pdf") run in a child process (isolated_reader.h).
#pragma once

#include <string>
#include <vector>

namespace vexlode {

struct Workspace;

// Empties the input buffer and, when `path` names an existing file, fills it by the file's
// extension (compared in lower case). An Access database's table other than the default can be
// named after the file's name and a ":", as in "orders.mdb:Order Details" (a file of the whole
// name, if there is one, is read as it is). Does not change ReportName or Saved. Throws VexlodeError
// when the file cannot be read or converted; the buffer then keeps what was put into it so far
// and `input_failed` is set until the next load.
void LoadInput(Workspace& workspace, const std::string& path);

// The tables of the Access database `path`, to choose from with the suffix above; empty for a
// file of another kind. Throws VexlodeError for a damaged database.
std::vector<std::string> ListImportTables(const std::string& path);

// The ReportName that the Load input file command stores for `input_path`: the bare file name
// when the file lies in the folder of `project_file` (folders compared without regard to case),
// else the file's absolute path. A project never saved has no folder: the path is kept whole.
std::string ReportNameFor(const std::string& input_path, const std::string& project_file);

}  // namespace vexlode
