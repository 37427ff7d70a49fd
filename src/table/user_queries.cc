/*
 * Translates between the stored user query text and order number and what the query pages show,
 * and builds the popup menus of insertable SQL. All three order functions share one numbering: 0
 * runs nothing, 1 the internal query alone, 2 the user query alone, 3 both with the internal one
 * first, and 4 both with the user one first. JoinUserSql puts back the blank line that
 * SplitUserSql strips.
 */
#include "table/user_queries.h"

#include "extract/trap_pattern.h"
#include "project/project.h"

namespace vexlode {

std::vector<std::string> SplitUserSql(std::string_view user_sql) {
  std::vector<std::string> statements;
  TokenList tokens = SplitTokens(user_sql, ";");
  for (size_t i = 0; i < tokens.size(); ++i) {
    std::string_view piece = tokens[i];
    while (piece.substr(0, 2) == "\r\n") piece.remove_prefix(2);
    // A text made of separators only is its own one token; it holds no statement.
    if (piece.find_first_not_of(';') == std::string_view::npos) continue;
    // A piece of spaces alone is kept, while one of CR LF pairs alone is empty by now and was
    // skipped.
    statements.emplace_back(piece);
  }
  return statements;
}

std::string JoinUserSql(const std::vector<std::string>& statements) {
  std::string text;
  for (size_t i = 0; i < statements.size(); ++i) {
    // Example: {"SELECT a", "SELECT b"} gives "SELECT a;\r\n\r\nSELECT b", with nothing after the
    // last statement. An empty list gives an empty text.
    if (i > 0) text += ";\r\n\r\n";
    text += statements[i];
  }
  return text;
}

QueryOrderView ShowQueryOrder(int32_t sql_order) {
  QueryOrderView view;
  // Any number other than 1 to 4 leaves every box and choice clear.
  view.internal_active = sql_order == 1 || sql_order == 3 || sql_order == 4;
  view.internal_first = sql_order == 1 || sql_order == 3;
  view.user_active = sql_order == 2 || sql_order == 3 || sql_order == 4;
  view.user_first = sql_order == 2 || sql_order == 4;
  return view;
}

int32_t OrderFromActiveBoxes(bool internal_active, bool user_active, bool internal_shows_second) {
  // The result keeps ShowQueryOrder's numbering: both boxes ticked with the internal choice on
  // "Execute second" give 4, which ShowQueryOrder shows with the user query first.
  if (internal_active && user_active) return internal_shows_second ? 4 : 3;
  if (user_active) return 2;
  if (internal_active) return 1;
  return 0;
}

OrderChoiceUpdate OrderChoicesAfterActiveClick(int32_t sql_order) {
  OrderChoiceUpdate update;
  // Example: order 1 sets internal to first and user to second, and order 2 does the reverse.
  // Orders 3 and 4 fix only the query that runs first, and 0 changes neither choice.
  if (sql_order == 1 || sql_order == 3) update.internal = 1;
  if (sql_order == 2) update.internal = 2;
  if (sql_order == 1) update.user = 2;
  if (sql_order == 2 || sql_order == 4) update.user = 1;
  return update;
}

const std::vector<std::string>& SqlSyntaxList() {
  // Built on the first call and returned by reference, so every popup shares one copy. Each entry
  // ends with a space, which is inserted with it.
  static const std::vector<std::string> list = {
      "COMMIT ",
      "CREATE TABLE datatable (fields) ",
      "DROP TABLE datatable ",
      "INSERT INTO datatable (columns) VALUES (fields) ",
      "INSERT INTO datatable VALUES (fields) ",
      "INSERT INTO datatable SELECT fieldlist FROM tablename ",
      "SELECT fieldlist FROM datatable ",
      "SELECT fieldlist FROM datatable aliasname ",
      "WHERE condition ",
      "UPDATE datatable SET updatelist ",
      "UPDATE datatable SET updatelist WHERE condition ",
      "DELETE FROM datatable WHERE condition ",
      "ALTER TABLE ADD COLUMN columnname ",
      "ALTER TABLE DROP COLUMN columnname ",
      "GROUP BY fieldlist ",
      "HAVING expr ",
      "ORDER BY fieldname ",
      "ORDER BY fieldname desc ",
      "ORDER BY #fieldname ",
      "ORDER BY #fieldname desc ",
      "ASSIGN TO datatable SELECT fieldlist FROM datatable ",
      "RELEASE TABLE datatable ",
      "SAVE TABLE datatable ",
  };
  return list;
}

const std::vector<std::string>& SqlExpressionList() {
  // The engine's string length function is "length"; offering any other spelling would insert a
  // call that the engine reads as a column name.
  static const std::vector<std::string> list = {
      " like ",
      " = ",
      " <> ",
      " < ",
      " > ",
      " <= ",
      " >= ",
      " '",
      " ' ' ",
      "%",
      " + ",
      " - ",
      " * ",
      " / ",
      " (",
      ") ",
      " and ",
      " or ",
      " in ",
      "",
      "sqr (expr) ",
      "sqrt (expr) ",
      "sin (expr) ",
      "cos (expr) ",
      "ceil (expr) ",
      "floor (expr) ",
      "soundex (expr) ",
      "lower (expr) ",
      "upper (expr) ",
      "trim (expr) ",
      "left (expr, count) ",
      "right (expr, count) ",
      "mid (expr, from, count) ",
      "length (expr) ",
      "replace (source, oldpattern, newpattern) ",
      "substr_after (source, substring) ",
      "substr_before (source, substring) ",
      "format (value, formatstring) ",
      "year ",
      "month ",
      "day ",
      "weeknumber ",
      "easter ",
      "dateadd (interval, number, datetring) ",
  };
  return list;
}

namespace {

// Adds the lines of `list`; the first line (when `first_starts_column`) and the line after each
// empty one start a new column, and empty lines give no entry.
void AddListEntries(const std::vector<std::string>& list, bool first_starts_column,
                    std::vector<PopupEntry>& entries) {
  // With first_starts_column false, the first entry joins the column before it.
  bool new_column = first_starts_column;
  for (const std::string& line : list) {
    // Several empty lines in a row still start only one new column, because only the next added
    // entry clears the flag.
    if (line.empty()) {
      new_column = true;
      continue;
    }
    entries.push_back({line, new_column});
    new_column = false;
  }
}

}  // namespace

std::vector<PopupEntry> SqlPopupEntries(const TProject& project) {
  std::vector<PopupEntry> entries;
  // Field names come first, without a separator, one entry per field of every trap, so a name used
  // by several traps appears several times.
  for (int t = 0; t < project.TrapCount; ++t) {
    const TTrap& trap = project.Traps[static_cast<size_t>(t)];
    for (int f = 0; f < trap.FieldCount; ++f) {
      entries.push_back({trap.Fields[static_cast<size_t>(f)].FieldName, false});
    }
  }
  // Both lists start their own column, and the empty line inside the expression list splits it
  // again, so operators and functions sit in separate columns.
  AddListEntries(SqlSyntaxList(), true, entries);
  AddListEntries(SqlExpressionList(), true, entries);
  return entries;
}

std::vector<PopupEntry> ExpressionPopupEntries() {
  std::vector<PopupEntry> entries;
  // Passing false keeps the first operator in the menu's first column, so only the empty line
  // draws a separator bar.
  AddListEntries(SqlExpressionList(), false, entries);
  return entries;
}

}  // namespace vexlode
