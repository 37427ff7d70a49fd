// A sorted table file reaches the data table as its lines (AdoptLines): no cells, each value read
// from its line when asked for. Such a table must read, change and hand its rows on exactly as the
// same table kept as cells does: these tests compare the two on random tables, against values
// split by hand.
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "export/export_data_table.h"
#include "table/data_table.h"
#include "util/error.h"

namespace vexlode {
namespace {

// A random text of lines and the rows it holds as the table cuts them: `starts` where each row's
// line begins (header lines and lines that are no row lie between), `rows` its values split by
// hand, made as many as the columns (missing ones empty, surplus ones dropped) and cut to the
// columns' widths.
struct LinesCase {
  std::string text;
  char delimiter = ';';
  std::vector<DataTable::Column> columns;
  std::vector<uint32_t> starts;
  std::vector<std::vector<std::string>> rows;
};

LinesCase RandomLines(std::mt19937& random) {
  LinesCase c;
  const char delimiters[] = {';', '\t', ','};
  c.delimiter = delimiters[random() % 3];
  const int width = 1 + static_cast<int>(random() % 6);
  for (int i = 0; i < width; ++i) {
    // Widths below the values' lengths cut them; 0 keeps nothing.
    c.columns.push_back({"c" + std::to_string(i), static_cast<int>(random() % 7)});
  }
  const std::string alphabet = "ab Z09.-\"'\x80\xe9;,\t";
  const char* const ends[] = {"\r\n", "\n", "\r"};
  c.text = "header line\r\n";
  const int lines = static_cast<int>(random() % 40);
  std::vector<uint32_t> line_starts;
  std::vector<std::vector<std::string>> line_values;
  for (int line = 0; line < lines; ++line) {
    line_starts.push_back(static_cast<uint32_t>(c.text.size()));
    // Mostly as many values as columns, sometimes fewer (a short line) or more.
    int count = width;
    if (random() % 4 == 0) count = static_cast<int>(random() % static_cast<unsigned>(width + 3));
    std::vector<std::string> values;
    for (int v = 0; v < count; ++v) {
      std::string value;
      const int length = static_cast<int>(random() % 9);
      for (int i = 0; i < length; ++i) {
        const char ch = alphabet[random() % alphabet.size()];
        if (ch != c.delimiter) value += ch;
      }
      // A quoted delimiter is no quoting: the delimiter still ends the value.
      if (random() % 8 == 0) value = "\"x" + std::string(1, c.delimiter) + "y\"";
      if (v > 0) c.text += c.delimiter;
      c.text += value;
      values.push_back(value);
    }
    line_values.push_back(values);
    // The last line may end without a line end.
    if (line + 1 < lines || random() % 2 == 0) c.text += ends[random() % 3];
  }
  // Rows are lines in any order, some twice, some not at all.
  const int rows = lines == 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(lines + 5));
  for (int r = 0; r < rows; ++r) {
    const size_t line = random() % static_cast<unsigned>(lines);
    c.starts.push_back(line_starts[line]);
    std::vector<std::string> row;
    for (int col = 0; col < width; ++col) {
      // Split by hand: the values between delimiters; a quoted delimiter splits as well.
      std::vector<std::string> split;
      std::string joined;
      for (size_t v = 0; v < line_values[line].size(); ++v) {
        if (v > 0) joined += c.delimiter;
        joined += line_values[line][v];
      }
      size_t from = 0;
      if (!line_values[line].empty()) {
        for (;;) {
          const size_t at = joined.find(c.delimiter, from);
          split.push_back(
              joined.substr(from, at == std::string::npos ? std::string::npos : at - from));
          if (at == std::string::npos) break;
          from = at + 1;
        }
      }
      std::string value = static_cast<size_t>(col) < split.size() ? split[col] : std::string();
      row.push_back(value.substr(0, static_cast<size_t>(c.columns[col].width)));
    }
    c.rows.push_back(row);
  }
  return c;
}

// The same rows kept as cells: each value's place in the same text, as a hand-over of cells
// gives them.
void AdoptAsCells(const LinesCase& c, DataTable& table) {
  std::vector<uint64_t> cells;
  for (uint32_t start : c.starts) {
    size_t p = start;
    bool over = false;
    for (const DataTable::Column& column : c.columns) {
      if (over) {
        cells.push_back(0);
        continue;
      }
      size_t q = p;
      while (q < c.text.size() && c.text[q] != c.delimiter && c.text[q] != '\r' &&
             c.text[q] != '\n') {
        ++q;
      }
      const size_t length = std::min(q - p, static_cast<size_t>(column.width));
      cells.push_back(length == 0 ? 0 : static_cast<uint64_t>(p) << 24 | length);
      over = q >= c.text.size() || c.text[q] != c.delimiter;
      p = q + 1;
    }
  }
  table.SetColumns(c.columns);
  table.AdoptRows(c.text, std::move(cells));
}

// Every reader of the table: value by value (rows and columns in any order, so that no memory of
// the last line can pass for another), whole rows, the clipboard's text and the exports' texts.
void ExpectReads(const DataTable& table, const std::vector<std::vector<std::string>>& rows,
                 std::mt19937& random) {
  ASSERT_EQ(table.RowCount(), rows.size());
  const int width = table.ColumnCount();
  for (size_t r = 0; r < rows.size(); ++r) {
    table.PrefetchRow(r);
    for (int c = width - 1; c >= 0; --c) ASSERT_EQ(table.Value(r, c), rows[r][c]) << r << "," << c;
  }
  for (int i = 0; i < 60 && !rows.empty(); ++i) {
    const size_t r = random() % rows.size();
    const int c = static_cast<int>(random() % static_cast<unsigned>(width));
    ASSERT_EQ(table.Value(r, c), rows[r][c]) << r << "," << c;
  }
  std::vector<std::string_view> values(static_cast<size_t>(width));
  for (size_t r = 0; r < rows.size(); ++r) {
    table.RowValues(r, values.data());
    for (int c = 0; c < width; ++c) ASSERT_EQ(values[c], rows[r][c]);
  }
  std::vector<size_t> all(rows.size());
  std::iota(all.begin(), all.end(), size_t{0});
  std::string expected;
  for (const std::vector<std::string>& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) expected += (c > 0 ? "\t" : "") + row[c];
    expected += "\r\n";
  }
  EXPECT_EQ(RowsAsText(table, all), expected);
}

TEST(DataTableLinesTest, LinesReadAsTheSameRowsKeptAsCells) {
  std::mt19937 random(5);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const LinesCase c = RandomLines(random);
    DataTable lines;
    lines.SetColumns(c.columns);
    lines.AdoptLines(c.text, c.starts, c.delimiter);
    EXPECT_EQ(lines.KeptAsLines(), !c.starts.empty());
    DataTable cells;
    AdoptAsCells(c, cells);
    ASSERT_NO_FATAL_FAILURE(ExpectReads(lines, c.rows, random));
    ASSERT_NO_FATAL_FAILURE(ExpectReads(cells, c.rows, random));
    EXPECT_EQ(TabDelimitedText(lines), TabDelimitedText(cells));
    EXPECT_EQ(CommaDelimitedText(lines), CommaDelimitedText(cells));
    EXPECT_EQ(lines.Text(), cells.Text());
  }
}

// Every kind of change writes the cells out first and then acts as on a table of cells.
TEST(DataTableLinesTest, EveryChangeGivesTheTableOfCellsSameChange) {
  std::mt19937 random(9);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    LinesCase c = RandomLines(random);
    if (c.starts.empty()) continue;
    DataTable lines;
    lines.SetColumns(c.columns);
    lines.AdoptLines(c.text, c.starts, c.delimiter);
    DataTable cells;
    AdoptAsCells(c, cells);
    std::vector<std::vector<std::string>> rows = c.rows;
    const size_t r = random() % rows.size();
    const int column = static_cast<int>(random() % c.columns.size());
    const int kind = round % 10;
    for (DataTable* table : {&lines, &cells}) {
      switch (kind) {
        case 0:
          table->SetValue(r, column, "changed value");
          break;
        case 1:
          table->SetValue(r, "c0", "");
          break;
        case 2:
          table->ShareValue(r, column, 0);
          break;
        case 3:
          table->DeleteRow(r);
          break;
        case 4:
          table->SetValue(table->AppendRow(), column, "appended");
          break;
        case 5:
          table->Reserve(rows.size() + 10, 100);
          break;
        case 6: {
          // Rows of another table appended, and this table's rows appended to another.
          DataTable part;
          part.SetColumns(c.columns);
          part.AdoptLines(c.text, {c.starts[0]}, c.delimiter);
          table->AppendRowsOf(part);
          EXPECT_EQ(part.RowCount(), 0u);
          break;
        }
        case 7: {
          DataTable whole;
          whole.SetColumns(c.columns);
          whole.SetValue(whole.AppendRow(), 0, "first");
          whole.AppendRowsOf(*table);
          EXPECT_EQ(table->RowCount(), 0u);
          *table = std::move(whole);
          break;
        }
        case 8: {
          std::string text;
          std::vector<uint64_t> taken;
          table->TakeRows(text, taken);
          EXPECT_EQ(table->RowCount(), 0u);
          table->AdoptRows(std::move(text), std::move(taken));
          break;
        }
        default:
          table->ClearRows();
          break;
      }
    }
    const auto cut = [&](int col, std::string value) {
      return value.substr(0, static_cast<size_t>(c.columns[col].width));
    };
    switch (kind) {
      case 0: rows[r][column] = cut(column, "changed value"); break;
      case 1: rows[r][0] = ""; break;
      case 2: rows[r][column] = rows[0][column]; break;
      case 3: rows.erase(rows.begin() + static_cast<ptrdiff_t>(r)); break;
      case 4:
        rows.emplace_back(c.columns.size());
        rows.back()[column] = cut(column, "appended");
        break;
      case 6: rows.push_back(c.rows[0]); break;
      case 7:
        rows.insert(rows.begin(), std::vector<std::string>(c.columns.size()));
        rows[0][0] = cut(0, "first");
        break;
      case 9: rows.clear(); break;
      default: break;
    }
    EXPECT_FALSE(lines.KeptAsLines());
    ASSERT_NO_FATAL_FAILURE(ExpectReads(lines, rows, random));
    ASSERT_NO_FATAL_FAILURE(ExpectReads(cells, rows, random));
    // A value set after the change writes over neither table's other values.
    if (!rows.empty()) {
      for (DataTable* table : {&lines, &cells}) table->SetValue(0, 0, "z");
      rows[0][0] = cut(0, "z");
      ASSERT_NO_FATAL_FAILURE(ExpectReads(lines, rows, random));
      ASSERT_NO_FATAL_FAILURE(ExpectReads(cells, rows, random));
    }
  }
}

// A thread's memory of the last line it split belongs to one set of lines: a table given new
// lines, a copy, a moved table and a table read on two threads at once all read their own rows.
TEST(DataTableLinesTest, NoMemoryOfALineIsTakenForAnothers) {
  std::mt19937 random(3);
  DataTable table;
  table.SetColumns({{"a", 10}, {"b", 10}});
  table.AdoptLines("h\r\n1;2\r\n3;4\r\n", {3, 8}, ';');
  EXPECT_EQ(table.Value(0, 0), "1");
  table.AdoptLines("h\r\nx;y\r\n", {3}, ';');
  EXPECT_EQ(table.Value(0, 1), "y");
  EXPECT_EQ(table.Value(0, 0), "x");
  DataTable copy = table;
  table.SetValue(0, 0, "changed");
  EXPECT_EQ(copy.Value(0, 0), "x");
  EXPECT_EQ(copy.Value(0, 1), "y");
  // A text short enough to live inside the string itself moves with it.
  DataTable moved = std::move(copy);
  EXPECT_EQ(moved.Value(0, 1), "y");
  EXPECT_TRUE(moved.KeptAsLines());

  EXPECT_THROW(table.AdoptLines("ab", {3}, ';'), VexlodeError);
  DataTable no_columns;
  EXPECT_THROW(no_columns.AdoptLines("ab", {0}, ';'), VexlodeError);

  // The window's grid and a worker read one table at once.
  LinesCase c;
  while (c.rows.size() < 20) c = RandomLines(random);
  DataTable shared;
  shared.SetColumns(c.columns);
  shared.AdoptLines(c.text, c.starts, c.delimiter);
  bool ok[2] = {true, true};
  auto read = [&](int which, unsigned seed) {
    std::mt19937 own(seed);
    for (int i = 0; i < 20000; ++i) {
      const size_t r = own() % c.rows.size();
      const int col = static_cast<int>(own() % c.columns.size());
      if (shared.Value(r, col) != c.rows[r][col]) ok[which] = false;
    }
  };
  std::thread other(read, 1, 17u);
  read(0, 23u);
  other.join();
  EXPECT_TRUE(ok[0]);
  EXPECT_TRUE(ok[1]);
}

}  // namespace
}  // namespace vexlode
