// dBase tables (".dbf") read with shapelib: the table's fields become the columns, every record
// that is not marked deleted a row.
#pragma once

#include <string>

namespace vexlode {

class ImportSink;

// Reads the table at `path` into `sink`: texts and numbers as stored (without the padding),
// dates "MM/DD/YYYY", logical values "True", "False" or empty. Throws VexlodeError with the
// reason for a file that is not a dBase table or that ends before its last record.
void ReadDbf(const std::string& path, ImportSink& sink);

}  // namespace vexlode
