// The ".mdb" database read back by mdbtools: mdb-tables, mdb-schema and mdb-export.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "export/office_test_support.h"
#include "export/office_writers.h"
#include "support/temp_folder.h"
#include "table/data_table.h"
#include "util/error.h"

namespace vexlode {
namespace {

using testing::RunCommand;
using testing::TempFolder;
using testing::Utf8;

class MdbWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP inside SetUp keeps the test body from running, so on a machine without mdbtools
    // every test here is reported as skipped instead of failed.
    if (!testing::HaveProgram("/usr/bin/mdb-export")) GTEST_SKIP() << "mdbtools is not installed";
  }
  // Every row of "Table" as mdb-export writes it with unmistakable separators: fields apart by
  // a unit separator, records by a record separator, text in quotes that are never doubled.
  std::vector<std::vector<std::string>> Export(const std::string& path, int* status) {
    // Stderr is merged into the output, so an mdb-export error message comes back as a row and
    // breaks the comparisons instead of being lost; the separators and quote are control bytes
    // that none of the values in these tests hold.
    std::string out = RunCommand(
        "mdb-export -d '\x1f' -R '\x1e' -q '\x02' -X '\x03' '" + path + "' Table 2>&1", status);
    std::vector<std::vector<std::string>> rows;
    size_t at = 0;
    // A last record with no trailing separator still ends at out.size(); a trailing separator ends
    // the loop without adding an empty record, so "a\x1fb\x1ec" gives {a, b} and {c}.
    while (at < out.size()) {
      size_t end = out.find('\x1e', at);
      if (end == std::string::npos) end = out.size();
      std::string record = out.substr(at, end - at);
      std::vector<std::string> fields;
      size_t f = 0;
      // An empty record still yields one empty field, because the loop pushes before it checks for
      // a next separator.
      while (true) {
        size_t next = record.find('\x1f', f);
        std::string field =
            record.substr(f, next == std::string::npos ? std::string::npos : next - f);
        // Exactly the outer two quote bytes are dropped; a field of a single quote byte is too
        // short and stays as it is.
        if (field.size() >= 2 && field.front() == '\x02' && field.back() == '\x02') {
          field = field.substr(1, field.size() - 2);
        }
        fields.push_back(field);
        if (next == std::string::npos) break;
        f = next + 1;
      }
      rows.push_back(fields);
      // After the last record `at` can reach out.size() + 1, which also stops the loop.
      at = end + 1;
    }
    return rows;
  }

  // Export row 0 holds the titles, so table row r is compared with export row r + 1; the expected
  // text is the table's Windows-1252 value turned into UTF-8.
  void ExpectSameValues(const DataTable& table, const std::string& path) {
    int status = 0;
    auto rows = Export(path, &status);
    // An ASSERT in this void helper returns only from the helper, and the calling test then goes
    // on with its next statements.
    ASSERT_EQ(status, 0);
    ASSERT_EQ(rows.size(), table.RowCount() + 1);
    for (size_t row = 0; row < table.RowCount(); ++row) {
      // A wrong field count shows that a separator was taken from inside a value, or that a field
      // was lost.
      ASSERT_EQ(rows[row + 1].size(), size_t(table.ColumnCount())) << row;
      for (int c = 0; c < table.ColumnCount(); ++c) {
        ASSERT_EQ(rows[row + 1][c], Utf8(table.Value(row, c))) << row << "," << c;
      }
    }
  }
  TempFolder folder_;
};

TEST_F(MdbWriterTest, MdbtoolsReadsEveryAwkwardValueBack) {
  const DataTable table = testing::AwkwardTable();
  const std::string path = folder_ / "out.mdb";
  WriteMdb(table, nullptr, path);
  // With -1 mdb-tables lists one name per line, so the database must hold exactly one user table,
  // named Table.
  EXPECT_EQ(RunCommand("mdb-tables -1 '" + path + "'"), "Table\n");
  int status = 0;
  auto rows = Export(path, &status);
  ASSERT_EQ(status, 0);
  ASSERT_FALSE(rows.empty());
  // The titles must come back whole, with the quotes, dollar sign, ampersand and angle brackets in
  // place.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Name", "Price \"$\" & <x>", "Caf\xC3\xA9"}));
  ExpectSameValues(table, path);
}

// Text columns hold 255 characters; a column with a longer value becomes a Memo column, and
// the values, however long, are kept whole.
TEST_F(MdbWriterTest, SchemaHasTextColumnsAndMemoWhereValuesAreLonger) {
  DataTable table;
  table.AddColumn("Short", 1000);
  table.AddColumn("Long", 100000);
  size_t row = table.AppendRow();
  // 255 characters still fit a Text column, so Short stays Text.
  table.SetValue(row, 0, std::string(255, 's'));
  // One character more, 256, forces Long to become a Memo column.
  table.SetValue(row, 1, std::string(256, 'l'));
  row = table.AppendRow();
  // The second row leaves Short empty and gives Long a 70,001-byte value that ends in a byte above
  // 127.
  table.SetValue(row, 1, std::string(70000, 'x') + "\x80");
  const std::string path = folder_ / "memo.mdb";
  WriteMdb(table, nullptr, path);
  const std::string schema = RunCommand("mdb-schema '" + path + "' 2>&1");
  EXPECT_THAT(schema, ::testing::HasSubstr("[Short]\t\t\tText (255)"));
  EXPECT_THAT(schema, ::testing::HasSubstr("[Long]\t\t\tMemo/Hyperlink"));
  ExpectSameValues(table, path);
}

// A record takes at most 4,000 bytes: of 256 columns of 200-character values, enough become
// Memo columns for every record to fit, and nothing is cut.
TEST_F(MdbWriterTest, WideRecordsMoveColumnsToMemo) {
  DataTable table;
  for (int c = 0; c < DataTable::kMaxColumns; ++c) table.AddColumn("C" + std::to_string(c), 300);
  for (int r = 0; r < 3; ++r) {
    size_t row = table.AppendRow();
    for (int c = 0; c < DataTable::kMaxColumns; ++c) {
      // Each value is 200 characters: the row number, then 199 copies of a letter picked by the
      // column index.
      table.SetValue(row, c, std::to_string(r) + std::string(199, static_cast<char>('a' + c % 26)));
    }
  }
  const std::string path = folder_ / "wide.mdb";
  WriteMdb(table, nullptr, path);
  const std::string schema = RunCommand("mdb-schema '" + path + "' 2>&1");
  EXPECT_THAT(schema, ::testing::HasSubstr("Text (255)"));
  EXPECT_THAT(schema, ::testing::HasSubstr("Memo/Hyperlink"));
  ExpectSameValues(table, path);
}

// More data pages than one usage map row can list: the map moves to bitmap pages.
TEST_F(MdbWriterTest, LargeTablesAreReadWhole) {
  DataTable table;
  table.AddColumn("N", 20);
  table.AddColumn("Text", 100);
  for (int r = 0; r < 60000; ++r) {
    size_t row = table.AppendRow();
    table.SetValue(row, 0, std::to_string(r));
    // The row number keeps every value distinct across the many pages, and the byte above 127
    // checks the text conversion on all of them.
    table.SetValue(row, 1, "value number " + std::to_string(r) + " \xE9");
  }
  const std::string path = folder_ / "large.mdb";
  WriteMdb(table, nullptr, path);
  ExpectSameValues(table, path);
}

TEST_F(MdbWriterTest, EmptyTablesGiveValidDatabases) {
  DataTable titles_only;
  titles_only.AddColumn("A", 10);
  titles_only.AddColumn("B", 10);
  DataTable nothing;
  // A table with no columns at all must still give a database whose Table exports without error;
  // the export output is not checked.
  nothing.ClearColumns();
  int status = 0;
  WriteMdb(titles_only, nullptr, folder_ / "titles.mdb");
  // Columns without rows export as the title line only.
  EXPECT_EQ(RunCommand("mdb-export '" + (folder_ / "titles.mdb") + "' Table", &status), "A,B\n");
  EXPECT_EQ(status, 0);
  WriteMdb(nothing, nullptr, folder_ / "nothing.mdb");
  EXPECT_EQ(RunCommand("mdb-tables -1 '" + (folder_ / "nothing.mdb") + "'", &status), "Table\n");
  EXPECT_EQ(status, 0);
  RunCommand("mdb-export '" + (folder_ / "nothing.mdb") + "' Table", &status);
  EXPECT_EQ(status, 0);
}

// Access names: no ". ! ` [ ]", no leading blank, at most 64 characters, unique.
TEST_F(MdbWriterTest, ColumnNamesAreMadeValidAndKeptUnique) {
  DataTable table;
  table.AddColumn("a.b", 10);
  table.AddColumn("a!b", 10);
  table.AddColumn(" [x]", 10);
  table.AddColumn(std::string(70, 'n'), 10);
  // One empty row gives the export a record after the titles.
  table.AppendRow();
  const std::string path = folder_ / "names.mdb";
  WriteMdb(table, nullptr, path);
  int status = 0;
  auto rows = Export(path, &status);
  ASSERT_EQ(status, 0);
  ASSERT_FALSE(rows.empty());
  // "a!b" also becomes "a_b" and so takes the suffix "_2"; in " [x]" the leading blank is dropped
  // and each bracket becomes "_"; the 70-character name is cut to 64.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"a_b", "a_b_2", "_x_", std::string(64, 'n')}));
}

TEST_F(MdbWriterTest, FailureNamesThePath) {
  // The folder "missing" is never created, so opening the file fails; the error must carry the
  // full path.
  const std::string path = folder_ / "missing/out.mdb";
  EXPECT_THAT([&] { WriteMdb(testing::AwkwardTable(), nullptr, path); },
              ::testing::ThrowsMessage<VexlodeError>(::testing::HasSubstr(path)));
}

}  // namespace
}  // namespace vexlode
