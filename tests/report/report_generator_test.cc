/*
 * Tests RenderOutput, which turns a result table and the project's bands into report text (flag
 * true) or export text, and the routines that write that output to files. Bands are filled row by
 * row. Group bands wrap runs of equal group values, and page headers and footers come at breaks
 * driven by LineCount. Tokens between angle brackets are padded, aligned or cut to the width they
 * take in the band. Output can also go to a callback in pieces, which must join to the text
 * rendered whole.
 */
#include "report/report_generator.h"

#include <gtest/gtest.h>

#include "project/workspace.h"
#include "report/file_text.h"
#include "support/temp_folder.h"
#include "util/error.h"

namespace vexlode {
namespace {

// A result table with the given columns and rows.
DataTable Result(const std::vector<std::string>& columns,
                 const std::vector<std::vector<std::string>>& rows) {
  DataTable table;
  for (const auto& name : columns) table.AddColumn(name, 1024);
  for (const auto& values : rows) {
    size_t row = table.AppendRow();
    for (size_t c = 0; c < values.size(); ++c) table.SetValue(row, static_cast<int>(c), values[c]);
  }
  return table;
}

// Both helpers render ws_ as it stands, and p_ refers to ws_.project, so a test shapes the output
// by setting bands on p_ before each call.
class ReportTest : public ::testing::Test {
 protected:
  std::string Report(const DataTable& result) { return RenderOutput(ws_, true, result); }
  std::string Export(const DataTable& result) { return RenderOutput(ws_, false, result); }
  Workspace ws_;
  TProject& p_ = ws_.project;
};

TEST_F(ReportTest, EmptyResultGivesTheOuterBandsOnly) {
  p_.ReportHeader = "H\r\n";
  p_.ReportPageHeader = "PH\r\n";
  p_.ReportGroupHeader = "GH\r\n";
  p_.ReportDetail = "D\r\n";
  p_.ReportGroupFooter = "GF\r\n";
  p_.ReportPageFooter = "PF <%count> <%avg(A)>\r\n";
  p_.ReportFooter = "F <%avg(A)>\r\n";
  // With no rows only the header, page header, page footer and footer appear. Each token fills
  // exactly the width it takes in the band: "<%count>" is 8 characters, so 0 is followed by 7
  // blanks. The average over no rows is 0.00, padded to the 9 characters of "<%avg(A)>".
  EXPECT_EQ(Report(Result({"A"}, {})), "H\r\nPH\r\nPF 0        0.00     \r\nF 0.00     \r\n");
  p_.ExportHeader = "EH\r\n";
  p_.ExportDetail = "ED\r\n";
  p_.ExportFooter = "EF";
  // The export likewise drops its detail band when there are no rows.
  EXPECT_EQ(Export(Result({"A"}, {})), "EH\r\nEF");
}

TEST_F(ReportTest, GroupsAreRunsOfEqualValues) {
  // ReportGroup names the group fields, each followed by a comma.
  p_.ReportGroup = "Region,";
  p_.ReportGroupHeader = "[<Region>]\r\n";
  p_.ReportDetail = "<Name>\r\n";
  p_.ReportGroupFooter = "<Name> n=<%count    > s=<%sum(Amount)>\r\n";
  p_.ReportFooter = "total <%sum(Amount)> avg <%avg(Amount)> <%count>\r\n";
  DataTable rows = Result({"Region", "Name", "Amount"},
                          {{"A", "a1", "1,000.50"}, {"A", "a2", "2"}, {"B", "b1", "x"}});
  // The group footer still sees the group's last row, hence "a2". "1,000.50" is read with its
  // thousands separator and "x" adds 0, so group A sums to 1,002.50. The average divides by all
  // three rows: 1,002.50 / 3 = 334.17.
  EXPECT_EQ(Report(rows),
            "[A       ]\r\na1    \r\na2    \r\na2     n=2            s=1,002.50      \r\n"
            "[B       ]\r\nb1    \r\nb1     n=1            s=0.00          \r\n"
            "total 1,002.50       avg 334.17         3       \r\n");
  // Groups follow runs of equal values, not distinct values, so A, B, A gives three group headers.
  DataTable aba = Result({"Region", "Name", "Amount"}, {{"A", "1", ""}, {"B", "2", ""}, {"A", "3", ""}});
  std::string text = Report(aba);
  EXPECT_EQ(std::count(text.begin(), text.end(), '['), 3);
}

TEST_F(ReportTest, WithoutGroupFieldsEveryRowIsAGroup) {
  p_.ReportDetail = "<Name>";
  p_.ReportGroupFooter = "<%count>|";
  // Each row is its own group, so the group footer counts 1 after every row.
  EXPECT_EQ(Report(Result({"Name"}, {{"a"}, {"b"}})), "a     1       |b     1       |");
}

// A count is a whole number of records, with thousands separators as every figure of a band;
// sums and averages keep their two decimals.
TEST_F(ReportTest, CountsAreWholeNumbers) {
  std::vector<std::vector<std::string>> values(1234, {"1"});
  p_.ReportFooter = "<%count  >|<%sum(N)   >|<%avg(N)>";
  // The count 1234 becomes "1,234" in the 10 characters of "<%count  >", and the sum 1,234.00
  // fills 12.
  EXPECT_EQ(Report(Result({"N"}, values)), "1,234     |1,234.00    |1.00     ");
}

TEST_F(ReportTest, PagesBreakByLineCountAndFooterHeight) {
  p_.LineCount = 5;
  p_.ReportPageHeader = "Page <%PageNo>\r\n";
  p_.ReportPageFooter = "-- <%count> <%sum(N)>\r\n";
  p_.ReportDetail = "<N>\r\n";
  DataTable rows = Result({"N"}, {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}});
  // Each page holds five lines before its footer: "Page 1" and four details. On page 2 the footer
  // counts only row 5, yet sums 9 = 4 + 5, because row 4's amount was carried over.
  EXPECT_EQ(Report(rows),
            "Page 1        \r\n1  \r\n2  \r\n3  \r\n4  \r\n-- 4        6.00     \r\n"
            "Page 2        \r\n5  \r\n-- 1        9.00     \r\n");
  // The first page footer sees the count 4 but the sums of three rows: the break happens inside
  // the fourth Detail band, before its sums are added; they go to the second page.
  // A two-line Footer breaks pages two lines earlier.
  p_.ReportFooter = "f1\r\nf2";
  p_.ReportPageFooter = "--\r\n";
  // Reserving the two footer lines leaves three: the page header and two rows.
  EXPECT_TRUE(Report(rows).starts_with("Page 1        \r\n1  \r\n2  \r\n--\r\nPage 2"));
}

TEST_F(ReportTest, TokensAlignPadCutAndJoin) {
  // Blanks inside the brackets set alignment: after the name it is left-aligned, before it
  // right-aligned, and on both sides centered with the odd blank on the right. "<Amount>" is 8
  // wide, so "123456789" is cut to "12345678". "+" joins fields and braces hold literal text. An
  // unknown name prints itself, "<>" gives two blanks, "%RECCOUNT" gives the row count and "%d"
  // the export delimiter.
  struct Case {
    std::string band, expected;
  } cases[] = {
      {"<Name      >", "Ann         "},
      {"<      Name>", "         Ann"},
      {"<   Name   >", "    Ann     "},
      {"<Amount>", "12345678"},
      {"<First+ +Last>", "Jo Do         "},
      {"<{Name}>", "Name    "},
      {"<>", "  "},
      {"<Unknown>", "Unknown  "},
      {"<%RECCOUNT>", "1          "},
      {"a<b<Name>c", "aAnn   c"},  // an unclosed "<" is forgotten with the text after it
      {"x>y", "x>y"},
      {"<%d>", ";   "},
  };
  p_.ExportDelimiter = ";";
  DataTable row = Result({"Name", "Amount", "First", "Last"}, {{"Ann", "123456789", "Jo", "Do"}});
  for (const Case& c : cases) {
    p_.ReportDetail = c.band;
    EXPECT_EQ(Report(row), c.expected) << c.band;
  }
}

// With ExportLayout 1 every token value and every run of text between tokens is written unpadded
// and followed by the delimiter, so ", " becomes an item of its own. ExportLayout 0 pads like a
// report: "< A >" is 5 wide and centers "a".
TEST_F(ReportTest, DelimitedAndFixedExports) {
  DataTable rows = Result({"A", "B", "C"}, {{"a", "b", "c"}});
  p_.ExportLayout = 1;
  p_.ExportDelimiter = ";";
  p_.ExportDetail = "<A><B><C>\r\n";
  EXPECT_EQ(Export(rows), "a;b;c;\r\n");  // the preview strips the trailing ";" per line
  p_.ExportDetail = "<A>, <B>\r\n";
  EXPECT_EQ(Export(rows), "a;, ;b;\r\n");
  p_.ExportLayout = 0;
  p_.ExportDetail = "< A >";
  EXPECT_EQ(Export(rows), "  a  ");
}

// The trap field "amount" differs from the column "Amount" only in letter case, and its format
// still applies. With TableReformat 1 values print as read and the sum has two decimals. With 3
// the "1.1f" format gives 2.3, 3.0 and a sum of 5.3.
TEST_F(ReportTest, ReportFormattingUsesTheFieldsFormats) {
  p_.TrapCount = 1;
  TTrap& trap = p_.Traps[0];
  trap.FieldCount = 1;
  trap.Fields[0].FieldName = "amount";
  trap.Fields[0].NumFormat = "1.1f";
  p_.ReportDetail = "<Amount>|";
  p_.ReportFooter = "<%sum(Amount)>";
  DataTable rows = Result({"Amount"}, {{"2.25"}, {"3"}});
  p_.TableReformat = 1;
  EXPECT_EQ(Report(rows), "2.25    |3       |5.25          ");
  p_.TableReformat = 3;
  EXPECT_EQ(Report(rows), "2.3     |3.0     |5.3           ");
}

// A group field that is missing from the table's columns raises VexlodeError, and the message
// names it.
TEST_F(ReportTest, AGroupFieldThatIsNoColumnStopsWithItsName) {
  p_.ReportGroup = "Region,";
  try {
    Report(Result({"Name"}, {{"a"}}));
    ADD_FAILURE();
  } catch (const VexlodeError& error) {
    EXPECT_NE(std::string(error.what()).find("Region"), std::string::npos);
  }
}

// Values with line breaks of every kind, group values that differ only in how a break is
// written, and enough rows for several pieces of streamed text.
DataTable ManyRows(size_t count) {
  DataTable table;
  table.SetColumns({{"Region", 20}, {"Name", 30}, {"Amount", 12}});
  const char* regions[] = {"East", "North\r\nWest", "North\x01West", "North\rWest", "South"};
  for (size_t i = 0; i < count; ++i) {
    size_t row = table.AppendRow();
    table.SetValue(row, 0, regions[i * 5 / count]);
    std::string name = "Customer " + std::to_string(i % 500);
    if (i % 97 == 0) name = "two\nlines";
    if (i % 89 == 0) name = "cr\ronly";
    table.SetValue(row, 1, name);
    table.SetValue(row, 2, std::to_string(i % 1000) + ".25");
  }
  return table;
}

// LineCount 60 with 60,000 rows gives many pages. The bands use field, count, sum, average and
// page tokens, and the export is delimited with ";" and grouped by Region.
void SetUpBands(TProject& p) {
  p.LineCount = 60;
  p.ReportGroup = "Region,";
  p.ReportHeader = "Listing\r\n";
  p.ReportPageHeader = "Page <%PageNo>\r\n";
  p.ReportGroupHeader = "Region <Region      >\r\n";
  p.ReportDetail = "  <Name           > <   Amount>\r\n";
  p.ReportGroupFooter = "  Total <%count   > <%sum(Amount)   >\r\n";
  p.ReportPageFooter = "  Page total <%sum(Amount)    >\r\n";
  p.ReportFooter = "Grand total <%sum(Amount)     > average <%avg(Amount)  >";
  p.ExportGroup = "Region,";
  p.ExportLayout = 1;
  p.ExportDelimiter = ";";
  p.ExportGroupHeader = "<Region>\r\n";
  p.ExportDetail = "<Region><Name><Amount>\r\n";
  p.ExportFooter = "end;";
}

// Text handed over in pieces as it is generated is the text generated whole.
TEST_F(ReportTest, StreamedTextIsTheWholeText) {
  SetUpBands(p_);
  DataTable rows = ManyRows(60'000);
  for (bool report : {true, false}) {
    std::string streamed;
    size_t pieces = 0;
    RenderOutput(ws_, report, rows, [&](std::string_view piece) {
      streamed.append(piece);
      ++pieces;
    });
    // 60,000 rows are enough for the callback to be called more than once.
    EXPECT_GT(pieces, 1u);
    EXPECT_EQ(streamed, RenderOutput(ws_, report, rows)) << (report ? "report" : "export");
  }
}

// Unattended runs write the report and the export straight into their files; the files hold
// what saving the previews gives.
TEST_F(ReportTest, FilesWrittenStraightAreThePreviewsSaved) {
  testing::TempFolder folder;
  ws_.work_folder = folder.path();
  SetUpBands(p_);
  p_.ReportSQL = p_.ExportSQL = "SELECT * FROM datatable ORDER BY Region";
  ws_.table = ManyRows(60'000);
  auto keep = [] { return true; };

  // WriteOutputFile reports whether the file was kept and leaves ws_.preview empty. The preview
  // made afterwards and saved with SaveReport must match it byte for byte.
  ASSERT_TRUE(WriteOutputFile(ws_, true, folder / "report.txt", keep));
  EXPECT_TRUE(ws_.preview.empty());
  GenerateOutput(ws_, OutputTarget::kReportPreview);
  SaveReport(ws_, folder / "saved.txt");
  const std::string report = testing::TempFolder::Read(folder / "report.txt");
  EXPECT_EQ(report, testing::TempFolder::Read(folder / "saved.txt"));
  // A lone LF inside a value reaches the file as CR LF.
  EXPECT_NE(report.find("two\r\nlines"), std::string::npos);

  ASSERT_TRUE(WriteOutputFile(ws_, false, folder / "export.txt", keep));
  GenerateOutput(ws_, OutputTarget::kExportPreview);
  EXPECT_EQ(testing::TempFolder::Read(folder / "export.txt"), ws_.export_preview);
  // The footer "end;" loses its trailing delimiter and gains CR LF.
  EXPECT_TRUE(ws_.export_preview.ends_with("\r\nend\r\n"));

  // A run that is not to be kept leaves the file as it was and no temporary file beside it.
  folder.Write("old.txt", "old");
  EXPECT_FALSE(WriteOutputFile(ws_, true, folder / "old.txt", [] { return false; }));
  EXPECT_EQ(testing::TempFolder::Read(folder / "old.txt"), "old");
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    (void)entry;
    ++files;
  }
  // Four files remain: report.txt, saved.txt, export.txt and old.txt.
  EXPECT_EQ(files, 4u);
}

TEST_F(ReportTest, GroupValuesCompareWithTheirLineBreaksAsOneByte) {
  p_.ReportGroup = "Region,";
  p_.ReportGroupHeader = "[";
  p_.ReportGroupFooter = "]";
  p_.ReportDetail = "<N>";
  const std::string one_byte = std::string("a") + '\x01' + "b";
  DataTable rows =
      Result({"Region", "N"},
             {{"a\r\nb", "1"}, {one_byte, "2"}, {"a\rb", "3"}, {"a\nb", "4"}, {"a\nb", "5"}});
  // CR LF and byte 0x01 compare as the same break, so rows 1 and 2 share a group. A lone CR and a
  // lone LF are compared as they stand and start groups of their own.
  EXPECT_EQ(Report(rows), "[1  2  ][3  ][4  5  ]");
}

}  // namespace
}  // namespace vexlode
