// The summaries: two rows appended to the data table (a separator and the totals or distinct
// counts), marked by the workspace's summary flag. Every user of the table removes them first.
#pragma once

namespace vexlode {

struct Workspace;

// Deletes the two summary rows when the flag says they are there, and clears the flag.
void RemoveSummaryRows(Workspace& workspace);

}  // namespace vexlode
