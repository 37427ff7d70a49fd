/*
 * Appends two rows to the data table: an empty one, then one row of totals, giving a sum for
 * numeric columns and a count of distinct values otherwise. The summary_rows flag records that the
 * rows are there. This keeps CalculateSummaries from adding them twice, and lets RemoveSummaryRows
 * delete just those two rows.
 */
#include "table/summaries.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "extract/number_format.h"
#include "project/workspace.h"
#include "util/text_utils.h"

namespace vexlode {

void CalculateSummaries(Workspace& workspace) {
  DataTable& table = workspace.table;
  // Returns at once if the rows are already there or the table has no rows.
  if (workspace.summary_rows || table.RowCount() == 0) return;
  const size_t rows = table.RowCount();
  std::vector<long double> totals(static_cast<size_t>(table.ColumnCount()), 0.0L);
  std::vector<bool> numeric(static_cast<size_t>(table.ColumnCount()), false);
  for (int c = 0; c < table.ColumnCount(); ++c) {
    const TField* field = FindField(workspace.project, table.ColumnName(c));
    long double& total = totals[static_cast<size_t>(c)];
    // A column counts as numeric only when a project field of that name is marked Numeric.
    numeric[static_cast<size_t>(c)] = field != nullptr && field->Numeric;
    if (numeric[static_cast<size_t>(c)]) {
      for (size_t r = 0; r < rows; ++r) total += TextToNumber(table.Value(r, c));
    } else {
      std::unordered_set<std::string> distinct;
      for (size_t r = 0; r < rows; ++r) {
        std::string_view value = table.Value(r, c);
        // Distinct values are counted without regard to case, and empty values are left out. For
        // example, "Ab", "ab" and "" count as 1.
        if (!value.empty()) distinct.insert(LowerCase(value));
      }
      total = static_cast<long double>(distinct.size());
    }
  }
  // This first row stays empty, as a gap before the totals.
  table.AppendRow();
  size_t row = table.AppendRow();
  for (int c = 0; c < table.ColumnCount(); ++c) {
    std::string text;
    // Sums show four decimals; a count of distinct values is a whole number.
    FormatFloat(numeric[static_cast<size_t>(c)] ? "2.4n" : ".0n",
                static_cast<double>(totals[static_cast<size_t>(c)]), text);
    table.SetValue(row, c, text);
  }
  workspace.summary_rows = true;
}

void RemoveSummaryRows(Workspace& workspace) {
  if (!workspace.summary_rows) return;
  DataTable& table = workspace.table;
  // The row check stops the deletions if fewer than two rows are left.
  for (int i = 0; i < 2 && table.RowCount() > 0; ++i) table.DeleteRow(table.RowCount() - 1);
  workspace.summary_rows = false;
}

}  // namespace vexlode
