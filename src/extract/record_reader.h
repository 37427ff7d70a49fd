// The record reader: the part of the analyze run that takes lines through the traps and builds
// records, and the reading of a big report in parts on several cores.
//
// A run has one first reader, on the program's thread. On a big report, later parts of the input
// are read meanwhile by readers of their own, each into a table of its own, and the first reader
// takes their records over in order (RecordReader::TakeOver). A later part cannot know what came
// before its first line. What carries from one line to the next is:
//
//   1. the place: the line a match of several lines leads to, and the trap level;
//   2. whether a record is open, and which;
//   3. the header values that every new record copies;
//   4. the footer values;
//   5. whether the header lines at the top have ended;
//   6. the current token (scripts only; reset before every field).
//
// A later part guesses 1 (it begins at its first line, on level 0), 2 (a record is open: a detail
// record usually runs on until the next one starts), 5 (its lines lie below the header lines, so
// it makes no difference) and 6 (no scripts run in parts). It leaves 3 and 4 open: a header value
// it has not met yet is a gap in the records that wait for it, and a footer value it has not met
// stays as the reader before it left it. At the take-over every guess is checked against the
// reader before it, and a part that guessed wrong is read again by the first reader instead of
// being patched. What a part left open is then filled in: the values its first lines put into the
// record open before it go into that record, and each header gap gets the value from before the
// part, except in the cells that the part's own fields wrote after the record began (one column
// may be filled by a header field and by other fields of the same name).
//
// Only projects whose lines mean the same wherever the reading starts are read in parts (see
// CanReadInParts): no trap or field scripts, all traps on level 0, no "Append each following
// token" (it reads the record it adds to).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "extract/analyze.h"
#include "extract/trap_pattern.h"
#include "project/project.h"

namespace vexlode {

struct Workspace;
class CharClasses;
class DataTable;
class LineList;

// Below this many lines a part, reading a report on several cores costs more than it saves.
inline constexpr int64_t kMinLinesPerPart = 10000;
// More parts than this gain little: joining them is done on one core.
inline constexpr unsigned kMaxParts = 4;

// What the traps need, worked out once before the first line and only read afterwards, by every
// reader of the run.
struct RunSetup {
  const LineList* source = nullptr;
  int64_t line_count = 0;
  int trap_count = 0;
  bool token_mode = false;
  std::optional<TokenSplitter> splitter;
  const CharClasses* classes = nullptr;
  std::vector<TrapMatcher> matchers;
  // Input lines a match of each trap takes: down to its lowest field line.
  std::vector<int64_t> lines_taken;
  std::vector<std::vector<int>> columns;  // per trap, per field: the column, or -1
  // Per trap, where its fields begin in the run's lists of header and footer values.
  std::vector<size_t> first_value;
  size_t value_count = 0;
  // What a new record copies: the column and the header field's place in those lists.
  std::vector<std::pair<int, size_t>> header_columns;
  // Per column: the place in header_columns of the header field whose value a new record keeps
  // there (the last of those that fill the column), when fields of detail or footer traps fill
  // the column too; else -1. Only such columns need a later part to note what it wrote.
  std::vector<int> shared_header_column;
  // The traps as they were when the later parts began (none when the input is read in one piece).
  std::vector<TTrap> traps;
};

// Works out the table columns, header places and matchers of `setup` for the project's traps.
// `source` and `line_count` must be set; the table must have its columns.
void PrepareRunSetup(const TProject& project, const DataTable& table, RunSetup& setup);

// Whether the project's lines mean the same wherever the reading starts (see above).
bool CanReadInParts(const TProject& project, const RunSetup& setup);

// The trap script rule: a trap with a script lets the script decide, except for a line too short
// to hold the pattern at all in column mode. Throws VexlodeError for an answer that is not an
// integer.
int ApplyTrapScript(Workspace& ws, const TTrap& trap, int t, std::string_view line,
                    bool token_mode, size_t effective_length, int pattern_result);

// Asked at every progress point with the line reached; false ends the reading.
using ReadTick = std::function<bool(int64_t)>;

// Reads lines into records.
class RecordReader {
 public:
  // The first reader: its place is the workspace's CurrentLine, CurrentLevel and CurrentToken
  // (scripts read them), and its header and footer values are the fields' own.
  RecordReader(Workspace& workspace, const RunSetup& setup, DataTable& table,
               const AnalyzeOptions& options);

  // A reader of the part of the input from line `begin` on, for another thread: its place and
  // values are its own, and it never runs a script or touches the user interface.
  RecordReader(Workspace& workspace, const RunSetup& setup, DataTable& table, int64_t begin);

  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // Reads lines from the current one until `end` (or past it, when a match takes several
  // lines). At every progress point `tick(index)` is asked whether to go on.
  void Read(int64_t end, const ReadTick& tick);

  // Takes over the records of `part`, the reader of the lines from `begin` on, and goes on from
  // where it ended; `part_table` is left empty. Declines (returns false, nothing changed) when
  // any guess the part made about the state before its first line is not this reader's state.
  bool TakeOver(RecordReader& part, DataTable& part_table, int64_t begin);

  // After the last line: closes the last record; an input without a single match still yields
  // one record, with the header values.
  void EndRecords();

  const TokenList& tokens() const { return tokens_; }
  // Per column: some value was longer than the column and was cut.
  const std::vector<bool>& cut_columns() const { return cut_columns_; }
  int64_t line() const { return line_; }

 private:
  static int FieldCount(const TTrap& trap);

  // Whether every guess that `part`, the reader of the lines from `begin` on, made about the
  // state before its first line is this reader's state there.
  bool GuessesHold(const RecordReader& part, int64_t begin) const;
  void FillHeaderGaps(const RecordReader& part, size_t base);

  int TrapTest(int t, std::string_view line);
  void ProcessTrap(int t, int match, bool in_header, bool in_footer);
  void StartRecord();
  void PostRecord() { record_open_ = false; }
  bool NextTokenInLine();
  void SetCellAt(size_t row, int column, std::string_view value);
  void SetCell(int column, std::string_view value);
  void Store(int t, int f, int column, bool in_header, std::string_view value);
  void LogField(const TField& field, std::string_view value);
  bool OnlyTrimmed(const TField& field) const;

  Workspace& ws_;
  TProject& project_;
  const RunSetup& setup_;
  // The traps as the first reader reads them: the project's own, which scripts may change on the
  // way; a later part reads the copy taken when it began, which the window cannot change under it.
  const std::vector<TTrap>& traps_;
  DataTable& table_;
  const bool first_;
  int32_t own_line_ = 0;
  int32_t own_level_ = 0;
  int32_t own_token_ = 0;
  int32_t& line_;
  int32_t& level_;
  int32_t& token_;
  const bool logging_;
  // Sample runs note where each value was cut from.
  std::vector<SampleMark>* const marks_;

  // Header and footer values, per field in the order of RunSetup::first_value.
  std::vector<std::string> own_header_;
  std::vector<std::string> own_footer_;
  std::vector<std::string*> header_;
  std::vector<std::string*> footer_;
  // A later part: which of them it has set itself.
  std::vector<bool> header_met_;
  std::vector<bool> footer_met_;
  // A later part, per place in RunSetup::header_columns: how many of its first records wait for
  // that header value from before the part (it met the value after them).
  std::vector<size_t> header_gaps_;
  // A later part, per place in RunSetup::header_columns of a shared column: the rows among those
  // waiting in which the part's own fields wrote that column after the record began, ascending.
  std::vector<std::vector<size_t>> written_in_gaps_;
  // A later part: whether it put values into the record open before it, and which, in order.
  bool used_record_before_ = false;
  std::vector<std::pair<int, std::string>> values_for_record_before_;

  std::vector<bool> cut_columns_;
  TokenList tokens_;
  bool record_open_ = false;
  size_t open_row_ = 0;
  bool header_ended_ = false;
  std::string value_;  // reused for every extracted value
  std::string piece_;  // a further token of the "Create new record" options
};

// Reads the whole input: the first reader reads up to the first of `starts`, later parts from
// each of `starts` are read meanwhile on threads of their own, and the first reader takes each
// over in turn (or reads its lines itself, where the part guessed wrong or failed). `reserve`
// makes room in a part's table for the lines from `begin` to `end`. Progress, the stop request
// and every message stay on the calling thread.
// Returns how many parts were taken over.
int64_t ReadInParts(Workspace& ws, RunSetup& setup, RecordReader& first,
                    const std::vector<int64_t>& starts, const ReadTick& tick,
                    const std::function<void(DataTable&, int64_t, int64_t)>& reserve);

}  // namespace vexlode
