#include "input/import_sink.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "util/error.h"
#include "util/file_utils.h"
#include "util/windows_1252.h"

namespace vexlode {

std::string FormatImportNumber(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  // Whole numbers that a double holds exactly are written without a fraction or exponent.
  if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
    return std::to_string(static_cast<int64_t>(value));
  }
  // Fifteen significant digits, as spreadsheets show numbers: 0.1 + 0.2 reads as 0.3.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15G", value);
  return buffer;
}

std::string FormatImportDate(int year, int month, int day) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d", month, day, year);
  return buffer;
}

std::string FormatImportTime(int hour, int minute, int second) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", hour, minute, second);
  return buffer;
}

std::string FormatImportSerialDate(double serial, bool has_date, bool has_time) {
  // 1 January 100 to 31 December 9999, as the serial days of the 1900 system.
  if (!(serial >= -657434.0 && serial < 2958466.0)) return FormatImportNumber(serial);
  double day_part = std::floor(serial);
  int64_t seconds = std::llround((serial - day_part) * 86400.0);
  int64_t days = static_cast<int64_t>(day_part);
  // The 1900 system counts a 29 February 1900 that never was (serial 60): the serials before
  // it are one day later than a plain count from 30 December 1899 gives.
  if (days >= 1 && days <= 60) ++days;
  if (seconds >= 86400) {
    seconds -= 86400;
    ++days;
  }
  std::string text;
  if (has_date) {
    // Civil date from the day count, counted from 1970-01-01 (serial 25569).
    int64_t z = days - 25569 + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    int64_t m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
    text = FormatImportDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
  }
  if (has_time) {
    if (!text.empty()) text += ' ';
    text += FormatImportTime(static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                             static_cast<int>(seconds % 60));
  }
  return text;
}

NumberFormatKind NumberFormatCodeKind(std::string_view code) {
  // The letters y, d (and m without h or s) outside quoted text, escapes and brackets make a
  // date; h and s a time; [h], [mm] or [ss] an elapsed time. Other brackets hold a colour, a
  // condition or a locale.
  bool date = false, time = false, month = false, elapsed = false;
  for (size_t i = 0; i < code.size(); ++i) {
    char c = static_cast<char>(code[i] | 0x20);
    if (code[i] == '"') {
      size_t end = code.find('"', i + 1);
      if (end == std::string_view::npos) break;
      i = end;
    } else if (code[i] == '\\' || code[i] == '_' || code[i] == '*') {
      ++i;
    } else if (code[i] == '[') {
      size_t end = code.find(']', i + 1);
      if (end == std::string_view::npos) break;
      std::string_view inside = code.substr(i + 1, end - i - 1);
      if (!inside.empty() && inside.find_first_not_of(inside[0]) == std::string_view::npos &&
          std::string_view("hHmMsS").find(inside[0]) != std::string_view::npos) {
        elapsed = true;
      }
      i = end;
    } else if (c == 'y' || c == 'd') {
      date = true;
    } else if (c == 'h' || c == 's') {
      time = true;
    } else if (c == 'm') {
      month = true;
    } else if (code[i] == ';') {
      break;  // the first section decides
    }
  }
  if (month && !time && !elapsed) date = true;
  if (elapsed && !date) return NumberFormatKind::kDuration;
  if (date && (time || elapsed)) return NumberFormatKind::kDateTime;
  if (date) return NumberFormatKind::kDate;
  if (time) return NumberFormatKind::kTime;
  return NumberFormatKind::kNumber;
}

NumberFormatKind BuiltinNumberFormatKind(int id) {
  if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) ||
      (id >= 50 && id <= 58)) {
    return NumberFormatKind::kDate;
  }
  if (id == 46) return NumberFormatKind::kDuration;  // [h]:mm:ss
  if ((id >= 18 && id <= 21) || (id >= 32 && id <= 33) || id == 45 || id == 47) {
    return NumberFormatKind::kTime;
  }
  if (id == 22) return NumberFormatKind::kDateTime;
  return NumberFormatKind::kNumber;
}

std::string FormatImportCellNumber(double value, NumberFormatKind kind, bool date1904) {
  if (kind == NumberFormatKind::kNumber || !std::isfinite(value)) return FormatImportNumber(value);
  if (kind == NumberFormatKind::kDuration ||
      (kind == NumberFormatKind::kTime && (value >= 1 || value < 0))) {
    // Hours, minutes and seconds elapsed, the hours as many as there are.
    if (std::fabs(value) * 86400.0 >= 9e15) return FormatImportNumber(value);
    int64_t seconds = std::llround(std::fabs(value) * 86400.0);
    std::string text = value < 0 && seconds > 0 ? "-" : "";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text + buffer;
  }
  const double serial = value + (date1904 ? 1462 : 0);
  // A date whose format leaves the time out still shows its time when it has one (not exactly
  // midnight), as spreadsheets read it back: the time of day is part of the value.
  bool has_time = kind != NumberFormatKind::kDate;
  if (!has_time && std::isfinite(serial)) {
    has_time = std::llround((serial - std::floor(serial)) * 86400.0) % 86400 != 0;
  }
  return FormatImportSerialDate(serial, kind != NumberFormatKind::kTime, has_time);
}

namespace {

void AppendAnsi(std::string& out, char32_t c) {
  int b = UnicodeToWindows1252(c);
  out += b < 0 ? '?' : static_cast<char>(b);
}

}  // namespace

std::string Utf8ToAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    int extra = b >= 0xF0 && b < 0xF5   ? 3
                : b >= 0xE0 && b < 0xF0 ? 2
                : b >= 0xC2 && b < 0xE0 ? 1
                                        : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= utf8.size()) {
      out += '?';
      ++i;
      continue;
    }
    char32_t c = b & (0x3F >> extra);
    bool valid = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char next = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      c = (c << 6) | (next & 0x3F);
    }
    if (!valid) {
      out += '?';
      ++i;
      continue;
    }
    AppendAnsi(out, c);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

std::string Utf16LeToAnsi(std::string_view utf16) {
  std::string out;
  out.reserve(utf16.size() / 2);
  for (size_t i = 0; i + 1 < utf16.size(); i += 2) {
    char32_t c = static_cast<unsigned char>(utf16[i]) |
                 static_cast<char32_t>(static_cast<unsigned char>(utf16[i + 1])) << 8;
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < utf16.size()) {
      char32_t low = static_cast<unsigned char>(utf16[i + 2]) |
                     static_cast<char32_t>(static_cast<unsigned char>(utf16[i + 3])) << 8;
      if (low >= 0xDC00 && low < 0xE000) {
        i += 2;
        out += '?';
        continue;
      }
    }
    AppendAnsi(out, c);
  }
  return out;
}

std::string SpreadsheetColumnName(int index) {
  std::string name;
  for (int n = index + 1; n > 0; n = (n - 1) / 26) {
    name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  }
  return name;
}

namespace {

// The cells' blocks come straight from the system and go straight back to it as their rows are
// handed over; from the allocator, a freed block could stay with the process.
constexpr size_t kBlockBytes = size_t{256} << 10;

char* NewBlock() {
  void* block =
      mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  return static_cast<char*>(block);
}

// What a stored cell is counted against the budget: its text and a cell of the table it fills.
constexpr size_t kCellCost = sizeof(std::string);
constexpr size_t kRowCost = sizeof(std::vector<std::string>);
// Every row comes out as wide as the widest, and the rows between stored rows come out too: the
// empty cells that fill them take room in the table and in the lines. A sheet with one value in
// its first cell and one in its last would make gigabytes of them from a few bytes, so they count
// against the budget like the stored cells.
constexpr size_t kEmptyCellCost = 16;

}  // namespace

// Reads the stored cells from an offset on: a cell is its row (the step from the cell before,
// folded to stay positive), its column and its length, each in 7-bit groups, then its text.
class SheetRows::Reader {
 public:
  Reader(const SheetRows& rows, size_t at) : rows_(rows), at_(at) {}
  size_t at() const { return at_; }
  bool AtEnd() const { return at_ >= rows_.size_; }
  uint64_t Number() {
    uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
      const auto byte = static_cast<unsigned char>(Byte());
      value |= static_cast<uint64_t>(byte & 0x7F) << shift;
      if (byte < 0x80) return value;
    }
  }
  // The next cell's address, its row from `row`, the row of the cell before; then its length.
  void Address(int64_t& row, int64_t& column, size_t& length) {
    const uint64_t step = Number();
    row += (step & 1) ? -static_cast<int64_t>(step >> 1) : static_cast<int64_t>(step >> 1);
    column = static_cast<int64_t>(Number());
    length = static_cast<size_t>(Number());
  }
  void Text(std::string& out, size_t length) {
    out.clear();
    while (length > 0) {
      const size_t in_block = kBlockBytes - at_ % kBlockBytes;
      const size_t n = std::min(length, in_block);
      out.append(rows_.blocks_[at_ / kBlockBytes] + at_ % kBlockBytes, n);
      at_ += n;
      length -= n;
    }
  }
  void Skip(size_t length) { at_ += length; }

 private:
  char Byte() {
    const char byte = rows_.blocks_[at_ / kBlockBytes][at_ % kBlockBytes];
    ++at_;
    return byte;
  }

  const SheetRows& rows_;
  size_t at_;
};

SheetRows::~SheetRows() {
  ReleaseBlocksBefore(blocks_.size() * kBlockBytes);
  if (spill_fd_ >= 0) ::close(spill_fd_);
}

bool SheetRows::SpillLastBlock() {
  // The scratch file holds the first blocks, in order, each at its own offset.
  if (!can_spill_ || blocks_.empty() || spilled_ + 1 != blocks_.size()) return false;
  if (spill_fd_ < 0) spill_fd_ = OpenScratchFile();
  char* block = blocks_.back();
  // The blocks are written one after another, each at its own offset.
  if (spill_fd_ < 0 || !WriteAll(spill_fd_, std::string_view(block, kBlockBytes))) {
    // No scratch file, or no room left on its disk: the blocks from here on stay in memory.
    can_spill_ = false;
    return false;
  }
  blocks_.back() = nullptr;
  ++spilled_;
  blocks_.push_back(block);
  return true;
}

void SheetRows::MapSpilledBlocks() {
  if (spilled_ == 0) return;
  // One mapping for them all; each block's part of it is unmapped when its rows are handed over.
  void* mapped = mmap(nullptr, spilled_ * kBlockBytes, PROT_READ, MAP_PRIVATE, spill_fd_, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  for (size_t b = 0; b < spilled_; ++b) blocks_[b] = static_cast<char*>(mapped) + b * kBlockBytes;
  ::close(spill_fd_);
  spill_fd_ = -1;
  spilled_ = 0;
}

void SheetRows::ReleaseBlocksBefore(size_t offset) {
  for (size_t b = 0; b < blocks_.size() && (b + 1) * kBlockBytes <= offset; ++b) {
    if (blocks_[b] != nullptr) munmap(blocks_[b], kBlockBytes);
    blocks_[b] = nullptr;
  }
}

void SheetRows::Append(const char* bytes, size_t size) {
  while (size > 0) {
    if (size_ == blocks_.size() * kBlockBytes && !SpillLastBlock()) blocks_.push_back(NewBlock());
    const size_t n = std::min(size, kBlockBytes - size_ % kBlockBytes);
    std::memcpy(blocks_[size_ / kBlockBytes] + size_ % kBlockBytes, bytes, n);
    size_ += n;
    bytes += n;
    size -= n;
  }
}

void SheetRows::AppendNumber(uint64_t value) {
  char bytes[10];
  size_t n = 0;
  while (value >= 0x80) {
    bytes[n++] = static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  bytes[n++] = static_cast<char>(value);
  Append(bytes, n);
}

void SheetRows::SetCell(int64_t row, int64_t column, std::string_view value) {
  if (value.empty()) return;
  if (row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns) {
    throw VexlodeError("a cell lies outside the " + std::to_string(kMaxRows) + " rows and " +
                       std::to_string(kMaxColumns) + " columns that can be imported (row " +
                       std::to_string(row + 1) + ", column " + std::to_string(column + 1) + ")");
  }
  size_t cost = value.size() + kCellCost;
  if (row >= rows_) cost += static_cast<size_t>(row + 1 - rows_) * kRowCost;
  if (cost > budget_) {
    throw VexlodeError(
        "the sheet holds far more cells than a file of this size can (repeated "
        "cells or rows); it was not read past row " +
        std::to_string(row + 1));
  }
  budget_ -= cost;
  if (row < last_row_ || (row == last_row_ && column <= last_column_)) in_order_ = false;
  const int64_t step = row - last_row_;
  AppendNumber(step < 0 ? (static_cast<uint64_t>(-step) << 1) | 1
                        : static_cast<uint64_t>(step) << 1);
  AppendNumber(static_cast<uint64_t>(column));
  AppendNumber(value.size());
  Append(value.data(), value.size());
  last_row_ = row;
  last_column_ = column;
  rows_ = std::max(rows_, row + 1);
  width_ = std::max(width_, static_cast<size_t>(column) + 1);
  value_bytes_ += value.size();
  ++cells_;
}

void SheetRows::Finish() {
  if (finished_) return;
  finished_ = true;
  std::vector<std::string> names;
  for (size_t c = 0; c < std::max<size_t>(width_, 1); ++c) {
    names.push_back(SpreadsheetColumnName(static_cast<int>(c)));
  }
  sink_.SetColumns(names);
  // The sink makes room for the lines at once, unless the empty cells would go beyond the budget
  // (the rows are then refused part way).
  const size_t empty_cells =
      static_cast<size_t>(rows_) * width_ - std::min(cells_, static_cast<size_t>(rows_) * width_);
  if (empty_cells <= budget_ / kEmptyCellCost) {
    sink_.ExpectRows(static_cast<size_t>(rows_), value_bytes_);
  }
  MapSpilledBlocks();
  std::vector<std::string> values;
  if (in_order_) {
    HandOverInOrder(values);
  } else {
    HandOverSorted(values);
  }
  ReleaseBlocksBefore(blocks_.size() * kBlockBytes);
  blocks_.clear();
}

void SheetRows::HandOver(std::vector<std::string>& values, size_t row) {
  const size_t padding = (width_ - std::min(width_, values.size())) * kEmptyCellCost;
  if (padding > budget_) {
    throw VexlodeError("the sheet spans " + std::to_string(rows_) + " rows and " +
                       std::to_string(width_) +
                       " columns but holds values in few of its cells: "
                       "its empty cells would take far more memory than a file of this size "
                       "holds; it was not read past row " +
                       std::to_string(row));
  }
  budget_ -= padding;
  sink_.AddRow(values);
}

// The cells came row by row, each row's from left to right: one pass over them, each block let go
// once its rows are handed over.
void SheetRows::HandOverInOrder(std::vector<std::string>& values) {
  Reader reader(*this, 0);
  int64_t row = 0, column = 0;
  size_t length = 0;
  bool pending = !reader.AtEnd();
  if (pending) reader.Address(row, column, length);
  for (int64_t r = 0; r < rows_; ++r) {
    size_t extent = 0;
    while (pending && row == r) {
      const auto c = static_cast<size_t>(column);
      if (values.size() <= c) values.resize(c + 1);
      for (size_t i = extent; i < c; ++i) values[i].clear();
      reader.Text(values[c], length);
      extent = c + 1;
      pending = !reader.AtEnd();
      if (pending) reader.Address(row, column, length);
    }
    values.resize(extent);
    HandOver(values, static_cast<size_t>(r));
    ReleaseBlocksBefore(reader.at());
  }
}

// Some cell came before one it follows in the sheet (or a cell came twice): the cells are put in
// order by an index of where each is kept, the later of two for one cell winning.
void SheetRows::HandOverSorted(std::vector<std::string>& values) {
  struct Cell {
    int64_t row;
    int64_t column;
    size_t at;  // where its text begins
    size_t length;
  };
  std::vector<Cell> cells;
  Reader reader(*this, 0);
  int64_t row = 0;
  while (!reader.AtEnd()) {
    Cell cell{};
    reader.Address(row, cell.column, cell.length);
    cell.row = row;
    cell.at = reader.at();
    reader.Skip(cell.length);
    cells.push_back(cell);
  }
  std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  size_t next = 0;
  for (int64_t r = 0; r < rows_; ++r) {
    values.clear();
    for (; next < cells.size() && cells[next].row == r; ++next) {
      if (next + 1 < cells.size() && cells[next + 1].row == r &&
          cells[next + 1].column == cells[next].column) {
        continue;  // replaced by a later value
      }
      const auto c = static_cast<size_t>(cells[next].column);
      if (values.size() <= c) values.resize(c + 1);
      Reader(*this, cells[next].at).Text(values[c], cells[next].length);
    }
    HandOver(values, static_cast<size_t>(r));
  }
}

}  // namespace vexlode
