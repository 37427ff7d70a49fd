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

}  // namespace
}  // namespace vexlode
