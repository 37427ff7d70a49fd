// The import readers on files written by independent programs: gnumeric's ssconvert and
// LibreOffice for the spreadsheets, python3-dbf for dBase tables, and hand-made files that
// antiword, catdoc and gnumeric's Lotus reader accept for the formats that have no writer here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <xlsxwriter.h>

#include "export/export_writer.h"
#include "export/office_writers.h"
#include "input/import_sink.h"
#include "input/load_input.h"
#include "project/workspace.h"
#include "support/import_loading.h"
#include "support/temp_folder.h"
#include "table/data_table.h"
#include "util/error.h"

namespace vexlode {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testing::ImportFixture;
using testing::ImportLoadError;
using testing::LinesOf;
using testing::LoadImport;
using testing::TempFolder;

// Runs a shell command line; the tools it names are listed in scripts/install-deps.
void RunShell(const std::string& command) {
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::string Quote(const std::string& path) { return "'" + path + "'"; }

std::string FileBytes(const std::string& path) { return TempFolder::Read(path); }


// sheet.csv saved by ssconvert as .xls, .xlsx and .ods.
class SpreadsheetFixtureTest : public ::testing::TestWithParam<std::string> {};

TEST_P(SpreadsheetFixtureTest, RowsBecomeLinesWithEmptyCellsKept) {
  const std::string path = ImportFixture("sheet." + GetParam());
  EXPECT_THAT(LoadImport(path), ElementsAre("a;b;c", "1;2;3", ";x y;", "2.5;-7;1234567.25",
                                      "True;01/31/2024;semi;colon"));
  EXPECT_THAT(LoadImport(path, ""), ElementsAre("abc", "123", "x y", "2.5-71234567.25",
                                          "True01/31/2024semi;colon"));
}

INSTANTIATE_TEST_SUITE_P(Formats, SpreadsheetFixtureTest, ::testing::Values("xls", "xlsx", "ods"),
                         [](const auto& info) { return info.param; });

// The workbook of make_xls.sh as gnumeric (Excel 97-2003 and 5.0/95) and LibreOffice save it.
// The expected rows are what python3-xlrd reads from these files (the script lists it), in the
// program's forms: error values as their text, truth values as True and False, dates through
// the cell's format, a duration of 10.6 days and a time format over a day as elapsed hours. The
// long texts fill a shared text table that goes on in CONTINUE records, texts split across them.
struct XlsCase {
  std::string file;
  std::string formula_row;  // LibreOffice keeps formula truth values as numbers, and lost "xy"
};

class XlsFixtureTest : public ::testing::TestWithParam<XlsCase> {};

TEST_P(XlsFixtureTest, EveryKindOfCellReadsAsXlrdReadsIt) {
  const std::vector<std::string> lines = LoadImport(ImportFixture(GetParam().file + ".xls"));
  ASSERT_EQ(lines.size(), 605u);
  EXPECT_EQ(lines[0], "text;42.5;-7;1234567.25;caf\xE9 \x80;;;;");
  EXPECT_EQ(lines[1], GetParam().formula_row);
  EXPECT_EQ(lines[2], "01/31/2024;254:24:00;13:30:00;01/31/2024 06:00:00;42:00:00;02/01/2024;;;");
  EXPECT_EQ(lines[3], "#NULL!;#VALUE!;#REF!;#NAME?;#NUM!;#N/A;;;");
  EXPECT_EQ(lines[4], ";;;;;;;;");
  for (int row : {5, 6, 7, 300, 604}) {
    EXPECT_EQ(lines[static_cast<size_t>(row)],
              "shared text " + std::to_string(row) +
                  " of the long table, written out to cross the record limit" +
                  (row % 7 == 0 ? " \x80" : "") + ";" + std::to_string(row) + ";;;;;;;");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Producers, XlsFixtureTest,
    ::testing::Values(
        XlsCase{"book-gnumeric-biff8", "#DIV/0!;True;#DIV/0!;xy;True;85;#N/A;False;False"},
        XlsCase{"book-gnumeric-biff7", "#DIV/0!;True;#DIV/0!;xy;True;85;#N/A;False;False"},
        XlsCase{"book-libreoffice-biff8", "#DIV/0!;True;#DIV/0!;0;1;85;#N/A;False;0"}),
    [](const auto& info) {
      std::string name = info.param.file;
      for (char& c : name) c = c == '-' ? '_' : c;
      return name;
    });

// Dates of a workbook in the 1904 system: xlrd reads 31 January 2024 from serial 43860.
class Xls1904Test : public ::testing::TestWithParam<std::string> {};

TEST_P(Xls1904Test, DatesCountFrom1904) {
  EXPECT_THAT(LoadImport(ImportFixture("date1904-" + GetParam() + ".xls")),
              ElementsAre("01/31/2024;01/31/2024 12:00:00;nineteen oh four"));
}

INSTANTIATE_TEST_SUITE_P(Producers, Xls1904Test,
                         ::testing::Values("gnumeric-biff8", "gnumeric-biff7",
                                           "libreoffice-biff8"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

// The texts of an Excel 5.0/95 workbook are in the code page it names: the gnumeric file marked
// as code page 850 instead of 1252 reads, as xlrd reads it, "café €" as "cafÚ Ç".
TEST(XlsReaderTest, Excel95TextsFollowTheCodePage) {
  std::string bytes = FileBytes(ImportFixture("book-gnumeric-biff7.xls"));
  const std::string code_page_1252("\x42\x00\x02\x00\xE4\x04", 6);
  const size_t at = bytes.find(code_page_1252);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(bytes.find(code_page_1252, at + 1), std::string::npos);
  bytes[at + 4] = '\x52';
  bytes[at + 5] = '\x03';
  TempFolder folder;
  const std::vector<std::string> lines = LoadImport(folder.Write("dos.xls", bytes));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "text;42.5;-7;1234567.25;caf\xDA \xC7;;;;");
}

// Number format codes as spreadsheets write them: what each shows, and a cell's number through
// it (values by hand: 45322.25 is 31 January 2024, 6 a.m., in the 1900 system).
struct FormatCase {
  const char* name;
  const char* code;
  double value;
  const char* shown;
};

class NumberFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(NumberFormatTest, ShowsTheNumberAsItsFormatDoes) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(FormatImportCellNumber(c.value, NumberFormatCodeKind(c.code), false), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, NumberFormatTest,
    ::testing::Values(
        FormatCase{"plain", "#,##0.00", 1234.5, "1234.5"},
        FormatCase{"colour_is_no_duration", "[Red]0.00;[Magenta]-0.00", 2.5, "2.5"},
        FormatCase{"quoted_letters", "0 \"days\"", 3, "3"},
        // LibreOffice and gnumeric both give the time of a date whose format leaves it out.
        FormatCase{"date", "dd/mm/yyyy", 45322, "01/31/2024"},
        FormatCase{"date_holding_a_time", "dd/mm/yyyy", 45322.25, "01/31/2024 06:00:00"},
        FormatCase{"date_a_rounding_short_of_midnight", "yyyy-mm-dd", 45322.9999999999,
                   "02/01/2024"},
        FormatCase{"locale_date", "[$-409]mmmm d, yyyy", 45322, "01/31/2024"},
        FormatCase{"date_time", "yyyy-mm-dd hh:mm", 45322.25, "01/31/2024 06:00:00"},
        FormatCase{"time", "h:mm AM/PM", 0.75, "18:00:00"},
        FormatCase{"minutes_seconds", "mm:ss", 0.5, "12:00:00"},
        FormatCase{"time_over_a_day", "hh:mm:ss", 10.6, "254:24:00"},
        FormatCase{"negative_time", "hh:mm", -0.25, "-06:00:00"},
        FormatCase{"duration", "[h]:mm:ss", 0.25, "06:00:00"},
        FormatCase{"duration_in_minutes", "[mm]:ss", 1.5, "36:00:00"}),
    [](const auto& info) { return std::string(info.param.name); });

// The program's own exports read back as the table they were written from: the titles, then
// the rows; empty values, a ";" and a byte above 127 come through.
TEST(OwnExportReadBackTest, XlsAndXlsxExportsImport) {
  TempFolder folder;
  DataTable table;
  table.AddColumn("Name", 30);
  table.AddColumn("Amount", 20);
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"Alpha", "1.50"}, {"", "2"}, {"B\xE9t;x", ""}, {"last", "-3.25"}};
  for (const auto& [name, amount] : rows) {
    const size_t row = table.AppendRow();
    table.SetValue(row, 0, name);
    table.SetValue(row, 1, amount);
  }
  std::vector<std::string> expected = {"Name|Amount"};
  for (const auto& [name, amount] : rows) expected.push_back(name + "|" + amount);
  WriteXls(table, nullptr, folder / "own.xls");
  ExportProgress progress(nullptr, table.RowCount());
  WriteXlsxFile(table, folder / "own.xlsx", progress);
  for (const char* name : {"own.xls", "own.xlsx"}) {
    EXPECT_THAT(LoadImport(folder / name, "|"), ElementsAreArray(expected)) << name;
  }
}

// A sheet as other writers lay it out: an inline rich text with a phonetic hint, a formula's
// text result, cells and rows without addresses, escaped characters (values by hand).
TEST(XlsxReaderTest, InlineTextsFormulasAndCellsWithoutAddresses) {
  TempFolder folder;
  const std::string path = folder / "inline.xlsx";
  const std::string sheet =
      "<worksheet><sheetData><row r='1'><c r='A1' t='inlineStr'><is><r><t>ab</t></r><r>"
      "<t xml:space='preserve'> c&amp;d</t></r><rPh><t>hint</t></rPh></is></c>"
      "<c t='str'><f>B9&amp;C9</f><v>x&lt;y</v></c><c r='D1'><v>1.5</v></c></row>"
      "<row><c><v>7</v></c><c t='b'><v>0</v></c><c t='e'><v>#N/A</v></c></row>"
      "</sheetData></worksheet>";
  RunShell("/usr/bin/python3 -c \"\nimport zipfile\n"
      "z = zipfile.ZipFile('" + path + "', 'w', zipfile.ZIP_DEFLATED)\n"
      "z.writestr('_rels/.rels', '<Relationships><Relationship Id=\\\"r\\\" Type=\\\"x/officeDocument\\\" Target=\\\"xl/workbook.xml\\\"/></Relationships>')\n"
      "z.writestr('xl/workbook.xml', '<workbook><sheets><sheet r:id=\\\"s\\\" xmlns:r=\\\"r\\\"/></sheets></workbook>')\n"
      "z.writestr('xl/_rels/workbook.xml.rels', '<Relationships><Relationship Id=\\\"s\\\" Type=\\\"x/worksheet\\\" Target=\\\"sheet.xml\\\"/></Relationships>')\n"
      "z.writestr('xl/sheet.xml', \\\"" + sheet + "\\\")\n"
      "z.close()\n\"");
  EXPECT_THAT(LoadImport(path), ElementsAre("ab c&d;x<y;;1.5", "7;False;#N/A;"));
}

// A duration cell ("[h]:mm:ss"), or a time format over a value of a day or more, shows the
// elapsed hours (LibreOffice's CSV export writes 254:24:00 and 42:00:00 too), never a time of
// day that wrapped at midnight.
TEST(XlsxReaderTest, DurationsDoNotWrapAtADay) {
  TempFolder folder;
  const std::string path = folder / "durations.xlsx";
  lxw_workbook* workbook = workbook_new(path.c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "First");
  lxw_format* elapsed = workbook_add_format(workbook);
  format_set_num_format(elapsed, "[h]:mm:ss");
  lxw_format* clock = workbook_add_format(workbook);
  format_set_num_format(clock, "hh:mm");
  worksheet_write_number(sheet, 0, 0, 10.6, elapsed);
  worksheet_write_number(sheet, 0, 1, 0.25, elapsed);
  worksheet_write_number(sheet, 0, 2, 1.75, clock);
  worksheet_write_number(sheet, 0, 3, 0.75, clock);
  ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
  EXPECT_THAT(LoadImport(path), ElementsAre("254:24:00;06:00:00;42:00:00;18:00:00"));
}



// A table of texts and numbers, typed into a CSV file, written by ssconvert as each spreadsheet
// format and read back: enough rows that the .xls string table spans several records, texts
// outside ASCII, empty cells at the start, middle and end of rows.
TEST(SpreadsheetRoundTripTest, SsconvertWorkbooksReadBackAsTheTypedRows) {
  TempFolder folder;
  std::string csv;
  std::vector<std::string> expected;
  for (int i = 0; i < 400; ++i) {
    std::string text = "item " + std::to_string(i) + (i % 7 == 0 ? " caf\xC3\xA9" : "");
    std::string ansi = "item " + std::to_string(i) + (i % 7 == 0 ? " caf\xE9" : "");
    const char* fractions[] = {"", ".25", ".5", ".75"};
    std::string number = std::to_string(i * 3) + fractions[i % 4];
    std::string middle = i % 3 == 0 ? "" : "m" + std::to_string(i);
    std::string first = i % 5 == 0 ? "" : std::to_string(-i);
    csv += first + "," + text + "," + middle + "," + number + "\n";
    expected.push_back(first + ";" + ansi + ";" + middle + ";" + number);
  }
  folder.Write("typed.csv", csv);
  for (const std::string& type :
       {"Gnumeric_Excel:excel_biff8", "Gnumeric_Excel:xlsx2", "Gnumeric_OpenCalc:odf"}) {
    const std::string extension =
        type.ends_with("biff8") ? "xls" : type.ends_with("xlsx2") ? "xlsx" : "ods";
    const std::string path = folder / ("typed." + extension);
    RunShell("ssconvert -T " + type + " " + Quote(folder / "typed.csv") + " " + Quote(path) +
        " >/dev/null 2>&1");
    EXPECT_THAT(LoadImport(path), ElementsAreArray(expected)) << extension;
  }
}

// A batch run keeps a big workbook's cells and lines in scratch files, not in memory: the lines
// read the same, in each format.
TEST(SpreadsheetRoundTripTest, ABatchRunReadsABigWorkbookAsTheWindowDoes) {
  TempFolder folder;
  std::string csv;
  std::vector<std::string> expected;
  for (int i = 0; i < 12000; ++i) {
    const std::string text = "customer " + std::to_string(i * 7919 % 100003) + " of region " +
                             std::to_string(i % 13);
    const std::string note = i % 5 == 0 ? "" : std::string(static_cast<size_t>(i % 61), 'n');
    csv += text + "," + std::to_string(i) + "," + note + "\n";
    expected.push_back(text + "\t" + std::to_string(i) + "\t" + note);
  }
  folder.Write("big.csv", csv);
  for (const std::string type : {"Gnumeric_Excel:xlsx2", "Gnumeric_OpenCalc:odf"}) {
    const std::string path = folder / (type.ends_with("odf") ? "big.ods" : "big.xlsx");
    RunShell("ssconvert -T " + type + " " + Quote(folder / "big.csv") + " " + Quote(path) +
             " >/dev/null 2>&1");
    EXPECT_THAT(LoadImport(path, "\t", true), ElementsAreArray(expected)) << path;
    EXPECT_THAT(LoadImport(path, "\t", false), ElementsAreArray(expected)) << path;
  }
}

// Given a column of dates in more than half of a sheet's 65,536 rows, gnumeric puts the date
// format on the column (`<col style=...>`) and leaves it out of the cells; spreadsheets show them
// as dates all the same.
TEST(XlsxReaderTest, CellsWithoutAStyleTakeTheirColumns) {
  TempFolder folder;
  std::string csv;
  for (int i = 0; i < 33000; ++i) {
    csv += "c" + std::to_string(i) + (i % 2 == 0 ? ",2024-02-29" : ",1999-12-31") + ",7.5\n";
  }
  folder.Write("dates.csv", csv);
  const std::string path = folder / "dates.xlsx";
  RunShell("ssconvert -T Gnumeric_Excel:xlsx2 " + Quote(folder / "dates.csv") + " " +
           Quote(path) + " >/dev/null 2>&1");
  const std::vector<std::string> lines = LoadImport(path);
  ASSERT_EQ(lines.size(), 33000u);
  EXPECT_EQ(lines[0], "c0;02/29/2024;7.5");
  EXPECT_EQ(lines[32999], "c32999;12/31/1999;7.5");
}

// libxlsxwriter keeps texts in the shared string table and writes each formula with the value
// it is given; dates carry a date format, times a time format.
TEST(XlsxReaderTest, SharedTextsFormulaValuesDatesAndTimes) {
  TempFolder folder;
  const std::string path = folder / "shared.xlsx";
  lxw_workbook* workbook = workbook_new(path.c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "First");
  lxw_format* date = workbook_add_format(workbook);
  format_set_num_format(date, "dd/mm/yyyy");
  lxw_format* time = workbook_add_format(workbook);
  format_set_num_format(time, "hh:mm:ss");
  lxw_format* stamp = workbook_add_format(workbook);
  format_set_num_format(stamp, "yyyy-mm-dd hh:mm");
  lxw_format* money = workbook_add_format(workbook);
  format_set_num_format(money, "#,##0.00 \"EUR\"");
  worksheet_write_string(sheet, 0, 0, "caf\xC3\xA9", nullptr);
  worksheet_write_string(sheet, 0, 2, "caf\xC3\xA9", nullptr);  // the same shared text
  lxw_datetime day = {2024, 1, 31, 0, 0, 0};
  worksheet_write_datetime(sheet, 1, 0, &day, date);
  lxw_datetime clock = {0, 0, 0, 13, 45, 30};
  worksheet_write_datetime(sheet, 1, 1, &clock, time);
  lxw_datetime both = {2023, 12, 1, 6, 5, 0};
  worksheet_write_datetime(sheet, 1, 2, &both, stamp);
  worksheet_write_formula_num(sheet, 2, 0, "=2*3", nullptr, 6);
  worksheet_write_formula_str(sheet, 2, 1, "=\"a\"&\"b\"", nullptr, "ab");
  worksheet_write_boolean(sheet, 2, 2, 1, nullptr);
  worksheet_write_number(sheet, 3, 1, 1234.5, money);
  worksheet_write_number(sheet, 3, 2, 0.1 + 0.2, nullptr);
  lxw_worksheet* second = workbook_add_worksheet(workbook, "Second");
  worksheet_write_string(second, 0, 0, "not read", nullptr);
  ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
  EXPECT_THAT(LoadImport(path), ElementsAre("caf\xE9;;caf\xE9", "01/31/2024;13:45:30;12/01/2023 06:05:00",
                                      "6;ab;True", ";1234.5;0.3"));
}

// python3-dbf writes a table with text, number, date and logical fields, one record deleted.
TEST(DbfReaderTest, FieldsOfEveryKindAndDeletedRecordsSkipped) {
  TempFolder folder;
  const std::string path = folder / "table.DBF";
  RunShell("/usr/bin/python3 -c \"\nimport dbf, datetime\n"
      "t = dbf.Table('" + folder / "table.dbf" + "', 'name C(10); qty N(6,2); day D; ok L; "
      "cnt N(4,0)', codepage='cp1252')\nt.open(dbf.READ_WRITE)\n"
      "t.append(('Alpha', 1.5, datetime.date(2024, 1, 31), True, 7))\n"
      "t.append(('B\\xe9t', None, None, None, None))\n"
      "t.append(('gone', 2, None, False, 1))\n"
      "t.append(('last;one', -3.25, datetime.date(1999, 12, 1), False, 0))\n"
      "dbf.delete(t[2])\nt.close()\n\"");
  std::filesystem::rename(folder / "table.dbf", path);  // the extension in capitals is found
  Workspace workspace;
  LoadInput(workspace, path);
  EXPECT_THAT(LinesOf(workspace.input), ElementsAre("Alpha;1.50;01/31/2024;True;7", "B\xE9t;;;;",
                                                  "last;one;-3.25;12/01/1999;False;0"));
  EXPECT_EQ(workspace.import_table.ColumnName(0), "NAME");
  EXPECT_EQ(workspace.import_table.ColumnCount(), 5);
  EXPECT_THAT(LoadImport(path, ""), ElementsAre("Alpha1.5001/31/2024True7", "B\xE9t",
                                          "last;one-3.2512/01/1999False0"));
  // Texts of a table marked as code page 437 or 850 come out in the program's character set.
  for (const char* page : {"cp437", "cp850"}) {
    RunShell("/usr/bin/python3 -c \"\nimport dbf\n"
             "t = dbf.Table('" + folder / "dos.dbf" + "', 'name C(10)', codepage='" + page +
             "')\nt.open(dbf.READ_WRITE)\nt.append(('B\\xe9t \\xa3',))\nt.close()\n\"");
    EXPECT_THAT(LoadImport(folder / "dos.dbf"), ElementsAre("B\xE9t \xA3")) << page;
  }
}

// Debian has no Access writer: the database comes from our own .mdb export, which mdbtools
// itself reads back in the export tests. Empty values, a ";" and a byte above 127 come through,
// and a long value is kept whole (a Memo column).
TEST(MdbReaderTest, TheExportedTableReadsBackRowByRow) {
  TempFolder folder;
  DataTable table;
  table.AddColumn("Name", 300);
  table.AddColumn("Amount", 20);
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"Alpha", "1.50"}, {"", "2"}, {"B\xE9t;x", ""}, {std::string(300, 'm'), "-3.25"}};
  for (const auto& [name, amount] : rows) {
    const size_t row = table.AppendRow();
    table.SetValue(row, 0, name);
    table.SetValue(row, 1, amount);
  }
  const std::string path = folder / "orders.mdb";
  WriteMdb(table, nullptr, path);
  Workspace workspace;
  workspace.project.ImportDelimiter = "|";
  LoadInput(workspace, path);
  std::vector<std::string> expected;
  for (const auto& [name, amount] : rows) expected.push_back(name + "|" + amount);
  EXPECT_THAT(LinesOf(workspace.input), ElementsAreArray(expected));
  EXPECT_EQ(workspace.import_table.ColumnName(0), "Name");
}

// The hand-made worksheet (make_wks.py) gives the rows that gnumeric's Lotus reader gives, with
// the date shown in our form.
TEST(WksReaderTest, LabelsNumbersFormulaValuesAndDates) {
  const std::string path = ImportFixture("sheet.wks");
  EXPECT_THAT(LoadImport(path), ElementsAre("a;b;c", "1;-2;3.25", ";x y;", "01/31/2024;caf\xE9;7.5"));
  EXPECT_THAT(LoadImport(path, ""), ElementsAre("abc", "1-23.25", "x y", "01/31/2024caf\xE9" "7.5"));
  TempFolder folder;
  RunShell("ssconvert " + Quote(path) + " " + Quote(folder / "gnumeric.csv") + " >/dev/null 2>&1");
  EXPECT_EQ(TempFolder::Read(folder / "gnumeric.csv"),
            "a,b,c\n1,-2,3.25\n,\"x y\",\n2024/01/31,caf\xC3\xA9,7.5\n");
}

// The hand-made document (make_doc.py) that catdoc reads (antiword reads it too, but stops on a
// segmentation fault in some runs, so it is not asked here).
TEST(DocReaderTest, ParagraphsAndTableRows) {
  const std::string path = ImportFixture("document.doc");
  EXPECT_THAT(LoadImport(path),
              ElementsAre("Title line", "x;y;z", "1;;3;4", "After table", "", "5 pages"));
  EXPECT_THAT(LoadImport(path, ""), ElementsAre("Title line", "xyz", "13;4", "After table", "", "5 pages"));
  TempFolder folder;
  RunShell("catdoc " + Quote(path) + " > " + Quote(folder / "catdoc.txt"));
  EXPECT_THAT(TempFolder::Read(folder / "catdoc.txt"), HasSubstr("After table"));
}

// Damaged files, other formats under these extensions, protected files: the message names the
// file and the reason.
struct BadFileCase {
  std::string name;
  std::string file;      // the file written under `name`
  std::string reason;    // part of the message
};

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

class BadImportFileTest : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadImportFileTest, NamesTheFileAndTheReason) {
  TempFolder folder;
  const std::string path = folder.Write(GetParam().name, GetParam().file);
  const std::string message = ImportLoadError(path);
  EXPECT_THAT(message, HasSubstr(path));
  EXPECT_THAT(message, HasSubstr(GetParam().reason));
}

std::string Cut(const std::string& bytes, double part) {
  return bytes.substr(0, static_cast<size_t>(static_cast<double>(bytes.size()) * part));
}

// The gnumeric workbook with its window settings record made a FILEPASS record (the record that
// says the rest is encrypted), as an encrypted workbook has.
std::string WithFilePass() {
  std::string bytes = FileBytes(ImportFixture("book-gnumeric-biff8.xls"));
  const size_t at = bytes.find(std::string("\x3D\x00\x12\x00", 4));
  if (at != std::string::npos) bytes[at] = '\x2F';
  return bytes;
}

// The gnumeric workbook with the record of row 301's shared text given another kind and length:
// bytes overwritten in the middle of a workbook leave a record of garbage, or one that reads as
// the sheet's end record.
std::string WithRow301TextRecordAs(uint16_t kind, uint16_t length) {
  std::string bytes = FileBytes(ImportFixture("book-gnumeric-biff8.xls"));
  const size_t at = bytes.find(std::string("\xFD\x00\x0A\x00\x2C\x01", 6));
  if (at != std::string::npos) {
    for (int i = 0; i < 2; ++i) {
      bytes[at + i] = static_cast<char>(kind >> (8 * i));
      bytes[at + 2 + i] = static_cast<char>(length >> (8 * i));
    }
  }
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadImportFileTest,
    ::testing::Values(
        BadFileCase{"text.xls", "just text\n", "not an Excel 97-2003 or 5.0/95 workbook"},
        BadFileCase{"biff2.xls", std::string("\x09\x00\x04\x00\x02\x00\x10\x00", 8),
                    "Excel 2.x worksheet (BIFF2)"},
        BadFileCase{"biff4.xls", std::string("\x09\x04\x06\x00\x00\x00\x10\x00\x00\x00", 10),
                    "Excel 4.0 worksheet (BIFF4)"},
        BadFileCase{"locked.xls", WithFilePass(), "the workbook is protected by a password"},
        BadFileCase{"zip.xls", FileBytes(ImportFixture("sheet.xlsx")), "zip archive"},
        BadFileCase{"doc.xls", FileBytes(ImportFixture("document.doc")), "without a workbook"},
        BadFileCase{"cut.xls", Cut(FileBytes(ImportFixture("sheet.xls")), 0.5), "damaged"},
        BadFileCase{"garbage.xls", WithRow301TextRecordAs(0x9047, 10),
                    "a record of no known kind at byte"},
        BadFileCase{"end_with_data.xls", WithRow301TextRecordAs(0x000A, 10),
                    "an end record at byte"},
        BadFileCase{"early_end.xls", WithRow301TextRecordAs(0x000A, 0),
                    "the worksheet ends at byte"},
        BadFileCase{"text.xlsx", "just text\n", "not an Excel workbook (it is not a zip"},
        BadFileCase{"cut.xlsx", Cut(FileBytes(ImportFixture("sheet.xlsx")), 0.7), "truncated"},
        BadFileCase{"ods.xlsx", FileBytes(ImportFixture("sheet.ods")), "no part xl/workbook.xml"},
        BadFileCase{"ole.xlsx", FileBytes(ImportFixture("sheet.xls")), "encrypted"},
        BadFileCase{"xlsx.ods", FileBytes(ImportFixture("sheet.xlsx")),
                    "not an OpenDocument spreadsheet"},
        BadFileCase{"text.wks", "just text\n", "not a Lotus 1-2-3 worksheet"},
        BadFileCase{"text.doc", "just text\n", "not a Word 97-2003 document"},
        BadFileCase{"rtf.doc", "{\\rtf1 hello}", "RTF"},
        BadFileCase{"xls.doc", FileBytes(ImportFixture("sheet.xls")), "no readable WordDocument stream"},
        BadFileCase{"cut.doc", Cut(FileBytes(ImportFixture("document.doc")), 0.5), "truncated"},
        BadFileCase{"text.dbf", "just text\n", "not a dBase table"},
        BadFileCase{"text.mdb", std::string(4096, 'x'), "not an Access database"}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& c : name) c = c == '.' ? '_' : c;
      return name;
    });

TEST(ImportFailureTest, TruncatedFilesKeepTheRowsReadSoFar) {
  TempFolder folder;
  const std::string wks = FileBytes(ImportFixture("sheet.wks"));
  std::vector<std::string> kept;
  // Without the end record and the last two cells: the cells before them stay.
  EXPECT_THAT(ImportLoadError(folder.Write("cut.wks", wks.substr(0, wks.size() - 30)), &kept),
              HasSubstr("truncated"));
  EXPECT_THAT(kept, ElementsAre("a;b;c", "1;-2;3.25", ";x y;", ";;7.5"));
  // A document whose text should go on past its last piece: the paragraphs found stay.
  std::string doc = FileBytes(ImportFixture("document.doc"));
  doc[3 * 512 + 0x4C] = static_cast<char>(doc[3 * 512 + 0x4C] + 50);  // the text's length
  kept.clear();
  EXPECT_THAT(ImportLoadError(folder.Write("long.doc", doc), &kept), HasSubstr("damaged"));
  EXPECT_THAT(kept, ElementsAre("Title line", "x;y;z", "1;;3;4", "After table", "", "5 pages"));

}

// A file of two gigabytes (sparse, so it costs no disk) whose first bytes are not those of its
// format is refused from them, before the rest is read.
class HugeWrongFileTest : public ::testing::TestWithParam<std::string> {};

TEST_P(HugeWrongFileTest, IsRefusedFromItsFirstBytes) {
  TempFolder folder;
  const std::string path = folder.Write("huge." + GetParam(), "just text\n");
  std::filesystem::resize_file(path, uintmax_t{2} << 30);
  auto peak_kb = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
  };
  const long before = peak_kb();
  EXPECT_THAT(ImportLoadError(path), HasSubstr("not a"));
  // Read whole, the file would have raised the process's peak memory by two gigabytes.
  EXPECT_LT(peak_kb() - before, 512 * 1024);
}

INSTANTIATE_TEST_SUITE_P(Formats, HugeWrongFileTest,
                         ::testing::Values("xls", "xlsx", "ods", "wks", "doc"),
                         [](const auto& info) { return info.param; });

// A few kilobytes of workbook with values only in its first and its last cell (A1, IV1048576)
// would come out as a million lines of 256 empty values, gigabytes from a small file: it is
// refused with the reason, the rows up to the budget kept.
TEST(ImportFailureTest, SparseSheetBeyondTheBudgetIsRefused) {
  TempFolder folder;
  const std::string path = folder / "corners.xlsx";
  RunShell("/usr/bin/python3 -c \"\nimport openpyxl\n"
      "wb = openpyxl.Workbook()\nws = wb.active\nws['A1'] = 'first'\nws['IV1048576'] = 'last'\n"
      "wb.save('" + path + "')\n\"");
  std::vector<std::string> kept;
  EXPECT_THAT(ImportLoadError(path, &kept),
              HasSubstr("the sheet spans 1048576 rows and 256 columns but holds values in few"));
  ASSERT_FALSE(kept.empty());
  EXPECT_LT(kept.size(), 10000u);
  EXPECT_EQ(kept[0], "first" + std::string(255, ';'));
}

// A workbook of a few hundred kilobytes whose sheet unpacks to 200 MB is refused before it is
// unpacked, instead of taking the memory.
TEST(ImportFailureTest, ZipBombIsRefused) {
  TempFolder folder;
  const std::string path = folder / "bomb.xlsx";
  RunShell("/usr/bin/python3 -c \"\nimport zipfile\n"
      "z = zipfile.ZipFile('" + path + "', 'w', zipfile.ZIP_DEFLATED)\n"
      "z.writestr('_rels/.rels', '<Relationships><Relationship Id=\\\"r\\\" Type=\\\"x/officeDocument\\\" Target=\\\"xl/workbook.xml\\\"/></Relationships>')\n"
      "z.writestr('xl/workbook.xml', '<workbook><sheets><sheet r:id=\\\"s\\\" xmlns:r=\\\"r\\\"/></sheets></workbook>')\n"
      "z.writestr('xl/_rels/workbook.xml.rels', '<Relationships><Relationship Id=\\\"s\\\" Type=\\\"x/worksheet\\\" Target=\\\"sheet.xml\\\"/></Relationships>')\n"
      "with z.open('xl/sheet.xml', 'w', force_zip64=True) as f:\n"
      "    block = b' ' * (1 << 20)\n"
      "    for i in range(200): f.write(block)\n"
      "z.close()\n\"");
  EXPECT_THAT(ImportLoadError(path), HasSubstr("zip bomb"));
}

// How far the resident memory of the process rose above what it was at the start, in megabytes:
// the kernel's mark of the highest is reset at the start, so that what an earlier test took does
// not hide what this one takes.
class MemoryRise {
 public:
  MemoryRise() {
    std::ofstream("/proc/self/clear_refs") << "5";
    start_ = Status("VmRSS:");
  }
  double Megabytes() const { return (Status("VmHWM:") - start_) / 1024; }

 private:
  static double Status(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size()));
    }
    return 0;
  }
  double start_;
};

// An OpenDocument cell's text can be far bigger than the XML that makes it: a space element
// stands for up to 65,536 spaces, and a cell may repeat over all 256 columns. A content part of
// a few kilobytes must be refused within the sheet's budget (32 MB for a small file), not
// first be spelled out: a cell of two million spaces over 256 columns was half a gigabyte of
// copies before its row was stored.
struct SpacedCellCase {
  const char* name;
  int space_elements;  // each <text:s text:c="65536"/>
  int columns;         // number-columns-repeated
  const char* reason;
};

class OdsSpacedCellTest : public ::testing::TestWithParam<SpacedCellCase> {};

TEST_P(OdsSpacedCellTest, IsRefusedWithinTheBudget) {
  const SpacedCellCase& c = GetParam();
  TempFolder folder;
  const std::string path = folder / "spaces.ods";
  RunShell(
      "/usr/bin/python3 -c \"\nimport zipfile\n"
      "z = zipfile.ZipFile('" +
      path +
      "', 'w', zipfile.ZIP_DEFLATED)\n"
      "z.writestr('mimetype', 'application/vnd.oasis.opendocument.spreadsheet')\n"
      "z.writestr('content.xml', '<d xmlns:table=\\\"t\\\" xmlns:text=\\\"x\\\"><table:table>'\n"
      "  '<table:table-row table:number-rows-repeated=\\\"1000\\\"><table:table-cell "
      "table:number-columns-repeated=\\\"" +
      std::to_string(c.columns) +
      "\\\"><text:p>x'\n"
      "  + '<text:s text:c=\\\"65536\\\"/>' * " +
      std::to_string(c.space_elements) +
      "\n"
      "  + '</text:p></table:table-cell></table:table-row></table:table></d>')\n"
      "z.close()\n\"");
  ASSERT_LT(std::filesystem::file_size(path), 4096u);
  MemoryRise rise;
  EXPECT_THAT(ImportLoadError(path), HasSubstr(c.reason));
  // The budget's worth of cells and the lines made of them (about 100 MB at most, more under the
  // sanitizers); spelled out, the cases took half a gigabyte and a gigabyte.
  EXPECT_LT(rise.Megabytes(), 320);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, OdsSpacedCellTest,
    ::testing::Values(SpacedCellCase{"RepeatedOverEveryColumn", 32, 256,
                                     "far more cells than a file of this size can"},
                      SpacedCellCase{"LongerThanTheBudget", 4000, 1, "repeats spaces"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexlode
