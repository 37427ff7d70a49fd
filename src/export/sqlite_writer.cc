// The ".sqlite" and ".db" formats: an SQLite database holding the table "Table" with one column
// per column of the data table, named as it is, and one row per record, all inserted in one
// transaction. A numeric field's column is INTEGER when every number in it is a whole one written
// without a fraction, REAL otherwise, and holds its values as numbers (an empty value as NULL;
// a value that is no plain number as the TEXT it is, which SQLite keeps in any column); every
// other column is TEXT. Texts are stored as UTF-8, as SQLite expects. The database names its
// columns itself, so there is no titles row; a data table without columns gives a database without
// tables (SQLite has no table without columns).
//
// Column names go into the SQL text only as quoted identifiers (with their quotes doubled) and
// values only as bound parameters, so no name or value can change what the statements do.
#include <sqlite3.h>

#include <cstdint>
#include <vector>

#include "export/export_writer.h"
#include "table/data_table.h"
#include "util/error.h"

namespace vexlode {

namespace {

std::string QuotedIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char ch : ToUtf8(name)) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
  return out;
}

class Database {
 public:
  Database(const std::string& file, const std::string& target) : target_(target) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      Fail();
    }
  }
  ~Database() {
    sqlite3_finalize(insert_);
    sqlite3_close(db_);
  }
  void Execute(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
  }
  void Prepare(const std::string& sql) {
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &insert_, nullptr) != SQLITE_OK) Fail();
  }
  void Bind(int index, const std::string& text) {
    if (sqlite3_bind_text(insert_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
      Fail();
    }
  }
  void BindNull(int index) {
    if (sqlite3_bind_null(insert_, index) != SQLITE_OK) Fail();
  }
  void BindInteger(int index, int64_t value) {
    if (sqlite3_bind_int64(insert_, index, value) != SQLITE_OK) Fail();
  }
  void BindReal(int index, double value) {
    if (sqlite3_bind_double(insert_, index, value) != SQLITE_OK) Fail();
  }
  void Step() {
    if (sqlite3_step(insert_) != SQLITE_DONE) Fail();
    sqlite3_reset(insert_);
  }
  void Close() {
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    if (sqlite3_close(db_) != SQLITE_OK) Fail();
    db_ = nullptr;
  }

 private:
  [[noreturn]] void Fail() {
    std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : "cannot open the database";
    throw VexlodeError("Error writing to " + target_ + ": " + reason);
  }
  std::string target_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
};

enum class ColumnType { kText, kInteger, kReal };

// The declared type of each column, from a pass over the numeric columns' values before the table
// is made: INTEGER when every number is whole, REAL when some has a fraction. SQLite turns any
// text that reads as a number into the column's type, keeping 15 digits of a REAL, so a numeric
// column with a number that its type would not hold exactly (a 20-digit reference) stays TEXT.
std::vector<ColumnType> ColumnTypes(const DataTable& table, size_t rows,
                                    const ExportProgress& progress) {
  std::vector<ColumnType> types(static_cast<size_t>(table.ColumnCount()), ColumnType::kText);
  for (int c = 0; c < table.ColumnCount(); ++c) {
    if (!progress.IsNumericColumn(c)) continue;
    bool fraction = false;
    bool long_integer = false;  // exact as INTEGER, not as REAL
    bool lossy = false;
    for (size_t row = 0; row < rows && !lossy; ++row) {
      const TypedValue typed = ReadTypedValue(table.Value(row, c));
      if (typed.kind == TypedValue::kReal) {
        fraction = true;
        lossy = !typed.exact;
      } else if (typed.kind == TypedValue::kInteger && !typed.exact) {
        long_integer = true;
      }
      lossy = lossy || (fraction && long_integer);
    }
    types[static_cast<size_t>(c)] = lossy      ? ColumnType::kText
                                    : fraction ? ColumnType::kReal
                                               : ColumnType::kInteger;
  }
  return types;
}

}  // namespace

void WriteSqliteFile(const DataTable& table, const std::string& path, ExportProgress& progress) {
  const int columns = table.ColumnCount();
  const size_t rows = columns > 0 ? table.RowCount() : 0;
  LibraryOutputFile temporary(path, "");
  {
    Database db(temporary.temporary(), path);
    // The file is a fresh temporary one that is renamed into place only when complete, so it
    // needs no journal of its own.
    db.Execute("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
    if (columns > 0) {
      const std::vector<ColumnType> types = ColumnTypes(table, rows, progress);
      std::string create = "CREATE TABLE \"Table\" (";
      std::string insert = "INSERT INTO \"Table\" VALUES (";
      for (int c = 0; c < columns; ++c) {
        if (c > 0) {
          create += ", ";
          insert += ", ";
        }
        static constexpr const char* kTypeNames[] = {" TEXT", " INTEGER", " REAL"};
        create += QuotedIdentifier(table.ColumnName(c)) +
                  kTypeNames[static_cast<size_t>(types[static_cast<size_t>(c)])];
        insert += "?";
      }
      db.Execute(create + ")");
      db.Prepare(insert + ")");
      db.Execute("BEGIN");
      std::string value;
      for (size_t row = 0; row < rows; ++row) {
        for (int c = 0; c < columns; ++c) {
          const std::string_view text = table.Value(row, c);
          const ColumnType type = types[static_cast<size_t>(c)];
          if (type != ColumnType::kText) {
            const TypedValue typed = ReadTypedValue(text);
            if (typed.kind == TypedValue::kEmpty) {
              db.BindNull(c + 1);
              continue;
            }
            if (typed.kind == TypedValue::kInteger && type == ColumnType::kInteger) {
              db.BindInteger(c + 1, typed.integer);
              continue;
            }
            if (typed.kind != TypedValue::kText) {
              db.BindReal(c + 1, typed.real);
              continue;
            }
          }
          value.clear();
          AppendUtf8(value, text);
          db.Bind(c + 1, value);
        }
        db.Step();
        progress.Record(row + 1);
      }
      db.Execute("COMMIT");
    }
    db.Close();
  }
  temporary.Commit();
}

}  // namespace vexlode
