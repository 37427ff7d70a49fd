#include "table/summaries.h"

#include "project/workspace.h"

namespace vexlode {

void RemoveSummaryRows(Workspace& workspace) {
  if (!workspace.summary_rows) return;
  DataTable& table = workspace.table;
  for (int i = 0; i < 2 && table.RowCount() > 0; ++i) table.DeleteRow(table.RowCount() - 1);
  workspace.summary_rows = false;
}

}  // namespace vexlode
