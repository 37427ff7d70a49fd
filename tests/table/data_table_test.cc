#include "table/data_table.h"

#include <gtest/gtest.h>

#include "util/error.h"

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

TEST(AdoptRowsTest, HandedOverCellsReadTheirTextAndSharedCharactersAreNeverOverwritten) {
  DataTable table;
  table.SetColumns({{"A", 10}, {"B", 10}});
  auto cell = [](uint64_t offset, uint64_t length) { return offset << 24 | length; };
  // Both rows read "abc" in column A from the same characters.
  table.AdoptRows("abcxy", {cell(0, 3), cell(3, 2), cell(0, 3), 0});
  ASSERT_EQ(table.RowCount(), 2u);
  EXPECT_EQ(RowsAsText(table, {0, 1}), "abc\txy\r\nabc\t\r\n");
  table.SetValue(0, 0, "z");
  EXPECT_EQ(table.Value(0, 0), "z");
  EXPECT_EQ(table.Value(1, 0), "abc");
  table.SetValue(1, 1, "new");
  table.SetValue(1, 1, "ne");  // the table's own characters may be written over
  EXPECT_EQ(table.Value(1, 1), "ne");

  EXPECT_THROW(table.AdoptRows("ab", {cell(1, 2), 0}), VexlodeError);
  EXPECT_THROW(table.AdoptRows("ab", {0}), VexlodeError);
}

// A table read in parts is joined by appending one part's rows to the other's: every value reads
// as before (shared and empty ones too), the part is left empty, and the joined values can be
// rewritten without touching each other.
TEST(DataTableTest, AppendRowsOfKeepsEveryValueAndEmptiesThePart) {
  DataTable table;
  table.SetColumns({{"A", 10}, {"B", 10}});
  table.SetValue(table.AppendRow(), 0, "first");
  DataTable part;
  part.SetColumns(table.Columns());
  for (int i = 0; i < 3; ++i) part.AppendRow();
  part.SetValue(0, 0, "head");
  part.ShareValue(1, 0, 0);
  part.SetValue(1, 1, "x");
  part.SetValue(2, 0, "last");  // (2, 1) stays empty
  table.AppendRowsOf(part);
  EXPECT_EQ(part.RowCount(), 0u);
  ASSERT_EQ(table.RowCount(), 4u);
  EXPECT_EQ(RowsAsText(table, {0, 1, 2, 3}), "first\t\r\nhead\t\r\nhead\tx\r\nlast\t\r\n");
  table.SetValue(2, 0, "h");  // shared: the other row keeps its value
  table.SetValue(3, 0, "l");
  EXPECT_EQ(RowsAsText(table, {1, 2, 3}), "head\t\r\nh\tx\r\nl\t\r\n");

  DataTable other;
  other.SetColumns({{"A", 10}});
  EXPECT_THROW(table.AppendRowsOf(other), VexlodeError);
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
