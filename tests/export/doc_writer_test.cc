// The ".doc" document read back by antiword (its DocBook output keeps the table's rows and
// cells) and by catdoc (plain text: cells apart by tabs, rows by line ends).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "export/office_test_support.h"
#include "export/office_writers.h"
#include "support/temp_folder.h"
#include "table/data_table.h"
#include "util/error.h"

namespace vexlode {
namespace {

using testing::FromHex;
using testing::RunCommand;
using testing::TempFolder;
using testing::Utf8;

using Tables = std::vector<std::vector<std::vector<std::string>>>;  // table, row, cell

// The tables as antiword reads them, each cell's text without the layout's own line ends.
Tables AntiwordTables(const std::string& path, int* status) {
  const std::string script =
      "import sys, xml.etree.ElementTree as ET\n"
      "doc = ET.parse(sys.stdin)\n"
      "for table in doc.iter('informaltable'):\n"
      "    print('table')\n"
      "    for row in table.iter('row'):\n"
      "        print('row', ' '.join('x' + (e.text or '')[1:].rstrip(' ')[:-1].encode().hex()\n"
      "                             for e in row.iter('entry')))\n";
  std::string out = RunCommand(
      "antiword -x db '" + path + "' | /usr/bin/python3 -c \"$(cat <<'PY'\n" + script + "PY\n)\"",
      status);
  Tables tables;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "table") {
      tables.emplace_back();
    } else if (line.starts_with("row") && !tables.empty()) {
      std::istringstream cells(line.substr(3));
      std::vector<std::string> row;
      std::string hex;
      while (cells >> hex) row.push_back(FromHex(hex.substr(1)));
      tables.back().push_back(row);
    } else {
      ADD_FAILURE() << out;
    }
  }
  return tables;
}

// How antiword shows a cell: a line break as a line end, a tab as a blank.
std::string AsAntiwordShowsIt(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') continue;
    out += value[i] == '\t' ? ' ' : value[i];
  }
  return Utf8(out);
}

class DocWriterTest : public ::testing::Test {
 protected:
  TempFolder folder_;
};

TEST_F(DocWriterTest, AntiwordReadsEveryAwkwardValueBackAsATable) {
  if (!testing::HaveProgram("/usr/bin/antiword")) GTEST_SKIP() << "antiword is not installed";
  const DataTable table = testing::AwkwardTable();
  WriteDoc(table, nullptr, folder_ / "out.doc");
  int status = 0;
  Tables tables = AntiwordTables(folder_ / "out.doc", &status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(tables.size(), 1u);
  ASSERT_EQ(tables[0].size(), table.RowCount() + 1);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(tables[0][0][c], AsAntiwordShowsIt(table.ColumnName(c)));
  for (size_t row = 0; row < table.RowCount(); ++row) {
    ASSERT_EQ(tables[0][row + 1].size(), 3u) << row;
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(tables[0][row + 1][c], AsAntiwordShowsIt(table.Value(row, c))) << row << "," << c;
    }
  }
}

// catdoc shows a cell end as a tab and a row end as a line end, but it cannot tell an empty cell
// from a row end; so the test compares the words of every value, in order.
TEST_F(DocWriterTest, CatdocReadsEveryValueInOrder) {
  if (!testing::HaveProgram("/usr/bin/catdoc")) GTEST_SKIP() << "catdoc is not installed";
  const DataTable table = testing::AwkwardTable();
  WriteDoc(table, nullptr, folder_ / "out.doc");
  auto words = [](const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = text.find_first_not_of("\t\r\n", at)) != std::string::npos) {
      size_t end = text.find_first_of("\t\r\n", at);
      out.push_back(text.substr(at, end - at));
      at = end;
    }
    return out;
  };
  std::string all;
  for (int c = 0; c < 3; ++c) all += Utf8(table.ColumnName(c)) + "\n";
  for (size_t row = 0; row < table.RowCount(); ++row) {
    for (int c = 0; c < 3; ++c) all += Utf8(table.Value(row, c)) + "\n";
  }
  int status = 0;
  std::string text = RunCommand("catdoc -w -d utf-8 '" + (folder_ / "out.doc") + "'", &status);
  ASSERT_EQ(status, 0);
  const auto expected = words(all), got = words(text);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    // Compared one by one: a failure names the value instead of printing the whole document.
    EXPECT_EQ(got[i], expected[i]) << "word " << i;
  }
}

// Tables are kept to 31 columns, the most that Word-reading tools such as antiword take; the
// columns after those go into a second table, rows in the same order and with their own titles.
TEST_F(DocWriterTest, WideTablesAreSplitIntoTablesOf31Columns) {
  if (!testing::HaveProgram("/usr/bin/antiword")) GTEST_SKIP() << "antiword is not installed";
  DataTable table;
  for (int c = 0; c < 34; ++c) table.AddColumn("C" + std::to_string(c), 20);
  for (int r = 0; r < 40; ++r) {
    size_t row = table.AppendRow();
    for (int c = 0; c < 34; ++c) table.SetValue(row, c, std::to_string(r * 100 + c));
  }
  WriteDoc(table, nullptr, folder_ / "wide.doc");
  int status = 0;
  Tables tables = AntiwordTables(folder_ / "wide.doc", &status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(tables.size(), 2u);
  ASSERT_EQ(tables[0].size(), 41u);
  ASSERT_EQ(tables[1].size(), 41u);
  ASSERT_EQ(tables[0][0].size(), 31u);
  ASSERT_EQ(tables[1][0].size(), 3u);
  EXPECT_EQ(tables[1][0][0], "C31");
  EXPECT_EQ(tables[0][39][30], "3830");
  EXPECT_EQ(tables[1][40][2], "3933");
}

TEST_F(DocWriterTest, EmptyTablesGiveValidDocuments) {
  if (!testing::HaveProgram("/usr/bin/antiword")) GTEST_SKIP() << "antiword is not installed";
  DataTable titles_only;
  titles_only.AddColumn("A", 10);
  titles_only.AddColumn("B", 10);
  DataTable nothing;
  nothing.ClearColumns();
  WriteDoc(titles_only, nullptr, folder_ / "titles.doc");
  WriteDoc(nothing, nullptr, folder_ / "nothing.doc");
  int status = 0;
  Tables tables = AntiwordTables(folder_ / "titles.doc", &status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0], (std::vector<std::vector<std::string>>{{"A", "B"}}));
  EXPECT_EQ(AntiwordTables(folder_ / "nothing.doc", &status).size(), 0u);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(
      RunCommand("catdoc '" + (folder_ / "nothing.doc") + "'", &status).find_first_not_of('\n'),
      std::string::npos);
  EXPECT_EQ(status, 0);
}

TEST_F(DocWriterTest, FailureNamesThePath) {
  const std::string path = folder_ / "missing/out.doc";
  EXPECT_THAT([&] { WriteDoc(testing::AwkwardTable(), nullptr, path); },
              ::testing::ThrowsMessage<VexlodeError>(::testing::HasSubstr(path)));
}

}  // namespace
}  // namespace vexlode
