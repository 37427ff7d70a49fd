#include "input/import_sink.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "util/error.h"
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
    std::snprintf(buffer, sizeof buffer, "%02lld:%02d:%02d",
                  static_cast<long long>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                  static_cast<int>(seconds % 60));
    return text + buffer;
  }
  return FormatImportSerialDate(value + (date1904 ? 1462 : 0), kind != NumberFormatKind::kTime,
                                kind != NumberFormatKind::kDate);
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
    int extra = b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xE0 && b < 0xF0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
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

void SheetRows::SetCell(int64_t row, int64_t column, std::string value) {
  if (value.empty()) return;
  if (row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns) {
    throw VexlodeError("a cell lies outside the " + std::to_string(kMaxRows) + " rows and " +
                       std::to_string(kMaxColumns) + " columns that can be imported (row " +
                       std::to_string(row + 1) + ", column " + std::to_string(column + 1) + ")");
  }
  size_t r = static_cast<size_t>(row);
  size_t c = static_cast<size_t>(column);
  size_t cost = value.size() + sizeof(std::string);
  if (rows_.size() <= r) cost += (r + 1 - rows_.size()) * sizeof(rows_[0]);
  if (r < rows_.size() && rows_[r].size() <= c) cost += (c + 1 - rows_[r].size()) * sizeof(value);
  if (r >= rows_.size()) cost += (c + 1) * sizeof(value);
  if (cost > budget_) {
    throw VexlodeError("the sheet holds far more cells than a file of this size can (repeated "
                       "cells or rows); it was not read past row " + std::to_string(row + 1));
  }
  budget_ -= cost;
  if (rows_.size() <= r) rows_.resize(r + 1);
  std::vector<std::string>& cells = rows_[r];
  if (cells.size() <= c) cells.resize(c + 1);
  cells[c] = std::move(value);
  if (width_ < c + 1) width_ = c + 1;
}

void SheetRows::Finish() {
  if (finished_) return;
  finished_ = true;
  std::vector<std::string> names;
  for (size_t c = 0; c < std::max<size_t>(width_, 1); ++c) {
    names.push_back(SpreadsheetColumnName(static_cast<int>(c)));
  }
  sink_.SetColumns(names);
  // Every row comes out as wide as the widest, and the rows between stored rows come out too:
  // the empty cells that fill them take room in the table and in the lines. A sheet with one
  // value in its first cell and one in its last would make gigabytes of them from a few bytes,
  // so they count against the budget like the stored cells.
  constexpr size_t kEmptyCellCost = 16;
  for (size_t r = 0; r < rows_.size(); ++r) {
    std::vector<std::string>& cells = rows_[r];
    const size_t padding = (width_ - std::min(width_, cells.size())) * kEmptyCellCost;
    if (padding > budget_) {
      const size_t height = rows_.size();
      rows_.clear();
      throw VexlodeError("the sheet spans " + std::to_string(height) + " rows and " +
                         std::to_string(width_) + " columns but holds values in few of its cells: "
                         "its empty cells would take far more memory than a file of this size "
                         "holds; it was not read past row " + std::to_string(r));
    }
    budget_ -= padding;
    sink_.AddRow(cells);
    std::vector<std::string>().swap(cells);
  }
  rows_.clear();
}

}  // namespace vexlode
