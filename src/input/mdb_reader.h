// Access databases (".mdb") read with mdbtools: the table asked for, else the table named
// "Table", or the first user table when there is none of that name.
#pragma once

#include <string>
#include <vector>

namespace vexlode {

class ImportSink;

// Reads the table named `table` (names compared without regard to case, as Access compares them;
// empty: the default table above) into `sink`, the table's columns as columns: dates
// "MM/DD/YYYY hh:mm:ss", yes/no values "True" and "False". Throws VexlodeError with the reason
// for a file that is not an Access database, one without a user table, or one without the table
// asked for (the message lists the tables it has).
void ReadMdb(const std::string& path, const std::string& table, ImportSink& sink);

// The names of the database's user tables, in the order the database lists them.
std::vector<std::string> ListMdbTables(const std::string& path);

}  // namespace vexlode
