// The command line, run end to end on the real executable.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_program.h"
#include "support/temp_folder.h"

namespace vexlode {
namespace {

using testing::RunVexlode;
using testing::TempFolder;

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"invoices.vxj", "invoices.txt"}) {
      std::filesystem::copy_file(std::string(VEXLODE_EXAMPLES) + "/" + name, folder_ / name);
    }
    folder_.Write("query.sql", "SELECT * FROM datatable");
  }
  TempFolder folder_;
};

TEST_F(CommandLineTest, ErrorsStopTheRunWithStatusOne) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"missing.vxj"}, "File missing.vxj not found!"},
      {{"invoices.vxj", "-i", "nope.txt"}, "File nope.txt not found!"},
      {{"invoices.vxj", "-s", "nope.sql", "-o", "out.txt"}, "File nope.sql not found!"},
      {{"invoices.vxj", "-RS", "nope.sql"}, "File nope.sql not found!"},
      {{"invoices.vxj", "-es"}, "File  not found!"},  // a value missing at the end is empty
      {{"invoices.vxj", "-so", "two", "-o", "out.txt"}, "'two' is not a valid integer value"},
      {{"invoices.vxj", "-rl", "none.rpl", "-o", "out.txt"}, "Error reading from"},
      {{"broken.vxj"}, "Cannot read project file"},
  };
  folder_.Write("broken.vxj", "1.2\r\nreport.txt\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    auto result = RunVexlode(c.args, folder_.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // Processing stopped: no batch run took place.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "out.txt"));
  }
}

TEST_F(CommandLineTest, OptionsWithoutOutputsNeitherRunNorWriteTheProject) {
  const std::string before = TempFolder::Read(folder_ / "invoices.vxj");
  auto result = RunVexlode({"invoices.vxj", "-I", "invoices.txt", "-s", "query.sql", "-so", "3",
                            "-unknown", "ignored"},
                           folder_.path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("no output was asked for"), std::string::npos);
  EXPECT_EQ(TempFolder::Read(folder_ / "invoices.vxj"), before);
}

TEST_F(CommandLineTest, HelpAndNoArguments) {
  auto help = RunVexlode({"--help"}, folder_.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: vexlode PROJECT.vxj"), std::string::npos);
  auto bare = RunVexlode({}, folder_.path());
  EXPECT_EQ(bare.status, 1);
  EXPECT_NE(bare.err.find("Usage"), std::string::npos);
}

TEST_F(CommandLineTest, PrintingWithoutAPrinterIsAnErrorAndTheOtherOutputsAreWritten) {
  // No print server to ask: no printer at all.
  ::setenv("CUPS_SERVER", (folder_ / "no-cups-here.sock").c_str(), 1);
  auto result = RunVexlode({"invoices.vxj", "-r", "-rf", "report.txt"}, folder_.path());
  ::unsetenv("CUPS_SERVER");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("No printer is set up"), std::string::npos) << result.err;
  EXPECT_FALSE(TempFolder::Read(folder_ / "report.txt").empty());
}

}  // namespace
}  // namespace vexlode
