// The visual query builder's model: one SELECT over one table, with ticked columns, a condition,
// a grouping and an ordering, written as SQL text in a fixed form and read back from that form.
//
// Only texts the builder itself writes are read back (apart from line breaks written as LF alone
// and a final line break); any other text is left for the SQL editor, so showing a query in the
// builder never rewrites it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexlode {

struct Workspace;

struct BuilderQuery {
  struct OrderKey {
    std::string column;
    bool numeric = false;  // compared as numbers ("#column")
    bool descending = false;
    bool operator==(const OrderKey&) const = default;
  };
  std::string table = "datatable";
  std::vector<std::string> columns;  // none ticked selects every column ("*")
  std::string where;                 // condition text, as typed
  std::vector<std::string> group_by;
  std::vector<OrderKey> order_by;
  bool operator==(const BuilderQuery&) const = default;
};

// "SELECT a, b" CR LF "FROM t" [CR LF "WHERE ..."] [CR LF "GROUP BY ..."] [CR LF "ORDER BY ..."],
// without a final line break.
std::string WriteBuilderSql(const BuilderQuery& query);
// The query that WriteBuilderSql writes as `sql`, or nothing for any other text.
std::optional<BuilderQuery> ReadBuilderSql(std::string_view sql);

// A table the builder offers, with its columns.
struct BuilderTable {
  std::string name;
  std::vector<std::string> columns;
};
// `datatable` with the columns the project's fields give it, then every table file (name.txt,
// first line the column names joined by ";") in the work folder, sorted by name.
std::vector<BuilderTable> BuilderTables(Workspace& workspace);

}  // namespace vexlode
