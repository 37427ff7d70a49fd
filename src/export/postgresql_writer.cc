// The PostgreSQL writer, on libpq. Lives in the formats module beside the other writers that need
// a library of their own.
#include <libpq-fe.h>

#include <cstdio>
#include <memory>

#include "export/postgresql_output.h"
#include "extract/number_format.h"
#include "table/data_table.h"
#include "util/error.h"
#include "util/separators.h"
#include "util/text_utils.h"

namespace vexlode {

namespace {

struct ConnectionCloser {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
using Connection = std::unique_ptr<PGconn, ConnectionCloser>;

struct ResultClearer {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultClearer>;

std::string ServerMessage(PGconn* connection) {
  std::string message = PQerrorMessage(connection);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message;
}

void Execute(PGconn* connection, const std::string& sql, ExecStatusType expected,
             const std::string& what) {
  Result result(PQexec(connection, sql.c_str()));
  if (PQresultStatus(result.get()) != expected) {
    throw VexlodeError("PostgreSQL: " + what + ": " + ServerMessage(connection));
  }
}

std::string Identifier(PGconn* connection, const std::string& name) {
  char* quoted = PQescapeIdentifier(connection, name.data(), name.size());
  if (quoted == nullptr) throw VexlodeError("PostgreSQL: " + ServerMessage(connection));
  std::string text = quoted;
  PQfreemem(quoted);
  return text;
}

bool PlainNumber(std::string_view text) {
  size_t i = text.starts_with('-') ? 1 : 0;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  return digits > 0 && i == text.size();
}

// A numeric value as COPY's text form takes it: the plain number, or \N for an empty value.
void AppendNumber(std::string& out, std::string_view value, size_t row, const std::string& column) {
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  if (value.empty()) {
    out += "\\N";
    return;
  }
  // A number written with the separators of the locale ("1,234.50", "1.234,50") goes in with its
  // own digits, so that no decimal fraction is rounded through a binary one.
  std::string plain;
  for (char c : value) {
    if (c == ThousandSeparator()) continue;
    plain += c == DecimalSeparator() ? '.' : c;
  }
  if (PlainNumber(plain)) {
    out += plain;
    return;
  }
  double number = 0;
  if (!ParseNumber(value, number)) {
    throw VexlodeError("PostgreSQL: the value '" + MessageExcerpt(value) +
                       "' of the numeric column " + column + " in record " +
                       std::to_string(row + 1) + " is not a number");
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", number);
  out += text;
}

void AppendText(std::string& out, std::string_view value) {
  for (char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\0':
        break;  // a text column holds no NUL byte
      default:
        out += c;
    }
  }
}

}  // namespace

void WritePostgresqlTable(const DataTable& table, const std::vector<bool>& numeric,
                          const std::string& address) {
  const PostgresqlTarget target = ParsePostgresqlAddress(address);
  Connection connection(PQconnectdb(target.connection.c_str()));
  if (PQstatus(connection.get()) != CONNECTION_OK) {
    throw VexlodeError("PostgreSQL: cannot connect: " + ServerMessage(connection.get()));
  }
  PGconn* db = connection.get();
  // Values are Windows-1252 bytes: the server converts them to the database's encoding.
  if (PQsetClientEncoding(db, "WIN1252") != 0) {
    throw VexlodeError("PostgreSQL: cannot send Windows-1252 texts: " + ServerMessage(db));
  }
  const std::string name = (target.schema.empty() ? "" : Identifier(db, target.schema) + ".") +
                           Identifier(db, target.table);
  std::string columns;
  std::string definitions;
  for (int c = 0; c < table.ColumnCount(); ++c) {
    const std::string column = Identifier(db, table.ColumnName(c));
    columns += (c > 0 ? ", " : "") + column;
    const bool is_numeric =
        static_cast<size_t>(c) < numeric.size() && numeric[static_cast<size_t>(c)];
    definitions += (c > 0 ? ", " : "") + column + (is_numeric ? " numeric" : " text");
  }
  // Workers on many machines may all find the table missing at once: the lock lets one make it.
  Execute(db, "BEGIN", PGRES_COMMAND_OK, "cannot begin a transaction");
  Execute(db, "SELECT pg_advisory_xact_lock(hashtext('vexlode: making a table'))", PGRES_TUPLES_OK,
          "cannot lock the table's making");
  Execute(db, "CREATE TABLE IF NOT EXISTS " + name + " (" + definitions + ")", PGRES_COMMAND_OK,
          "cannot make the table " + target.table);
  Execute(db, "COMMIT", PGRES_COMMAND_OK, "cannot make the table " + target.table);

  // The rows: one transaction, so that a report's records arrive whole or not at all.
  Execute(db, "BEGIN", PGRES_COMMAND_OK, "cannot begin a transaction");
  Execute(db, "COPY " + name + " (" + columns + ") FROM STDIN", PGRES_COPY_IN,
          "cannot copy into " + target.table);
  std::string chunk;
  auto send = [&]() {
    if (PQputCopyData(db, chunk.data(), static_cast<int>(chunk.size())) != 1) {
      throw VexlodeError("PostgreSQL: copying into " + target.table +
                         " failed: " + ServerMessage(db));
    }
    chunk.clear();
  };
  try {
    for (size_t row = 0; row < table.RowCount(); ++row) {
      for (int c = 0; c < table.ColumnCount(); ++c) {
        if (c > 0) chunk += '\t';
        const bool is_numeric =
            static_cast<size_t>(c) < numeric.size() && numeric[static_cast<size_t>(c)];
        if (is_numeric) {
          AppendNumber(chunk, table.Value(row, c), row, table.ColumnName(c));
        } else {
          AppendText(chunk, table.Value(row, c));
        }
      }
      chunk += '\n';
      if (chunk.size() >= (1 << 20)) send();
    }
    if (!chunk.empty()) send();
  } catch (const VexlodeError& error) {
    // Ends the copy with an error, so that nothing of it stays; the connection then closes.
    PQputCopyEnd(db, error.what());
    Result(PQgetResult(db));
    throw;
  }
  if (PQputCopyEnd(db, nullptr) != 1) {
    throw VexlodeError("PostgreSQL: copying into " + target.table +
                       " failed: " + ServerMessage(db));
  }
  Result copied(PQgetResult(db));
  if (PQresultStatus(copied.get()) != PGRES_COMMAND_OK) {
    throw VexlodeError("PostgreSQL: copying into " + target.table +
                       " failed: " + ServerMessage(db));
  }
  Execute(db, "COMMIT", PGRES_COMMAND_OK, "cannot commit the rows of " + target.table);
}

}  // namespace vexlode
