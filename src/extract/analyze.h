// The analyze run: every line of the input goes through the traps, every processed trap's fields
// are cut and reformatted, and the data table is built record by record.
//
// Detail traps start records, header values are copied into every record started after them,
// footer values go into the open record, and trap levels let nested sections be read as one
// stream of records. After the last line come the query stage, the shutdown routine and the
// table formatting pass; the window's grid refit and previews hang on the workspace's hooks.
#pragma once

namespace vexlode {

struct Workspace;

struct AnalyzeOptions {
  bool sample_only = false;  // analyze the project's Sample text instead of the input buffer
  bool debug_log = false;    // "Generate debug log": collect the run's log in workspace.debug_log
};

// Runs the whole analyze sequence on the workspace. Errors are shown through the workspace's user
// interface, never thrown. Returns false when an error ended the run or the project script did
// not compile; true for a complete run and for a run ended by a stop request.
// workspace.debug_log holds the log afterwards (empty unless it was asked for); while the run is
// under way it is non-empty exactly when the log is being collected.
bool AnalyzeInput(Workspace& workspace, const AnalyzeOptions& options = {});

// "Stop analyze": the run ends at its next progress point; the window's commands come back at
// once.
void RequestStopAnalyze(Workspace& workspace);

}  // namespace vexlode
