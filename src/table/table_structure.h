// The data table's structure: which columns exist, in which order and how wide.
//
// A table gets one text column per distinct field name of the project (names compared without
// regard to case), the fields of header and footer traps first, then those of detail traps, each
// as wide as the first field of that name met in this order. Hidden fields get a column too.
#pragma once

#include <cstddef>
#include <vector>

namespace vexlode {

struct Workspace;
class DataTable;

// Rebuilds `table` (the data table or the import table) from the workspace's project and leaves
// it empty. Rebuilding the data table also forgets its summary rows. Throws VexlodeError when the
// project has more distinct field names than a table holds columns.
void BuildTableStructure(Workspace& workspace, DataTable& table);

// Gives `table` its fallback structure: one column "Field" of 1024 characters, no rows.
void ResetTable(DataTable& table);

// For each column, the characters its widest text needs: the longer of the column name and every
// value. The grid turns these into pixels with its font (plus its 8-pixel margin) when it refits
// its columns after a run; the core has no fonts.
std::vector<size_t> ColumnTextWidths(const DataTable& table);

// Which columns of the data table hold a numeric field's values: a column that some numeric field
// of the project fills. The formats with typed cells write these as numbers.
std::vector<bool> NumericColumns(const Workspace& workspace);

}  // namespace vexlode
