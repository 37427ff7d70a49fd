#include "table/data_table.h"

#include <algorithm>
#include <atomic>

#include "util/error.h"
#include "util/memory_advice.h"
#include "util/text_utils.h"

namespace vexlode {

namespace {

// A value of a line kept by the table: where it starts in the table's text and how long it is,
// before it is cut to its column's width.
struct LinePiece {
  uint32_t offset;
  uint32_t length;
};

// Where a line's values stop being read: past its end, every further value is empty.
constexpr size_t kLineOver = SIZE_MAX;

// Splits values `from` to `to` - 1 of a line off `text` into `pieces`, the value `from` starting
// at `next` (kLineOver once the line has ended); `next` is left where value `to` starts.
void SplitLine(std::string_view text, char delimiter, uint32_t from, uint32_t to, LinePiece* pieces,
               size_t& next) {
  const char* const base = text.data();
  const char* const end = base + text.size();
  for (uint32_t c = from; c < to; ++c) {
    if (next == kLineOver) {
      pieces[c] = LinePiece{0, 0};
      continue;
    }
    const char* value = base + next;
    const char* p = value;
    while (p < end && *p != delimiter && *p != '\r' && *p != '\n') ++p;
    pieces[c] = LinePiece{static_cast<uint32_t>(value - base), static_cast<uint32_t>(p - value)};
    next = p < end && *p == delimiter ? static_cast<size_t>(p + 1 - base) : kLineOver;
  }
}

// The value `piece` of `text`, cut to the column width `width` (a value never exceeds the
// longest a cell holds).
std::string_view PieceValue(std::string_view text, LinePiece piece, int width) {
  const size_t cut = std::min(static_cast<size_t>(width), DataTable::kMaxValueLength);
  return std::string_view(text.data() + piece.offset, std::min<size_t>(piece.length, cut));
}

// The last line a thread split, of the table whose lines carry `id`: the readers of a table ask
// for a row's values one by one, and each would otherwise be read from the line's start. Being
// the thread's own, it lets the window's grid and a worker read one table at once.
struct LastLine {
  uint64_t id = 0;
  size_t row = 0;
  uint32_t count = 0;  // values split so far
  size_t next = 0;     // where value `count` starts
  LinePiece pieces[DataTable::kMaxColumns];
};
thread_local LastLine last_line;

std::atomic<uint64_t> next_lines_id{1};

}  // namespace

void DataTable::ClearColumns() {
  columns_.clear();
  ClearRows();
}

bool DataTable::AddColumn(const std::string& name, int width) {
  if (FindColumn(name) >= 0) return false;
  if (ColumnCount() >= kMaxColumns) {
    throw VexlodeError("Too many fields: a table holds at most 256 columns");
  }
  ClearRows();
  columns_.push_back({name, std::max(0, width)});
  return true;
}

void DataTable::SetColumns(const std::vector<Column>& columns) {
  ClearColumns();
  for (const Column& column : columns) AddColumn(column.name, column.width);
}

void DataTable::Reset() {
  ClearColumns();
  AddColumn("Field", 1024);
}

int DataTable::FindColumn(std::string_view name) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (EqualsIgnoreCase(columns_[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

std::string_view DataTable::LineValue(size_t row, int column) const {
  LastLine& last = last_line;
  if (last.id != lines_id_ || last.row != row) {
    last.id = lines_id_;
    last.row = row;
    last.count = 0;
    last.next = starts_[row];
  }
  const uint32_t c = static_cast<uint32_t>(column);
  if (c >= last.count) {
    SplitLine(arena_, delimiter_, last.count, c + 1, last.pieces, last.next);
    last.count = c + 1;
  }
  return PieceValue(arena_, last.pieces[c], columns_[c].width);
}

void DataTable::RowValues(size_t row, std::string_view* out) const {
  const size_t width = columns_.size();
  if (starts_.empty()) {
    for (size_t c = 0; c < width; ++c) out[c] = Value(row, static_cast<int>(c));
    return;
  }
  LinePiece pieces[kMaxColumns];
  size_t next = starts_[row];
  SplitLine(arena_, delimiter_, 0, static_cast<uint32_t>(width), pieces, next);
  for (size_t c = 0; c < width; ++c) out[c] = PieceValue(arena_, pieces[c], columns_[c].width);
}

void DataTable::WriteOutCells() {
  if (starts_.empty()) return;
  const size_t width = columns_.size();
  std::vector<uint64_t> cells;
  cells.reserve(starts_.size() * width);
  AdviseHugePages(cells.data(), cells.capacity() * sizeof(uint64_t));
  std::vector<std::string_view> values(width);
  for (size_t row = 0; row < starts_.size(); ++row) {
    RowValues(row, values.data());
    for (const std::string_view value : values) {
      cells.push_back(value.empty() ? 0
                                    : static_cast<uint64_t>(value.data() - arena_.data()) << 24 |
                                          value.size());
    }
  }
  cells_ = std::move(cells);
  std::vector<uint32_t>().swap(starts_);
  // The characters stay the handed-over ones: none is written over in place.
  adopted_ = arena_.size();
}

size_t DataTable::AppendRow() {
  WriteOutCells();
  size_t row = RowCount();
  if (columns_.empty()) {
    ++row_count_;
  } else {
    const size_t capacity = cells_.capacity();
    cells_.resize(cells_.size() + columns_.size(), 0);
    if (cells_.capacity() != capacity) {
      AdviseHugePages(cells_.data(), cells_.capacity() * sizeof(uint64_t));
    }
  }
  current_row_ = row;
  return row;
}

void DataTable::SetValue(size_t row, int column, std::string_view value) {
  WriteOutCells();
  size_t width = std::min(static_cast<size_t>(columns_[static_cast<size_t>(column)].width),
                          kMaxValueLength);
  if (value.size() > width) value = value.substr(0, width);
  uint64_t& cell = cells_[row * columns_.size() + static_cast<size_t>(column)];
  if (value.empty()) {
    cell = 0;
    return;
  }
  // A value that fits where the old one was is written over it; the arena only grows otherwise.
  size_t old_length = cell & kMaxValueLength;
  if (cell != 0 && (cell & kSharedCell) == 0 && value.size() <= old_length &&
      (cell >> 24) >= adopted_) {
    size_t offset = static_cast<size_t>(cell >> 24);
    std::copy(value.begin(), value.end(), arena_.begin() + static_cast<std::ptrdiff_t>(offset));
    cell = (static_cast<uint64_t>(offset) << 24) | value.size();
    return;
  }
  size_t offset = arena_.size();
  arena_.append(value);
  cell = (static_cast<uint64_t>(offset) << 24) | value.size();
}

void DataTable::ShareValue(size_t row, int column, size_t from_row) {
  WriteOutCells();
  uint64_t& from = cells_[from_row * columns_.size() + static_cast<size_t>(column)];
  uint64_t& cell = cells_[row * columns_.size() + static_cast<size_t>(column)];
  if (from != 0) from |= kSharedCell;
  cell = from;
}

bool DataTable::SetValue(size_t row, std::string_view column_name, std::string_view value) {
  int column = FindColumn(column_name);
  if (column < 0) return false;
  SetValue(row, column, value);
  return true;
}

void DataTable::DeleteRow(size_t row) {
  if (row >= RowCount()) return;
  WriteOutCells();
  if (columns_.empty()) {
    --row_count_;
  } else {
    auto begin = cells_.begin() + static_cast<std::ptrdiff_t>(row * columns_.size());
    cells_.erase(begin, begin + static_cast<std::ptrdiff_t>(columns_.size()));
  }
  if (current_row_ >= RowCount() && current_row_ > 0) current_row_ = RowCount() ? RowCount() - 1 : 0;
}

void DataTable::ClearRows() {
  cells_.clear();
  std::vector<uint32_t>().swap(starts_);
  arena_.clear();
  adopted_ = 0;
  row_count_ = 0;
  current_row_ = 0;
}

void DataTable::Reserve(size_t rows, size_t characters) {
  WriteOutCells();
  cells_.reserve(rows * columns_.size());
  arena_.reserve(characters);
  AdviseHugePages(cells_.data(), cells_.capacity() * sizeof(uint64_t));
  AdviseHugePages(arena_.data(), arena_.capacity());
}

void DataTable::AdoptRows(std::string text, std::vector<uint64_t> cells) {
  if (columns_.empty() ? !cells.empty() : cells.size() % columns_.size() != 0) {
    throw VexlodeError("The rows handed to the table do not fit its columns");
  }
  for (uint64_t cell : cells) {
    if ((cell >> 24) + (cell & kMaxValueLength) > text.size()) {
      throw VexlodeError("The rows handed to the table lie outside their text");
    }
  }
  ClearRows();
  cells_ = std::move(cells);
  arena_ = std::move(text);
  adopted_ = arena_.size();
}

void DataTable::AdoptLines(std::string text, std::vector<uint32_t> starts, char delimiter) {
  if (columns_.empty() && !starts.empty()) {
    throw VexlodeError("The rows handed to the table do not fit its columns");
  }
  if (text.size() > UINT32_MAX) {
    throw VexlodeError("The lines handed to the table are too long");
  }
  for (uint32_t start : starts) {
    if (start > text.size()) {
      throw VexlodeError("The rows handed to the table lie outside their text");
    }
  }
  ClearRows();
  arena_ = std::move(text);
  adopted_ = arena_.size();
  starts_ = std::move(starts);
  delimiter_ = delimiter;
  lines_id_ = next_lines_id.fetch_add(1, std::memory_order_relaxed);
}

void DataTable::AppendRowsOf(DataTable& other) {
  if (other.columns_.size() != columns_.size()) {
    throw VexlodeError("The rows handed to the table do not fit its columns");
  }
  WriteOutCells();
  other.WriteOutCells();
  if (columns_.empty()) {
    row_count_ += other.row_count_;
    other.ClearRows();
    return;
  }
  constexpr size_t kPiece = size_t{1} << 20;
  const uint64_t base = arena_.size();
  arena_.reserve(arena_.size() + other.arena_.size());
  for (size_t done = 0; done < other.arena_.size(); done += kPiece) {
    const size_t length = std::min(kPiece, other.arena_.size() - done);
    arena_.append(other.arena_, done, length);
    ReleasePages(other.arena_.data() + done, length);
  }
  cells_.reserve(cells_.size() + other.cells_.size());
  AdviseHugePages(cells_.data(), cells_.capacity() * sizeof(uint64_t));
  constexpr size_t kCells = kPiece / sizeof(uint64_t);
  for (size_t done = 0; done < other.cells_.size(); done += kCells) {
    const size_t count = std::min(kCells, other.cells_.size() - done);
    const uint64_t* from = other.cells_.data() + done;
    // The characters now lie `base` further on; an empty cell stays 0, and the shared flag
    // (the top bit) is kept.
    const size_t at = cells_.size();
    cells_.insert(cells_.end(), from, from + count);
    uint64_t* to = cells_.data() + at;
    for (size_t i = 0; i < count; ++i) to[i] = to[i] == 0 ? 0 : to[i] + (base << 24);
    ReleasePages(other.cells_.data() + done, count * sizeof(uint64_t));
  }
  if (other.adopted_ > 0) adopted_ = base + other.adopted_;
  other.ClearRows();
}

void DataTable::TakeRows(std::string& text, std::vector<uint64_t>& cells) {
  WriteOutCells();
  for (uint64_t& cell : cells_) cell &= ~kSharedCell;
  text = std::move(arena_);
  cells = std::move(cells_);
  ClearRows();
}

std::string RowsAsText(const DataTable& table, const std::vector<size_t>& rows) {
  std::string text;
  for (size_t row : rows) {
    if (row >= table.RowCount()) continue;
    for (int c = 0; c < table.ColumnCount(); ++c) {
      if (c > 0) text.push_back('\t');
      text.append(table.Value(row, c));
    }
    text.append("\r\n");
  }
  return text;
}

}  // namespace vexlode
