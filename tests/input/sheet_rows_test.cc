// The cells of a sheet collected in any order and handed over as rows, against a plain map of
// the same cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "input/import_sink.h"
#include "support/scratch_files.h"

namespace vexlode {
namespace {

using testing::RunWithScratch;
using testing::Scratch;
using testing::ScratchName;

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

// What the collected rows differ in from a plain map of the same cells; empty when nothing.
std::string Mismatch(const Shape& shape) {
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
  if (sink.columns.size() != static_cast<size_t>(std::max<int64_t>(width, 1)) ||
      sink.columns.back() != SpreadsheetColumnName(static_cast<int>(sink.columns.size() - 1))) {
    return "columns " + std::to_string(sink.columns.size());
  }
  if (sink.rows.size() != static_cast<size_t>(height) ||
      sink.expected_rows != static_cast<size_t>(height)) {
    return "rows " + std::to_string(sink.rows.size()) + ", said " +
           std::to_string(sink.expected_rows) + ", not " + std::to_string(height);
  }
  // The bytes of every value placed: the room the lines need at most.
  if (sink.expected_bytes != bytes) return "value bytes " + std::to_string(sink.expected_bytes);
  std::vector<std::vector<std::string>> rows(static_cast<size_t>(height));
  for (const auto& [address, text] : expected) {  // in order of row, then column
    std::vector<std::string>& row = rows[static_cast<size_t>(address.first)];
    row.resize(static_cast<size_t>(address.second) + 1);
    row[static_cast<size_t>(address.second)] = text;
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    if (sink.rows[r] != rows[r]) return "row " + std::to_string(r);
  }
  return "";
}

// The cells are kept in a scratch file beyond the first block; without one, or once the disk is
// full, in memory: the rows are the same every way.
class SheetRowsTest : public ::testing::TestWithParam<std::tuple<Shape, Scratch>> {};

TEST_P(SheetRowsTest, RowsAreThoseOfAPlainMapOfTheCells) {
  const auto [shape, scratch] = GetParam();
  if (scratch == Scratch::kGiven) {
    EXPECT_EQ(Mismatch(shape), "");
    return;
  }
  // The disk fills up after two of the blocks the cells are kept in.
  EXPECT_EQ(RunWithScratch(scratch, size_t{600} << 10,
                           [&] {
                             const std::string mismatch = Mismatch(shape);
                             if (!mismatch.empty()) std::fprintf(stderr, "%s\n", mismatch.c_str());
                             return mismatch.empty() ? 0 : 1;
                           }),
            0);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, SheetRowsTest,
    ::testing::Combine(
        ::testing::Values(Shape{"InOrder", true, 2000, 12, 20000, 20},
                          Shape{"InOrderLongTexts", true, 40, 6, 200, 30000},
                          Shape{"AnyOrderWithRepeats", false, 300, 20, 5000, 12},
                          Shape{"AnyOrderLongTexts", false, 30, 5, 300, 20000},
                          Shape{"Empty", true, 1, 1, 0, 0}),
        ::testing::Values(Scratch::kGiven, Scratch::kRefused, Scratch::kFillsUp)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" +
             ScratchName(std::get<1>(info.param));
    });

}  // namespace
}  // namespace vexlode
