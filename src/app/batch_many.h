// A batch run over many reports (-each): the same project and options applied to every report,
// read side by side by worker processes, each with a workspace of its own.
//
// Workers are processes, not threads: the core keeps its one-workspace design, a worker that
// crashes on one report takes no other report with it, and the memory of a report is given back
// whole when the next one starts. The project, read once, reaches the workers read-only (copied
// on write). The run goes on past a failed report, logs every report as it finishes, and ends
// with a summary; its status is 1 when any report failed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/batch.h"
#include "app/batch_options.h"

namespace vexlode {

struct Workspace;
class ConsoleInterface;
class DataTable;

// Runs the batch over the reports that `options` names. `base` holds the project with the
// described options applied; `settings` the batch settings they collected. Returns the exit
// status.
int RunManyReports(Workspace& base, const std::string& project_path,
                   const ManyReportsOptions& options, const BatchSettings& settings,
                   ConsoleInterface& ui);

// Adds a column `name` of width `width` after the others holding `value` on every row, keeping the
// rows. Throws VexlodeError when the table has a column of that name already.
void AddSourceColumn(DataTable& table, const std::string& name, int width,
                     const std::string& value);

// `text` as a JSON string: quotes and control bytes escaped, valid UTF-8 kept, any other byte
// read as Windows-1252's Latin-1 range.
std::string JsonString(std::string_view text);

}  // namespace vexlode
