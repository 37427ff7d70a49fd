// PDF input through the PDF library: hand-written files that the raw reader also reads, and files
// made at test time by independent programs (enscript + ps2pdf, groff), compared with the text
// they were made from.
#include "input/pdf_input.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "input/pdf_document.h"
#include "input/pdf_text.h"
#include "support/printed_report.h"
#include "support/temp_folder.h"
#include "util/error.h"
#include "util/line_list.h"

namespace vexlode {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::TempFolder;

std::vector<std::string> Lines(const LineList& list) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < list.size(); ++i) lines.emplace_back(list[i]);
  return lines;
}

std::vector<std::string> Load(const std::string& path, std::string_view delimiter) {
  LineList lines;
  LoadPdfFile(path, delimiter, lines);
  return Lines(lines);
}

std::string LoadError(const std::string& path) {
  LineList lines;
  try {
    LoadPdfFile(path, ";", lines);
  } catch (const VexlodeError& error) {
    return error.what();
  }
  return "(loaded " + std::to_string(lines.size()) + " lines)";
}

// A complete PDF, written by hand: one page per content stream, uncompressed, in Courier with
// the Windows character set, with a correct cross-reference table.
std::string HandWrittenPdf(const std::vector<std::string>& pages) {
  std::vector<std::string> objects;
  const size_t n = pages.size();
  std::string kids;
  for (size_t i = 0; i < n; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
  objects.push_back(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>");
  for (size_t i = 0; i < n; ++i) {
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources "
        "<< /Font << /F1 3 0 R >> >> /Contents " +
        std::to_string(5 + 2 * i) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(pages[i].size()) + " >>\nstream\n" + pages[i] +
                      "\nendstream");
  }
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// Two words on one baseline and one on a lower baseline, each placed with a text matrix, which
// is where the raw reader looks for the position of each shown string.
const char kPage[] =
    "BT /F1 10 Tf 1 0 0 1 100 700 Tm (Hello) Tj 1 0 0 1 300 700 Tm (World) Tj\n"
    "1 0 0 1 105 680 Tm (Next) Tj ET";

TEST(PdfInputTest, HandWrittenPdfGivesTheRawReadersLinesInBothModes) {
  TempFolder folder;
  const std::string pdf = HandWrittenPdf({kPage});
  const std::string path = folder.Write("hand.pdf", pdf);
  // The library itself reads it: the raw reader is not standing in.
  size_t words = 0;
  const PdfReadResult read = ReadPdfWords(
      path, [](int) {}, [&](const PdfWord&) { ++words; });
  ASSERT_EQ(read.status, PdfStatus::kRead) << read.reason;
  EXPECT_EQ(words, 3u);

  for (const char* delimiter : {";", "", " | "}) {
    LineList raw;
    ExtractPdfText(pdf, delimiter, raw);
    EXPECT_EQ(Load(path, delimiter), Lines(raw)) << "delimiter \"" << delimiter << "\"";
  }
  EXPECT_THAT(Load(path, ";"), ElementsAre("Hello;World", "Next"));
  EXPECT_THAT(Load(path, ""),
              ElementsAre(std::string(10, ' ') + "Hello" + std::string(15, ' ') + "World",
                          std::string(10, ' ') + "Next"));
}

TEST(PdfInputTest, CompressedScaledAndSplitTextReadsAsShown) {
  TempFolder folder;
  // What producers write today and the raw reader cannot read: fonts of size 1 scaled by the
  // matrix, fractional positions, "TJ" arrays with kerning, hex strings, relative "Td" moves.
  const std::string path = folder.Write(
      "modern.pdf",
      HandWrittenPdf({"BT /F1 1 Tf 10 0 0 10 100.4 700.25 Tm [(Tot) -2 (al)] TJ <3A> Tj\n"
                      "6 0 Td (12.50) Tj 0 -1.2 Td (\\(net\\)) Tj ET"}));
  EXPECT_THAT(Load(path, ";"), ElementsAre("Total:;12.50", "(net)"));
  // 100.4 / 10 rounds to column 10; "12.50" starts 60 points further on, at column 16, which
  // "Total:" already reaches, so one blank keeps them apart; the next line starts there too.
  EXPECT_THAT(Load(path, ""),
              ElementsAre(std::string(10, ' ') + "Total: 12.50", std::string(16, ' ') + "(net)"));
}

TEST(PdfInputTest, PagesNeverShareALineAndColumnsKeepWordsApart) {
  TempFolder folder;
  // The same baseline on both pages; on the second, two words one blank apart in Courier 10,
  // whose columns (0 and 1.8) would run them together.
  const std::string path =
      folder.Write("pages.pdf", HandWrittenPdf({"BT /F1 10 Tf 1 0 0 1 0 700 Tm (One) Tj ET",
                                                "BT /F1 10 Tf 1 0 0 1 0 700 Tm (AB) Tj "
                                                "1 0 0 1 18 700 Tm (CD) Tj ET"}));
  EXPECT_THAT(Load(path, ";"), ElementsAre("One", "AB;CD"));
  EXPECT_THAT(Load(path, ""), ElementsAre("One", "AB CD"));
}

TEST(PdfInputTest, CharactersComeAsWindowsBytes) {
  TempFolder folder;
  const std::string path = folder.Write(
      "chars.pdf", HandWrittenPdf({"BT /F1 10 Tf 1 0 0 1 0 700 Tm (caf\\351 \\200 5) Tj ET"}));
  EXPECT_THAT(Load(path, ";"), ElementsAre("caf\xE9;\x80;5"));
}

// Runs a shell command; false when it fails.
bool RunShell(const std::string& command) {
  return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

bool Have(const char* tool) { return RunShell(std::string("command -v ") + tool); }

// A printed report of several pages, each starting with a form feed after the first.
std::string Report() {
  return testing::PrintedSalesReport(
      {.pages = 3, .lines_per_page = 25, .regions = 3, .price = 13.25, .total_step = 999});
}

using testing::WordsJoined;

// enscript + ps2pdf, in Courier 10 with a left margin that starts every line at x = 12 points.
std::string EnscriptPdf(const TempFolder& folder, const std::string& report) {
  if (!Have("enscript") || !Have("ps2pdf")) return "";
  folder.Write("report.txt", report);
  const std::string pdf = folder / "enscript.pdf";
  if (!RunShell("cd " + folder.path() + " && enscript -q -B --margins=7:0:36:36 -f Courier10 " +
                "-o report.ps report.txt && ps2pdf report.ps " + pdf)) {
    return "";
  }
  return pdf;
}

TEST(PdfInputTest, EnscriptReportGivesTheReportsWordsInBothModes) {
  TempFolder folder;
  const std::string report = Report();
  const std::string pdf = EnscriptPdf(folder, report);
  if (pdf.empty()) GTEST_SKIP() << "enscript and ps2pdf are needed";

  EXPECT_EQ(Load(pdf, ";"), WordsJoined(report, ";"));
  EXPECT_EQ(Load(pdf, "\t"), WordsJoined(report, "\t"));

  // Column mode: a word at character k of its line starts at x = 12 + 6k points in Courier 10,
  // so at column round(1.2 + 0.6k); a word whose column is taken still gets one blank before it.
  std::vector<std::string> expected;
  std::istringstream in(report);
  std::string text_line;
  while (std::getline(in, text_line)) {
    if (text_line.starts_with('\f')) text_line.erase(0, 1);  // a new page, not a character
    std::string line;
    size_t k = text_line.find_first_not_of(' ');
    while (k != std::string::npos) {
      const size_t end = std::min(text_line.find(' ', k), text_line.size());
      const size_t column = static_cast<size_t>(std::nearbyint(1.2 + 0.6 * static_cast<double>(k)));
      if (line.size() < column)
        line.resize(column, ' ');
      else if (!line.empty())
        line += ' ';
      line += text_line.substr(k, end - k);
      k = text_line.find_first_not_of(' ', end);
    }
    if (!line.empty()) expected.push_back(line);
  }
  EXPECT_EQ(Load(pdf, ""), expected);
}

TEST(PdfInputTest, GroffDocumentGivesItsWords) {
  if (!Have("groff")) GTEST_SKIP() << "groff is needed";
  TempFolder folder;
  // Proportional Times, filled off so that every input line is a printed line.
  const std::string body =
      "Quarterly figures for the northern region\n"
      "Widgets sold 1,204 at 3.50 each\n"
      "Gadgets sold 17 at 120.00 each\n";
  folder.Write("doc.ms", ".nf\n" + body);
  const std::string pdf = folder / "doc.pdf";
  ASSERT_TRUE(RunShell("groff -Tpdf " + (folder / "doc.ms") + " > " + pdf));
  EXPECT_EQ(Load(pdf, ";"), WordsJoined(body, ";"));
}

TEST(PdfInputTest, FilesThatCannotBeReadSayWhy) {
  if (!Have("ps2pdf")) GTEST_SKIP() << "ps2pdf is needed";
  TempFolder folder;
  folder.Write("text.ps",
               "%!PS\n/Courier findfont 10 scalefont setfont 72 700 moveto (secret) "
               "show showpage\n");
  folder.Write("scan.ps",
               "%!PS\n0 0 moveto 100 0 rlineto 0 100 rlineto closepath fill "
               "showpage showpage\n");
  const std::string cd = "cd " + folder.path() + " && ";
  ASSERT_TRUE(RunShell(cd + "ps2pdf -sOwnerPassword=o -sUserPassword=u text.ps locked.pdf"));
  ASSERT_TRUE(RunShell(cd + "ps2pdf -sOwnerPassword=o text.ps restricted.pdf"));
  ASSERT_TRUE(RunShell(cd + "ps2pdf scan.ps scan.pdf"));
  const std::string whole = TempFolder::Read(folder / "restricted.pdf");
  folder.Write("truncated.pdf", whole.substr(0, whole.size() / 2));
  folder.Write("garbage.pdf", "%PDF-1.4\n\x01\x02 not a document at all\n");

  // Restricted only by an owner password: opens with the empty user password.
  EXPECT_THAT(Load(folder / "restricted.pdf", ";"), ElementsAre("secret"));
  struct Case {
    const char* file;
    const char* reason;
  };
  for (const Case& c :
       {Case{"locked.pdf", "is protected by a password"},
        Case{"scan.pdf", "holds no text on its 2 pages"}, Case{"truncated.pdf", "is damaged"},
        Case{"garbage.pdf", "is damaged or is not a PDF file"}}) {
    const std::string message = LoadError(folder / c.file);
    EXPECT_THAT(message, HasSubstr(folder / c.file)) << c.file;
    EXPECT_THAT(message, HasSubstr(c.reason)) << c.file;
  }
}

}  // namespace
}  // namespace vexlode
