// The batch run of the example job, end to end on the real executable.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_program.h"
#include "support/temp_folder.h"

namespace vexlode {
namespace {

using testing::RunVexlode;
using testing::TempFolder;

class BatchRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"invoices.vxj", "invoices.txt"}) {
      std::filesystem::copy_file(std::string(VEXLODE_EXAMPLES) + "/" + name, folder_ / name);
    }
  }
  std::string Read(const std::string& name) { return TempFolder::Read(folder_ / name); }
  TempFolder folder_;
};

TEST_F(BatchRunTest, OneAnalyzeWritesReportDataFileAndExport) {
  auto result = RunVexlode(
      {"invoices.vxj", "-rf", "rep.txt", "-o", "out.csv", "-e", "exp.txt", "-O", "data.txt"},
      folder_.path());
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");

  const std::string data = Read("data.txt");
  EXPECT_TRUE(data.starts_with(
      "CustNo\tCustName\tCustTotal\tItem\tDescription\tQty\tPrice\tAmount\r\n"
      "C1001\tNorthwind Traders\t\tA-110\tWidget, small\t26\t4.75\t123.50\r\n"))
      << data;
  EXPECT_NE(data.find("C1001\tNorthwind Traders\t946.40\tC-300\tBracket, steel\t4\t15.00\t60.00\r\n"),
            std::string::npos);
  EXPECT_EQ(std::count(data.begin(), data.end(), '\n'), 19);  // titles and 18 records
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out.csv"));  // the last -o wins

  const std::string report = Read("rep.txt");
  EXPECT_NE(report.find("Customer total              946.40"), std::string::npos) << report;
  EXPECT_NE(report.find("Page 2"), std::string::npos);
  EXPECT_NE(report.find("4182.05"), std::string::npos);

  const std::string exported = Read("exp.txt");
  EXPECT_TRUE(exported.starts_with("CustNo;Customer;Item;Description;Qty;Price;Amount\r\n"
                                   "C1001;Northwind Traders;A-110;Widget, small;26;4.75;123.50\r\n"))
      << exported;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "datatable.txt"));
}

TEST_F(BatchRunTest, UserQueryAndOrderFromTheCommandLine) {
  folder_.Write("big.sql", "SELECT CustNo, sum(Amount) FROM datatable GROUP BY CustNo ORDER BY #Amount desc");
  auto result = RunVexlode({"invoices.vxj", "-s", "big.sql", "-so", "2", "-o", "sums.csv"},
                           folder_.path());
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Read("sums.csv"),
            "\"CustNo\",\"Amount\"\r\n\"C1003\",\"1931.30\"\r\n\"C1001\",\"946.40\"\r\n"
            "\"C1002\",\"781.70\"\r\n\"C1004\",\"522.65\"\r\n");
}

TEST_F(BatchRunTest, AnSqlErrorIsReportedAndTheRunExitsOne) {
  folder_.Write("bad.sql", "SELECT * FROM nowhere");
  auto result = RunVexlode({"invoices.vxj", "-s", "bad.sql", "-so", "2", "-o", "data.txt"},
                           folder_.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("SELECT: can not find table"), std::string::npos) << result.err;
  EXPECT_TRUE(Read("data.txt").starts_with("Field\r\n"));
}

TEST_F(BatchRunTest, AWriteFailureLeavesNoFileAndExitsOne) {
  auto result = RunVexlode({"invoices.vxj", "-o", "missing/data.txt", "-rf", "rep.txt"},
                           folder_.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("Error writing to " + folder_ / "missing/data.txt"), std::string::npos)
      << result.err;
  EXPECT_TRUE(std::filesystem::exists(folder_ / "rep.txt"));  // the other outputs still run
}

}  // namespace
}  // namespace vexlode
