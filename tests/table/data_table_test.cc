#include "table/data_table.h"

#include <gtest/gtest.h>

namespace vexlode {
namespace {

TEST(RowsAsTextTest, SelectedRowsInTheirOrderTabSeparatedWithCrLf) {
  DataTable table;
  table.SetColumns({{"Name", 10}, {"Amount", 10}});
  const char* values[][2] = {{"a", "1"}, {"b", ""}, {"c", "3"}, {"d", "4"}};
  for (const auto& row : values) {
    size_t r = table.AppendRow();
    table.SetValue(r, 0, row[0]);
    table.SetValue(r, 1, row[1]);
  }
  EXPECT_EQ(RowsAsText(table, {0, 1, 3}), "a\t1\r\nb\t\r\nd\t4\r\n");
  EXPECT_EQ(RowsAsText(table, {9}), "");  // a row that is gone is skipped, not read
}

// Shared cells refer to one text: writing either afterwards must leave the other as it was,
// even when the new value would fit where the old one is.
TEST(DataTableTest, SharedValuesAreNeverWrittenOverInPlace) {
  DataTable table;
  table.AddColumn("Name", 20);
  table.AddColumn("Other", 20);
  for (int i = 0; i < 4; ++i) table.AppendRow();
  table.SetValue(0, 0, "Northwind");
  table.ShareValue(1, 0, 0);
  table.ShareValue(2, 0, 1);
  EXPECT_EQ(table.Value(2, 0), "Northwind");
  table.SetValue(1, 0, "Acme");
  table.SetValue(0, 0, "Zeta");
  EXPECT_EQ(table.Value(0, 0), "Zeta");
  EXPECT_EQ(table.Value(1, 0), "Acme");
  EXPECT_EQ(table.Value(2, 0), "Northwind");
  // An empty cell shared stays empty; other columns are untouched.
  table.ShareValue(3, 1, 0);
  EXPECT_EQ(table.Value(3, 1), "");
  table.SetValue(3, 1, "x");
  EXPECT_EQ(table.Value(0, 1), "");
  EXPECT_EQ(table.Value(3, 1), "x");
}

}  // namespace
}  // namespace vexlode
