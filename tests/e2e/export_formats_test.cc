// The batch run's "-o" for every export format: the writer chosen by the lower-cased extension.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_program.h"
#include "support/temp_folder.h"

namespace vexlode {
namespace {

using testing::RunVexlode;
using testing::TempFolder;

// One "-o" target: the file name to write and the bytes the file must begin with.
struct OutputCase {
  std::string name;
  std::string starts_with;  // the format's signature
  bool plain_text;          // the values can be found in the file as they are
};

// Makes gtest print a case by its file name instead of dumping the struct's bytes.
void PrintTo(const OutputCase& output, std::ostream* os) { *os << output.name; }

class BatchExportTest : public ::testing::TestWithParam<OutputCase> {
 protected:
  void SetUp() override {
    for (const char* name : {"invoices.vxj", "invoices.txt"}) {
      std::filesystem::copy_file(std::string(VEXLODE_EXAMPLES) + "/" + name, folder_ / name);
    }
  }
  TempFolder folder_;
};

TEST_P(BatchExportTest, WritesTheFormatOfTheExtension) {
  const OutputCase& output = GetParam();
  auto result = RunVexlode({"invoices.vxj", "-o", output.name}, folder_.path());
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::string file = TempFolder::Read(folder_ / output.name);
  // Only the first starts_with.size() bytes are compared. The wks and SQLite signatures hold NUL
  // bytes, so they are built with explicit lengths.
  EXPECT_EQ(file.substr(0, output.starts_with.size()), output.starts_with);
  // For PDF, xlsx and SQLite output, only the signature is checked.
  if (output.plain_text) {
    EXPECT_NE(file.find("Northwind Traders"), std::string::npos);
  }
}

// "OUT.PDF" and "out.Txt" check that the extension is matched without regard to case; ".db" and
// ".sqlite" both give an SQLite file.
INSTANTIATE_TEST_SUITE_P(
    Formats, BatchExportTest,
    ::testing::Values(OutputCase{"out.html", "<!DOCTYPE html>", true},
                      OutputCase{"out.rtf", "{\\rtf1\\ansi", true},
                      OutputCase{"out.dif", "TABLE\r\n0,1\r\n", true},
                      OutputCase{"out.dbf", "\x03", true}, OutputCase{"out.slk", "ID;P", true},
                      OutputCase{"out.xml", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>",
                                 true},
                      OutputCase{"out.wks", std::string("\0\0\2\0\4\4", 6), true},
                      OutputCase{"OUT.PDF", "%PDF-", false}, OutputCase{"out.xlsx", "PK", false},
                      OutputCase{"out.sqlite", std::string("SQLite format 3\0", 16), false},
                      OutputCase{"out.db", std::string("SQLite format 3\0", 16), false},
                      OutputCase{"out.Txt", "CustNo\t", true},
                      OutputCase{"out.csv", "\"CustNo\",", true}),
    [](const ::testing::TestParamInfo<OutputCase>& info) {
      // substr(4) drops "out." or "OUT."; the index keeps names unique. For example, "OUT.PDF" at
      // index 7 becomes "PDF_7".
      std::string name = info.param.name.substr(4);
      return name + "_" + std::to_string(info.index);
    });

// ".htm" is not among the known extensions: the run fails with status 1 and creates no file.
TEST(BatchExportErrorTest, AnUnknownExtensionIsAnErrorThatWritesNothing) {
  TempFolder folder;
  for (const char* name : {"invoices.vxj", "invoices.txt"}) {
    std::filesystem::copy_file(std::string(VEXLODE_EXAMPLES) + "/" + name, folder / name);
  }
  auto result = RunVexlode({"invoices.vxj", "-o", "out.htm"}, folder.path());
  EXPECT_EQ(result.status, 1);
  // The message names the full path in the folder, not the bare "out.htm".
  EXPECT_NE(result.err.find("Cannot export to " + folder / "out.htm"), std::string::npos)
      << result.err;
  EXPECT_FALSE(std::filesystem::exists(folder / "out.htm"));
}

}  // namespace
}  // namespace vexlode
