/*
 * Writes a BuilderQuery as fixed-form SQL and reads it back only from that exact form.
 * ReadBuilderSql parses the text line by line, writes the result again with WriteBuilderSql and
 * compares the two, so any text the writer would not produce is refused. PlainName keeps names
 * free of the characters that the ", " splitting and the "#" and " desc" markers depend on.
 * BuilderTables offers datatable with the columns from the table structure, then each .txt file in
 * the work folder, using its first line as ';'-separated column names.
 */
#include "table/query_builder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "project/workspace.h"
#include "table/data_table.h"
#include "table/table_structure.h"
#include "util/error.h"
#include "util/text_utils.h"

namespace vexlode {

namespace {

// Written between clauses; the reader turns it into LF before it compares.
constexpr std::string_view kBreak = "\r\n";

std::string JoinNames(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += names[i];
  }
  return text;
}

// A column or table name the builder can write and read back: no blanks, separators or quotes.
bool PlainName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (c == ' ' || c == ',' || c == ';' || c == '\'' || c == '"' || c == '\r' || c == '\n' ||
        c == '\t' || c == '(' || c == ')' || c == '#') {
      return false;
    }
  }
  return true;
}

// Splits only at ", " and appends to `names` without clearing it. Every piece must be a plain
// name, so "a, , b" or a trailing ", " fails, and "a,b" stays one piece that fails because of the
// ','.
bool SplitNames(std::string_view text, std::vector<std::string>& names) {
  size_t start = 0;
  while (true) {
    size_t comma = text.find(", ", start);
    std::string_view name =
        text.substr(start, comma == std::string_view::npos ? comma : comma - start);
    if (!PlainName(name)) return false;
    names.emplace_back(name);
    if (comma == std::string_view::npos) return true;
    start = comma + 2;
  }
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string WriteBuilderSql(const BuilderQuery& query) {
  std::string sql = "SELECT ";
  // An empty list writes "*", and the reader leaves the list empty for "*", so the two match on
  // the way back.
  sql += query.columns.empty() ? std::string("*") : JoinNames(query.columns);
  sql += kBreak;
  sql += "FROM " + query.table;
  if (!query.where.empty()) {
    sql += kBreak;
    sql += "WHERE " + query.where;
  }
  if (!query.group_by.empty()) {
    sql += kBreak;
    sql += "GROUP BY " + JoinNames(query.group_by);
  }
  if (!query.order_by.empty()) {
    sql += kBreak;
    sql += "ORDER BY ";
    for (size_t i = 0; i < query.order_by.size(); ++i) {
      const BuilderQuery::OrderKey& key = query.order_by[i];
      if (i > 0) sql += ", ";
      if (key.numeric) sql += "#";
      sql += key.column;
      if (key.descending) sql += " desc";
    }
  }
  return sql;
}

std::optional<BuilderQuery> ReadBuilderSql(std::string_view sql) {
  std::string text(sql);
  ReplaceAll(text, "\r\n", "\n");
  while (!text.empty() && text.back() == '\n') text.pop_back();
  std::vector<std::string_view> lines;
  // The "<=" keeps the last line; an empty text gives a single empty line, which the SELECT check
  // refuses.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
  if (lines.size() < 2 || !StartsWith(lines[0], "SELECT ") || !StartsWith(lines[1], "FROM ")) {
    return std::nullopt;
  }
  BuilderQuery query;
  std::string_view columns = lines[0].substr(7);
  if (columns != "*" && !SplitNames(columns, query.columns)) return std::nullopt;
  query.table = std::string(lines[1].substr(5));
  if (!PlainName(query.table)) return std::nullopt;
  size_t i = 2;
  if (i < lines.size() && StartsWith(lines[i], "WHERE ")) {
    query.where = std::string(lines[i].substr(6));
    // A condition holding ';' is refused, since scripts are split into statements at ';'.
    if (query.where.find(';') != std::string::npos) return std::nullopt;
    ++i;
  }
  // The optional clauses are accepted only in the order WHERE, GROUP BY, ORDER BY, each at most
  // once.
  if (i < lines.size() && StartsWith(lines[i], "GROUP BY ")) {
    if (!SplitNames(lines[i].substr(9), query.group_by)) return std::nullopt;
    ++i;
  }
  if (i < lines.size() && StartsWith(lines[i], "ORDER BY ")) {
    std::vector<std::string> keys;
    std::string_view rest = lines[i].substr(9);
    size_t start = 0;
    while (true) {
      size_t comma = rest.find(", ", start);
      std::string_view key =
          rest.substr(start, comma == std::string_view::npos ? comma : comma - start);
      BuilderQuery::OrderKey order;
      // " desc" is removed before "#" is checked, so "#price desc" gives a numeric, descending key
      // on price. The size check keeps a bare " desc" from leaving an empty name.
      if (key.size() > 5 && key.substr(key.size() - 5) == " desc") {
        order.descending = true;
        key.remove_suffix(5);
      }
      if (!key.empty() && key[0] == '#') {
        order.numeric = true;
        key.remove_prefix(1);
      }
      if (!PlainName(key)) return std::nullopt;
      order.column = std::string(key);
      query.order_by.push_back(order);
      if (comma == std::string_view::npos) break;
      start = comma + 2;
    }
    ++i;
  }
  // Any line left over, such as a second WHERE or a HAVING, refuses the text.
  if (i != lines.size()) return std::nullopt;
  // Anything the builder would write differently (an empty WHERE, doubled blanks) is not its own.
  std::string again = WriteBuilderSql(query);
  ReplaceAll(again, "\r\n", "\n");
  if (again != text) return std::nullopt;
  return query;
}

std::vector<BuilderTable> BuilderTables(Workspace& workspace) {
  std::vector<BuilderTable> tables;
  // datatable is always offered first, even when its structure cannot be built.
  BuilderTable data{"datatable", {}};
  try {
    // Asked for datatable's fields, the builder gets the columns an analyze run would give it.
    DataTable structure;
    BuildTableStructure(workspace, structure);
    for (const DataTable::Column& column : structure.Columns()) data.columns.push_back(column.name);
  } catch (const VexlodeError&) {
    // More field names than a table holds: the builder offers the table without columns.
  }
  tables.push_back(std::move(data));

  namespace fs = std::filesystem;
  std::error_code error;
  std::vector<BuilderTable> files;
  // With the error_code form, a missing or unreadable folder ends the loop without throwing and
  // yields no file tables.
  for (const fs::directory_entry& entry : fs::directory_iterator(workspace.work_folder, error)) {
    if (!entry.is_regular_file(error) || LowerCase(entry.path().extension().string()) != ".txt") {
      continue;
    }
    std::string name = entry.path().stem().string();
    // The stem must be a plain name so that a query on it reads back. A datatable.txt file is
    // skipped so that it does not duplicate the in-memory table.
    if (!PlainName(name) || EqualsIgnoreCase(name, "datatable")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string header;
    if (!in || !std::getline(in, header)) continue;
    if (!header.empty() && header.back() == '\r') header.pop_back();
    // An empty header, or one longer than 65536 characters, skips the file.
    if (header.empty() || header.size() > 65536) continue;
    BuilderTable table{name, {}};
    size_t start = 0;
    while (true) {
      // The column names are not checked. For example, "a;;b" gives the columns "a", "" and "b".
      size_t semicolon = header.find(';', start);
      table.columns.push_back(
          header.substr(start, semicolon == std::string::npos ? semicolon : semicolon - start));
      if (semicolon == std::string::npos) break;
      start = semicolon + 1;
    }
    files.push_back(std::move(table));
  }
  // Sorted with std::string's "<", so upper-case names come before lower-case ones.
  std::sort(files.begin(), files.end(),
            [](const BuilderTable& a, const BuilderTable& b) { return a.name < b.name; });
  for (BuilderTable& table : files) tables.push_back(std::move(table));
  return tables;
}

}  // namespace vexlode
