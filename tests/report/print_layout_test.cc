/*
 * Checks how print layout spreads text over pages through a PrintSink. PageRecorder stands in for
 * the printer and notes each text item, rule and page break, so a test can compare pages item by
 * item. LayoutPrintLines pages a plain line list by a line count. LayoutPrintTable prints column
 * headings and a rule on every page, then the rows, measuring text with the width function it is
 * given.
 */
#include "report/print_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table/data_table.h"

namespace vexlode {
namespace {

// Records the layout as one text per page: "line@x:text" items and "rule@line".
class PageRecorder : public PrintSink {
 public:
  // Starts with one open page, because the layouts draw the first page without calling NewPage, as
  // the page counts below show.
  PageRecorder() : pages(1) {}
  void NewPage() override { pages.emplace_back(); }
  void Text(int line, double x, std::string_view text) override {
    pages.back().push_back(std::to_string(line) + "@" + std::to_string(static_cast<int>(x)) + ":" +
                           std::string(text));
  }
  void Rule(int line) override { pages.back().push_back("rule@" + std::to_string(line)); }
  std::vector<std::vector<std::string>> pages;
};

// One unit per character: a fixed-pitch font.
double CharWidth(std::string_view text) { return static_cast<double>(text.size()); }

// Lines are numbered from 1 so each recorded item shows which line it was.
LineList Lines(int count) {
  LineList lines;
  for (int i = 1; i <= count; ++i) lines.Add("line " + std::to_string(i));
  return lines;
}

// A line count of zero or less puts one line on each page. An empty list still counts as one empty
// page, and 132 lines at 66 a page end after the second page.
TEST(LayoutPrintLinesTest, LineCountLinesAPageAndNoEmptyLastPage) {
  struct Case {
    int lines, line_count;
    std::vector<size_t> per_page;
  } cases[] = {
      {100, 66, {66, 34}},
      {132, 66, {66, 66}},  // a full last page is not followed by a blank one
      {3, 0, {1, 1, 1}},
      {2, -5, {1, 1}},
      {0, 66, {0}},
  };
  for (const Case& c : cases) {
    PageRecorder recorder;
    int pages = LayoutPrintLines(Lines(c.lines), c.line_count, recorder);
    ASSERT_EQ(static_cast<size_t>(pages), recorder.pages.size());
    std::vector<size_t> sizes;
    for (const auto& page : recorder.pages) sizes.push_back(page.size());
    EXPECT_EQ(sizes, c.per_page) << c.lines << " lines, LineCount " << c.line_count;
  }
  PageRecorder recorder;
  LayoutPrintLines(Lines(3), 2, recorder);
  EXPECT_EQ(recorder.pages[1], std::vector<std::string>{"0@0:line 3"});
}

DataTable Table(std::vector<std::string> names, int rows, const std::string& value) {
  DataTable table;
  std::vector<DataTable::Column> columns;
  for (auto& n : names) columns.push_back({n, 100});
  table.SetColumns(columns);
  for (int r = 0; r < rows; ++r) {
    size_t row = table.AppendRow();
    for (int c = 0; c < table.ColumnCount(); ++c) table.SetValue(row, c, value + std::to_string(r));
  }
  return table;
}

TEST(LayoutPrintTableTest, HeadingsAndRuleOnEveryPageEightRowsUnderLineCountTen) {
  DataTable table = Table({"Name", "Amount"}, 20, "v");
  PageRecorder recorder;
  int pages = LayoutPrintTable(table, 10, 1000, CharWidth, recorder);
  EXPECT_EQ(pages, 3);  // 8 + 8 + 4 rows
  // Columns as wide as the widest text plus two blanks: "Name  " and "Amount  ".
  const std::vector<std::string> first_lines = {"0@0:Name", "0@6:Amount", "rule@1", "2@0:v0",
                                                "2@6:v0"};
  EXPECT_EQ(std::vector<std::string>(recorder.pages[0].begin(), recorder.pages[0].begin() + 5),
            first_lines);
  EXPECT_EQ(recorder.pages[0].back(), "9@6:v7");
  EXPECT_EQ(recorder.pages[1][3], "2@0:v8");
  EXPECT_EQ(recorder.pages[2].size(), 3u + 4 * 2);
}

TEST(LayoutPrintTableTest, ColumnsThatDoNotFitWrapToTheLeftEdge) {
  DataTable table = Table({"Alpha1", "Beta22", "Gamma3"}, 2, "value");  // columns 8 wide
  PageRecorder recorder;
  LayoutPrintTable(table, 66, 20, CharWidth, recorder);
  const std::vector<std::string> expected = {
      "0@0:Alpha1",  "0@8:Beta22",  "1@0:Gamma3",       "rule@2",      "3@0:value0", "3@8:value0",
      "4@0:value0",  "5@0:value1",  "5@8:value1",  "6@0:value1"};
  EXPECT_EQ(recorder.pages[0], expected);
}

}  // namespace
}  // namespace vexlode
