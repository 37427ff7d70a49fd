// An in-memory table of text columns: the data table (`Table`) and the second table
// (`ImportTable`).
//
// Every column is text with a maximum width; a value longer than the width is cut to it. Column
// names are unique without regard to case, and a table has at most 256 columns. Tables grow to
// millions of rows, so cells are not strings: every value lives in one character arena and a cell
// is 8 bytes that say where. Rewriting a cell appends the new value to the arena, unless it fits
// where the old value was and no other cell shares those characters.
//
// A result handed over as whole lines (a sorted table file) keeps no cells at first: only its
// text and where each row's line starts, 4 bytes a row, a value being read from its line when
// asked for. Each reading thread remembers the last line it split, so a row's values are found
// in one pass. The first change of any kind writes the cells out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexlode {

class DataTable {
 public:
  static constexpr int kMaxColumns = 256;
  // Longest value a cell holds; widths above it are capped (16 MB).
  static constexpr size_t kMaxValueLength = (size_t{1} << 24) - 1;

  struct Column {
    std::string name;
    int width = 0;
  };

  // Structure. AddColumn skips a name that exists already (without regard to case) and returns
  // false; it throws VexlodeError when the table would get more than 256 columns.
  // Changing the structure empties the table.
  void ClearColumns();
  bool AddColumn(const std::string& name, int width);
  // Replaces the structure and empties the table.
  void SetColumns(const std::vector<Column>& columns);
  // One column "Field" of width 1024, no rows.
  void Reset();

  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  const Column& ColumnAt(int index) const { return columns_[static_cast<size_t>(index)]; }
  const std::string& ColumnName(int index) const { return ColumnAt(index).name; }
  int ColumnWidth(int index) const { return ColumnAt(index).width; }
  const std::vector<Column>& Columns() const { return columns_; }
  // Index of the column named `name` without regard to case, or -1.
  int FindColumn(std::string_view name) const;

  // Rows.
  size_t RowCount() const {
    if (columns_.empty()) return row_count_;
    return starts_.empty() ? cells_.size() / columns_.size() : starts_.size();
  }
  bool Empty() const { return RowCount() == 0; }
  // Appends an empty row and returns its index.
  size_t AppendRow();
  std::string_view Value(size_t row, int column) const {
    if (!starts_.empty()) [[unlikely]] return LineValue(row, column);
    uint64_t cell = cells_[row * columns_.size() + static_cast<size_t>(column)];
    return std::string_view(arena_.data() + ((cell >> 24) & kOffsetMask), cell & kMaxValueLength);
  }
  // Asks for the characters of the row's first and last values to be fetched into the cache:
  // the rows of a sorted table lie anywhere in its text, and a walk through them goes faster
  // when it asks for a row some rows ahead of the one it reads.
  // Inlined always: on its own the compiler takes a function of prefetches alone for one without
  // effect and drops the call.
  [[gnu::always_inline]] void PrefetchRow(size_t row) const {
    const size_t width = columns_.size();
    if (width == 0) return;
    if (!starts_.empty()) {
      const char* line = arena_.data() + starts_[row];
      __builtin_prefetch(line);
      __builtin_prefetch(line + 63);
      return;
    }
    const uint64_t* cells = &cells_[row * width];
    __builtin_prefetch(arena_.data() + ((cells[0] >> 24) & kOffsetMask));
    __builtin_prefetch(arena_.data() + ((cells[width - 1] >> 24) & kOffsetMask));
  }
  // The row's values in column order into `out` (ColumnCount() of them), as Value gives them:
  // a row read whole is split once, without the reading thread's memory of its last line.
  void RowValues(size_t row, std::string_view* out) const;
  // Sets a cell, cutting the value to the column's width.
  void SetValue(size_t row, int column, std::string_view value);
  // Gives the cell at (`row`, `column`) the value of the cell at (`from_row`, `column`) without
  // copying its text: both cells refer to the same characters, and neither is written over in
  // place from then on. A header value repeated on every record costs its text once.
  void ShareValue(size_t row, int column, size_t from_row);
  // Sets a cell by column name; returns false when there is no such column.
  bool SetValue(size_t row, std::string_view column_name, std::string_view value);
  void DeleteRow(size_t row);
  // Removes every row, keeps the structure.
  void ClearRows();
  void Reserve(size_t rows, size_t characters);
  // Replaces the rows by `cells` (row-major, ColumnCount() per row, each offset << 24 | length
  // of a value inside `text`, no longer than its column's width) and takes `text` as the table's
  // characters: a result is handed over instead of copied value by value. Cells may share
  // characters, so the handed-over characters are never written over in place. Throws
  // VexlodeError for a cell outside `text` or a count that is no whole number of rows.
  void AdoptRows(std::string text, std::vector<uint64_t> cells);
  // Replaces the rows by the lines of `text` that start at `starts` (row i's line at starts[i]),
  // each line's values separated by `delimiter` and ended by CR, LF or the text's end, and takes
  // `text` as the table's characters, keeping no cells: a sorted table file is handed over at
  // 4 bytes a row. A line's values are cut to their columns' widths when read; a line holding
  // fewer values than the table has columns reads empty for the rest, and values past the last
  // column are left out. Throws VexlodeError for a start outside `text` or a text of 4 GB or
  // more.
  void AdoptLines(std::string text, std::vector<uint32_t> starts, char delimiter);
  // Whether the rows are still kept as lines (AdoptLines, nothing changed since).
  bool KeptAsLines() const { return !starts_.empty(); }
  // Appends the rows of `other`, a table with the same columns, and leaves it with none. Its
  // characters are copied once, and its memory is given back piece by piece as it is copied,
  // so that the two never both exist whole. Throws VexlodeError when the columns differ.
  void AppendRowsOf(DataTable& other);
  // The other way: hands the rows out in the form AdoptRows takes and leaves the table with its
  // columns and no rows. A table that is read once more and then dropped gives its values away
  // instead of having them copied.
  void TakeRows(std::string& text, std::vector<uint64_t>& cells);

  // The current row of the grid's cursor (0-based; equals RowCount() past the end).
  size_t current_row() const { return current_row_; }
  void set_current_row(size_t row) { current_row_ = row; }

  // The characters every value of the table lies in (a view that stays valid until the table
  // changes).
  std::string_view Text() const { return arena_; }

  // Bytes the table holds, for the memory figures of the benchmarks.
  size_t MemoryUsage() const {
    return arena_.capacity() + cells_.capacity() * sizeof(uint64_t) +
           starts_.capacity() * sizeof(uint32_t);
  }

 private:
  std::vector<Column> columns_;
  // A cell whose characters another cell refers to too carries kSharedCell.
  static constexpr uint64_t kSharedCell = uint64_t{1} << 63;
  static constexpr uint64_t kOffsetMask = (uint64_t{1} << 39) - 1;
  std::vector<uint64_t> cells_;  // row-major; shared flag | offset << 24 | length
  std::string arena_;
  // Rows kept as lines (AdoptLines): where each row's line starts in arena_; empty otherwise,
  // when the cells hold the rows. `lines_id_` tells one set of lines from every other, so that a
  // thread's memory of the last line it split is never taken for another table's.
  std::vector<uint32_t> starts_;
  char delimiter_ = ';';
  uint64_t lines_id_ = 0;
  // Value for rows kept as lines.
  std::string_view LineValue(size_t row, int column) const;
  // Makes cells of rows kept as lines, before the table changes.
  void WriteOutCells();
  size_t row_count_ = 0;  // rows of a table without columns
  size_t adopted_ = 0;    // characters handed over by AdoptRows, which cells may share
  size_t current_row_ = 0;
};

// The rows at `rows` as the grid's Copy puts them on the clipboard: each row's values in column
// order joined by TAB, each row followed by CR LF. Rows outside the table are skipped.
std::string RowsAsText(const DataTable& table, const std::vector<size_t>& rows);

}  // namespace vexlode
