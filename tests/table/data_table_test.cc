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

}  // namespace
}  // namespace vexlode
