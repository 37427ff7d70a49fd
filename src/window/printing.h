// Printing through Qt Print Support: a preview's lines or the data table, in "Courier New" 10
// points, one line height being the font's height, paginated by the project's LineCount.
#pragma once

#include <string>

class QPrinter;

namespace vexlode {

class DataTable;
class LineList;
struct Workspace;

// Print on `printer` (already set up: a real printer or a PDF file). Return the number of pages.
// Throw VexlodeError when the printer cannot be started.
int PrintLines(QPrinter& printer, const LineList& lines, int line_count);
int PrintTable(QPrinter& printer, const DataTable& table, int line_count);

// "-r": the report preview on the default printer, without a dialog. Throws VexlodeError when
// there is no printer or printing fails.
void PrintReportOnDefaultPrinter(const Workspace& workspace);

}  // namespace vexlode
