// Writing the data table to a file whose extension chooses the format.
//
// ".txt" is tab-delimited and ".csv" comma-delimited with every value in double quotes; both
// start with a line of column titles and end every line with CR LF. The other formats (".html",
// ".rtf", ".dif", ".dbf", ".slk", ".xml", ".wks", ".pdf", ".xlsx", ".sqlite" and ".db") have a
// writer each (export_writer.h); docs/export-formats.md says how each holds the table and where
// its limits lie. Every file is written beside its place and renamed into it at the end, so a
// failed export never leaves half a file where a good one was.
#pragma once

#include <string>

namespace vexlode {

struct Workspace;
class DataTable;

// Exports the workspace's data table to `path`, removing its summary rows first. `format` (an
// extension such as ".csv") chooses the format in place of the path's own extension, for a
// target such as a pipe whose name has none. Throws VexlodeError when the extension selects no
// format that can be written, or when writing fails.
void ExportDataTable(Workspace& workspace, const std::string& path,
                     const std::string& format = std::string());

// Whether `name` ("csv", "XLSX"...) is the extension of an export format, without its dot.
bool IsExportFormatName(const std::string& name);

// The filter of the export dialog: pairs of "description|patterns" joined by "|", the thirteen
// formats first, then ".xlsx" and ".sqlite"/".db".
std::string ExportDialogFilter();

// "File <path> exported successfully!"
std::string ExportSuccessText(const std::string& path);

// The table as the text of the ".txt" and ".csv" formats.
std::string TabDelimitedText(const DataTable& table);
std::string CommaDelimitedText(const DataTable& table);

}  // namespace vexlode
