#include "extract/analyze.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "extract/char_classes.h"
#include "extract/number_format.h"
#include "extract/reformat.h"
#include "extract/record_reader.h"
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

// The cores this process may run on: those of its affinity mask (taskset, a batch scheduler's
// allotment), as nproc counts them, else the online ones.
unsigned UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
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

  PrepareRunSetup(project_, table_, setup_);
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
  if (options_.sample_only || options_.debug_log || options_.one_piece ||
      !CanReadInParts(project_, setup_)) {
    return {};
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
  const int64_t lines = n - first;
  int64_t parts = std::min<int64_t>(std::min(UsableCores(), kMaxParts), lines / kMinLinesPerPart);
  // VEXLODE_ANALYZE_PARTS sets the number of parts whatever the machine and the report's size
  // (one line a part at least), so that a run read in parts can be compared with one read in one
  // piece on any machine.
  if (const char* wanted = std::getenv("VEXLODE_ANALYZE_PARTS"); wanted != nullptr) {
    char* end = nullptr;
    const long count = std::strtol(wanted, &end, 10);
    if (end != wanted && *end == '\0' && count >= 1 && count <= 64) {
      parts = std::min<int64_t>(count, lines);
    }
  }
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
  const ReadTick tick = [this](int64_t index) { return Tick(index); };
  const std::vector<int64_t> starts = PartStarts();
  if (starts.empty()) {
    reader_->Read(setup_.line_count, tick);
    return;
  }
  const int64_t taken_over =
      ReadInParts(ws_, setup_, *reader_, starts, tick,
                  [this](DataTable& table, int64_t begin, int64_t end) {
                    ReserveTable(table, begin, end);
                  });
  if (options_.parts_taken_over != nullptr) *options_.parts_taken_over += taken_over;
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
    // The end steps each take their time over a large table: the window answers between them.
    ws_.ui->KeepAnswering();
    reader_->EndRecords();
    if (ws_.query_stage) ws_.query_stage(ws_);
    ws_.ui->KeepAnswering();
    RunRoutine(project_.Shut);
    ws_.ui->KeepAnswering();
    FormattingPass();
    ws_.ui->KeepAnswering();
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
