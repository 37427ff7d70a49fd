// Access databases (".mdb") read with mdbtools: the table named "Table", or the first user table
// when there is none of that name.
#pragma once

#include <string>

namespace vexlode {

class ImportSink;

// Reads the table into `sink`, the table's columns as columns: dates "MM/DD/YYYY hh:mm:ss",
// yes/no values "True" and "False". Throws VexlodeError with the reason for a file that is not
// an Access database or one without a user table.
void ReadMdb(const std::string& path, ImportSink& sink);

}  // namespace vexlode
