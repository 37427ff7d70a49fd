// The ".xls" workbook read back by python3-xlrd and by gnumeric's ssconvert.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "export/office_test_support.h"
#include "export/office_writers.h"
#include "project/user_interface.h"
#include "support/temp_folder.h"
#include "table/data_table.h"
#include "util/error.h"

namespace vexlode {
namespace {

using testing::FromHex;
using testing::RunCommand;
using testing::TempFolder;
using testing::Utf8;

// The same absolute path is checked by SetUp and used to run every script.
constexpr char kPython[] = "/usr/bin/python3";

// Every non-empty cell as "sheet name/row/column" -> UTF-8 text, as xlrd reads it.
std::map<std::string, std::string> XlrdCells(const std::string& path, int* status) {
  // The script prints names and values as hex of their UTF-8 bytes, so blanks, line breaks and
  // non-ASCII text survive the whitespace-split parsing below; cells equal to '' are left out.
  const std::string script =
      "import sys, xlrd\n"
      "book = xlrd.open_workbook(sys.argv[1])\n"
      "for sheet in book.sheets():\n"
      "    print('sheet', sheet.name.encode('utf-8').hex(), sheet.nrows, sheet.ncols)\n"
      "    for r in range(sheet.nrows):\n"
      "        for c in range(sheet.ncols):\n"
      "            v = sheet.cell_value(r, c)\n"
      "            if v != '':\n"
      "                print('cell', r, c, type(v).__name__, v.encode('utf-8').hex())\n";
  // The script goes in through a quoted here-document, so the shell passes its quotes and
  // backslashes on unchanged; stderr is merged so that a traceback reaches the failure branch
  // below.
  std::string out = RunCommand(
      std::string(kPython) + " -c \"$(cat <<'PY'\n" + script + "PY\n)\" '" + path + "' 2>&1",
      status);
  std::map<std::string, std::string> cells;
  std::istringstream lines(out);
  std::string kind, sheet;
  while (lines >> kind) {
    if (kind == "sheet") {
      std::string name;
      int nrows, ncols;
      lines >> name >> nrows >> ncols;
      sheet = FromHex(name);
      // The size key keeps rows by columns, such as "65536x2".
      cells[sheet + "/size"] = std::to_string(nrows) + "x" + std::to_string(ncols);
    } else if (kind == "cell") {
      std::string row, column, type, hex;
      lines >> row >> column >> type >> hex;
      // Only text cells are decoded; any other type is stored as its Python type name in angle
      // brackets, such as "<float>", so a value read as a number never equals its expected text.
      cells[sheet + "/" + row + "/" + column] = type == "str" ? FromHex(hex) : "<" + type + ">";
    } else {
      // A line that starts with neither word did not come from the script, so the whole output is
      // reported and parsing stops.
      ADD_FAILURE() << out;
      break;
    }
  }
  return cells;
}

class XlsWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The import prints nothing when xlrd is present; any output counts as xlrd missing.
    if (!testing::HaveProgram(kPython) ||
        RunCommand(std::string(kPython) + " -c 'import xlrd' 2>&1") != "") {
      GTEST_SKIP() << "python3-xlrd is not installed";
    }
  }
  TempFolder folder_;
};

TEST_F(XlsWriterTest, XlrdReadsEveryAwkwardValueBack) {
  const DataTable table = testing::AwkwardTable();
  const std::string path = folder_ / "out.xls";
  WriteXls(table, nullptr, path);
  int status = 0;
  auto cells = XlrdCells(path, &status);
  ASSERT_EQ(status, 0);
  // All table rows plus the title row, in three columns.
  EXPECT_EQ(cells["Table/size"], std::to_string(table.RowCount() + 1) + "x3");
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(cells["Table/0/" + std::to_string(c)], Utf8(table.ColumnName(c))) << c;
  }
  for (size_t row = 0; row < table.RowCount(); ++row) {
    for (int c = 0; c < 3; ++c) {
      const std::string key = "Table/" + std::to_string(row + 1) + "/" + std::to_string(c);
      EXPECT_EQ(cells[key], Utf8(table.Value(row, c))) << key;
    }
  }
}

TEST_F(XlsWriterTest, SsconvertReadsEveryAwkwardValueBack) {
  if (!testing::HaveProgram("/usr/bin/ssconvert")) GTEST_SKIP() << "gnumeric is not installed";
  const DataTable table = testing::AwkwardTable();
  const std::string path = folder_ / "out.xls";
  WriteXls(table, nullptr, path);
  int status = 0;
  RunCommand("ssconvert '" + path + "' '" + (folder_ / "out.csv") + "' 2>&1", &status);
  ASSERT_EQ(status, 0);
  auto rows = testing::ParseCsv(TempFolder::Read(folder_ / "out.csv"));
  ASSERT_EQ(rows.size(), table.RowCount() + 1);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(rows[0][c], Utf8(table.ColumnName(c)));
  for (size_t row = 0; row < table.RowCount(); ++row) {
    for (int c = 0; c < 3; ++c) {
      std::string expected = Utf8(table.Value(row, c));
      // CSV cannot tell a bare CR LF inside a value from a line break; the reader keeps LF.
      EXPECT_EQ(rows[row + 1].size() > size_t(c) ? rows[row + 1][c] : "<missing>", expected)
          << row << "," << c;
    }
  }
}

// A sheet holds 65,536 rows with the titles; the rest goes on to further sheets, each with
// the titles again, and a value beyond 32,767 characters is cut to that.
TEST_F(XlsWriterTest, RowsBeyondASheetContinueOnTheNextAndLongCellsAreCut) {
  DataTable table;
  table.AddColumn("N", 100);
  table.AddColumn("Long", 50000);
  // Each sheet holds 65,535 data rows below its titles, so 65535 * 2 + 3 rows fill two sheets and
  // leave 3 rows for a third one, which with its titles is "4x2".
  const size_t rows = 65535 * 2 + 3;
  for (size_t i = 0; i < rows; ++i) {
    size_t row = table.AppendRow();
    table.SetValue(row, 0, std::to_string(i));
  }
  // 40,000 is over the 32,767-character limit, so the cell is cut.
  table.SetValue(0, 1, std::string(40000, 'x'));
  table.SetValue(rows - 1, 1, "last");
  const std::string path = folder_ / "big.xls";
  WriteXls(table, nullptr, path);
  int status = 0;
  auto cells = XlrdCells(path, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(cells["Table/size"], "65536x2");
  EXPECT_EQ(cells["Table (2)/size"], "65536x2");
  EXPECT_EQ(cells["Table (3)/size"], "4x2");
  EXPECT_EQ(cells["Table/1/1"], std::string(32767, 'x'));
  // Sheet row 65535 holds table row 65534, the last that fits; the second sheet continues with
  // 65535 below its own titles.
  EXPECT_EQ(cells["Table/65535/0"], "65534");
  EXPECT_EQ(cells["Table (2)/0/0"], "N");
  EXPECT_EQ(cells["Table (2)/1/0"], "65535");
  EXPECT_EQ(cells["Table (3)/3/0"], std::to_string(rows - 1));
  EXPECT_EQ(cells["Table (3)/3/1"], "last");
}

TEST_F(XlsWriterTest, EmptyTablesGiveValidWorkbooks) {
  DataTable titles_only;
  titles_only.AddColumn("A", 10);
  titles_only.AddColumn("B", 10);
  DataTable nothing;
  nothing.ClearColumns();
  int status = 0;
  WriteXls(titles_only, nullptr, folder_ / "titles.xls");
  auto cells = XlrdCells(folder_ / "titles.xls", &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(cells["Table/size"], "1x2");
  EXPECT_EQ(cells["Table/0/1"], "B");
  WriteXls(nothing, nullptr, folder_ / "nothing.xls");
  cells = XlrdCells(folder_ / "nothing.xls", &status);
  ASSERT_EQ(status, 0);
  // A table with no columns still gives a sheet named Table, with 0 rows and 0 columns.
  EXPECT_EQ(cells["Table/size"], "0x0");
}

TEST_F(XlsWriterTest, FailureNamesThePath) {
  // The folder "missing" is never created, so the write fails and the error must carry the full
  // path.
  const std::string path = folder_ / "missing/out.xls";
  EXPECT_THAT([&] { WriteXls(testing::AwkwardTable(), nullptr, path); },
              ::testing::ThrowsMessage<VexlodeError>(::testing::HasSubstr(path)));
}

}  // namespace
}  // namespace vexlode
