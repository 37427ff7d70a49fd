// The summaries: a totals line appended to the data table, two rows (a blank one and the totals)
// marked by the workspace's summary flag. Numeric fields' columns get their sum, every other
// column its number of distinct values. Every user of the table removes the two rows first.
#pragma once

namespace vexlode {

struct Workspace;

// Appends the two rows and sets the flag; does nothing when they are there or the table is empty.
void CalculateSummaries(Workspace& workspace);

// Deletes the two summary rows when the flag says they are there, and clears the flag.
void RemoveSummaryRows(Workspace& workspace);

}  // namespace vexlode
