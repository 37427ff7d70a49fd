// The layout reading of PDF input, on small files made by reportlab (tests/fixtures/pdf_layout,
// made by make_fixtures.py there) and on a report printed by enscript + ps2pdf at test time.
// Expected lines come from the data the fixtures were drawn from.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "input/pdf_document.h"
#include "input/pdf_input.h"
#include "input/pdf_text.h"
#include "support/printed_report.h"
#include "support/temp_folder.h"
#include "util/line_list.h"

namespace vexlode {
namespace {

using ::testing::ElementsAre;
using testing::TempFolder;

std::string Fixture(const std::string& name) {
  return std::string(VEXLODE_FIXTURES) + "/pdf_layout/" + name;
}

std::vector<std::string> Load(const std::string& path, std::string_view delimiter,
                              bool layout = true) {
  LineList lines;
  LoadPdfFile(path, delimiter, lines, layout);
  std::vector<std::string> result;
  for (size_t i = 0; i < lines.size(); ++i) result.emplace_back(lines[i]);
  return result;
}

// The start of each word of `line` and the word.
std::vector<std::pair<size_t, std::string>> Words(const std::string& line) {
  std::vector<std::pair<size_t, std::string>> words;
  size_t k = line.find_first_not_of(' ');
  while (k != std::string::npos) {
    const size_t end = std::min(line.find(' ', k), line.size());
    words.emplace_back(k, line.substr(k, end - k));
    k = line.find_first_not_of(' ', end);
  }
  return words;
}

bool HaveEnscript() {
  return std::system("command -v enscript >/dev/null && command -v ps2pdf >/dev/null") == 0;
}

TEST(PdfLayoutTest, ATableDrawnColumnByColumnComesOutRowByRowWithItsRowsWhole) {
  // Every cell of a row lies half a point above or below its neighbour, and the page draws the
  // first column top to bottom, then the second.
  EXPECT_THAT(Load(Fixture("table.pdf"), ";"),
              ElementsAre("Name;City;Amount;Code", "Wolfeschlegelstein;Minneapolis;12.50;A1",
                          "Al;Fargo;7.25;B22", "Maximiliana;Duluth;1034.00;C3",
                          "Name;City;Amount;Code", "Ivy;Rochester;99.99;D44",
                          "Bartholomew;Madison;5.00;E5"));
  // The drawn reading still gives a line for every cell: 4 columns of 4 and of 3 rows.
  EXPECT_EQ(Load(Fixture("table.pdf"), ";", false).size(), 28u);
}

TEST(PdfLayoutTest, ColumnsStartAtOnePositionOnEveryRowOfEveryPage) {
  const std::vector<std::string> lines = Load(Fixture("table.pdf"), "");
  ASSERT_EQ(lines.size(), 7u);
  const std::vector<std::vector<std::string>> cells = {
      {"Name", "City", "Amount", "Code"},     {"Wolfeschlegelstein", "Minneapolis", "12.50", "A1"},
      {"Al", "Fargo", "7.25", "B22"},         {"Maximiliana", "Duluth", "1034.00", "C3"},
      {"Name", "City", "Amount", "Code"},     {"Ivy", "Rochester", "99.99", "D44"},
      {"Bartholomew", "Madison", "5.00", "E5"}};
  std::vector<size_t> starts;
  for (size_t row = 0; row < lines.size(); ++row) {
    const auto words = Words(lines[row]);
    ASSERT_EQ(words.size(), 4u) << lines[row];
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(words[k].second, cells[row][k]) << lines[row];
      if (row == 0) {
        starts.push_back(words[k].first);
      } else {
        EXPECT_EQ(words[k].first, starts[k]) << "column " << k << " of line " << row;
      }
    }
  }
  // The leftmost column starts the line; the widest name fits before the next column.
  EXPECT_EQ(starts[0], 0u);
  EXPECT_GT(starts[1], std::string("Wolfeschlegelstein").size());
}

TEST(PdfLayoutTest, CellsSetSideBySideWithoutABlankAreWordsApart) {
  EXPECT_THAT(Load(Fixture("glued.pdf"), ";"),
              ElementsAre("Salle;Minneapolis", "Bay;Rochester", "2.6;3.2;3.0;4.2;5.8;1.9"));
  // The drawn reading runs them together, as the page draws no blank.
  EXPECT_THAT(Load(Fixture("glued.pdf"), ";", false),
              ElementsAre("SalleMinneapolis", "BayRochester", "2.63.23.04.25.81.9"));
}

TEST(PdfLayoutTest, TextDrawnTwiceToLookBoldIsReadOnce) {
  EXPECT_THAT(Load(Fixture("overprint.pdf"), ";"),
              ElementsAre("Amount;due;12.00", "Total;1,234.50"));
}

TEST(PdfLayoutTest, TurnedPagesAreReadUpright) {
  // Page 1 is turned by its /Rotate entry, page 2 draws its text at 90 degrees.
  EXPECT_THAT(Load(Fixture("rotated.pdf"), " "),
              ElementsAre("Turned page", "first row of text", "second row 42", "Sideways text",
                          "one row 7", "another row 8"));
}

// A fixed-pitch printout comes back as it was printed: Courier 10 advances 6 points a character,
// so the grid is the printer's and every line is the text's own, its left margin taken off.
TEST(PdfLayoutTest, AFixedPitchReportComesBackAsPrinted) {
  if (!HaveEnscript()) GTEST_SKIP() << "enscript and ps2pdf are needed";
  TempFolder folder;
  const std::string report = testing::PrintedSalesReport(
      {.pages = 3, .lines_per_page = 30, .regions = 4, .price = 2.5, .total_step = 77});
  folder.Write("report.txt", report);
  ASSERT_EQ(std::system(("cd " + folder.path() +
                         " && enscript -q -B -f Courier10 -o report.ps report.txt"
                         " && ps2pdf report.ps report.pdf >/dev/null 2>&1")
                            .c_str()),
            0);
  std::vector<std::string> expected;
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with('\f')) line.erase(0, 1);
    if (line.find_first_not_of(' ') != std::string::npos) expected.push_back(line);
  }
  EXPECT_EQ(Load(folder / "report.pdf", ""), expected);
  EXPECT_EQ(Load(folder / "report.pdf", ";"), testing::WordsJoined(report, ";"));
}

// The pages read on several threads come in order and hold what one thread alone reads.
TEST(PdfLayoutTest, PagesReadOnSeveralThreadsAreThoseOfOneThread) {
  auto read = [](const std::string& path, int threads) {
    std::vector<std::string> pages;
    const PdfReadResult result =
        ReadPdfLayoutWords(path, threads, [&](int page, std::vector<PdfLayoutWord>& words) {
          std::ostringstream text;
          text << "page " << page << ":";
          for (const PdfLayoutWord& word : words) {
            text << " " << std::string(word.text.begin(), word.text.end()) << "@" << word.x << ","
                 << word.end << "," << word.baseline << "," << word.size << "," << word.turn;
          }
          pages.push_back(text.str());
        });
    EXPECT_EQ(result.status, PdfStatus::kRead);
    return pages;
  };
  std::vector<std::string> files = {Fixture("table.pdf"), Fixture("rotated.pdf")};
  TempFolder folder;
  if (HaveEnscript()) {  // and a report of 12 pages, more pages than threads
    folder.Write("report.txt", testing::PrintedSalesReport({.pages = 12, .lines_per_page = 20,
                                                            .regions = 3, .price = 1.5,
                                                            .total_step = 5}));
    ASSERT_EQ(std::system(("cd " + folder.path() +
                           " && enscript -q -B -f Courier10 -o report.ps report.txt"
                           " && ps2pdf report.ps report.pdf >/dev/null 2>&1")
                              .c_str()),
              0);
    files.push_back(folder / "report.pdf");
  }
  for (const std::string& file : files) {
    const std::vector<std::string> alone = read(file, 1);
    ASSERT_FALSE(alone.empty()) << file;
    for (int threads : {2, 5}) EXPECT_EQ(read(file, threads), alone) << file;
  }
}

// A file that the library cannot open is read by the raw reader whichever reading is chosen.
TEST(PdfLayoutTest, FilesTheLibraryCannotOpenKeepTheRawReader) {
  TempFolder folder;
  const std::string content =
      "BT /F1 10 Tf 100 700 Td (Alpha) Tj ET BT /F1 10 Tf 200 700 Td (Beta) Tj ET "
      "BT /F1 10 Tf 100 680 Td (Gamma) Tj ET";
  const std::string path = folder.Write("raw.pdf", content);
  for (std::string_view delimiter : {";", ""}) {
    LineList raw;
    ExtractPdfText(content, delimiter, raw);
    std::vector<std::string> expected;
    for (size_t i = 0; i < raw.size(); ++i) expected.emplace_back(raw[i]);
    EXPECT_EQ(Load(path, delimiter), expected) << "delimiter \"" << delimiter << "\"";
  }
}

}  // namespace
}  // namespace vexlode
