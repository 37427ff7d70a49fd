// Excel workbooks (".xls", BIFF5 and BIFF8) read with FreeXL: the first sheet, cell by cell.
#pragma once

#include <string>

namespace vexlode {

class ImportSink;

// Reads the first worksheet of the workbook at `path` into `sink`. Throws VexlodeError with the
// reason (the caller names the file) for a file FreeXL cannot read, a password-protected
// workbook or one without a worksheet.
void ReadXls(const std::string& path, ImportSink& sink);

}  // namespace vexlode
