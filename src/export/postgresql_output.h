// A PostgreSQL table as the target of a data table: "-o postgresql://HOST/DB?table=T".
//
// The address is a libpq connection URI with one parameter of ours, `table`. Credentials come
// only from libpq's own sources (PGPASSWORD, ~/.pgpass or PGPASSFILE, a service file): a password
// written in the address would be visible to every user of the machine in the process list and
// would stay in shell histories and job scripts, so such an address is refused.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexlode {

class DataTable;

// Whether `path` names a PostgreSQL table ("postgresql://" or "postgres://", any letter case).
bool IsPostgresqlAddress(std::string_view path);

struct PostgresqlTarget {
  std::string connection;  // the address without our parameter, for libpq
  std::string schema;      // "" for the search path's first schema
  std::string table;
};

// Splits the address; throws VexlodeError when it has no table or carries a password.
PostgresqlTarget ParsePostgresqlAddress(const std::string& address);

// Appends every row of `table` to the target table with COPY, in one transaction: all of the rows
// arrive or none does. A missing table is made first, with a numeric column for each column whose
// `numeric` entry is true and text columns for the others. Numeric values are written as plain
// numbers (thousands separators removed); an empty one is NULL. Texts are Windows-1252 bytes.
// Throws VexlodeError with the server's message when anything fails.
void WritePostgresqlTable(const DataTable& table, const std::vector<bool>& numeric,
                          const std::string& address);

}  // namespace vexlode
