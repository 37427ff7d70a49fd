/*
 * Builds the data table's columns from the project's traps and reads back per-column facts by
 * column index. ColumnTextWidths and NumericColumns index by the columns that BuildTableStructure
 * added, so they give meaningful results only after the table has been built.
 */
#include "table/table_structure.h"

#include <algorithm>

#include "project/workspace.h"
#include "table/data_table.h"

namespace vexlode {

void BuildTableStructure(Workspace& workspace, DataTable& table) {
  // The summary flag belongs to the workspace's own table, so rebuilding any other table passed in
  // leaves the flag untouched.
  if (&table == &workspace.table) workspace.summary_rows = false;
  table.ClearColumns();
  const TProject& project = workspace.project;
  // A negative count gives no traps, and a count above kMaxTraps is cut to it, so Traps is never
  // indexed past that bound.
  const int trap_count = std::clamp(project.TrapCount, 0, kMaxTraps);
  // Header and footer columns lead, whatever the order of the traps.
  for (bool detail_pass : {false, true}) {
    for (int t = 0; t < trap_count; ++t) {
      const TTrap& trap = project.Traps[static_cast<size_t>(t)];
      // Traps of any other kind add no column in either pass.
      const bool wanted =
          detail_pass ? trap.Kind == kDetail : (trap.Kind == kHeader || trap.Kind == kFooter);
      if (!wanted) continue;
      const int field_count = std::clamp(trap.FieldCount, 0, kMaxFields);
      for (int f = 0; f < field_count; ++f) {
        const TField& field = trap.Fields[static_cast<size_t>(f)];
        // Columns follow trap order within each pass and field order within each trap.
        table.AddColumn(field.FieldName, field.Size);
      }
    }
  }
}

void ResetTable(DataTable& table) { table.Reset(); }

std::vector<size_t> ColumnTextWidths(const DataTable& table) {
  std::vector<size_t> widths(static_cast<size_t>(table.ColumnCount()));
  for (int c = 0; c < table.ColumnCount(); ++c) {
    size_t width = table.ColumnName(c).size();
    for (size_t row = 0; row < table.RowCount(); ++row) {
      // Example: a column named "Qty" with the values "12" and "1500" gives 4. With no rows, the
      // name's length alone counts.
      width = std::max(width, table.Value(row, c).size());
    }
    widths[static_cast<size_t>(c)] = width;
  }
  return widths;
}

std::vector<bool> NumericColumns(const Workspace& workspace) {
  const DataTable& table = workspace.table;
  std::vector<bool> numeric(static_cast<size_t>(table.ColumnCount()), false);
  const TProject& project = workspace.project;
  // Here the count is bounded by the traps actually stored rather than by kMaxTraps.
  const int trap_count = std::clamp(project.TrapCount, 0, static_cast<int>(project.Traps.size()));
  for (int t = 0; t < trap_count; ++t) {
    const TTrap& trap = project.Traps[static_cast<size_t>(t)];
    for (int f = 0; f < std::clamp(trap.FieldCount, 0, kMaxFields); ++f) {
      const TField& field = trap.Fields[static_cast<size_t>(f)];
      // Fields reach columns by name. A field whose name has no column (FindColumn below zero)
      // marks nothing, and a single numeric field is enough to mark a column shared by several
      // fields of that name.
      const int column = table.FindColumn(field.FieldName);
      if (field.Numeric && column >= 0) numeric[static_cast<size_t>(column)] = true;
    }
  }
  return numeric;
}

}  // namespace vexlode
