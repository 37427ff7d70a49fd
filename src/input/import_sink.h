// What the import readers hand over, and the text forms of the values they read.
//
// A reader reports the source's columns once (when the source has a column list), then its rows
// one by one, as text. Numbers and dates are written with fixed separators whatever the machine's
// locale: decimal ".", dates as month/day/four-digit year with leading zeros, times with ":",
// truth values "True" and "False".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexlode {

class ImportSink {
 public:
  virtual ~ImportSink() = default;
  // The source's column names, in the source's order.
  virtual void SetColumns(const std::vector<std::string>& names) = 0;
  // One row of values; a row may hold fewer values than there are columns.
  virtual void AddRow(const std::vector<std::string>& values) = 0;
  // Said before the rows when the reader knows them: how many rows follow and how many bytes
  // their values take in all, so that the sink can make room for them at once.
  virtual void ExpectRows(size_t /*rows*/, size_t /*value_bytes*/) {}
};

// A number with up to fifteen significant digits, as spreadsheets show it: "12", "-0.5",
// "1234567.25", "1E+20" for the very large.
std::string FormatImportNumber(double value);
// "MM/DD/YYYY".
std::string FormatImportDate(int year, int month, int day);
// "hh:mm:ss".
std::string FormatImportTime(int hour, int minute, int second);
// A spreadsheet serial day number (days since 30 December 1899, the fraction the time of day) as
// a date, a time (serial below 1) or both; a serial out of range is written as a number.
std::string FormatImportSerialDate(double serial, bool has_date, bool has_time);
// What a spreadsheet cell's number format shows: the number, a date, a time of day, both, or an
// elapsed time (a duration) whose hours run on past a day.
enum class NumberFormatKind { kNumber, kDate, kTime, kDateTime, kDuration };
// The kind of a number format code such as "dd/mm/yyyy", "[h]:mm:ss" or "#,##0.00"; the first
// section decides.
NumberFormatKind NumberFormatCodeKind(std::string_view code);
// The kind of the built-in number format `id` that spreadsheets share (14 a date, 46 "[h]:mm:ss").
NumberFormatKind BuiltinNumberFormatKind(int id);
// A cell's number `value` as its format of `kind` shows it, the date counted in the 1900 or the
// 1904 system. A time of a day or more, or a negative one, is an elapsed time: "254:24:00" for
// 10.6 days, never wrapped to a time of day. A date with a time of day other than midnight shows
// the time too, whatever its format, so that the time is not lost.
std::string FormatImportCellNumber(double value, NumberFormatKind kind, bool date1904);
// Texts of the sources as the program's 8-bit (Windows-1252) text; a character that has no byte
// there becomes "?", a malformed sequence too.
std::string Utf8ToAnsi(std::string_view utf8);
std::string Utf16LeToAnsi(std::string_view utf16);
// "A", "B", ..., "Z", "AA", ... for the 0-based column `index`.
std::string SpreadsheetColumnName(int index);

// Collects the cells of one spreadsheet, in any order, and hands the rows to a sink at the end:
// the columns are named "A", "B", ... up to the widest row, rows between stored rows come out
// empty. Cells outside the limits below are refused, so a crafted cell address cannot make the
// table huge. A reader that fails calls Finish before it throws, so that the rows read so far
// are kept.
//
// The width of the table is known only once the last cell is read, so the cells are held until
// then: back to back in blocks, each as its address and its text, a few bytes more than the text
// itself. Only the block being filled is held in memory: each full one goes to a scratch file
// (or stays in memory where the system gives none), and is read back where the file is mapped
// when the rows are handed over. The blocks are let go as their rows are handed over, so that the
// rows and the lines made of them are never held whole at once.
class SheetRows {
 public:
  static constexpr int64_t kMaxColumns = 256;
  static constexpr int64_t kMaxRows = 1 << 20;

  // `byte_budget` bounds the memory the collected cells may take; a reader passes a multiple of
  // its file's size, so that repeated cells and rows cannot blow a small file up.
  SheetRows(ImportSink& sink, size_t byte_budget) : sink_(sink), budget_(byte_budget) {}
  ~SheetRows();
  SheetRows(const SheetRows&) = delete;
  SheetRows& operator=(const SheetRows&) = delete;

  // Places a cell; an empty value leaves it empty, a later value for the same cell replaces the
  // earlier one. Throws VexlodeError for an address out of range or when the cells would go
  // beyond the budget.
  void SetCell(int64_t row, int64_t column, std::string_view value);
  // Hands the rows over; later calls do nothing.
  void Finish();
  // The bytes the cells may still take: a reader refuses a value longer than this as it builds
  // it, instead of building it first.
  size_t budget_left() const { return budget_; }

 private:
  class Reader;
  void Append(const char* bytes, size_t size);
  void AppendNumber(uint64_t value);
  void HandOverInOrder(std::vector<std::string>& values);
  void HandOverSorted(std::vector<std::string>& values);
  // Hands the row `row` over, once the empty cells that widen it to the table fit in the budget.
  void HandOver(std::vector<std::string>& values, size_t row);
  void ReleaseBlocksBefore(size_t offset);
  // Sends the full last block to the scratch file, its memory kept for the next block; false
  // when the block stays in memory instead.
  bool SpillLastBlock();
  // Maps the blocks that went to the scratch file, to be read where they are.
  void MapSpilledBlocks();

  ImportSink& sink_;
  // Each kBlockBytes; those already handed over, and those in the scratch file until they are
  // mapped, are null.
  std::vector<char*> blocks_;
  int spill_fd_ = -1;     // the scratch file, once a block has gone there
  bool can_spill_ = true;  // false once the system has refused the scratch file
  size_t spilled_ = 0;    // the first blocks, in the scratch file at their own offsets
  size_t size_ = 0;            // the bytes written into the blocks
  int64_t rows_ = 0;           // the last stored row + 1
  size_t width_ = 0;
  size_t value_bytes_ = 0;
  size_t cells_ = 0;  // the cells placed, a cell placed twice counted twice
  int64_t last_row_ = 0, last_column_ = -1;
  bool in_order_ = true;  // every cell came after the one before it, row by row
  size_t budget_;
  bool finished_ = false;
};

}  // namespace vexlode
