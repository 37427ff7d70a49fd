#include "extract/record_reader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "extract/char_classes.h"
#include "extract/reformat.h"
#include "project/workspace.h"
#include "table/data_table.h"
#include "util/error.h"
#include "util/line_list.h"

namespace vexlode {

namespace {

// The row of a record that was open before a later part's first line; only the part before it
// knows which row that is.
constexpr size_t kRecordBefore = SIZE_MAX;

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

std::string_view TrimmedCut(std::string_view value, int trim) {
  if (trim == 1 || trim == 3) {
    while (!value.empty() && static_cast<unsigned char>(value.front()) <= 32) value.remove_prefix(1);
  }
  if (trim == 2 || trim == 3) {
    while (!value.empty() && static_cast<unsigned char>(value.back()) <= 32) value.remove_suffix(1);
  }
  return value;
}

}  // namespace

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

void PrepareRunSetup(const TProject& project, const DataTable& table, RunSetup& setup) {
  const int trap_count = std::clamp(project.TrapCount, 0, kMaxTraps);
  setup.trap_count = trap_count;
  setup.classes = &CurrentCharClasses();
  setup.matchers.reserve(static_cast<size_t>(trap_count));
  setup.columns.resize(static_cast<size_t>(trap_count));
  setup.lines_taken.assign(static_cast<size_t>(trap_count), 1);
  std::vector<bool> filled_by_others(static_cast<size_t>(table.ColumnCount()), false);
  for (int t = 0; t < trap_count; ++t) {
    const TTrap& trap = project.Traps[static_cast<size_t>(t)];
    setup.matchers.emplace_back(trap, setup.token_mode);
    setup.first_value.push_back(setup.value_count);
    const int field_count = std::clamp(trap.FieldCount, 0, kMaxFields);
    for (int f = 0; f < field_count; ++f) {
      const TField& field = trap.Fields[static_cast<size_t>(f)];
      setup.lines_taken[static_cast<size_t>(t)] = std::max(
          setup.lines_taken[static_cast<size_t>(t)], int64_t{field.Line} - trap.TrapLine + 1);
      const int column = table.FindColumn(field.FieldName);
      setup.columns[static_cast<size_t>(t)].push_back(column);
      if (column >= 0) {
        if (trap.Kind == kHeader) {
          setup.header_columns.emplace_back(column, setup.value_count);
        } else {
          filled_by_others[static_cast<size_t>(column)] = true;
        }
      }
      ++setup.value_count;
    }
  }
  setup.shared_header_column.assign(filled_by_others.size(), -1);
  for (size_t i = 0; i < setup.header_columns.size(); ++i) {
    const size_t column = static_cast<size_t>(setup.header_columns[i].first);
    if (filled_by_others[column]) setup.shared_header_column[column] = static_cast<int>(i);
  }
}

bool CanReadInParts(const TProject& project, const RunSetup& setup) {
  for (int t = 0; t < setup.trap_count; ++t) {
    const TTrap& trap = project.Traps[static_cast<size_t>(t)];
    if (!trap.Script.empty() || trap.Level != 0) return false;
    for (int f = 0; f < std::clamp(trap.FieldCount, 0, kMaxFields); ++f) {
      const TField& field = trap.Fields[static_cast<size_t>(f)];
      if (!field.Script.empty() || (setup.token_mode && field.NewRecord == 2)) return false;
    }
  }
  return true;
}

RecordReader::RecordReader(Workspace& workspace, const RunSetup& setup, DataTable& table,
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
  cut_columns_.assign(static_cast<size_t>(table_.ColumnCount()), false);
  line_ = 0;
  level_ = 0;
}

RecordReader::RecordReader(Workspace& workspace, const RunSetup& setup, DataTable& table,
                           int64_t begin)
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
      header_gaps_(setup.header_columns.size(), 0),
      written_in_gaps_(setup.header_columns.size()) {
  for (size_t i = 0; i < setup_.value_count; ++i) {
    header_.push_back(&own_header_[i]);
    footer_.push_back(&own_footer_[i]);
  }
  cut_columns_.assign(static_cast<size_t>(table_.ColumnCount()), false);
  // The guesses: the part begins at its first line, on level 0, inside a record opened before.
  line_ = static_cast<int32_t>(begin);
  level_ = 0;
  record_open_ = true;
  open_row_ = kRecordBefore;
}

int RecordReader::FieldCount(const TTrap& trap) { return std::clamp(trap.FieldCount, 0, kMaxFields); }

int RecordReader::TrapTest(int t, std::string_view line) {
  const TrapMatcher& matcher = setup_.matchers[static_cast<size_t>(t)];
  const int pattern_result = matcher.Match(
      line, tokens_, setup_.splitter && setup_.splitter->bracket_mode(), *setup_.classes);
  return ApplyTrapScript(ws_, traps_[static_cast<size_t>(t)], t, line, setup_.token_mode,
                         matcher.effective_length(), pattern_result);
}

bool RecordReader::NextTokenInLine() {
  // Moves CurrentToken on (a script may have set it anywhere); false once it is past the line.
  if (token_ == INT32_MAX) return false;
  ++token_;
  return token_ >= 0 && static_cast<size_t>(token_) < tokens_.size();
}

void RecordReader::SetCellAt(size_t row, int column, std::string_view value) {
  // A value cut to its column's width is no longer what formatting made of it.
  if (value.size() > static_cast<size_t>(table_.ColumnWidth(column))) {
    cut_columns_[static_cast<size_t>(column)] = true;
  }
  table_.SetValue(row, column, value);
}

void RecordReader::SetCell(int column, std::string_view value) {
  if (open_row_ == kRecordBefore) {
    // The record open before this part's first line: the reader before it fills it in.
    used_record_before_ = true;
    values_for_record_before_.emplace_back(column, std::string(value));
    return;
  }
  if (!first_) {
    const int shared = setup_.shared_header_column[static_cast<size_t>(column)];
    if (shared >= 0 && open_row_ < header_gaps_[static_cast<size_t>(shared)]) {
      // The record waits for this column's header value from before the part, but its own
      // field wrote the column after the record began: that value stays.
      std::vector<size_t>& written = written_in_gaps_[static_cast<size_t>(shared)];
      if (written.empty() || written.back() != open_row_) written.push_back(open_row_);
    }
  }
  SetCellAt(open_row_, column, value);
}

void RecordReader::LogField(const TField& field, std::string_view value) {
  if (logging_) {
    ws_.debug_log.push_back("Field '" + field.FieldName + "' = " + std::string(value));
  }
}

bool RecordReader::OnlyTrimmed(const TField& field) const {
  // Whether reformatting `field`'s value does no more than trim it (as ReformatValueInPlace would
  // with these settings).
  const int reformat = project_.TableReformat;
  return !field.Numeric && field.Casing == 0 && field.Remove.empty() && field.Replace.empty() &&
         field.LPart.empty() && field.RPart.empty() && field.Pad != 1 && field.Pad != 2 &&
         field.Script.empty() &&
         ((field.NumFormat.empty() && field.StrFormat.empty()) || (reformat != 1 && reformat != 3));
}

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
      const std::string_view token = tokens_.At(token_);
      if (field.NewRecord != 1 && field.NewRecord != 2 && OnlyTrimmed(field)) {
        // As below for a cut: the token is stored straight from the line.
        const std::string_view value = TrimmedCut(token, field.Trim);
        Store(t, f, column, in_header, value);
        LogField(field, value);
        continue;
      }
      value_.assign(token);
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

void RecordReader::Read(int64_t end, const ReadTick& tick) {
  const int64_t n = setup_.line_count;
  end = std::min(end, n);
  const int64_t interval = std::max<int64_t>(1, n / 25);
  const LineList& source = *setup_.source;
  // Lines read long ago give their memory back as the reader goes (a report read from a mapped
  // file would otherwise be held whole beside the table it becomes). A field may read a few
  // lines above its trap's line, so the last lines stay.
  constexpr int64_t kLetGoEvery = 16384;
  constexpr int64_t kKeptLines = 1024;
  int64_t let_go_from = line_;
  while (line_ < end) {
    if (first_ && ws_.script_error) break;
    const int64_t index = line_;
    if (index % kLetGoEvery == 0 && index - kKeptLines > let_go_from) {
      source.LetGo(static_cast<size_t>(let_go_from), static_cast<size_t>(index - kKeptLines));
      let_go_from = index - kKeptLines;
    }
    bool in_header = !header_ended_ && project_.HeaderLines != 0 && index < project_.HeaderLines;
    bool in_footer = project_.FooterLines != 0 && index >= n - project_.FooterLines;
    if (index % interval == 0) {
      if (!tick(index)) break;
    } else if (first_ && index % 1024 == 0) {
      // The first reader runs on the window's thread.
      ws_.ui->KeepAnswering();
    }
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

bool RecordReader::GuessesHold(const RecordReader& part, int64_t begin) const {
  // 1. The place: this reader stopped exactly at the part's first line (not inside or past a
  //    match of several lines), on the level the part began on. Every trap is on level 0.
  if (line_ != begin || level_ != 0) return false;
  // 2. The open record: if the part's first lines wrote into the record open before it, there
  //    is one here (there is none only before the first record of the input).
  if (part.used_record_before_ && (!record_open_ || open_row_ == kRecordBefore)) return false;
  // 5. The header lines at the top: the part began below them, so they do not bear on its lines.
  if (project_.HeaderLines > 0 && begin < project_.HeaderLines) return false;
  // 3 and 4 were left open by the part and are filled in from here; 6 is reset before every
  // field, and no script reads it in a run read in parts.
  return true;
}

void RecordReader::FillHeaderGaps(const RecordReader& part, size_t base) {
  // The header values as they stand here are what the part's first records lacked. Of two header
  // fields that fill one column, a record keeps the later one's value, so only the last such
  // field's gaps are filled. A cell that the part's own fields wrote after its record began keeps
  // what they wrote. All other gaps of a column get the same value, so they share its text.
  const auto& headers = setup_.header_columns;
  for (size_t i = 0; i < headers.size(); ++i) {
    const auto [column, slot] = headers[i];
    const size_t gaps = part.header_gaps_[i];
    if (gaps == 0 ||
        std::any_of(headers.begin() + static_cast<std::ptrdiff_t>(i) + 1, headers.end(),
                    [column = column](const auto& later) { return later.first == column; })) {
      continue;
    }
    const std::vector<size_t>& written = part.written_in_gaps_[i];
    auto next_written = written.begin();
    size_t shared_from = SIZE_MAX;
    for (size_t row = 0; row < gaps; ++row) {
      if (next_written != written.end() && *next_written == row) {
        ++next_written;
        continue;
      }
      if (shared_from == SIZE_MAX) {
        shared_from = base + row;
        SetCellAt(shared_from, column, *header_[slot]);
      } else {
        table_.ShareValue(base + row, column, shared_from);
      }
    }
  }
}

bool RecordReader::TakeOver(RecordReader& part, DataTable& part_table, int64_t begin) {
  if (!GuessesHold(part, begin)) return false;
  for (const auto& [column, value] : part.values_for_record_before_) {
    SetCellAt(open_row_, column, value);
  }
  const size_t base = table_.RowCount();
  table_.AppendRowsOf(part_table);
  FillHeaderGaps(part, base);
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
int64_t ReadInParts(Workspace& ws, RunSetup& setup, RecordReader& first,
                    const std::vector<int64_t>& starts, const ReadTick& tick,
                    const std::function<void(DataTable&, int64_t, int64_t)>& reserve) {
  const int64_t n = setup.line_count;
  // Later parts read a copy of the traps, which the window cannot change under them.
  setup.traps.assign(ws.project.Traps.begin(), ws.project.Traps.begin() + setup.trap_count);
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
    part->table.SetColumns(ws.table.Columns());
    part->reader.emplace(ws, setup, part->table, part->begin);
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
    const auto read_part = [&part, &stop, &mutex, &finished, &reserve] {
      try {
        reserve(part.table, part.begin, part.end);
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
  const ReadTick first_tick = [&](int64_t index) {
    if (tick(lines_read(index))) return true;
    stop = true;
    return false;
  };
  first.Read(starts.front(), first_tick);
  int64_t taken_over = 0;
  for (auto& owned : parts) {
    Part& part = *owned;
    if (ws.stop_requested || ws.script_error) break;
    {
      std::unique_lock<std::mutex> lock(mutex);
      while (!part.done) {
        finished.wait_for(lock, std::chrono::milliseconds(100));
        if (part.done) break;
        lock.unlock();
        const bool go_on = first_tick(first.line());
        lock.lock();
        if (!go_on) break;
      }
      if (!part.done) break;
    }
    // A part that failed, or guessed wrong what came before it, is read again here, where its
    // failure is reported as any other.
    if (!part.failure && first.TakeOver(*part.reader, part.table, part.begin)) {
      ++taken_over;
    } else {
      first.Read(part.end, first_tick);
    }
    // The first reader's place counts these lines from here on.
    part.at = part.begin;
    part.table = DataTable();
    ws.ui->KeepAnswering();
  }
  return taken_over;
}

}  // namespace vexlode
