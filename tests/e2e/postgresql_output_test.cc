// The data table into a PostgreSQL table, on a private server that the test starts in a
// temporary folder (Unix socket only) and stops; the rows are read back with psql.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "support/run_program.h"
#include "support/temp_folder.h"

namespace vexlode {
namespace {

using testing::RunVexlode;
using testing::TempFolder;

const std::string kServerScript =
    std::string(VEXLODE_FIXTURES) + "/../support/private_postgresql.sh";

class PostgresqlOutputTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new TempFolder();
    const int status = std::system((kServerScript + " start " + server_->path()).c_str());
    started_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    skip_ = WIFEXITED(status) && WEXITSTATUS(status) == 77;
  }
  static void TearDownTestSuite() {
    if (started_) std::system((kServerScript + " stop " + server_->path()).c_str());
    delete server_;
  }
  void SetUp() override {
    if (skip_) GTEST_SKIP() << "PostgreSQL's server is not installed (scripts/install-deps)";
    ASSERT_TRUE(started_) << "the private PostgreSQL server did not start";
    ::setenv("PGUSER", "postgres", 1);
    for (const char* name : {"invoices.vxj", "invoices.txt"}) {
      std::filesystem::copy_file(std::string(VEXLODE_EXAMPLES) + "/" + name, folder_ / name);
    }
    std::filesystem::create_directory(folder_ / "in");
    const std::string report = TempFolder::Read(folder_ / "invoices.txt");
    folder_.Write("in/a.txt", report);
    folder_.Write("in/b.txt", report.substr(0, report.find("Customer: C1002")));
    folder_.Write("in/c.txt", report.substr(0, report.find("Customer: C1003")));
  }
  // The server's answer to `sql`, rows on lines, columns joined by "|".
  static std::string Query(const std::string& sql) {
    const std::string command = "psql -X -q -A -t -h " + server_->path() +
                                " -U postgres -d postgres -c \"" + sql + "\" 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      out.append(buffer, got);
    ::pclose(pipe);
    return out;
  }
  std::string Address(const std::string& table) {
    return "postgresql:///postgres?host=" + server_->path() + "&table=" + table;
  }

  static TempFolder* server_;
  static bool started_;
  static bool skip_;
  TempFolder folder_;
};

TempFolder* PostgresqlOutputTest::server_ = nullptr;
bool PostgresqlOutputTest::started_ = false;
bool PostgresqlOutputTest::skip_ = false;

TEST_F(PostgresqlOutputTest, EveryReportsRowsArriveInATableMadeForThem) {
  auto result = RunVexlode(
      {"invoices.vxj", "-each", "in", "-j", "2", "-o", Address("sales"), "-source-column", "File"},
      folder_.path());
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Query("SELECT column_name, data_type FROM information_schema.columns WHERE "
                  "table_name = 'sales' ORDER BY ordinal_position"),
            "CustNo|text\nCustName|text\nCustTotal|numeric\nItem|text\nDescription|text\n"
            "Qty|numeric\nPrice|numeric\nAmount|numeric\nFile|text\n");
  // The example's totals, by hand from its listing: C1001 946.40, C1002 781.70, all 4182.05.
  EXPECT_EQ(
      Query("SELECT \\\"File\\\", count(*), sum(\\\"Amount\\\") FROM sales GROUP BY 1 ORDER BY 1"),
      "in/a.txt|18|4182.05\nin/b.txt|5|946.40\nin/c.txt|9|1728.10\n");
  // The customer's total is on its last record only; an empty numeric value is NULL.
  EXPECT_EQ(Query("SELECT \\\"Item\\\", \\\"Qty\\\", \\\"CustTotal\\\" FROM sales WHERE "
                  "\\\"File\\\" = 'in/b.txt' AND \\\"CustTotal\\\" IS NOT NULL"),
            "C-300|4|946.40\n");

  // A single run appends to the same table, without a source when none is asked for.
  result = RunVexlode({"invoices.vxj", "-o", Address("sales")}, folder_.path());
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Query("SELECT count(*), sum(\\\"Amount\\\") FROM sales WHERE \\\"File\\\" IS NULL"),
            "18|4182.05\n");
}

// Numbers formatted with thousands separators ("1,931.30") arrive as the numbers they show.
TEST_F(PostgresqlOutputTest, FormattedNumbersArriveWithTheirDigits) {
  std::string project = TempFolder::Read(folder_ / "invoices.vxj");
  for (size_t at; (at = project.find("\r\n1.2f\r\n")) != std::string::npos;) {
    project.replace(at, 8, "\r\n1.2n\r\n");
  }
  folder_.Write("grouped.vxj", project);
  auto result = RunVexlode({"grouped.vxj", "-o", "grouped.csv"}, folder_.path());
  ASSERT_EQ(result.status, 0) << result.err;
  result = RunVexlode({"grouped.vxj", "-o", Address("grouped")}, folder_.path());
  ASSERT_EQ(result.status, 0) << result.err;
  ASSERT_NE(TempFolder::Read(folder_ / "grouped.csv").find("\"1,931.30\""), std::string::npos);
  // The customer totals by hand: 946.40 + 781.70 + 1931.30 + 522.65.
  EXPECT_EQ(Query("SELECT sum(\\\"CustTotal\\\"), max(\\\"CustTotal\\\") FROM grouped"),
            "4182.05|1931.30\n");
}

// A report the table refuses leaves none of its rows; the other reports' rows arrive.
TEST_F(PostgresqlOutputTest, AFailedReportLeavesNothingHalfWritten) {
  ASSERT_EQ(
      Query("CREATE TABLE strict (\\\"CustNo\\\" text, \\\"CustName\\\" text, \\\"CustTotal\\\" "
            "numeric, \\\"Item\\\" text, \\\"Description\\\" text, \\\"Qty\\\" numeric CHECK "
            "(\\\"Qty\\\" < 37), \\\"Price\\\" numeric, \\\"Amount\\\" numeric)"),
      "");
  auto result =
      RunVexlode({"invoices.vxj", "-each", "in", "-o", Address("strict")}, folder_.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("2 of 3 reports read, 1 failed: in/a.txt"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("violates check constraint"), std::string::npos) << result.err;
  EXPECT_EQ(Query("SELECT count(*), sum(\\\"Amount\\\") FROM strict"), "14|2674.50\n");
}

}  // namespace
}  // namespace vexlode
