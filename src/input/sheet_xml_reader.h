// Office Open XML workbooks (".xlsx") and OpenDocument spreadsheets (".ods"): zip archives of
// XML parts, unpacked by ZipArchive (on zlib) and read with libxml2. The first worksheet is read:
// numbers, texts (shared and inline), truth values, dates, and the values that formulas had when
// the file was saved.
//
// An archive part is never inflated beyond a budget tied to the file's size, so a small archive
// that unpacks to gigabytes (a zip bomb) is refused instead of filling the memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vexlode {

class ImportSink;

// Inflated bytes allowed for a file of `file_size` bytes, over all the parts read.
size_t SheetInflateBudget(size_t file_size);

// Read the whole file `data` into `sink`. Throw VexlodeError with the reason (the caller names
// the file) for a file that is not such a workbook, an encrypted one, a damaged one or one that
// would unpack beyond the budget; the rows read before the fault reach the sink first.
void ReadXlsxData(std::string_view data, ImportSink& sink);
void ReadOdsData(std::string_view data, ImportSink& sink);
// The same for the file at `path`, whose first bytes are checked before the rest is read; the
// archive is read from the file a part at a time, never held whole.
void ReadXlsx(const std::string& path, ImportSink& sink);
void ReadOds(const std::string& path, ImportSink& sink);

}  // namespace vexlode
