#include "extract/analyze.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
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
int ApplyTrapScript(Workspace& ws, int t, std::string_view line, bool token_mode,
                    size_t effective_length, int pattern_result) {
  const TTrap& trap = ws.project.Traps[static_cast<size_t>(t)];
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

class AnalyzeRun : public ScriptRunState {
 public:
  AnalyzeRun(Workspace& workspace, const AnalyzeOptions& options)
      : ws_(workspace), project_(workspace.project), table_(workspace.table), options_(options) {}

  bool Run();

  // ScriptRunState
  std::string_view AnalyzedLine(int64_t index) const override { return source_->At(index); }
  int64_t AnalyzedLineCount() const override { return static_cast<int64_t>(source_->size()); }
  std::string CurrentLineToken(int64_t index) const override {
    return std::string(tokens_.At(index));
  }
  std::string FieldByName(const std::string& name) override;

 private:
  void Prepare();
  void ReserveTable();
  void LineLoop();
  void EndRecords();
  void FormattingPass();
  bool ExtractionFormattedColumn(const TField& field) const;
  void RunRoutine(const std::string& name);

  int TrapTest(int t, std::string_view line);
  void ProcessTrap(int t, int match, bool in_header, bool in_footer);
  void StartRecord();
  void PostRecord() { record_open_ = false; }
  // Moves CurrentToken on (a script may have set it anywhere); false once it is past the line.
  bool NextTokenInLine() {
    if (ws_.current_token == INT32_MAX) return false;
    ++ws_.current_token;
    return ws_.current_token >= 0 && static_cast<size_t>(ws_.current_token) < tokens_.size();
  }
  void SetCell(int column, std::string_view value) {
    // A value cut to its column's width is no longer what formatting made of it.
    if (value.size() > static_cast<size_t>(table_.ColumnWidth(column))) {
      cut_columns_[static_cast<size_t>(column)] = true;
    }
    table_.SetValue(open_row_, column, value);
  }
  void Store(TField& field, int kind, int column, bool in_header, std::string_view value);
  void LogField(const TField& field, std::string_view value);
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
  bool logging() const { return options_.debug_log; }

  Workspace& ws_;
  TProject& project_;
  DataTable& table_;
  AnalyzeOptions options_;
  // Sample runs note where each value was cut from (declared after options_, which it reads).
  const bool marking_ = options_.sample_only && options_.sample_marks != nullptr;

  const LineList* source_ = &ws_.input;
  LineList sample_lines_;
  int trap_count_ = 0;
  bool token_mode_ = false;
  std::optional<TokenSplitter> splitter_;
  const CharClasses* classes_ = nullptr;
  std::vector<TrapMatcher> matchers_;
  // Input lines a match of each trap takes: down to its lowest field line.
  std::vector<int64_t> lines_taken_;
  std::vector<std::vector<int>> columns_;  // per trap, per field: the column, or -1
  std::vector<std::pair<int, const TField*>> header_columns_;  // what StartRecord copies
  std::vector<bool> cut_columns_;  // per column: some value was longer than the column

  TokenList tokens_;
  bool record_open_ = false;
  size_t open_row_ = 0;
  std::string value_;  // reused for every extracted value
  std::string piece_;  // a further token of the "Create new record" options
  int lookup_depth_ = 0;
};

void AnalyzeRun::Prepare() {
  // Everything that can be refused is checked before the table is touched.
  token_mode_ = !project_.Delimiters.empty();
  if (token_mode_) splitter_.emplace(DecodeDelimiters(project_.Delimiters));
  if (options_.sample_only) {
    sample_lines_.SetText(project_.Sample);
    source_ = &sample_lines_;
  }
  trap_count_ = std::clamp(project_.TrapCount, 0, kMaxTraps);

  BuildTableStructure(ws_, table_);
  ReserveTable();
  ws_.script_error = false;
  for (int t = 0; t < trap_count_; ++t) {
    for (TField& field : project_.Traps[static_cast<size_t>(t)].Fields) {
      field.HeaderValue.clear();
      field.FooterValue.clear();
    }
  }

  cut_columns_.assign(static_cast<size_t>(table_.ColumnCount()), false);
  ws_.current_line = 0;
  ws_.current_level = 0;
  classes_ = &CurrentCharClasses();
  matchers_.reserve(static_cast<size_t>(trap_count_));
  columns_.resize(static_cast<size_t>(trap_count_));
  lines_taken_.assign(static_cast<size_t>(trap_count_), 1);
  for (int t = 0; t < trap_count_; ++t) {
    const TTrap& trap = project_.Traps[static_cast<size_t>(t)];
    matchers_.emplace_back(trap, token_mode_);
    const int field_count = std::clamp(trap.FieldCount, 0, kMaxFields);
    for (int f = 0; f < field_count; ++f) {
      const TField& field = trap.Fields[static_cast<size_t>(f)];
      lines_taken_[static_cast<size_t>(t)] = std::max(lines_taken_[static_cast<size_t>(t)],
                                                      int64_t{field.Line} - trap.TrapLine + 1);
      const int column = table_.FindColumn(field.FieldName);
      columns_[static_cast<size_t>(t)].push_back(column);
      if (trap.Kind == kHeader && column >= 0) header_columns_.emplace_back(column, &field);
    }
  }
}

void AnalyzeRun::ReserveTable() {
  // Records rarely outnumber the lines, and their values are cut from the lines: reserving that
  // much up front spares the table from copying itself over and over while it grows. Only the
  // part that gets filled is ever touched, so an unused reservation costs no memory.
  size_t characters = 0;
  for (size_t i = 0; i < source_->size(); ++i) characters += (*source_)[i].size();
  try {
    table_.Reserve(source_->size(), characters);
  } catch (const std::bad_alloc&) {
    // Growing as needed works as well, only slower.
  } catch (const std::length_error&) {
  }
}

void AnalyzeRun::RunRoutine(const std::string& name) {
  if (!name.empty() && ws_.scripts) ws_.scripts->RunScriptRoutine(name, std::string(), -1, -1);
}

void AnalyzeRun::StartRecord() {
  open_row_ = table_.AppendRow();
  record_open_ = true;
  if (logging()) {
    ws_.debug_log.emplace_back();
    ws_.debug_log.push_back("New record #" + std::to_string(open_row_ + 1));
  }
  for (const auto& [column, field] : header_columns_) {
    // A header value usually holds for many records: while it is the value the previous record
    // got, the new record shares that text instead of copying it.
    if (open_row_ > 0 && !field->HeaderValue.empty()) {
      const std::string_view value = std::string_view(field->HeaderValue)
                                         .substr(0, static_cast<size_t>(table_.ColumnWidth(column)));
      if (table_.Value(open_row_ - 1, column) == value) {
        table_.ShareValue(open_row_, column, open_row_ - 1);
        continue;
      }
    }
    SetCell(column, field->HeaderValue);
  }
}

void AnalyzeRun::Store(TField& field, int kind, int column, bool in_header,
                       std::string_view value) {
  if (!in_header && column >= 0) {
    if (!record_open_) StartRecord();
    SetCell(column, value);
  }
  if (kind == kHeader) {
    field.HeaderValue.assign(value);
  } else if (kind == kFooter) {
    field.FooterValue.assign(value);
  }
}

void AnalyzeRun::LogField(const TField& field, std::string_view value) {
  if (logging()) ws_.debug_log.push_back("Field '" + field.FieldName + "' = " + std::string(value));
}

int AnalyzeRun::TrapTest(int t, std::string_view line) {
  const TrapMatcher& matcher = matchers_[static_cast<size_t>(t)];
  const int pattern_result =
      matcher.Match(line, tokens_, splitter_ && splitter_->bracket_mode(), *classes_);
  return ApplyTrapScript(ws_, t, line, token_mode_, matcher.effective_length(), pattern_result);
}

void AnalyzeRun::ProcessTrap(int t, int match, bool in_header, bool in_footer) {
  TTrap& trap = project_.Traps[static_cast<size_t>(t)];
  const int field_count = std::clamp(trap.FieldCount, 0, kMaxFields);
  if (!in_header && !in_footer) {
    if (trap.NewRecord) {
      PostRecord();
      StartRecord();
    } else if (!record_open_ && field_count > 0) {
      StartRecord();
    }
  }
  const int64_t line = ws_.current_line;
  if (logging()) {
    ws_.debug_log.push_back(std::string(200, '-'));
    ws_.debug_log.push_back("Line match found at trap '" + trap.TrapName + "'" +
                            (in_header   ? " in section Header"
                             : in_footer ? " in section Footer"
                                         : " in section Detail") +
                            " level #" + std::to_string(ws_.current_level));
    ws_.debug_log.emplace_back();
    ws_.debug_log.emplace_back(source_->At(line));
    ws_.debug_log.emplace_back();
  }
  const std::vector<int>& columns = columns_[static_cast<size_t>(t)];
  for (int f = 0; f < field_count; ++f) {
    TField& field = trap.Fields[static_cast<size_t>(f)];
    const int column = columns[static_cast<size_t>(f)];
    // Worked out in 64 bits: a token number of -2147483648 read from a project is simply no token.
    ws_.current_token = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{field.Start} - 1, INT32_MIN, INT32_MAX - 1));
    if (token_mode_) {
      value_.assign(tokens_.At(ws_.current_token));
    } else {
      const std::string_view cut = CutFieldValue(*source_, line, match, trap, field);
      if (marking_ && !cut.empty()) {
        const int64_t cut_line = line + (int64_t{field.Line} - trap.TrapLine);
        options_.sample_marks->push_back(
            {cut_line, static_cast<size_t>(cut.data() - source_->At(cut_line).data()),
             cut.size()});
      }
      if (OnlyTrimmed(field)) {
        // Nothing but trimming: the value is a piece of the line itself, stored without a copy.
        const std::string_view value = TrimmedCut(cut, field.Trim);
        Store(field, trap.Kind, column, in_header, value);
        LogField(field, value);
        continue;
      }
      value_.assign(cut);
    }
    ReformatValueInPlace(ws_, field, value_, t, f);
    Store(field, trap.Kind, column, in_header, value_);
    LogField(field, value_);
    if (!token_mode_) continue;
    if (field.NewRecord == 1) {
      // "For each following token": every further token of the line becomes a record of its own.
      for (;;) {
        PostRecord();
        StartRecord();
        if (!NextTokenInLine()) break;
        value_.assign(tokens_.At(ws_.current_token));
        ReformatValueInPlace(ws_, field, value_, t, f);
        Store(field, trap.Kind, column, in_header, value_);
        LogField(field, value_);
      }
    } else if (field.NewRecord == 2) {
      // "Append each following token to field": one value, the tokens joined by ",".
      while (NextTokenInLine()) {
        piece_.assign(tokens_.At(ws_.current_token));
        ReformatValueInPlace(ws_, field, piece_, t, f);
        if (!in_header && column >= 0 && record_open_) {
          value_.assign(table_.Value(open_row_, column));
        }
        value_ += ',';
        value_ += piece_;
        Store(field, trap.Kind, column, in_header, value_);
        LogField(field, value_);
      }
    }
  }
}

void AnalyzeRun::LineLoop() {
  const int64_t n = static_cast<int64_t>(source_->size());
  const int64_t interval = std::max<int64_t>(1, n / 25);
  bool header_ended = false;
  while (ws_.current_line < n) {
    if (ws_.script_error) break;
    const int64_t index = ws_.current_line;
    bool in_header = !header_ended && project_.HeaderLines != 0 && index < project_.HeaderLines;
    bool in_footer = project_.FooterLines != 0 && index >= n - project_.FooterLines;
    if (index % interval == 0) {
      ws_.ui->ProcessEvents();
      if (ws_.stop_requested) break;
      const int64_t percent = n > 1 ? index * 100 / (n - 1) : 0;
      ws_.ui->ShowStatus("Scanning line " + std::to_string(index + 1) + " of " + std::to_string(n) +
                         ",  " + std::to_string(percent) + "% done");
    }
    const std::string_view line = source_->At(index);
    if (token_mode_) splitter_->Split(line, tokens_);

    bool processed = false;
    int last_matched = -1;
    int64_t consumed = 1;
    for (int t = 0; t < trap_count_; ++t) {
      const int match = TrapTest(t, line);
      if (match <= 0) continue;
      const TTrap& trap = project_.Traps[static_cast<size_t>(t)];
      if (trap.Kind == kHeader) {
        in_header = true;
      } else if (trap.Kind == kFooter) {
        in_footer = true;
      }
      if (in_header && trap.Kind != kHeader) {
        in_header = false;
        header_ended = true;
      } else if (in_footer && trap.Kind != kFooter) {
        in_footer = false;
      }
      last_matched = t;
      if (trap.Level != ws_.current_level) continue;
      processed = true;
      if (t + 1 < trap_count_ &&
          project_.Traps[static_cast<size_t>(t) + 1].Level > ws_.current_level) {
        ws_.current_level = project_.Traps[static_cast<size_t>(t) + 1].Level;
      }
      ProcessTrap(t, token_mode_ ? 1 : match, in_header, in_footer);
      consumed = std::max(consumed, lines_taken_[static_cast<size_t>(t)]);
    }
    if (!processed && last_matched >= 0) {
      // A match on another level ends the nested section: read the same line again there.
      ws_.current_level = project_.Traps[static_cast<size_t>(last_matched)].Level;
      continue;
    }
    const int64_t next = ws_.current_line + (token_mode_ ? 1 : consumed);
    ws_.current_line = static_cast<int32_t>(std::min<int64_t>(next, n));
  }
}

void AnalyzeRun::EndRecords() {
  PostRecord();
  if (table_.RowCount() == 0) {
    // Even an input without a single match yields one record, with the header values.
    open_row_ = table_.AppendRow();
    for (int t = 0; t < trap_count_; ++t) {
      const TTrap& trap = project_.Traps[static_cast<size_t>(t)];
      if (trap.Kind != kHeader) continue;
      const int field_count = std::clamp(trap.FieldCount, 0, kMaxFields);
      for (int f = 0; f < field_count; ++f) {
        const TField& field = trap.Fields[static_cast<size_t>(f)];
        const int column = table_.FindColumn(field.FieldName);
        if (column >= 0) SetCell(column, field.HeaderValue);
      }
    }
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
  if (column < 0 || column >= static_cast<int>(cut_columns_.size()) ||
      cut_columns_[static_cast<size_t>(column)]) {
    return false;
  }
  for (int t = 0; t < trap_count_; ++t) {
    const TTrap& trap = project_.Traps[static_cast<size_t>(t)];
    const int field_count = std::clamp(trap.FieldCount, 0, kMaxFields);
    for (int f = 0; f < field_count; ++f) {
      const TField& other = trap.Fields[static_cast<size_t>(f)];
      if (!EqualsIgnoreCase(other.FieldName, field.FieldName)) continue;
      if (other.NumFormat != field.NumFormat || !other.StrFormat.empty() || !other.Script.empty() ||
          (token_mode_ && other.NewRecord == 2)) {
        return false;
      }
    }
  }
  return true;
}

void AnalyzeRun::FormattingPass() {
  if (project_.TableReformat != 1 && project_.TableReformat != 3) return;
  std::string formatted;
  for (int t = 0; t < trap_count_; ++t) {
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
    for (int t = 0; t < trap_count_; ++t) {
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
  if (logging()) ws_.debug_log.push_back("Analyze started");
  if (marking_) options_.sample_marks->clear();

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
    EndRecords();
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
  record_open_ = false;
  table_.set_current_row(0);
  ws_.ui->ShowStatus("");
  if (prepared) project_.Saved = false;
  if (logging()) {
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
  return ApplyTrapScript(workspace, trap, line, token_mode, matcher.effective_length(),
                         pattern_result);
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
      if (ApplyTrapScript(workspace, trap, lines[i], false, matcher.effective_length(),
                          pattern_result) > 0) {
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
