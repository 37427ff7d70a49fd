/*
 * Reads a table of an Access database through mdbtools and hands it to an ImportSink, or lists the
 * database's user tables. OpenCatalog opens the file, sets the library's date and boolean text
 * formats and reads the catalog; both ListMdbTables and ReadMdb start with it. UserTables keeps
 * the catalog's table entries that are not system tables, and ChooseTable picks one of them by
 * name. ReadMdb then binds one buffer per column, sends the column names to the sink and fetches
 * the rows one by one into it.
 */
#include "input/mdb_reader.h"

#include <mdbtools.h>

#include <memory>
#include <string>
#include <vector>

#include "input/import_sink.h"
#include "util/error.h"
#include "util/text_utils.h"

namespace vexlode {

namespace {

// Deleters for unique_ptr, so the handle and the table definition are released however a read
// ends, by return or by a thrown VexlodeError.
struct MdbCloser {
  void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
struct TableFreer {
  void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};

// Only ASCII letters are folded, after a byte-length check: "Orders" matches "ORDERS", but letters
// outside A to Z must match exactly.
bool SameName(const char* a, const char* b) {
  std::string_view x(a), y(b);
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    char p = x[i], q = y[i];
    if (p >= 'A' && p <= 'Z') p = static_cast<char>(p - 'A' + 'a');
    if (q >= 'A' && q <= 'Z') q = static_cast<char>(q - 'A' + 'a');
    if (p != q) return false;
  }
  return true;
}

// The catalog entries of the user tables.
std::vector<MdbCatalogEntry*> UserTables(MdbHandle* mdb) {
  std::vector<MdbCatalogEntry*> tables;
  for (unsigned int i = 0; i < mdb->num_catalog; ++i) {
    auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
    if (entry->object_type != MDB_TABLE || mdb_is_system_table(entry)) continue;
    tables.push_back(entry);
  }
  return tables;
}

// The catalog entry of the table to read: the one named `wanted`, else "Table", else the first
// user table.
MdbCatalogEntry* ChooseTable(MdbHandle* mdb, const std::string& wanted) {
  const std::vector<MdbCatalogEntry*> tables = UserTables(mdb);
  if (tables.empty()) throw VexlodeError("the database holds no table");
  const char* name = wanted.empty() ? "Table" : wanted.c_str();
  // The name comes from a path (UTF-8) or from the program's own text.
  for (MdbCatalogEntry* entry : tables) {
    if (SameName(entry->object_name, name) ||
        SameName(Utf8ToAnsi(entry->object_name).c_str(), name)) {
      return entry;
    }
  }
  // Only the default choice falls back to the first table; a table asked for by name that is
  // missing is an error listing the tables there are.
  if (wanted.empty()) return tables.front();
  std::string names;
  for (MdbCatalogEntry* entry : tables) {
    names += names.empty() ? "" : ", ";
    names += std::string("\"") + Utf8ToAnsi(entry->object_name) + "\"";
  }
  throw VexlodeError("the database holds no table named \"" + wanted + "\" (its tables: " + names +
                     ")");
}

std::unique_ptr<MdbHandle, MdbCloser> OpenCatalog(const std::string& path) {
  std::unique_ptr<MdbHandle, MdbCloser> mdb(mdb_open(path.c_str(), MDB_NOFLAGS));
  if (!mdb) throw VexlodeError("it is not an Access database, or it is damaged");
  mdb_set_date_fmt(mdb.get(), "%m/%d/%Y %H:%M:%S");
  mdb_set_shortdate_fmt(mdb.get(), "%m/%d/%Y");
  // Yes/no values come out as "1" and "0"; the row loop turns those into "True" and "False".
  mdb_set_boolean_fmt_numbers(mdb.get());
  if (!mdb_read_catalog(mdb.get(), MDB_TABLE)) {
    throw VexlodeError("the list of tables of the database cannot be read (the file is damaged)");
  }
  return mdb;
}

}  // namespace

std::vector<std::string> ListMdbTables(const std::string& path) {
  std::unique_ptr<MdbHandle, MdbCloser> mdb = OpenCatalog(path);
  std::vector<std::string> names;
  for (MdbCatalogEntry* entry : UserTables(mdb.get())) {
    names.push_back(Utf8ToAnsi(entry->object_name));
  }
  return names;
}

void ReadMdb(const std::string& path, const std::string& wanted, ImportSink& sink) {
  std::unique_ptr<MdbHandle, MdbCloser> mdb = OpenCatalog(path);
  MdbCatalogEntry* entry = ChooseTable(mdb.get(), wanted);
  std::unique_ptr<MdbTableDef, TableFreer> table(mdb_read_table(entry));
  if (!table || !mdb_read_columns(table.get())) {
    throw VexlodeError(std::string("the table \"") + entry->object_name +
                       "\" cannot be read (the file is damaged)");
  }
  const unsigned int column_count = table->num_cols;
  // The check of `columns->len` keeps the index in the name loop below within the array.
  if (column_count == 0 || table->columns == nullptr || table->columns->len < column_count) {
    throw VexlodeError(std::string("the table \"") + entry->object_name + "\" has no columns");
  }
  std::vector<std::string> names;
  std::vector<int> types;
  for (unsigned int c = 0; c < column_count; ++c) {
    auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
    names.push_back(Utf8ToAnsi(column->name));
    types.push_back(column->col_type);
  }
  sink.SetColumns(names);

  // Each column is bound to a buffer of the library's bind size, which also caps long memos.
  std::vector<std::vector<char>> buffers(column_count, std::vector<char>(MDB_BIND_SIZE + 1));
  std::vector<int> lengths(column_count);
  for (unsigned int c = 0; c < column_count; ++c) {
    // mdbtools numbers bound columns from 1, so buffer `c` goes to column `c + 1`.
    mdb_bind_column(table.get(), static_cast<int>(c + 1), buffers[c].data(), &lengths[c]);
  }
  // Rewinding puts the first fetch at the table's first row.
  mdb_rewind_table(table.get());
  std::vector<std::string> values(column_count);
  while (mdb_fetch_row(table.get())) {
    for (unsigned int c = 0; c < column_count; ++c) {
      // A length of zero or less gives an empty value; a longer one is cut to MDB_BIND_SIZE, the
      // bytes the buffer is sized for.
      size_t length = lengths[c] > 0 ? std::min<size_t>(static_cast<size_t>(lengths[c]),
                                                         MDB_BIND_SIZE)
                                     : 0;
      std::string value = Utf8ToAnsi(std::string_view(buffers[c].data(), length));
      // Any other text of a yes/no column is kept as it is.
      if (types[c] == MDB_BOOL) value = value == "1" ? "True" : value == "0" ? "False" : value;
      values[c] = std::move(value);
    }
    // `values` is reused for every row, and each of its entries is overwritten before the row is
    // handed on.
    sink.AddRow(values);
  }
}

}  // namespace vexlode
