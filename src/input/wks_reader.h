// Lotus 1-2-3 worksheets of releases 1 and 2 (".wks", ".wk1"): numbers, labels, and the values
// that formulas had when the file was saved.
#pragma once

#include <string_view>

namespace vexlode {

class ImportSink;

// Reads the worksheet in `data` into `sink`. Cells shown in a date or time format become dates
// and times; labels are decoded from Lotus's character set (LMBCS) to the program's. Throws
// VexlodeError with the reason for a file that is not such a worksheet (a later release's is
// refused by its version), one protected by a password, one that is damaged or that ends early;
// the rows read before the fault reach the sink first.
void ReadWksData(std::string_view data, ImportSink& sink);

}  // namespace vexlode
