/*
 * Drives ExportDataTable on a workspace whose two-column table has one row with an embedded quoted
 * word, and checks the files it writes. The writer is chosen by extension: ".txt" in any letter
 * case gives tab-delimited text, ".csv" gives comma-delimited text. TabDelimitedText and
 * CommaDelimitedText serve as the reference output, and are themselves checked against literal
 * strings and against quoting rules rebuilt in the test. Other extensions must throw a
 * VexlodeError naming the path and create no file.
 */
#include "export/export_data_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "project/workspace.h"
#include "util/error.h"
#include "util/file_utils.h"

namespace vexlode {
namespace {

using ::testing::HasSubstr;

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name holds the process id and the test name, so concurrent test processes and
    // separate tests never share files.
    folder_ = std::filesystem::temp_directory_path() /
              ("vexlode_export_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    // Columns are cleared first so the table holds just these two columns, whatever the Workspace
    // starts with.
    ws_.table.ClearColumns();
    ws_.table.AddColumn("Name", 50);
    ws_.table.AddColumn("Amount", 50);
    size_t row = ws_.table.AppendRow();
    // The embedded quotes exercise quote doubling in both writers.
    ws_.table.SetValue(row, 0, "Lamp \"XL\"");
    ws_.table.SetValue(row, 1, "12.50");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  Workspace ws_;
  std::filesystem::path folder_;
};

// A value holding a quote is quoted, its quotes doubled, as the usual tab-delimited readers expect.
TEST_F(ExportTest, TabDelimitedWithTitles) {
  // The upper-case ".TXT" still selects the tab-delimited writer.
  ExportDataTable(ws_, Path("out.TXT"));
  EXPECT_EQ(LoadTextFile(Path("out.TXT")), "Name\tAmount\r\n\"Lamp \"\"XL\"\"\"\t12.50\r\n");
}

TEST_F(ExportTest, CommaDelimitedQuotesEveryValue) {
  ExportDataTable(ws_, Path("out.csv"));
  EXPECT_EQ(LoadTextFile(Path("out.csv")),
            "\"Name\",\"Amount\"\r\n\"Lamp \"\"XL\"\"\",\"12.50\"\r\n");
}

TEST_F(ExportTest, TabsAndLineBreaksInAValueDoNotShiftColumns) {
  ws_.table.SetValue(0, 0, "a\tb");
  // Any tab, line break or quote makes the tab writer quote the whole value. An empty value is
  // just nothing between delimiters, as the appended rows show.
  EXPECT_EQ(TabDelimitedText(ws_.table), "Name\tAmount\r\n\"a\tb\"\t12.50\r\n");
  // Plain rows around it, empty values among them, come out as they are.
  ws_.table.SetValue(ws_.table.AppendRow(), 1, "1");
  ws_.table.SetValue(ws_.table.AppendRow(), 0, "line\nbreak");
  ws_.table.SetValue(ws_.table.AppendRow(), 0, "plain");
  EXPECT_EQ(TabDelimitedText(ws_.table),
            "Name\tAmount\r\n\"a\tb\"\t12.50\r\n\t1\r\n\"line\nbreak\"\t\r\nplain\t\r\n");
}

// A big table is formatted on two cores in blocks of rows: the file must be the one the plain
// writer makes, byte for byte, whatever the number of rows against the block size.
TEST_F(ExportTest, BigTablesWrittenOnTwoCoresGiveTheSameBytes) {
  // The counts sit differently against 4096: 100000 is 24 blocks plus 1696 rows, 4096*27 ends
  // exactly on a multiple, and 4096*30+1 runs one row past one.
  for (size_t rows : {size_t{100000}, size_t{4096 * 27}, size_t{4096 * 30 + 1}}) {
    ws_.table.ClearRows();
    for (size_t i = 0; i < rows; ++i) {
      const size_t row = ws_.table.AppendRow();
      // Every seventh row needs quoting, so quoted and plain rows alternate throughout each block.
      ws_.table.SetValue(row, 0, i % 7 == 0 ? "tab\there \"q\"" : "name" + std::to_string(i));
      ws_.table.SetValue(row, 1, std::to_string(i * 3));
    }
    ExportDataTable(ws_, Path("big.txt"));
    EXPECT_EQ(LoadTextFile(Path("big.txt")), TabDelimitedText(ws_.table)) << rows;
    ExportDataTable(ws_, Path("big.csv"));
    EXPECT_EQ(LoadTextFile(Path("big.csv")), CommaDelimitedText(ws_.table)) << rows;
  }
}

// The delimited writers copy a plain row whole and quote value by value only where a value
// needs it; on random tables both files must follow the quoting rules written out here.
TEST_F(ExportTest, RandomTablesFollowTheQuotingRules) {
  // Each value joins 0 to 3 of these pieces, giving values such as an empty string, "a\"b\t" or
  // "\r\n\"\"".
  const char* const pieces[] = {"", "plain", "\"", "a\"b", "\t", "\r\n", "x y", "\n", "\"\""};
  auto csv_value = [](const std::string& v) {
    std::string out = "\"";
    for (char c : v) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
  };
  auto tab_value = [&](const std::string& v) {
    // The tab writer quotes only values holding a tab, CR, LF or quote: "x y" stays bare there,
    // but becomes "\"x y\"" in CSV, which always quotes.
    return v.find_first_of("\t\r\n\"") == std::string::npos ? v : csv_value(v);
  };
  // A fixed seed makes every round repeatable, and the round number is reported on failure.
  std::srand(7);
  for (int round = 0; round < 20; ++round) {
    ws_.table.ClearColumns();
    const int columns = 1 + std::rand() % 5;
    for (int c = 0; c < columns; ++c) ws_.table.AddColumn("C" + std::to_string(c), 50);
    std::string csv, tab;
    for (int c = 0; c < columns; ++c) {
      csv += (c ? "," : "") + csv_value("C" + std::to_string(c));
      tab += (c ? "\t" : "") + tab_value("C" + std::to_string(c));
    }
    csv += "\r\n";
    tab += "\r\n";
    // Zero to 29 rows; zero leaves only the title line.
    for (int r = std::rand() % 30; r > 0; --r) {
      const size_t row = ws_.table.AppendRow();
      for (int c = 0; c < columns; ++c) {
        std::string value;
        for (int k = std::rand() % 4; k > 0; --k) value += pieces[std::rand() % 9];
        ws_.table.SetValue(row, c, value);
        csv += (c ? "," : "") + csv_value(value);
        tab += (c ? "\t" : "") + tab_value(value);
      }
      csv += "\r\n";
      tab += "\r\n";
    }
    ASSERT_EQ(CommaDelimitedText(ws_.table), csv) << round;
    ASSERT_EQ(TabDelimitedText(ws_.table), tab) << round;
  }
}

TEST_F(ExportTest, SummaryRowsAreRemovedFirst) {
  for (const char* total : {"Sum", "Count"}) {
    size_t row = ws_.table.AppendRow();
    ws_.table.SetValue(row, 0, total);
  }
  // Export strips the two summary rows and clears the flag, changing the workspace itself as well
  // as the file.
  ws_.summary_rows = true;
  ExportDataTable(ws_, Path("out.txt"));
  EXPECT_EQ(LoadTextFile(Path("out.txt")), "Name\tAmount\r\n\"Lamp \"\"XL\"\"\"\t12.50\r\n");
  EXPECT_FALSE(ws_.summary_rows);
  EXPECT_EQ(ws_.table.RowCount(), 1u);
}

TEST_F(ExportTest, OtherExtensionsAreClearErrorsAndWriteNothing) {
  // A web page, a macro workbook and a name without extension must each fail before any file is
  // created.
  for (const char* name : {"out.htm", "out.xlsm", "out"}) {
    try {
      ExportDataTable(ws_, Path(name));
      FAIL() << name;
    } catch (const VexlodeError& error) {
      EXPECT_THAT(error.what(), HasSubstr(Path(name))) << name;
    }
    EXPECT_FALSE(FileExists(Path(name))) << name;
  }
  // An unwritable path fails too, with the same error type.
  EXPECT_THROW(ExportDataTable(ws_, Path("missing/out.txt")), VexlodeError);
}

}  // namespace
}  // namespace vexlode
