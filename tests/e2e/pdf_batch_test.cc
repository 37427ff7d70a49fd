// Batch runs on PDF reports, end to end on the real executable: a printed report turned into a
// PDF by independent programs gives the data table of its text; a PDF that cannot be read stops
// the run before any output is replaced.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "project/project_file.h"
#include "project/workspace.h"
#include "support/printed_report.h"
#include "support/project_builder.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace vexlode {
namespace {

using testing::AddField;
using testing::AddTrap;
using testing::RunVexlode;
using testing::TempFolder;

bool RunShell(const std::string& command) {
  return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

bool HaveTools() { return RunShell("command -v enscript") && RunShell("command -v ps2pdf"); }

// A token-mode project for the sales report: the page number from each page heading, one record
// per customer line, and the page total as its footer.
void WriteSalesProject(const std::string& path, const std::string& report) {
  Workspace workspace;
  NewProject(workspace);
  TProject& project = workspace.project;
  project.Delimiters = "#59";
  project.ImportDelimiter = ";";
  project.ReportName = report;
  AddField(AddTrap(project, "acme", kHeader, false), "Page", 6);
  TTrap& detail = AddTrap(project, "cust\xD1", kDetail, true);  // a digit: not the CUSTOMER heading
  AddField(detail, "Customer", 1);
  AddField(detail, "Region", 2);
  AddField(detail, "Qty", 3);
  AddField(detail, "Amount", 4);
  AddField(AddTrap(project, "total", kFooter, false), "Total", 2);
  WriteProject(workspace, path);
}

std::string SalesReport() {
  return testing::PrintedSalesReport(
      {.pages = 4, .lines_per_page = 40, .regions = 4, .price = 7.5, .total_step = 1234});
}

// The report as text with each line's words joined by `delimiter`, blank lines kept.
std::string JoinWords(const std::string& report, const std::string& delimiter) {
  std::string joined_text;
  for (const std::string& line : testing::WordsJoined(report, delimiter, true)) {
    joined_text += line + "\n";
  }
  return joined_text;
}

TEST(PdfBatchTest, TokenProjectOnAPrintedPdfGivesTheTableOfItsText) {
  if (!HaveTools()) GTEST_SKIP() << "enscript and ps2pdf are needed";
  TempFolder folder;
  const std::string report = SalesReport();
  folder.Write("sales.txt", report);
  folder.Write("sales-joined.txt", JoinWords(report, ";"));
  ASSERT_TRUE(RunShell("cd " + folder.path() +
                       " && enscript -q -B -f Courier10 -o sales.ps sales.txt"
                       " && ps2pdf sales.ps sales.pdf"));
  WriteSalesProject(folder / "sales.vxj", "sales.pdf");

  auto from_pdf = RunVexlode({"sales.vxj", "-o", "from-pdf.csv"}, folder.path());
  ASSERT_EQ(from_pdf.status, 0) << from_pdf.err;
  auto from_text =
      RunVexlode({"sales.vxj", "-i", "sales-joined.txt", "-o", "from-text.csv"}, folder.path());
  ASSERT_EQ(from_text.status, 0) << from_text.err;

  const std::string table = TempFolder::Read(folder / "from-text.csv");
  EXPECT_EQ(TempFolder::Read(folder / "from-pdf.csv"), table);
  // The table is the report's: 160 customers, each with its page and that page's total.
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 161) << table.substr(0, 400);
  EXPECT_NE(table.find("\"4\",\"4936\",\"Cust0439\",\"West\",\"243\",\"3292.50\"\r\n"),
            std::string::npos)
      << table.substr(table.size() > 400 ? table.size() - 400 : 0);
}

TEST(PdfBatchTest, AnUnreadablePdfStopsTheRunAndKeepsEarlierOutputs) {
  if (!HaveTools()) GTEST_SKIP() << "enscript and ps2pdf are needed";
  TempFolder folder;
  folder.Write("sales.txt", SalesReport());
  ASSERT_TRUE(RunShell("cd " + folder.path() +
                       " && enscript -q -B -f Courier10 -o sales.ps sales.txt"
                       " && ps2pdf -sOwnerPassword=o -sUserPassword=u sales.ps locked.pdf"));
  WriteSalesProject(folder / "stored.vxj", "locked.pdf");
  WriteSalesProject(folder / "other.vxj", "sales.txt");
  // The report named in the project, and one named with -i.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"stored.vxj", "-o", "out.csv", "-rf", "rep.txt"},
        std::vector<std::string>{"other.vxj", "-i", "locked.pdf", "-o", "out.csv", "-rf",
                                 "rep.txt"}}) {
    folder.Write("out.csv", "yesterday's table");
    folder.Write("rep.txt", "yesterday's report");
    auto result = RunVexlode(args, folder.path());
    EXPECT_EQ(result.status, 1) << args[0];
    EXPECT_NE(result.err.find(folder / "locked.pdf"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("password"), std::string::npos) << result.err;
    EXPECT_EQ(TempFolder::Read(folder / "out.csv"), "yesterday's table") << args[0];
    EXPECT_EQ(TempFolder::Read(folder / "rep.txt"), "yesterday's report") << args[0];
  }
}

}  // namespace
}  // namespace vexlode
