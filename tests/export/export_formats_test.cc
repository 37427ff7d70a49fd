// Every export format written with awkward values and read back by a program of its own world
// (xmllint, unrtf, ssconvert, dbfread, openpyxl, the sqlite3 shell, pdftotext), through
// read_back.py, comparing every value.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "export/export_data_table.h"
#include "export/export_writer.h"
#include "project/user_interface.h"
#include "project/workspace.h"
#include "support/temp_folder.h"
#include "util/error.h"
#include "util/file_utils.h"

namespace vexlode {
namespace {

using ::testing::HasSubstr;
using testing::TempFolder;
using Rows = std::vector<std::vector<std::string>>;

std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  if (hex.size() % 2 == 1 || (!hex.empty() && hex[0] == '!'))
    return "<not Windows-1252: " + hex + ">";
  return out;
}

// Runs the independent reader of `format` on `path`. Sets `missing` when the reader is not
// installed; fails the test when it cannot read the file.
Rows ReadBack(const std::string& format, const std::string& path, bool& missing) {
  const std::string script =
      (std::filesystem::path(__FILE__).parent_path() / "read_back.py").string();
  const std::string command =
      "/usr/bin/python3 '" + script + "' " + format + " '" + path + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string output;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  const int status = ::pclose(pipe);
  missing = WIFEXITED(status) && WEXITSTATUS(status) == 77;
  Rows rows;
  if (missing) return rows;
  EXPECT_EQ(status, 0) << format << " reader failed on " << path << ":\n" << output;
  if (status != 0) return rows;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    std::string line = output.substr(start, end - start);
    start = end + 1;
    std::vector<std::string> row;
    size_t from = 0;
    for (;;) {
      size_t tab = line.find('\t', from);
      row.push_back(FromHex(line.substr(from, tab - from)));
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
    rows.push_back(row);
  }
  return rows;
}

// How a value comes back from a format that cannot hold it whole.
std::string Same(std::string_view value) { return std::string(value); }

std::string LineBreaksAsBlanks(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
    out += (value[i] == '\r' || value[i] == '\n') ? ' ' : value[i];
  }
  return out;
}

// "<br>" comes back as a line feed, whichever break the value had.
std::string LineBreaksAsLineFeeds(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
    out += value[i] == '\r' ? '\n' : value[i];
  }
  return out;
}

std::string LotusLabel(std::string_view value) { return LineBreaksAsBlanks(value).substr(0, 240); }

std::string DbaseField(std::string_view value) {
  std::string out(value.substr(0, 254));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string RtfText(std::string_view value) {
  // "\line" comes back as a line feed, whichever break the value had; unrtf shows a run of
  // blanks as one.
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
    if (value[i] == ' ' && !out.empty() && out.back() == ' ') continue;
    out += value[i] == '\r' ? '\n' : value[i];
  }
  return out;
}

std::string DifText(std::string_view value) {
  // ssconvert takes a string item that starts with "=" as a formula, which it does not compute
  // when it writes its CSV.
  if (value.starts_with("=")) return "";
  return LineBreaksAsBlanks(value);
}

std::string WorkbookText(std::string_view value) {
  // A workbook cell's line break is the line feed.
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
    out += value[i] == '\r' ? '\n' : value[i];
  }
  return out;
}

std::string DbaseName(std::string_view name) { return std::string(name.substr(0, 10)); }

struct FormatCase {
  std::string extension;
  std::string (*expect)(std::string_view);  // a value as it comes back
  std::string (*name)(std::string_view);    // a column title or name as it comes back
};

void PrintTo(const FormatCase& format, std::ostream* os) { *os << format.extension; }

const std::vector<std::string>& AwkwardValues() {
  static const std::vector<std::string> values = {
      "Lamp \"XL\"",
      "\"quoted\"",
      "a,b;c;;d|e\tf",
      "one\r\ntwo",
      "three\nfour",
      "<b>&amp;</b> & <",
      "C:\\dir\\{x} }{",
      "caf\xE9 \x80 \xFC\x9F\xFF \xA0",
      "",
      "  lead",
      "=1+2",
      std::string(300, 'x') + "|" + std::string(300, 'y'),
  };
  return values;
}

class ExportFormatTest : public ::testing::TestWithParam<FormatCase> {
 protected:
  void SetUp() override {
    ws_.table.ClearColumns();
    ws_.table.AddColumn("Label", 100);
    ws_.table.AddColumn("Value", 100000);
    ws_.table.AddColumn("Note \"x\" & <y>;{z}", 100);
    int n = 0;
    for (const std::string& value : AwkwardValues()) {
      size_t row = ws_.table.AppendRow();
      ws_.table.SetValue(row, 0, "row " + std::to_string(++n));
      ws_.table.SetValue(row, 1, value);
      ws_.table.SetValue(row, 2, "end");
    }
  }
  std::string Export() {
    const std::string path = folder_ / ("out" + GetParam().extension);
    ExportDataTable(ws_, path);
    return path;
  }
  Rows Read(const std::string& path) {
    bool missing = false;
    Rows rows = ReadBack(GetParam().extension.substr(1), path, missing);
    if (missing) missing_ = true;
    return rows;
  }

  Workspace ws_;
  TempFolder folder_;
  bool missing_ = false;
};

TEST_P(ExportFormatTest, AwkwardValuesComeBackFromTheIndependentReader) {
  const FormatCase& format = GetParam();
  Rows rows = Read(Export());
  if (missing_) GTEST_SKIP() << "reader not installed";
  ASSERT_EQ(rows.size(), ws_.table.RowCount() + 1);
  for (int c = 0; c < ws_.table.ColumnCount(); ++c) {
    ASSERT_GT(rows[0].size(), static_cast<size_t>(c));
    EXPECT_EQ(rows[0][c], format.name(ws_.table.ColumnName(c)));
  }
  for (size_t row = 0; row < ws_.table.RowCount(); ++row) {
    std::vector<std::string> expected;
    for (int c = 0; c < ws_.table.ColumnCount(); ++c) {
      expected.push_back(format.expect(ws_.table.Value(row, c)));
    }
    // Readers of spreadsheets stop a row at its last non-empty cell.
    std::vector<std::string> got = rows[row + 1];
    got.resize(expected.size());
    EXPECT_EQ(got, expected) << "row " << row + 1;
  }
}

TEST_P(ExportFormatTest, EmptyTablesGiveValidFiles) {
  const FormatCase& format = GetParam();
  // Columns and no rows: the titles alone.
  ws_.table.ClearRows();
  Rows rows = Read(Export());
  if (missing_) GTEST_SKIP() << "reader not installed";
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "Label");
  // No columns at all.
  ws_.table.ClearColumns();
  rows = Read(Export());
  for (const auto& row : rows) {
    for (const std::string& value : row) EXPECT_EQ(value, "") << format.extension;
  }
}

TEST_P(ExportFormatTest, AFailedExportNamesThePathAndLeavesNoTemporaryFile) {
  // The target is a folder: everything is written, and the final rename fails.
  const std::string path = folder_ / ("taken" + GetParam().extension);
  std::filesystem::create_directory(path);
  try {
    ExportDataTable(ws_, path);
    FAIL() << "no error";
  } catch (const VexlodeError& error) {
    EXPECT_THAT(error.what(), HasSubstr(path));
  }
  EXPECT_TRUE(std::filesystem::is_directory(path));
  // A folder that does not exist.
  const std::string missing = folder_ / ("missing/out" + GetParam().extension);
  try {
    ExportDataTable(ws_, missing);
    FAIL() << "no error";
  } catch (const VexlodeError& error) {
    EXPECT_THAT(error.what(), HasSubstr(missing));
  }
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
    ++entries;
    EXPECT_EQ(entry.path().string(), path);
  }
  EXPECT_EQ(entries, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ExportFormatTest,
    ::testing::Values(FormatCase{".html", LineBreaksAsLineFeeds, LineBreaksAsLineFeeds},
                      FormatCase{".rtf", RtfText, RtfText},
                      FormatCase{".dif", DifText, Same},
                      FormatCase{".slk", LineBreaksAsBlanks, Same}, FormatCase{".xml", Same, Same},
                      FormatCase{".wks", LotusLabel, Same},
                      FormatCase{".dbf", DbaseField, DbaseName},
                      FormatCase{".xlsx", WorkbookText, Same}, FormatCase{".sqlite", Same, Same},
                      FormatCase{".db", Same, Same}),
    [](const ::testing::TestParamInfo<FormatCase>& info) {
      return info.param.extension.substr(1);
    });

// The PDF has no cells to read back, so its text is searched: every value's lines (as the cell
// wraps them at 60 characters) appear, and the titles head every page.
TEST(PdfExportTest, EveryValueOnAsManyPagesAsNeededWithTitlesOnEach) {
  Workspace ws;
  TempFolder folder;
  ws.table.ClearColumns();
  ws.table.AddColumn("Label", 100);
  ws.table.AddColumn("Value", 100000);
  const auto& values = AwkwardValues();
  const size_t kRows = 150;
  for (size_t i = 0; i < kRows; ++i) {
    size_t row = ws.table.AppendRow();
    ws.table.SetValue(row, 0, "row " + std::to_string(i + 1));
    ws.table.SetValue(row, 1, values[i % values.size()]);
  }
  const std::string path = folder / "out.pdf";
  ExportDataTable(ws, path);
  bool missing = false;
  Rows rows = ReadBack("pdf", path, missing);
  if (missing) GTEST_SKIP() << "pdftotext not installed";
  std::string text;
  for (const auto& row : rows) text += row[0] + "\n";

  const size_t pages = std::count(text.begin(), text.end(), '\f');
  EXPECT_GE(pages, 3u);
  size_t titles = 0;
  for (size_t at = text.find("Label"); at != std::string::npos; at = text.find("Label", at + 1)) {
    ++titles;
  }
  EXPECT_EQ(titles, pages);

  for (size_t i = 0; i < kRows; ++i) {
    const std::string label = "row " + std::to_string(i + 1);
    size_t at = text.find(label);
    while (at != std::string::npos && std::isdigit(text[at + label.size()])) {
      at = text.find(label, at + 1);
    }
    EXPECT_NE(at, std::string::npos) << label;
  }
  for (const std::string& value : values) {
    std::string_view rest = value;
    while (!rest.empty()) {
      size_t end = rest.find_first_of("\r\n");
      std::string line(rest.substr(0, end));
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      for (size_t at = 0; at < line.size(); at += 60) {
        std::string piece = line.substr(at, 60);
        for (char& ch : piece) {
          if (ch == '\t') ch = ' ';
        }
        // pdftotext keeps no blanks at the ends of a piece, and shows the no-break space as one.
        while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\xA0')) piece.pop_back();
        while (!piece.empty() && piece.front() == ' ') piece.erase(0, 1);
        if (!piece.empty()) {
          EXPECT_THAT(text, HasSubstr(piece)) << value;
        }
      }
    }
  }

  // Columns and no rows: one page with the titles; no columns: one empty page.
  ws.table.ClearRows();
  ExportDataTable(ws, path);
  rows = ReadBack("pdf", path, missing);
  ASSERT_FALSE(rows.empty());
  EXPECT_THAT(rows[0][0], HasSubstr("Label"));
  ws.table.ClearColumns();
  ExportDataTable(ws, path);
  rows = ReadBack("pdf", path, missing);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0][0], "\f");

  // A title taller than a page is cut to half a page, so the rows still find room below it.
  ws.table.ClearColumns();
  ws.table.AddColumn(std::string(6000, 'T'), 10);
  ws.table.SetValue(ws.table.AppendRow(), 0, "below");
  ExportDataTable(ws, path);
  rows = ReadBack("pdf", path, missing);
  text.clear();
  for (const auto& row : rows) text += row[0] + "\n";
  EXPECT_THAT(text, HasSubstr("below"));
}

// Markup cannot hold control characters other than the tab, the line feed and the carriage
// return; they are left out and the file stays valid.
TEST(MarkupExportTest, ControlCharactersAreLeftOutAndTheFileStaysValid) {
  Workspace ws;
  TempFolder folder;
  ws.table.ClearColumns();
  ws.table.AddColumn("A\x01", 10);
  ws.table.SetValue(ws.table.AppendRow(), 0, "a\x01\x1F\x7F\tb\rc");
  for (const char* format : {"html", "xml"}) {
    const std::string path = folder / (std::string("out.") + format);
    ExportDataTable(ws, path);
    bool missing = false;
    Rows rows = ReadBack(format, path, missing);
    if (missing) GTEST_SKIP() << "xmllint not installed";
    const std::string line_break = std::string(format) == "html" ? "\n" : "\r";
    EXPECT_EQ(rows, (Rows{{"A"}, {"a\x7F\tb" + line_break + "c"}})) << format;
  }
}

TEST(WorkbookLimitTest, AValueLongerThanACellHoldsIsCutToTheCell) {
  Workspace ws;
  TempFolder folder;
  ws.table.ClearColumns();
  ws.table.AddColumn("Long", 100000);
  ws.table.SetValue(ws.table.AppendRow(), 0, std::string(32767, 'a') + std::string(100, 'b'));
  const std::string path = folder / "long.xlsx";
  ExportDataTable(ws, path);
  bool missing = false;
  Rows rows = ReadBack("xlsx", path, missing);
  if (missing) GTEST_SKIP() << "openpyxl not installed";
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][0], std::string(32767, 'a'));
}

class RecordingInterface : public SilentInterface {
 public:
  void ShowStatus(std::string_view text) override { texts.emplace_back(text); }
  std::vector<std::string> texts;
};

TEST(ExportProgressTest, TextsFromPreparingToCleared) {
  EXPECT_EQ(ExportProgressText(50, 200), "Exporting record 50 of 200,  25% done...");
  Workspace ws;
  RecordingInterface ui;
  ws.ui = &ui;
  ws.table.ClearColumns();
  ws.table.AddColumn("A", 10);
  for (int i = 0; i < 200; ++i) ws.table.AppendRow();
  TempFolder folder;
  ExportDataTable(ws, folder / "out.html");
  ASSERT_GE(ui.texts.size(), 3u);
  EXPECT_EQ(ui.texts.front(), "Preparing export...");
  EXPECT_THAT(ui.texts, ::testing::Contains("Exporting record 50 of 200,  25% done..."));
  EXPECT_EQ(ui.texts[ui.texts.size() - 2], "Exporting record 200 of 200,  100% done...");
  EXPECT_EQ(ui.texts.back(), "");
  // One text per percent, not one per record.
  EXPECT_LE(ui.texts.size(), 103u);
}

TEST(ExportDialogFilterTest, EveryListedExtensionSelectsAWriter) {
  const std::string filter = ExportDialogFilter();
  EXPECT_TRUE(filter.starts_with(
      "Tab delimited Format (*.txt)|*.txt|Comma-delimited Format (*.csv)|*.csv|Word Format "
      "(*.doc)|*.doc|Excel Format (*.xls)|*.xls|Rich Text Format (*.rtf)|*.rtf|HyperText Markup "
      "Language (*.html)|*.html|Data interchange format (*.dif)|*.dif|DBase III (*.dbf)|*.dbf|"
      "Extended Markup Language (*.xml)|*.xml|Access database (*.mdb)|*.mdb|Portable Data Format "
      " (*.pdf)|*.pdf|Symbolic Link Format (*.slk)|*.slk|123 File Format (*.wks)|*.wks|"));
  Workspace ws;
  TempFolder folder;
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    size_t bar = filter.find('|', start);
    parts.push_back(filter.substr(start, bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  ASSERT_EQ(parts.size() % 2, 0u);
  std::vector<std::string> extensions;
  for (size_t i = 1; i < parts.size(); i += 2) {
    for (size_t start = 0;;) {
      size_t semicolon = parts[i].find(';', start);
      extensions.push_back(parts[i].substr(start + 1, semicolon - start - 1));  // after the "*"
      if (semicolon == std::string::npos) break;
      start = semicolon + 1;
    }
  }
  EXPECT_THAT(extensions, ::testing::ElementsAre(".txt", ".csv", ".doc", ".xls", ".rtf", ".html",
                                                 ".dif", ".dbf", ".xml", ".mdb", ".pdf", ".slk",
                                                 ".wks", ".xlsx", ".sqlite", ".db"));
  for (const std::string& extension : extensions) {
    const std::string path = folder / ("out" + extension);
    ExportDataTable(ws, path);
    EXPECT_TRUE(FileExists(path)) << extension;
  }
}

TEST(DbaseNamesTest, CutToTenCharactersWithoutCollisions) {
  DataTable table;
  for (const char* name :
       {"CustomerNumber1", "CustomerNumber2", "customernu", "Short", "Short_2"}) {
    table.AddColumn(name, 10);
  }
  EXPECT_THAT(DbfFieldNames(table),
              ::testing::ElementsAre("CustomerNu", "Customer_2", "customer_3", "Short", "Short_2"));
}

TEST(WorksheetLimitTest, TooManyRowsForTheFormatIsAnErrorThatWritesNothing) {
  Workspace ws;
  TempFolder folder;
  ws.table.ClearColumns();
  ws.table.AddColumn("A", 10);
  for (int i = 0; i < 65536; ++i) ws.table.AppendRow();
  const std::string path = folder / "big.wks";
  try {
    ExportDataTable(ws, path);
    FAIL() << "no error";
  } catch (const VexlodeError& error) {
    EXPECT_THAT(error.what(), HasSubstr(path));
    EXPECT_THAT(error.what(), HasSubstr("65535 rows"));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  ws.table.DeleteRow(0);
  ExportDataTable(ws, path);  // 65,535 rows and the titles fit
  EXPECT_TRUE(FileExists(path));
}


// The values of numeric fields go into the two formats with typed cells as numbers: the separators
// of the program's number format are read, an empty value is no value, and what is no plain
// number stays the text it is.
struct TypedCase {
  const char* name;
  const char* text;
  TypedValue::Kind kind;
  double real;
  int64_t integer;
  bool exact;
};

class TypedValueTest : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedValueTest, ReadsAsTheNumberItShows) {
  const TypedCase& c = GetParam();
  const TypedValue typed = ReadTypedValue(c.text);
  EXPECT_EQ(typed.kind, c.kind);
  if (c.kind == TypedValue::kInteger || c.kind == TypedValue::kReal) {
    EXPECT_DOUBLE_EQ(typed.real, c.real);
    EXPECT_EQ(typed.exact, c.exact);
  }
  if (c.kind == TypedValue::kInteger) {
    EXPECT_EQ(typed.integer, c.integer);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, TypedValueTest,
    ::testing::Values(TypedCase{"Empty", "", TypedValue::kEmpty, 0, 0, false},
                      TypedCase{"Blanks", "   ", TypedValue::kEmpty, 0, 0, false},
                      TypedCase{"Whole", "  1234 ", TypedValue::kInteger, 1234, 1234, true},
                      TypedCase{"Negative", "-7", TypedValue::kInteger, -7, -7, true},
                      TypedCase{"LeadingZeros", "007", TypedValue::kInteger, 7, 7, true},
                      TypedCase{"Thousands", "1,234,567", TypedValue::kInteger, 1234567, 1234567,
                                true},
                      TypedCase{"ThousandsAndCents", "1,234.50", TypedValue::kReal, 1234.5, 0,
                                true},
                      TypedCase{"Fraction", "-0.25", TypedValue::kReal, -0.25, 0, true},
                      TypedCase{"Exponent", "1e3", TypedValue::kReal, 1000, 0, true},
                      TypedCase{"EighteenDigits", "123456789012345678", TypedValue::kInteger,
                                123456789012345678.0, 123456789012345678, false},
                      TypedCase{"TwentyDigits", "12345678901234567890", TypedValue::kReal,
                                12345678901234567890.0, 0, false},
                      TypedCase{"Currency", "$12", TypedValue::kText, 0, 0, false},
                      TypedCase{"Hex", "4D2", TypedValue::kText, 0, 0, false},
                      TypedCase{"TrailingMinus", "12.00-", TypedValue::kText, 0, 0, false},
                      TypedCase{"Word", "n/a", TypedValue::kText, 0, 0, false}),
    [](const ::testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.name); });

// A table with a text field holding a figure, and three numeric fields: amounts with cents,
// whole counts, and references one of which is longer than a floating number holds.
class TypedCellsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* names[] = {"Name", "Amount", "Count", "Ref"};
    ws_.project.TrapCount = 1;
    TTrap& trap = ws_.project.Traps[0];
    trap.FieldCount = 4;
    ws_.table.ClearColumns();
    for (int f = 0; f < 4; ++f) {
      trap.Fields[static_cast<size_t>(f)].FieldName = names[f];
      trap.Fields[static_cast<size_t>(f)].Numeric = f > 0;
      ws_.table.AddColumn(names[f], 30);
    }
    const std::vector<std::vector<std::string>> rows = {
        {"12", "1,234.50", "1", "12345678901234567890"},
        {"b", "  12 ", "2,000", "0.5"},
        {"c", "", "", ""},
        {"d", "$12", "-7", "1"},
        {"e", "4D2", "n/a", ""},
        {"f", "-3.25", "", ""},
    };
    for (const auto& values : rows) {
      const size_t row = ws_.table.AppendRow();
      for (int c = 0; c < 4; ++c) ws_.table.SetValue(row, c, values[static_cast<size_t>(c)]);
    }
  }
  Workspace ws_;
  TempFolder folder_;
};

TEST_F(TypedCellsTest, WorkbookHasNumberCellsThatSum) {
  const std::string path = folder_ / "typed.xlsx";
  ExportDataTable(ws_, path);
  bool missing = false;
  const Rows rows = ReadBack("xlsx-typed", path, missing);
  if (missing) GTEST_SKIP() << "openpyxl not installed";
  EXPECT_EQ(rows, (Rows{{"s:Name", "s:Amount", "s:Count", "s:Ref"},
                        {"s:12", "n:1234.5", "n:1", "s:12345678901234567890"},
                        {"s:b", "n:12", "n:2000", "n:0.5"},
                        {"s:c", "", "", ""},
                        {"s:d", "s:$12", "n:-7", "n:1"},
                        {"s:e", "s:4D2", "s:n/a", ""},
                        {"s:f", "n:-3.25", "", ""}}));
  // A spreadsheet program's SUM under each column adds the number cells; the text field's
  // figure "12" and the values that stayed text add nothing.
  const Rows sums = ReadBack("xlsx-sums", path, missing);
  if (missing) GTEST_SKIP() << "ssconvert not installed";
  EXPECT_EQ(sums, (Rows{{"0", "1243.25", "1994", "1.5"}}));
}

TEST_F(TypedCellsTest, DatabaseHasNumberColumns) {
  for (const char* name : {"typed.sqlite", "typed.db"}) {
    const std::string path = folder_ / name;
    ExportDataTable(ws_, path);
    bool missing = false;
    const Rows rows = ReadBack("sqlite-typed", path, missing);
    if (missing) GTEST_SKIP() << "sqlite3 not installed";
    // The references keep every digit only as text, so their column stays TEXT.
    EXPECT_EQ(rows, (Rows{{"Name:TEXT", "Amount:REAL", "Count:INTEGER", "Ref:TEXT"},
                          {"text:12", "real:1234.5", "integer:1", "text:12345678901234567890"},
                          {"text:b", "real:12.0", "integer:2000", "text:0.5"},
                          {"text:c", "null:", "null:", "text:"},
                          {"text:d", "text:$12", "integer:-7", "text:1"},
                          {"text:e", "text:4D2", "text:n/a", "text:"},
                          {"text:f", "real:-3.25", "null:", "text:"}}))
        << name;
  }
}

TEST_F(TypedCellsTest, TheOtherFormatsKeepWritingText) {
  const std::string path = folder_ / "typed.dbf";
  ExportDataTable(ws_, path);
  bool missing = false;
  const Rows rows = ReadBack("dbf", path, missing);
  if (missing) GTEST_SKIP() << "dbfread not installed";
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[1], (std::vector<std::string>{"12", "1,234.50", "1", "12345678901234567890"}));
}

}  // namespace
}  // namespace vexlode
