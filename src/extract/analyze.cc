#include "extract/analyze.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "extract/char_classes.h"
#include "extract/number_format.h"
#include "extract/reformat.h"
#include "extract/trap_pattern.h"
#include "project/workspace.h"
#include "table/table_structure.h"
#include "util/error.h"
#include "util/text_utils.h"

namespace vexlode {

namespace {

// A field script may look up fields whose own scripts look up fields; a lookup chain this deep
// can only be a script that calls itself, which would otherwise exhaust the stack.
constexpr int kMaxFieldLookupDepth = 64;

// A trap script's answer: an integer, optionally signed and surrounded by blanks.
std::optional<int> ReadScriptInteger(std::string_view text) {
  size_t i = 0;
  size_t end = text.size();
  while (i < end && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  while (end > i && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == end) return std::nullopt;
  int64_t value = 0;
  for (; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    if (value > int64_t{2147483648}) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 2147483647 || value < -2147483648LL) return std::nullopt;
  return static_cast<int>(value);
}

std::string Shortened(std::string_view text) {
  constexpr size_t kShown = 60;
  return text.size() <= kShown ? std::string(text) : std::string(text.substr(0, kShown)) + "...";
}

// The trap script rule: a trap with a script lets the script decide, except for a line too short
// to hold the pattern at all in column mode.
int ApplyTrapScript(Workspace& ws, const TTrap& trap, int t, std::string_view line,
                    bool token_mode, size_t effective_length, int pattern_result) {
  if (trap.Script.empty()) return pattern_result;
  if (!token_mode && line.size() < effective_length) return 0;
  const std::string answer =
      ws.scripts ? ws.scripts->RunScriptRoutine(trap.Script, std::string(line), -1, t)
                 : std::string(line);
  std::optional<int> result = ReadScriptInteger(answer);
  if (!result) {
    throw VexlodeError("The script \"" + trap.Script + "\" of trap \"" + trap.TrapName +
                       "\" returned \"" + Shortened(answer) + "\" for line " +
                       std::to_string(int64_t{ws.current_line} + 1) +
                       ", which is not an integer; a trap script must return a whole number "
                       "(greater than 0 when the line matches)");
  }
  return *result;
}

// Below this many lines a part, reading a report on several cores costs more than it saves.
constexpr int64_t kMinLinesPerPart = 10000;
// More parts than this gain little: joining them is done on one core.
constexpr unsigned kMaxParts = 4;

// The row of a record that was open before a later part's first line; only the part before it
// knows which row that is.
constexpr size_t kRecordBefore = SIZE_MAX;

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
  // The traps as they were when the later parts began (none when the input is read in one piece).
  std::vector<TTrap> traps;
};

// Reads lines into records. A run has one first reader, which starts at the first line on the
// program's thread; on a big report later parts of the input are read meanwhile by readers of
// their own, each into a table of its own, and the first reader takes their records over in
// order (TakeOver).
//
// A later part starts without knowing what came before its first line. It takes a record to be
// open there (a detail record usually runs on until the next one starts), keeps the values its
// first lines put into that record, and leaves the header values that records get before the
// part meets their header lines as gaps to fill. Taking the part over fills them in from where
// the reader before it ended; a part whose guess was wrong is read again instead.
class RecordReader {
 public:
  // The first reader: its place is the workspace's CurrentLine, CurrentLevel and CurrentToken
  // (scripts read them), and its header and footer values are the fields' own.
  RecordReader(Workspace& workspace, const RunSetup& setup, DataTable& table,
               const AnalyzeOptions& options)
      : ws_(workspace),
        project_(workspace.project),
        setup_(setup),
        traps_(workspace.project.Traps),
        table_(table),
        first_(true),
        line_(workspace.current_line),
        level_(workspace.current_level),
        token_(workspace.current_token),
        logging_(options.debug_log),
        marks_(options.sample_only ? options.sample_marks : nullptr) {
    header_.reserve(setup_.value_count);
    footer_.reserve(setup_.value_count);
    for (int t = 0; t < setup_.trap_count; ++t) {
      TTrap& trap = project_.Traps[static_cast<size_t>(t)];
      for (int f = 0; f < FieldCount(trap); ++f) {
        header_.push_back(&trap.Fields[static_cast<size_t>(f)].HeaderValue);
        footer_.push_back(&trap.Fields[static_cast<size_t>(f)].FooterValue);
      }
    }
    Begin();
  }

  // A reader of the part of the input from line `begin` on, for another thread: its place and
  // values are its own, and it never runs a script or touches the user interface.
  RecordReader(Workspace& workspace, const RunSetup& setup, DataTable& table, int64_t begin)
      : ws_(workspace),
        project_(workspace.project),
        setup_(setup),
        traps_(setup.traps),
        table_(table),
        first_(false),
        line_(own_line_),
        level_(own_level_),
        token_(own_token_),
        logging_(false),
        marks_(nullptr),
        own_header_(setup.value_count),
        own_footer_(setup.value_count),
        header_met_(setup.value_count, false),
        footer_met_(setup.value_count, false),
        header_gaps_(setup.header_columns.size(), 0) {
    for (size_t i = 0; i < setup_.value_count; ++i) {
      header_.push_back(&own_header_[i]);
      footer_.push_back(&own_footer_[i]);
    }
    Begin();
    line_ = static_cast<int32_t>(begin);
    record_open_ = true;
    open_row_ = kRecordBefore;
  }

  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // Reads lines from the current one until `end` (or past it, when a match takes several
  // lines). At every progress point `tick(index)` is asked whether to go on.
  template <typename Tick>
  void Read(int64_t end, Tick tick);

  // Takes over the records of `part`, the reader of the lines from `begin` on, and goes on from
  // where it ended; `part_table` is left empty. Declines (returns false, nothing changed) when
  // the part did not read what this reader would have: it must begin where this reader stands,
  // and may have relied on an open record only where there is one.
  bool TakeOver(RecordReader& part, DataTable& part_table, int64_t begin);

  // After the last line: closes the last record; an input without a single match still yields
  // one record, with the header values.
  void EndRecords();

  const TokenList& tokens() const { return tokens_; }
  // Per column: some value was longer than the column and was cut.
  const std::vector<bool>& cut_columns() const { return cut_columns_; }

 private:
  static int FieldCount(const TTrap& trap) { return std::clamp(trap.FieldCount, 0, kMaxFields); }

  void Begin() {
    cut_columns_.assign(static_cast<size_t>(table_.ColumnCount()), false);
    line_ = 0;
    level_ = 0;
  }

  int TrapTest(int t, std::string_view line) {
    const TrapMatcher& matcher = setup_.matchers[static_cast<size_t>(t)];
    const int pattern_result = matcher.Match(
        line, tokens_, setup_.splitter && setup_.splitter->bracket_mode(), *setup_.classes);
    return ApplyTrapScript(ws_, traps_[static_cast<size_t>(t)], t, line, setup_.token_mode,
                           matcher.effective_length(), pattern_result);
  }
  void ProcessTrap(int t, int match, bool in_header, bool in_footer);
  void StartRecord();
  void PostRecord() { record_open_ = false; }
  // Moves CurrentToken on (a script may have set it anywhere); false once it is past the line.
  bool NextTokenInLine() {
    if (token_ == INT32_MAX) return false;
    ++token_;
    return token_ >= 0 && static_cast<size_t>(token_) < tokens_.size();
  }
  void SetCellAt(size_t row, int column, std::string_view value) {
    // A value cut to its column's width is no longer what formatting made of it.
    if (value.size() > static_cast<size_t>(table_.ColumnWidth(column))) {
      cut_columns_[static_cast<size_t>(column)] = true;
    }
    table_.SetValue(row, column, value);
  }
  void SetCell(int column, std::string_view value) {
    if (open_row_ == kRecordBefore) {
      // The record open before this part's first line: the reader before it fills it in.
      used_record_before_ = true;
      values_for_record_before_.emplace_back(column, std::string(value));
      return;
    }
    SetCellAt(open_row_, column, value);
  }
  void Store(int t, int f, int column, bool in_header, std::string_view value);
  void LogField(const TField& field, std::string_view value) {
    if (logging_) {
      ws_.debug_log.push_back("Field '" + field.FieldName + "' = " + std::string(value));
    }
  }
  // Whether reformatting `field`'s value does no more than trim it (as ReformatValueInPlace would
  // with these settings).
  bool OnlyTrimmed(const TField& field) const {
    const int reformat = project_.TableReformat;
    return !field.Numeric && field.Casing == 0 && field.Remove.empty() && field.Replace.empty() &&
           field.LPart.empty() && field.RPart.empty() && field.Pad != 1 && field.Pad != 2 &&
           field.Script.empty() &&
           ((field.NumFormat.empty() && field.StrFormat.empty()) || (reformat != 1 && reformat != 3));
  }
  static std::string_view TrimmedCut(std::string_view value, int trim) {
    if (trim == 1 || trim == 3) {
      while (!value.empty() && static_cast<unsigned char>(value.front()) <= 32) value.remove_prefix(1);
    }
    if (trim == 2 || trim == 3) {
      while (!value.empty() && static_cast<unsigned char>(value.back()) <= 32) value.remove_suffix(1);
    }
    return value;
  }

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
  // that header value from before the part (it met the value after them); and whether it put
  // values into the record open before it, and which, in order.
  std::vector<size_t> header_gaps_;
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

void RecordReader::StartRecord() {
  open_row_ = table_.AppendRow();
  record_open_ = true;
  if (logging_) {
    ws_.debug_log.emplace_back();
    ws_.debug_log.push_back("New record #" + std::to_string(open_row_ + 1));
  }
  for (size_t i = 0; i < setup_.header_columns.size(); ++i) {
    const auto [column, slot] = setup_.header_columns[i];
    if (!first_ && !header_met_[slot]) {
      // The part's records up to this one wait for this value from before the part.
      header_gaps_[i] = open_row_ + 1;
      continue;
    }
    const std::string& header = *header_[slot];
    // A header value usually holds for many records: while it is the value the previous record
    // got, the new record shares that text instead of copying it.
    if (open_row_ > 0 && !header.empty()) {
      const std::string_view value =
          std::string_view(header).substr(0, static_cast<size_t>(table_.ColumnWidth(column)));
      if (table_.Value(open_row_ - 1, column) == value) {
        table_.ShareValue(open_row_, column, open_row_ - 1);
        continue;
      }
    }
    SetCellAt(open_row_, column, header);
  }
}

void RecordReader::Store(int t, int f, int column, bool in_header, std::string_view value) {
  if (!in_header && column >= 0) {
    if (!record_open_) StartRecord();
    SetCell(column, value);
  }
  const int kind = traps_[static_cast<size_t>(t)].Kind;
  if (kind != kHeader && kind != kFooter) return;
  const size_t slot = setup_.first_value[static_cast<size_t>(t)] + static_cast<size_t>(f);
  if (kind == kHeader) {
    header_[slot]->assign(value);
    if (!first_) header_met_[slot] = true;
  } else if (kind == kFooter) {
    footer_[slot]->assign(value);
    if (!first_) footer_met_[slot] = true;
  }
}

void RecordReader::ProcessTrap(int t, int match, bool in_header, bool in_footer) {
  const TTrap& trap = traps_[static_cast<size_t>(t)];
  const int field_count = FieldCount(trap);
  if (!in_header && !in_footer) {
    if (trap.NewRecord) {
      PostRecord();
      StartRecord();
    } else if (!record_open_ && field_count > 0) {
      StartRecord();
    } else if (open_row_ == kRecordBefore && field_count > 0) {
      // No record is started here only because one is taken to be open before this part.
      used_record_before_ = true;
    }
  }
  const LineList& source = *setup_.source;
  const int64_t line = line_;
  if (logging_) {
    ws_.debug_log.push_back(std::string(200, '-'));
    ws_.debug_log.push_back("Line match found at trap '" + trap.TrapName + "'" +
                            (in_header   ? " in section Header"
                             : in_footer ? " in section Footer"
                                         : " in section Detail") +
                            " level #" + std::to_string(level_));
    ws_.debug_log.emplace_back();
    ws_.debug_log.emplace_back(source.At(line));
    ws_.debug_log.emplace_back();
  }
  const std::vector<int>& columns = setup_.columns[static_cast<size_t>(t)];
  for (int f = 0; f < field_count; ++f) {
    const TField& field = trap.Fields[static_cast<size_t>(f)];
    const int column = columns[static_cast<size_t>(f)];
    // Worked out in 64 bits: a token number of -2147483648 read from a project is simply no token.
    token_ = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{field.Start} - 1, INT32_MIN, INT32_MAX - 1));
    if (setup_.token_mode) {
      value_.assign(tokens_.At(token_));
    } else {
      const std::string_view cut = CutFieldValue(source, line, match, trap, field);
      if (marks_ != nullptr && !cut.empty()) {
        const int64_t cut_line = line + (int64_t{field.Line} - trap.TrapLine);
        marks_->push_back({cut_line,
                           static_cast<size_t>(cut.data() - source.At(cut_line).data()),
                           cut.size()});
      }
      if (OnlyTrimmed(field)) {
        // Nothing but trimming: the value is a piece of the line itself, stored without a copy.
        const std::string_view value = TrimmedCut(cut, field.Trim);
        Store(t, f, column, in_header, value);
        LogField(field, value);
        continue;
      }
      value_.assign(cut);
    }
    ReformatValueInPlace(ws_, field, value_, t, f);
    Store(t, f, column, in_header, value_);
    LogField(field, value_);
    if (!setup_.token_mode) continue;
    if (field.NewRecord == 1) {
      // "For each following token": every further token of the line becomes a record of its own.
      for (;;) {
        PostRecord();
        StartRecord();
        if (!NextTokenInLine()) break;
        value_.assign(tokens_.At(token_));
        ReformatValueInPlace(ws_, field, value_, t, f);
        Store(t, f, column, in_header, value_);
        LogField(field, value_);
      }
    } else if (field.NewRecord == 2) {
      // "Append each following token to field": one value, the tokens joined by ",".
      // (Projects that use it are read by the first reader alone, which always knows its record.)
      while (NextTokenInLine()) {
        piece_.assign(tokens_.At(token_));
        ReformatValueInPlace(ws_, field, piece_, t, f);
        if (!in_header && column >= 0 && record_open_ && open_row_ != kRecordBefore) {
          value_.assign(table_.Value(open_row_, column));
        }
        value_ += ',';
        value_ += piece_;
        Store(t, f, column, in_header, value_);
        LogField(field, value_);
      }
    }
  }
}

template <typename Tick>
void RecordReader::Read(int64_t end, Tick tick) {
  const int64_t n = setup_.line_count;
  end = std::min(end, n);
  const int64_t interval = std::max<int64_t>(1, n / 25);
  const LineList& source = *setup_.source;
  while (line_ < end) {
    if (first_ && ws_.script_error) break;
    const int64_t index = line_;
    bool in_header = !header_ended_ && project_.HeaderLines != 0 && index < project_.HeaderLines;
    bool in_footer = project_.FooterLines != 0 && index >= n - project_.FooterLines;
    if (index % interval == 0 && !tick(index)) break;
    const std::string_view line = source.At(index);
    if (setup_.token_mode) setup_.splitter->Split(line, tokens_);

    bool processed = false;
    int last_matched = -1;
    int64_t consumed = 1;
    for (int t = 0; t < setup_.trap_count; ++t) {
      const int match = TrapTest(t, line);
      if (match <= 0) continue;
      const TTrap& trap = traps_[static_cast<size_t>(t)];
      if (trap.Kind == kHeader) {
        in_header = true;
      } else if (trap.Kind == kFooter) {
        in_footer = true;
      }
      if (in_header && trap.Kind != kHeader) {
        in_header = false;
        header_ended_ = true;
      } else if (in_footer && trap.Kind != kFooter) {
        in_footer = false;
      }
      last_matched = t;
      if (trap.Level != level_) continue;
      processed = true;
      if (t + 1 < setup_.trap_count &&
          traps_[static_cast<size_t>(t) + 1].Level > level_) {
        level_ = traps_[static_cast<size_t>(t) + 1].Level;
      }
      ProcessTrap(t, setup_.token_mode ? 1 : match, in_header, in_footer);
      consumed = std::max(consumed, setup_.lines_taken[static_cast<size_t>(t)]);
    }
    if (!processed && last_matched >= 0) {
      // A match on another level ends the nested section: read the same line again there.
      level_ = traps_[static_cast<size_t>(last_matched)].Level;
      continue;
    }
    const int64_t next = line_ + (setup_.token_mode ? 1 : consumed);
    line_ = static_cast<int32_t>(std::min<int64_t>(next, n));
  }
}

bool RecordReader::TakeOver(RecordReader& part, DataTable& part_table, int64_t begin) {
  // A later part starts at level 0 and with a record open; parts are only read for projects
  // whose traps are all on level 0.
  if (line_ != begin || level_ != 0 || (part.used_record_before_ && !record_open_)) return false;
  for (const auto& [column, value] : part.values_for_record_before_) {
    SetCellAt(open_row_, column, value);
  }
  const size_t base = table_.RowCount();
  table_.AppendRowsOf(part_table);
  // The header values as they stand here are what the part's first records lacked; all of a
  // column's gaps get the same value, so they share its text. Of two header fields that fill one
  // column, a record keeps the later one's value, so only the last such field's gaps are filled.
  const auto& headers = setup_.header_columns;
  for (size_t i = 0; i < headers.size(); ++i) {
    const auto [column, slot] = headers[i];
    if (part.header_gaps_[i] == 0 ||
        std::any_of(headers.begin() + static_cast<std::ptrdiff_t>(i) + 1, headers.end(),
                    [column = column](const auto& later) { return later.first == column; })) {
      continue;
    }
    SetCellAt(base, column, *header_[slot]);
    for (size_t row = 1; row < part.header_gaps_[i]; ++row) {
      table_.ShareValue(base + row, column, base);
    }
  }
  for (size_t c = 0; c < cut_columns_.size(); ++c) {
    if (part.cut_columns_[c]) cut_columns_[c] = true;
  }
  for (size_t slot = 0; slot < setup_.value_count; ++slot) {
    if (part.header_met_[slot]) header_[slot]->swap(*part.header_[slot]);
    if (part.footer_met_[slot]) footer_[slot]->swap(*part.footer_[slot]);
  }
  if (part.open_row_ != kRecordBefore) {
    open_row_ = base + part.open_row_;
    record_open_ = part.record_open_;
  }
  line_ = part.line_;
  level_ = part.level_;
  token_ = part.token_;
  header_ended_ = header_ended_ || part.header_ended_;
  return true;
}

void RecordReader::EndRecords() {
  PostRecord();
  if (table_.RowCount() > 0) return;
  open_row_ = table_.AppendRow();
  for (const auto& [column, slot] : setup_.header_columns) {
    SetCellAt(open_row_, column, *header_[slot]);
  }
}

class AnalyzeRun : public ScriptRunState {
 public:
  AnalyzeRun(Workspace& workspace, const AnalyzeOptions& options)
      : ws_(workspace), project_(workspace.project), table_(workspace.table), options_(options) {}

  bool Run();

  // ScriptRunState
  std::string_view AnalyzedLine(int64_t index) const override { return source_->At(index); }
  int64_t AnalyzedLineCount() const override { return static_cast<int64_t>(source_->size()); }
  std::string CurrentLineToken(int64_t index) const override {
    return reader_ ? std::string(reader_->tokens().At(index)) : std::string();
  }
  std::string FieldByName(const std::string& name) override;

 private:
  void Prepare();
  void ReserveTable(DataTable& table, int64_t begin, int64_t end);
  std::vector<int64_t> PartStarts() const;
  void LineLoop();
  bool Tick(int64_t lines_read);
  void FormattingPass();
  bool ExtractionFormattedColumn(const TField& field) const;
  void RunRoutine(const std::string& name);

  Workspace& ws_;
  TProject& project_;
  DataTable& table_;
  AnalyzeOptions options_;

  const LineList* source_ = &ws_.input;
  LineList sample_lines_;
  RunSetup setup_;
  std::optional<RecordReader> reader_;
  int lookup_depth_ = 0;
};

void AnalyzeRun::Prepare() {
  // Everything that can be refused is checked before the table is touched.
  setup_.token_mode = !project_.Delimiters.empty();
  if (setup_.token_mode) setup_.splitter.emplace(DecodeDelimiters(project_.Delimiters));
  if (options_.sample_only) {
    sample_lines_.SetText(project_.Sample);
    source_ = &sample_lines_;
  }
  setup_.source = source_;
  setup_.line_count = static_cast<int64_t>(source_->size());
  const int trap_count = std::clamp(project_.TrapCount, 0, kMaxTraps);
  setup_.trap_count = trap_count;

  BuildTableStructure(ws_, table_);
  ReserveTable(table_, 0, setup_.line_count);
  ws_.script_error = false;
  for (int t = 0; t < trap_count; ++t) {
    for (TField& field : project_.Traps[static_cast<size_t>(t)].Fields) {
      field.HeaderValue.clear();
      field.FooterValue.clear();
    }
  }

  setup_.classes = &CurrentCharClasses();
  setup_.matchers.reserve(static_cast<size_t>(trap_count));
  setup_.columns.resize(static_cast<size_t>(trap_count));
  setup_.lines_taken.assign(static_cast<size_t>(trap_count), 1);
  for (int t = 0; t < trap_count; ++t) {
    const TTrap& trap = project_.Traps[static_cast<size_t>(t)];
    setup_.matchers.emplace_back(trap, setup_.token_mode);
    setup_.first_value.push_back(setup_.value_count);
    const int field_count = std::clamp(trap.FieldCount, 0, kMaxFields);
    for (int f = 0; f < field_count; ++f) {
      const TField& field = trap.Fields[static_cast<size_t>(f)];
      setup_.lines_taken[static_cast<size_t>(t)] = std::max(
          setup_.lines_taken[static_cast<size_t>(t)], int64_t{field.Line} - trap.TrapLine + 1);
      const int column = table_.FindColumn(field.FieldName);
      setup_.columns[static_cast<size_t>(t)].push_back(column);
      if (trap.Kind == kHeader && column >= 0) {
        setup_.header_columns.emplace_back(column, setup_.value_count);
      }
      ++setup_.value_count;
    }
  }
  reader_.emplace(ws_, setup_, table_, options_);
}

void AnalyzeRun::ReserveTable(DataTable& table, int64_t begin, int64_t end) {
  // Records rarely outnumber the lines, and their values are cut from the lines: reserving that
  // much up front spares the table from copying itself over and over while it grows. Only the
  // part that gets filled is ever touched, so an unused reservation costs no memory.
  if (end <= begin) return;
  const std::string_view first = source_->At(begin);
  const std::string_view last = source_->At(end - 1);
  // The lines lie back to back: the stretch from the first to the end of the last holds them.
  const size_t characters = static_cast<size_t>(last.data() + last.size() - first.data());
  try {
    table.Reserve(static_cast<size_t>(end - begin), characters);
  } catch (const std::bad_alloc&) {
    // Growing as needed works as well, only slower.
  } catch (const std::length_error&) {
  }
}

void AnalyzeRun::RunRoutine(const std::string& name) {
  if (!name.empty() && ws_.scripts) ws_.scripts->RunScriptRoutine(name, std::string(), -1, -1);
}

std::vector<int64_t> AnalyzeRun::PartStarts() const {
  // Scripts run on the program's thread alone and may read anything a line changed; levels make
  // a line's meaning depend on the sections before it; "Append each following token" reads the
  // record it adds to. A project using any of them is read in one piece, as are runs that log or
  // mark what they cut.
  if (options_.sample_only || options_.debug_log) return {};
  for (int t = 0; t < setup_.trap_count; ++t) {
    const TTrap& trap = project_.Traps[static_cast<size_t>(t)];
    if (!trap.Script.empty() || trap.Level != 0) return {};
    for (int f = 0; f < std::clamp(trap.FieldCount, 0, kMaxFields); ++f) {
      const TField& field = trap.Fields[static_cast<size_t>(f)];
      if (!field.Script.empty() || (setup_.token_mode && field.NewRecord == 2)) return {};
    }
  }
  const int64_t n = setup_.line_count;
  // The header lines at the top are read by the first reader: they depend on what came before.
  const int64_t first = std::max<int64_t>(1, project_.HeaderLines);
  std::vector<int64_t> starts;
  if (!options_.part_starts.empty()) {
    for (int64_t start : options_.part_starts) {
      if (start >= first && start < n && (starts.empty() || start > starts.back())) {
        starts.push_back(start);
      }
    }
    return starts;
  }
  const unsigned cores = std::thread::hardware_concurrency();
  const int64_t lines = n - first;
  const int64_t parts = std::min<int64_t>(std::min(cores, kMaxParts), lines / kMinLinesPerPart);
  for (int64_t k = 1; k < parts; ++k) starts.push_back(first + lines * k / parts);
  return starts;
}

bool AnalyzeRun::Tick(int64_t lines_read) {
  ws_.ui->ProcessEvents();
  if (ws_.stop_requested) return false;
  const int64_t n = setup_.line_count;
  const int64_t percent = n > 1 ? std::min<int64_t>(100, lines_read * 100 / (n - 1)) : 0;
  ws_.ui->ShowStatus("Scanning line " + std::to_string(lines_read + 1) + " of " +
                     std::to_string(n) + ",  " + std::to_string(percent) + "% done");
  return true;
}

void AnalyzeRun::LineLoop() {
  const int64_t n = setup_.line_count;
  const std::vector<int64_t> starts = PartStarts();
  if (starts.empty()) {
    reader_->Read(n, [this](int64_t index) { return Tick(index); });
    return;
  }

  // Later parts of the input are read on other cores meanwhile, each into a table of its own.
  setup_.traps.assign(project_.Traps.begin(), project_.Traps.begin() + setup_.trap_count);
  struct Part {
    int64_t begin = 0;
    int64_t end = 0;
    DataTable table;
    std::optional<RecordReader> reader;
    std::atomic<int64_t> at{0};  // the line it has come to, for the progress shown
    bool done = false;           // guarded by `mutex`
    std::exception_ptr failure;
  };
  std::vector<std::unique_ptr<Part>> parts;
  for (size_t k = 0; k < starts.size(); ++k) {
    auto part = std::make_unique<Part>();
    part->begin = starts[k];
    part->end = k + 1 < starts.size() ? starts[k + 1] : n;
    part->at = part->begin;
    part->table.SetColumns(table_.Columns());
    part->reader.emplace(ws_, setup_, part->table, part->begin);
    parts.push_back(std::move(part));
  }
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable finished;
  std::vector<std::thread> threads;
  // However this ends, no part is still reading once the run goes on.
  struct Joiner {
    std::atomic<bool>& stop;
    std::vector<std::thread>& threads;
    ~Joiner() {
      stop = true;
      for (std::thread& thread : threads) thread.join();
    }
  } joiner{stop, threads};
  for (auto& owned : parts) {
    Part& part = *owned;
    const auto read_part = [this, &part, &stop, &mutex, &finished] {
      try {
        ReserveTable(part.table, part.begin, part.end);
        part.reader->Read(part.end, [&part, &stop](int64_t index) {
          part.at.store(index, std::memory_order_relaxed);
          return !stop.load(std::memory_order_relaxed);
        });
      } catch (...) {
        part.failure = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        part.done = true;
      }
      finished.notify_all();
    };
    try {
      threads.emplace_back(read_part);
    } catch (const std::system_error&) {
      // No thread to spare: the first reader reads this part itself.
      part.failure = std::current_exception();
      part.done = true;
    }
  }

  // All lines read so far, by every reader, for the progress shown.
  const auto lines_read = [&](int64_t first_reader_at) {
    int64_t read = first_reader_at;
    for (const auto& part : parts) read += part->at.load(std::memory_order_relaxed) - part->begin;
    return read;
  };
  const auto tick = [&](int64_t index) {
    if (Tick(lines_read(index))) return true;
    stop = true;
    return false;
  };
  reader_->Read(starts.front(), tick);
  for (auto& owned : parts) {
    Part& part = *owned;
    if (ws_.stop_requested || ws_.script_error) break;
    {
      std::unique_lock<std::mutex> lock(mutex);
      while (!part.done) {
        finished.wait_for(lock, std::chrono::milliseconds(100));
        if (part.done) break;
        lock.unlock();
        const bool go_on = tick(ws_.current_line);
        lock.lock();
        if (!go_on) break;
      }
      if (!part.done) break;
    }
    // A part that failed, or guessed wrong what came before it, is read again here, where its
    // failure is reported as any other.
    if (part.failure || !reader_->TakeOver(*part.reader, part.table, part.begin)) {
      reader_->Read(part.end, tick);
    }
    // The first reader's place counts these lines from here on.
    part.at = part.begin;
    part.table = DataTable();
  }
}

bool AnalyzeRun::ExtractionFormattedColumn(const TField& field) const {
  // Without a query stage the column holds only values that extraction produced. When every
  // field feeding it formats exactly as this one, with nothing after the number format that could
  // change the text (a mask, a script, the joined tokens of "Append each following token"),
  // formatting its values again would give the same texts, so the column can be left as it is.
  // A value cut to the column's width is an exception: formatting may read it differently.
  if (ws_.query_stage && project_.SQLOrder != 0) return false;
  const int column = table_.FindColumn(field.FieldName);
  if (column < 0 || column >= static_cast<int>(reader_->cut_columns().size()) ||
      reader_->cut_columns()[static_cast<size_t>(column)]) {
    return false;
  }
  for (int t = 0; t < setup_.trap_count; ++t) {
    const TTrap& trap = project_.Traps[static_cast<size_t>(t)];
    const int field_count = std::clamp(trap.FieldCount, 0, kMaxFields);
    for (int f = 0; f < field_count; ++f) {
      const TField& other = trap.Fields[static_cast<size_t>(f)];
      if (!EqualsIgnoreCase(other.FieldName, field.FieldName)) continue;
      if (other.NumFormat != field.NumFormat || !other.StrFormat.empty() || !other.Script.empty() ||
          (setup_.token_mode && other.NewRecord == 2)) {
        return false;
      }
    }
  }
  return true;
}

void AnalyzeRun::FormattingPass() {
  if (project_.TableReformat != 1 && project_.TableReformat != 3) return;
  std::string formatted;
  for (int t = 0; t < setup_.trap_count; ++t) {
    const TTrap& trap = project_.Traps[static_cast<size_t>(t)];
    const int field_count = std::clamp(trap.FieldCount, 0, kMaxFields);
    for (int f = 0; f < field_count; ++f) {
      const TField& field = trap.Fields[static_cast<size_t>(f)];
      if (!field.Numeric || field.NumFormat.empty()) continue;
      const int column = table_.FindColumn(field.FieldName);
      if (column < 0) continue;
      // Extraction formatted these values already. Formatting them again must not destroy them:
      // a hexadecimal value would be read back as a decimal number, and a value that is no longer
      // a number (money, a masked text) as 0. What is left to format are the plain numbers that
      // the queries produced, such as sums and averages.
      const char conversion = NumberFormatConversion(field.NumFormat);
      if (conversion == 0 || conversion == 'x') continue;
      if (ExtractionFormattedColumn(field)) continue;
      for (size_t row = 0; row < table_.RowCount(); ++row) {
        const std::string_view value = table_.Value(row, column);
        if (IsFixedFormatResult(field.NumFormat, value)) continue;
        double number = 0;
        if (!ParseNumber(value, number)) continue;
        if (FormatNumberValue(field.NumFormat, number, formatted) && formatted != value) {
          table_.SetValue(row, column, formatted);
        }
      }
    }
  }
}

std::string AnalyzeRun::FieldByName(const std::string& name) {
  if (lookup_depth_ >= kMaxFieldLookupDepth) {
    throw VexlodeError("GetFieldByName(\"" + name +
                       "\") is called again and again from the field scripts it runs");
  }
  ++lookup_depth_;
  std::string result;
  try {
    for (int t = 0; t < setup_.trap_count; ++t) {
      TTrap& trap = project_.Traps[static_cast<size_t>(t)];
      const int field_count = std::clamp(trap.FieldCount, 0, kMaxFields);
      for (int f = 0; f < field_count; ++f) {
        TField& field = trap.Fields[static_cast<size_t>(f)];
        if (!EqualsIgnoreCase(field.FieldName, name)) continue;
        std::string value(CutColumns(source_->At(int64_t{ws_.current_line} + field.Line),
                                     field.Start, field.Length));
        ReformatValueInPlace(ws_, field, value, t, f);
        result = std::move(value);
        break;
      }
    }
  } catch (...) {
    --lookup_depth_;
    throw;
  }
  --lookup_depth_;
  return result;
}

bool AnalyzeRun::Run() {
  const auto started = std::chrono::steady_clock::now();
  ws_.analyzing = true;
  ws_.stop_requested = false;
  ws_.ui->ProcessEvents();
  ws_.debug_log.clear();
  if (options_.debug_log) ws_.debug_log.push_back("Analyze started");
  if (options_.sample_only && options_.sample_marks != nullptr) options_.sample_marks->clear();

  bool ok = true;
  bool prepared = false;
  bool run_begun = false;
  try {
    Prepare();
    prepared = true;
    if (ws_.scripts) {
      ws_.scripts->BeginRun();
      run_begun = true;
    }
    ws_.run_state = this;
    RunRoutine(project_.Init);
    LineLoop();
    reader_->EndRecords();
    if (ws_.query_stage) ws_.query_stage(ws_);
    RunRoutine(project_.Shut);
    FormattingPass();
    if (ws_.input.Changed()) {
      throw VexlodeError(
          "The input report was cut short by another program while it was being analyzed, so "
          "the data table is incomplete. Load the report again and analyze it again.");
    }
  } catch (const VexlodeError& error) {
    ok = false;
    ws_.ui->ShowMessage(MessageKind::kError, error.what());
  } catch (const std::bad_alloc&) {
    ok = false;
    ws_.ui->ShowMessage(MessageKind::kError, "Not enough memory to analyze the input");
  } catch (const std::exception& error) {
    ok = false;
    ws_.ui->ShowMessage(MessageKind::kError, error.what());
  }
  // Back to idle, however the run ended.
  ws_.run_state = nullptr;
  if (run_begun) ws_.scripts->EndRun();
  table_.set_current_row(0);
  ws_.ui->ShowStatus("");
  if (prepared) project_.Saved = false;
  if (options_.debug_log) {
    const double elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    std::string shown;
    FormatFloat("1.2n", elapsed, shown);
    ws_.debug_log.emplace_back();
    ws_.debug_log.push_back("Analyze done in " + shown + " ms");
  }
  ws_.analyzing = false;
  if (ws_.script_error) ok = false;
  if (ok && ws_.preview_refresh) {
    try {
      ws_.preview_refresh(ws_);
    } catch (const std::exception& error) {
      ws_.ui->ShowMessage(MessageKind::kError, error.what());
      ok = false;
    }
  }
  return ok;
}

}  // namespace

bool AnalyzeInput(Workspace& workspace, const AnalyzeOptions& options) {
  AnalyzeRun run(workspace, options);
  return run.Run();
}

int TrapTest(Workspace& workspace, int trap, std::string_view line) {
  const TProject& project = workspace.project;
  if (trap < 0 || trap >= std::clamp(project.TrapCount, 0, kMaxTraps)) return 0;
  const bool token_mode = !project.Delimiters.empty();
  TokenList tokens;
  bool bracket = false;
  if (token_mode) {
    TokenSplitter splitter(DecodeDelimiters(project.Delimiters));
    splitter.Split(line, tokens);
    bracket = splitter.bracket_mode();
  }
  const TrapMatcher matcher(project.Traps[static_cast<size_t>(trap)], token_mode);
  const int pattern_result = matcher.Match(line, tokens, bracket, CurrentCharClasses());
  return ApplyTrapScript(workspace, project.Traps[static_cast<size_t>(trap)], trap, line,
                         token_mode, matcher.effective_length(), pattern_result);
}

int FirstMatchingLine(Workspace& workspace, int trap, const LineList& lines) {
  const TProject& project = workspace.project;
  if (trap < 0 || trap >= std::clamp(project.TrapCount, 0, kMaxTraps)) return -1;
  const TrapMatcher matcher(project.Traps[static_cast<size_t>(trap)], /*token_mode=*/false);
  const CharClasses& classes = CurrentCharClasses();
  const TokenList no_tokens;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int pattern_result = matcher.Match(lines[i], no_tokens, false, classes);
    try {
      if (ApplyTrapScript(workspace, project.Traps[static_cast<size_t>(trap)], trap, lines[i],
                          false, matcher.effective_length(), pattern_result) > 0) {
        return static_cast<int>(i);
      }
    } catch (const VexlodeError&) {
      // Not a match; the analyze run reports such an answer when it meets it.
    }
  }
  return -1;
}

void RequestStopAnalyze(Workspace& workspace) {
  workspace.stop_requested = true;
  workspace.analyzing = false;
}

}  // namespace vexlode
