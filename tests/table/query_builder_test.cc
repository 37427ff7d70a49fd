/*
 * Checks that WriteBuilderSql and ReadBuilderSql round-trip a BuilderQuery and that the reader
 * turns down any other layout. It also checks that BuilderTables offers datatable with the
 * project's field names, followed by the table files of the work folder.
 */
#include "table/query_builder.h"

#include <gtest/gtest.h>

#include "project/workspace.h"
#include "support/temp_folder.h"

namespace vexlode {
namespace {

TEST(QueryBuilderTest, WritesEachClauseOnItsOwnLineAndReadsItBack) {
  BuilderQuery query;
  query.columns = {"Customer", "Amount"};
  query.where = "Amount > 100";
  query.group_by = {"Customer"};
  // Amount with both flags set is written as #Amount desc; Customer with neither is written as the
  // bare name.
  query.order_by = {{"Amount", true, true}, {"Customer", false, false}};
  std::string sql = WriteBuilderSql(query);
  EXPECT_EQ(sql,
            "SELECT Customer, Amount\r\nFROM datatable\r\nWHERE Amount > 100\r\n"
            "GROUP BY Customer\r\nORDER BY #Amount desc, Customer");
  // The text read back must equal the query written, so a change to the writer needs the same
  // change in the reader.
  EXPECT_EQ(ReadBuilderSql(sql), query);
  // Line feeds alone and a final line break are read as well.
  EXPECT_EQ(ReadBuilderSql("SELECT *\nFROM invoices\n"),
            (BuilderQuery{"invoices", {}, "", {}, {}}));
}

TEST(QueryBuilderTest, TextsItDoesNotWriteAreNotReadBack) {
  for (const char* sql : {"select * from datatable", "SELECT * FROM datatable",
                          "SELECT a,b\r\nFROM datatable", "SELECT sum(a)\r\nFROM datatable",
                          "SELECT *\r\nFROM datatable\r\nORDER BY a\r\nWHERE a > 1",
                          "SELECT *\r\nFROM datatable\r\nWHERE ", "SELECT *\r\nFROM a, b",
                          "SELECT *\r\nFROM datatable;\r\nDELETE FROM datatable", ""}) {
    // None of these texts gives a query: lowercase keywords, clauses sharing a line, a list
    // without ", ", a function, clauses out of order, an empty WHERE, two tables, a second
    // statement, or empty text.
    EXPECT_FALSE(ReadBuilderSql(sql).has_value()) << sql;
  }
}

TEST(QueryBuilderTest, OffersDatatableFromTheFieldsAndTheTableFilesOfTheWorkFolder) {
  testing::TempFolder folder;
  folder.Write("rates.txt", "Code;Rate\r\nA;1\r\n");
  folder.Write("notes.md", "not a table");
  Workspace workspace;
  workspace.work_folder = folder.path();
  workspace.project.TrapCount = 1;
  workspace.project.Traps[0].FieldCount = 1;
  workspace.project.Traps[0].Fields[0].FieldName = "Invoice";
  std::vector<BuilderTable> tables = BuilderTables(workspace);
  // notes.md is not offered while rates.txt is. rates takes its column names from its first line.
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0].name, "datatable");
  EXPECT_EQ(tables[0].columns, std::vector<std::string>{"Invoice"});
  EXPECT_EQ(tables[1].name, "rates");
  EXPECT_EQ(tables[1].columns, (std::vector<std::string>{"Code", "Rate"}));
}

}  // namespace
}  // namespace vexlode
