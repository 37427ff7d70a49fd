/*
 * Checks that CalculateSummaries appends two rows under the records and sets summary_rows.
 * RemoveSummaryRows takes them off and clears the flag, and a second call of either changes
 * nothing.
 */
#include "table/summaries.h"

#include <gtest/gtest.h>

#include "project/workspace.h"

namespace vexlode {
namespace {

TEST(SummariesTest, SumsNumericFieldsAndCountsDistinctValues) {
  Workspace ws;
  ws.project.TrapCount = 1;
  ws.project.Traps[0].FieldCount = 2;
  ws.project.Traps[0].Fields[0].FieldName = "Amount";
  ws.project.Traps[0].Fields[0].Numeric = true;
  ws.project.Traps[0].Fields[1].FieldName = "City";
  // The column "amount" matches the numeric field "Amount" despite its letter case, so it is
  // summed.
  ws.table.SetColumns({{"amount", 20}, {"City", 20}, {"Code", 20}});
  const char* rows[][3] = {{"1,200.50", "Paris", "7"}, {"99.5", "paris", "7"},
                           {"", "Lyon", "8"}, {"x", "", "9"}};
  for (auto& values : rows) {
    size_t row = ws.table.AppendRow();
    for (int c = 0; c < 3; ++c) ws.table.SetValue(row, c, values[c]);
  }
  CalculateSummaries(ws);
  CalculateSummaries(ws);  // a second time adds nothing
  ASSERT_EQ(ws.table.RowCount(), 6u);
  EXPECT_TRUE(ws.summary_rows);
  EXPECT_EQ(ws.table.Value(4, 0), "");
  // 1,200.50 plus 99.5 give 1,300; the empty value and "x" add nothing.
  EXPECT_EQ(ws.table.Value(5, 0), "1,300.0000");
  // Sums keep four decimals; counts of distinct values are whole numbers.
  EXPECT_EQ(ws.table.Value(5, 1), "2");
  // City gives 2 because "Paris" and "paris" count once and the empty value does not count.
  EXPECT_EQ(ws.table.Value(5, 2), "3");  // no field: distinct values even for numbers
  RemoveSummaryRows(ws);
  EXPECT_EQ(ws.table.RowCount(), 4u);
  EXPECT_FALSE(ws.summary_rows);
  RemoveSummaryRows(ws);
  EXPECT_EQ(ws.table.RowCount(), 4u);
}

TEST(SummariesTest, EmptyTableGetsNone) {
  Workspace ws;
  CalculateSummaries(ws);
  EXPECT_FALSE(ws.summary_rows);
  EXPECT_EQ(ws.table.RowCount(), 0u);
}

}  // namespace
}  // namespace vexlode
