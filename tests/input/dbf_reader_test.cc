// The dBase family on tables written by python3-dbf (make_dbf_family.py beside them); the
// expected rows are what python3-dbfread reads from the same files, in the program's text forms.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "input/dbf_reader.h"
#include "input/import_sink.h"
#include "input/load_input.h"
#include "project/workspace.h"
#include "support/import_loading.h"
#include "support/temp_folder.h"
#include "util/error.h"

namespace vexlode {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ImportFixture;
using testing::ImportLoadError;
using testing::LoadImport;
using testing::TempFolder;


struct TableCase {
  std::string name;
  std::vector<std::string> lines;
};

class DbfFamilyTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(DbfFamilyTest, ReadsAsDbfreadDoes) {
  EXPECT_EQ(LoadImport(ImportFixture(GetParam().name)), GetParam().lines);
}

std::string FoxMemo() {
  std::string memo;
  for (int i = 0; i < 100; ++i) memo += "memo caf\xE9 ";
  return memo;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, DbfFamilyTest,
    ::testing::Values(
        // Currency, integer, double, datetime, memo (its line break a blank) and date.
        TableCase{"vfp.dbf",
                  {"Alpha;12.5;-7;0.3;01/31/2024 13:45:30;first memo second line;01/31/2024",
                   "B\xE9;-1234567.25;2147483646;1E+20;;;"}},
        // Code page 437, a memo over several blocks of the .fpt.
        TableCase{"fox.dbf", {"Caf\xE9;" + FoxMemo()}},
        TableCase{"db3.dbf", {"x;db3 memo", "y;"}},
        // Windows Cyrillic: the letters the program's character set lacks become "?".
        TableCase{"cp1251.dbf", {"?? \xABx\xBB"}},
        // A date field that holds no date keeps its text.
        TableCase{"baddate.dbf", {"ok;12/01/1999", "bad;NotAYear"}},
        // dBase 7's long integers, doubles and timestamps, as laid out by the script.
        TableCase{"level7.dbf",
                  {"first;5;2.5;08/16/2000 17:21:41;01/31/2024",
                   "second;-3;-0.125;12/31/1999 00:00:00;"}}),
    [](const auto& info) { return info.param.name.substr(0, info.param.name.find('.')); });

TEST(DbfMemoTest, MissingOrDamagedMemoFileIsNamed) {
  TempFolder folder;
  std::filesystem::copy_file(ImportFixture("vfp.dbf"), folder / "vfp.dbf");
  EXPECT_THAT(ImportLoadError(folder / "vfp.dbf"), HasSubstr(".fpt file of the same name"));
  // The memo file in capitals is found; cut short, it is named as damaged.
  const std::string memo = TempFolder::Read(ImportFixture("vfp.fpt"));
  folder.Write("vfp.FPT", memo.substr(0, memo.size() - 40));
  EXPECT_THAT(ImportLoadError(folder / "vfp.dbf"), HasSubstr("vfp.FPT"));
  folder.Write("vfp.FPT", memo);
  EXPECT_EQ(LoadImport(folder / "vfp.dbf").size(), 2u);
}

// Records cut off at the end, and descriptors that promise more than a record holds.
TEST(DbfDamageTest, TruncatedTablesAndImpossibleLayouts) {
  const std::string table = TempFolder::Read(ImportFixture("baddate.dbf"));
  struct NullSink : ImportSink {
    void SetColumns(const std::vector<std::string>&) override {}
    void AddRow(const std::vector<std::string>&) override { ++rows; }
    int rows = 0;
  } sink;
  try {
    ReadDbfData(table.substr(0, table.size() - 5), "", "", sink);
    FAIL() << "a truncated table was read";
  } catch (const VexlodeError& error) {
    EXPECT_THAT(error.what(), HasSubstr("ends before record 2 of 2"));
  }
  EXPECT_EQ(sink.rows, 1);
  std::string wide = table;
  wide[32 + 16] = static_cast<char>(200);  // the first field longer than the record
  EXPECT_THROW(ReadDbfData(wide, "", "", sink), VexlodeError);
}

}  // namespace
}  // namespace vexlode
