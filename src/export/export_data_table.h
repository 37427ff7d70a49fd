// Writing the data table to a file whose extension chooses the format.
//
// ".txt" is tab-delimited and ".csv" comma-delimited with every value in double quotes; both
// start with a line of column titles and end every line with CR LF. The file is written beside
// its place and renamed into it at the end, so a failed export never leaves half a file where a
// good one was; it is written in pieces, so a large table is never held twice in memory.
#pragma once

#include <string>

namespace vexlode {

struct Workspace;
class DataTable;

// Exports the workspace's data table to `path`, removing its summary rows first. Throws
// VexlodeError when the extension selects no format that can be written, or when writing fails.
void ExportDataTable(Workspace& workspace, const std::string& path);

// The table as the text of the ".txt" and ".csv" formats.
std::string TabDelimitedText(const DataTable& table);
std::string CommaDelimitedText(const DataTable& table);

}  // namespace vexlode
