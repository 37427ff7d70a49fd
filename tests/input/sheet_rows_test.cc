// The cells of a sheet collected in any order and handed over as rows, against a plain map of
// the same cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "input/import_sink.h"

namespace vexlode {
namespace {

struct Collected : ImportSink {
  void SetColumns(const std::vector<std::string>& names) override { columns = names; }
  void AddRow(const std::vector<std::string>& values) override { rows.push_back(values); }
  void ExpectRows(size_t count, size_t bytes) override {
    expected_rows = count;
    expected_bytes = bytes;
  }
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
  size_t expected_rows = 0, expected_bytes = 0;
};

struct Shape {
  const char* name;
  bool in_order;
  int rows;
  int columns;
  int cells;
  size_t longest;  // texts up to this long: long ones cross the blocks the cells are kept in
};

class SheetRowsTest : public ::testing::TestWithParam<Shape> {};

TEST_P(SheetRowsTest, RowsAreThoseOfAPlainMapOfTheCells) {
  const Shape shape = GetParam();
  std::mt19937 random(20261217);
  std::vector<std::pair<std::pair<int64_t, int64_t>, std::string>> cells;
  for (int i = 0; i < shape.cells; ++i) {
    const int64_t row = std::uniform_int_distribution<int>(0, shape.rows - 1)(random);
    const int64_t column = std::uniform_int_distribution<int>(0, shape.columns - 1)(random);
    const size_t length = std::uniform_int_distribution<size_t>(0, shape.longest)(random);
    std::string text(length, static_cast<char>('a' + i % 26));
    if (!text.empty()) text[0] = static_cast<char>('A' + i % 26);
    cells.push_back({{row, column}, text});
  }
  if (shape.in_order) {
    std::stable_sort(cells.begin(), cells.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // One cell each: in order means every cell after the one before it.
    cells.erase(std::unique(cells.begin(), cells.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                cells.end());
  }
  // The reference: the last non-empty value of each cell.
  std::map<std::pair<int64_t, int64_t>, std::string> expected;
  int64_t height = 0, width = 0;
  size_t bytes = 0;
  Collected sink;
  {
    SheetRows sheet(sink, size_t{1} << 30);
    for (const auto& [address, text] : cells) {
      sheet.SetCell(address.first, address.second, text);
      if (text.empty()) continue;
      expected[address] = text;
      height = std::max(height, address.first + 1);
      width = std::max(width, address.second + 1);
      bytes += text.size();
    }
    sheet.Finish();
  }
  ASSERT_EQ(sink.columns.size(), static_cast<size_t>(std::max<int64_t>(width, 1)));
  EXPECT_EQ(sink.columns.back(), SpreadsheetColumnName(static_cast<int>(sink.columns.size() - 1)));
  ASSERT_EQ(sink.rows.size(), static_cast<size_t>(height));
  EXPECT_EQ(sink.expected_rows, static_cast<size_t>(height));
  // The bytes of every value placed: the room the lines need at most.
  EXPECT_EQ(sink.expected_bytes, bytes);
  std::vector<std::vector<std::string>> rows(static_cast<size_t>(height));
  for (const auto& [address, text] : expected) {  // in order of row, then column
    std::vector<std::string>& row = rows[static_cast<size_t>(address.first)];
    row.resize(static_cast<size_t>(address.second) + 1);
    row[static_cast<size_t>(address.second)] = text;
  }
  EXPECT_EQ(sink.rows, rows);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, SheetRowsTest,
    ::testing::Values(Shape{"InOrder", true, 2000, 12, 20000, 20},
                      Shape{"InOrderLongTexts", true, 40, 6, 200, 30000},
                      Shape{"AnyOrderWithRepeats", false, 300, 20, 5000, 12},
                      Shape{"AnyOrderLongTexts", false, 30, 5, 300, 20000},
                      Shape{"Empty", true, 1, 1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexlode
