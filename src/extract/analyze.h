// The analyze run: every line of the input goes through the traps, every processed trap's fields
// are cut and reformatted, and the data table is built record by record.
//
// Detail traps start records, header values are copied into every record started after them,
// footer values go into the open record, and trap levels let nested sections be read as one
// stream of records. After the last line come the query stage, the shutdown routine and the
// table formatting pass; the window's grid refit and previews hang on the workspace's hooks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vexlode {

struct Workspace;
class LineList;

// Where a value was cut from the sample text: 0-based line, column and length in characters.
struct SampleMark {
  int64_t line;
  size_t column;
  size_t length;
};

struct AnalyzeOptions {
  bool sample_only = false;  // analyze the project's Sample text instead of the input buffer
  bool debug_log = false;    // "Generate debug log": collect the run's log in workspace.debug_log
  // A sample run fills this with the stretch of every value cut in column mode, in the order
  // cut, so that the window can highlight them (emptied first; left alone for other runs).
  std::vector<SampleMark>* sample_marks = nullptr;
  // Lines at which later parts of the input begin, each read on a core of its own while the
  // lines before it are read (ascending; starts inside the header lines are left out). Empty:
  // a big report is cut into as many parts as there are cores, up to four. Only projects without
  // scripts, levels and "Append each following token" are read in parts.
  std::vector<int64_t> part_starts = {};
  // Reads the input in one piece even when it is big: the run shares the cores with other runs
  // (a batch of many reports read side by side).
  bool one_piece = false;
  // When set, counts the later parts whose records were taken over (not read again), so that a
  // test can tell that it compared the joining of parts and not only the reading in one piece.
  int64_t* parts_taken_over = nullptr;
};

// Runs the whole analyze sequence on the workspace. Errors are shown through the workspace's user
// interface, never thrown. Returns false when an error ended the run or the project script did
// not compile; true for a complete run and for a run ended by a stop request.
// workspace.debug_log holds the log afterwards (empty unless it was asked for), for the window to
// show. While the run is under way (workspace.run_state is set, also during the query stage) the
// log is being collected exactly when workspace.debug_log is not empty.
bool AnalyzeInput(Workspace& workspace, const AnalyzeOptions& options = {});

// The test that decides whether trap `trap` (a position) traps `line`: the column pattern or the
// token patterns, then the trap's script, which has the last word when the trap names one.
// Returns the match result: 0 for none, in column mode the column at which the pattern matched.
// Throws VexlodeError for a "Delimiters" preference that cannot be read and for a script answer
// that is not an integer.
int TrapTest(Workspace& workspace, int trap, std::string_view line);

// The first of `lines` (a trap's sample lines) that trap `trap` accepts by the column-mode test
// and its script, or -1. The pattern is made ready once for all lines. A script answer that is
// not an integer counts as no match here: the sample is being edited, not analyzed.
int FirstMatchingLine(Workspace& workspace, int trap, const LineList& lines);

// "Stop analyze": the run ends at its next progress point; the window's commands come back at
// once.
void RequestStopAnalyze(Workspace& workspace);

}  // namespace vexlode
