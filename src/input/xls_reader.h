// Excel workbooks (".xls"): Excel 5.0/95 (BIFF5, BIFF7) and Excel 97-2003 (BIFF8), read from the
// compound file with libgsf and walked record by record. The first worksheet is read: numbers,
// texts (shared, inline and rich), truth values, error values, dates and times through the
// cell's number format, and the values that formulas had when the file was saved.
//
// Every record's length is checked against what the stream holds, and nothing is kept that the
// file does not hold: a crafted count or length is refused, never trusted.
#pragma once

#include <string>
#include <string_view>

namespace vexlode {

class ImportSink;

// Reads the first worksheet of the workbook in `data` into `sink`. Throws VexlodeError with the
// reason (the caller names the file) for a file that is not such a workbook, an Excel 2.x-4.x
// file, a password-protected workbook, one without a worksheet or a damaged one; the rows read
// before the fault reach the sink first.
void ReadXlsData(std::string_view data, ImportSink& sink);

// The same for the workbook stream alone (the records of the compound file's "Workbook" or "Book"
// stream), for the fuzz target.
void ReadXlsWorkbookStream(std::string_view stream, ImportSink& sink);

// The same for the file at `path`, whose first bytes are checked before the rest is read.
void ReadXls(const std::string& path, ImportSink& sink);

}  // namespace vexlode
