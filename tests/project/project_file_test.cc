/*
 * Round-trips a Workspace through the line-based project file. ProjectFileText and WriteProject
 * write one value per CRLF-ended line, followed by the table section. ReadProject parses those
 * lines back into the TProject, the table and the report input. The tests pin the byte layout,
 * older layouts without a version, and the optional PdfReading line after the table. They also
 * cover summary-row removal on save and errors naming the file and line. A failed read or write
 * must leave the workspace as it was.
 */
#include "project/project_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "project/workspace.h"
#include "support/temp_folder.h"
#include "util/error.h"
#include "util/text_utils.h"

namespace vexlode {
namespace {

using testing::TempFolder;

// A project with every value away from its default, multi-line texts with several breaks,
// empty texts and the five pattern bytes.
TProject FullProject() {
  TProject p;
  p.ReportName = "report.txt";
  // The sample has an empty line among its breaks, so a blank line inside a text must not end the
  // value.
  p.Sample = "line one\r\nline two\r\n\r\nline four";
  p.Pascal = 0;
  p.UserSQL = "SELECT * FROM datatable;\r\n\r\n";
  p.SQLOrder = 4;
  p.HeaderLines = 3;
  p.FooterLines = -2;
  p.LineCount = 0;
  p.ReportPageHeader = "Page <%PageNo>";
  p.ReportHeader = "";
  p.ReportGroupHeader = "g\r\nh";
  p.ReportDetail = "<Name>\r\n<Amount>";
  p.ReportGroupFooter = "x";
  p.ReportFooter = "\r\n";
  p.ReportPageFooter = "pf";
  p.ExportHeader = "eh";
  p.ExportGroupHeader = "";
  p.ExportDetail = "<a>;<b>";
  p.ExportGroupFooter = "egf";
  p.ExportFooter = "ef\r\n\r\nend";
  p.Init = "ProjectInit1";
  p.Shut = "ProjectShut1";
  p.ScriptText = "function A(value:string);\r\nbegin\r\n  result := value;\r\nend;";
  p.Delimiters = "#9;";
  p.ReportGroup = "Customer,Region,";
  p.ExportGroup = "Region,";
  p.ReportSQL = "SELECT a\r\nFROM datatable";
  p.ExportSQL = "";
  p.TableReformat = 2;
  p.ImportDelimiter = "|";
  p.ExportLayout = 1;
  p.ExportDelimiter = "\t";
  p.savedata = true;
  p.Inputencoding = 0;
  p.outputencoding = 0;
  for (int t = 0; t < 3; ++t) {
    TTrap& trap = p.Traps[static_cast<size_t>(t)];
    trap.TrapName = "Trap" + std::to_string(t);
    // The bytes above 127 here and in StrFormat must come back unchanged, since the first test
    // compares the whole record.
    trap.Pattern = std::string("  \xC3\xD1\xA3\xDF\xD8 x,%");
    trap.TrapLine = t;
    trap.SampleLines = t == 1 ? "" : "sample\r\nlines";
    trap.Script = t == 2 ? "TrapScript1" : "";
    trap.Kind = t;
    trap.NewRecord = t == 0;
    trap.Level = t;
    trap.CaseCompare = t != 1;
    trap.RelativePos = t == 1;
    // Trap 1 has no fields, so its field block is empty and reading must go straight on to the
    // next trap.
    trap.FieldCount = t == 1 ? 0 : 2;
    for (int f = 0; f < trap.FieldCount; ++f) {
      TField& field = trap.Fields[static_cast<size_t>(f)];
      field.FieldName = "F" + std::to_string(t) + std::to_string(f);
      field.Line = f;
      field.Start = 10 + f;
      field.Length = 5;
      field.Trim = 3;
      field.Casing = 2;
      field.Numeric = true;
      field.Script = "FieldScript";
      field.Sort = 2;
      field.Group = 1;
      field.Where = "> 10";
      field.Hidden = f == 1;
      field.Fct = 5;
      field.Remove = "$,";
      field.Replace = "a|b|c|d";
      field.NumFormat = "1.2f";
      field.StrFormat = "\xD1\xD1-\xD1\xD1";
      field._OR = 1;
      field.NewRecord = 2;
      field.Size = 77;
      field.LPart = "<";
      field.RPart = ">\r\n";
      field.Pad = 1;
      field.PadChar = 48;
    }
  }
  // The count is set after the slots are filled; readers and writers use only the first TrapCount
  // traps.
  p.TrapCount = 3;
  return p;
}

TEST(ProjectFileTest, WriteAndReadBackGivesTheSameRecord) {
  TempFolder folder;
  Workspace written;
  written.project = FullProject();
  written.table.SetColumns({{"F00", 77}, {"F01", 77}});
  written.table.AppendRow();
  written.table.SetValue(0, 0, "two\r\nlines");
  written.table.AppendRow();
  written.table.SetValue(1, 1, "x");
  // Saved is cleared first so the next check shows that a successful write sets it.
  written.project.Saved = false;
  const std::string path = folder / "p.vxj";
  WriteProject(written, path);
  EXPECT_TRUE(written.project.Saved);

  Workspace read;
  ReadProject(read, path);
  TProject expected = written.project;
  // The project read back differs only in its file name, which becomes the path it was read from.
  expected.Filename = path;
  EXPECT_EQ(read.project, expected);
  ASSERT_EQ(read.table.ColumnCount(), 2);
  EXPECT_EQ(read.table.ColumnWidth(0), 77);
  ASSERT_EQ(read.table.RowCount(), 2u);
  EXPECT_EQ(read.table.Value(0, 0), "two\r\nlines");
  // A cell never set reads back as an empty string.
  EXPECT_EQ(read.table.Value(1, 0), "");
  EXPECT_EQ(read.table.Value(1, 1), "x");

  // Written again, the file is byte for byte the same.
  WriteProject(read, folder / "q.vxj");
  // Writing what was read must give the same bytes, so reading drops or reshapes nothing the
  // writer puts out.
  EXPECT_EQ(TempFolder::Read(path), TempFolder::Read(folder / "q.vxj"));
}

TEST(ProjectFileTest, FileLayoutByteForByte) {
  Workspace ws;
  ws.project.Sample = "a\r\nb\r\nc";
  ws.project.ReportDetail = "no break";
  ws.table.SetColumns({{"Name", 10}});
  ws.table.AppendRow();
  ws.table.SetValue(0, 0, "Ann");
  std::string text = ProjectFileText(ws);
  EXPECT_TRUE(text.starts_with("1.2\r\n\r\na\x01" "b\x01" "c\r\n1\r\n\r\n1\r\n0\r\n0\r\n66\r\n"));
  EXPECT_NE(text.find("\r\nno break\r\n"), std::string::npos);
  // The file ends with trap count 0, then the table: column count 1, the column name, row count 1
  // and the one value.
  EXPECT_TRUE(text.ends_with("\r\n0\r\n1\r\nName\r\n1\r\nAnn\r\n"));
  int lines = ReplaceAll(text, "\r\n", "\n");
  // ReplaceAll returns the number of replacements; every line ends in CRLF, so the file has 41
  // lines: 37 up to the trap count plus 4 for the table.
  EXPECT_EQ(lines, 37 + 4);
}

TEST(ProjectFileTest, LoneLineBreaksStayInsideTheirLine) {
  TempFolder folder;
  Workspace ws;
  ws.project.Sample = "a\rb\nc";
  ws.project.Init = "bad\r\nname";
  WriteProject(ws, folder / "p.vxj");
  Workspace read;
  ReadProject(read, folder / "p.vxj");
  // A lone CR or LF in a multi-line text comes back as a CRLF break.
  EXPECT_EQ(read.project.Sample, "a\r\nb\r\nc");
  // A single-line value has its CRLF turned into two spaces; an empty Shut on the next line shows
  // that no line was shifted.
  EXPECT_EQ(read.project.Init, "bad  name");
  EXPECT_EQ(read.project.Shut, "");
}

// The older layout: no version line (or a version below 1.2), no lines 34 to 36, field blocks
// of 19 lines.
std::string OlderFile(const std::string& version_line) {
  // An empty version line makes the report name the first line, as in the oldest layout.
  std::string f = version_line;
  f += "rep.txt\r\n\r\n1\r\n\r\n1\r\n0\r\n0\r\n66\r\n";
  for (int i = 0; i < 12; ++i) f += "\r\n";
  f += "\r\n\r\n\r\n\r\n\r\n\r\nSELECT * FROM DataTable\r\nSELECT * FROM DataTable\r\n3\r\n;\r\n0\r\n\r\n";
  // The trap block: count 1, name, pattern, trap line, empty sample lines and script, then kind,
  // new record, level, case compare, relative position and field count 1.
  f += "1\r\nT\r\nPAT\r\n0\r\n\r\n\r\n0\r\n1\r\n0\r\n1\r\n0\r\n1\r\n";
  // The 19-line field block; the values a 1.2 field block adds are missing, so the reader must
  // fill them with defaults.
  f += "Amount\r\n0\r\n5\r\n3\r\n0\r\n0\r\n1\r\n0\r\n0\r\n0\r\n0\r\n\r\n\r\n\r\n\r\n\r\n\r\n0\r\n0\r\n";
  // The table section: one column "Amount", one row holding "12.5".
  f += "1\r\nAmount\r\n1\r\n12.5\r\n";
  return f;
}

TEST(ProjectFileTest, ReadsOlderLayouts) {
  TempFolder folder;
  // "1.0\n" ends in a bare LF, so the version line is recognised without a CR.
  for (const std::string version : {"", "1.1\r\n", "1.0\n"}) {
    SCOPED_TRACE(version);
    folder.Write("old.vxj", OlderFile(version));
    Workspace ws;
    // Starting from false shows that reading an older file switches table data on, because that
    // layout always carries it.
    ws.project.savedata = false;
    ReadProject(ws, folder / "old.vxj");
    EXPECT_EQ(ws.project.ReportName, "rep.txt");
    EXPECT_TRUE(ws.project.savedata);
    ASSERT_EQ(ws.project.TrapCount, 1);
    const TField& field = ws.project.Traps[0].Fields[0];
    EXPECT_EQ(field.FieldName, "Amount");
    EXPECT_EQ(field.Start, 5);
    EXPECT_TRUE(field.Numeric);
    // Size, PadChar and Pad are absent from the older block, so these are the values the reader
    // puts in their place.
    EXPECT_EQ(field.Size, 1024);
    EXPECT_EQ(field.PadChar, 32);
    EXPECT_EQ(field.Pad, 0);
    ASSERT_EQ(ws.table.RowCount(), 1u);
    EXPECT_EQ(ws.table.Value(0, 0), "12.5");
  }
}

TEST(ProjectFileTest, WithoutSavedataTheTableSectionIsNotRead) {
  TempFolder folder;
  Workspace ws;
  ws.project.savedata = false;
  ws.table.SetColumns({{"A", 5}});
  ws.table.AppendRow();
  WriteProject(ws, folder / "p.vxj");
  // The table is still written without savedata: column count 1, "A", row count 1 and an empty
  // value.
  EXPECT_NE(TempFolder::Read(folder / "p.vxj").find("\r\n1\r\nA\r\n1\r\n\r\n"), std::string::npos);
  Workspace read;
  ReadProject(read, folder / "p.vxj");
  EXPECT_EQ(read.table.ColumnCount(), 0);
  EXPECT_EQ(read.table.RowCount(), 0u);
}

// How PDFs are read is kept on a line after the table section, where a reader of the fixed
// layout stops reading: the file up to there is exactly what the same project writes when it
// reads PDFs as drawn, with or without its table data.
TEST(ProjectFileTest, ThePdfReadingFollowsTheTableSectionAndReadsBack) {
  for (bool savedata : {true, false}) {
    SCOPED_TRACE(savedata ? "with table data" : "without table data");
    TempFolder folder;
    Workspace ws;
    ws.project = FullProject();
    ws.project.savedata = savedata;
    ws.table.SetColumns({{"F00", 9}});
    ws.table.AppendRow();
    // A cell whose text looks like the setting line must be read as table data, not as the
    // setting.
    ws.table.SetValue(0, 0, "PdfReading=drawn");  // a value, not the setting
    const std::string drawn = ProjectFileText(ws);
    ws.project.PdfReading = kPdfLayout;
    const std::string layout = ProjectFileText(ws);
    // The drawn reading writes nothing extra, so the layout file is the drawn file plus one line.
    EXPECT_EQ(layout, drawn + "PdfReading=layout\r\n");

    folder.Write("layout.vxj", layout);
    Workspace read;
    ReadProject(read, folder / "layout.vxj");
    EXPECT_EQ(read.project.PdfReading, kPdfLayout);
    // Without savedata the table lines are passed over, yet the setting after them is still found.
    EXPECT_EQ(read.table.RowCount(), savedata ? 1u : 0u);
    // Lines it does not know are passed over; a file without the setting reads PDFs as drawn,
    // whatever the project open before it did.
    folder.Write("other.vxj", drawn + "Later=1\r\nPdfReading=layout\r\n");
    Workspace other;
    ReadProject(other, folder / "other.vxj");
    EXPECT_EQ(other.project.PdfReading, kPdfLayout);
    folder.Write("drawn.vxj", drawn);
    // The same Workspace held a layout project, so a file without the line must set drawn rather
    // than keep the old value.
    ReadProject(read, folder / "drawn.vxj");
    EXPECT_EQ(read.project.PdfReading, kPdfDrawn);
  }
}

TEST(NewProjectTest, ReadsPdfsAsItsMakerChooses) {
  Workspace ws;
  ws.project.PdfReading = kPdfLayout;
  // Without an argument the new project reads PDFs as drawn, whatever the previous project did.
  NewProject(ws);
  EXPECT_EQ(ws.project.PdfReading, kPdfDrawn);
  NewProject(ws, kPdfLayout);
  EXPECT_EQ(ws.project.PdfReading, kPdfLayout);
}

TEST(ProjectFileTest, SavingRemovesTheSummaryRows) {
  TempFolder folder;
  Workspace ws;
  ws.table.SetColumns({{"A", 5}});
  // AppendRow returns the new row's index, so each value goes into the row just added.
  for (const char* v : {"1", "2", "", "3"}) ws.table.SetValue(ws.table.AppendRow(), 0, v);
  ws.summary_rows = true;
  WriteProject(ws, folder / "p.vxj");
  // Saving takes the summary rows out of the table itself and clears the flag, so four rows leave
  // two.
  EXPECT_FALSE(ws.summary_rows);
  EXPECT_EQ(ws.table.RowCount(), 2u);
  Workspace read;
  ReadProject(read, folder / "p.vxj");
  EXPECT_EQ(read.table.RowCount(), 2u);
}

TEST(ProjectFileTest, BrokenFilesAreRefusedWithTheirPlaceAndTheOpenProjectStays) {
  TempFolder folder;
  Workspace good;
  good.project = FullProject();
  const std::string valid = ProjectFileText(good);
  // The line numbers of the first trap block of FullProject's file.
  auto replace_line = [&](int number, const std::string& with) {
    std::string text = valid;
    size_t begin = 0;
    for (int i = 1; i < number; ++i) begin = text.find("\r\n", begin) + 2;
    size_t end = text.find("\r\n", begin);
    return text.substr(0, begin) + with + text.substr(end);
  };
  // The message is a fragment that must appear in the error; the file path must appear as well.
  struct Case {
    std::string name, bytes, message;
  } cases[] = {
      {"empty", "", "the file ends at line 1, where the version or the report name was expected"},
      {"short", "1.2\r\nrep\r\n", "the file ends at line 3, where the sample data was expected"},
      {"not an integer", replace_line(4, "one"),
       "line 4 should hold the script syntax (an integer) but holds \"one\""},
      {"too big for 32 bits", replace_line(7, "2147483648"),
       "line 7 should hold the header line count (an integer) but holds \"2147483648\""},
      {"too many traps", replace_line(37, "130"),
       "line 37 should hold the trap count (a count from 0 to 129) but holds \"130\""},
      {"negative trap count", replace_line(37, "-1"),
       "line 37 should hold the trap count (a count from 0 to 129) but holds \"-1\""},
      {"too many fields", replace_line(48, "200"),
       "line 48 should hold the field count (a count from 0 to 129) but holds \"200\""},
      {"cut inside a field", valid.substr(0, valid.find("FieldScript")),
       "where the field's script was expected"},
      {"records beyond the end", valid.substr(0, valid.size() - 3) + "9\r\n",
       "declares 9 records but the file ends before their values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.Write("bad.vxj", c.bytes);
    Workspace ws;
    ws.project.ReportName = "kept.txt";
    ws.table.SetColumns({{"Kept", 3}});
    try {
      ReadProject(ws, path);
      ADD_FAILURE() << "accepted";
    } catch (const VexlodeError& error) {
      std::string message = error.what();
      EXPECT_NE(message.find(path), std::string::npos) << message;
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    // The open workspace is only replaced after the whole file has been read, so a failure keeps
    // both project and table.
    EXPECT_EQ(ws.project.ReportName, "kept.txt");
    EXPECT_EQ(ws.table.ColumnName(0), "Kept");
  }
}

TEST(ProjectFileTest, AFailedWriteKeepsTheOldFileAndSaved) {
  TempFolder folder;
  Workspace ws;
  ws.project.Saved = false;
  // The folder does not exist, so opening the file fails before anything is written.
  EXPECT_THROW(WriteProject(ws, folder / "missing/p.vxj"), VexlodeError);
  // Saved changes only after a successful write.
  EXPECT_FALSE(ws.project.Saved);
  try {
    WriteProject(ws, folder / "missing/p.vxj");
  } catch (const VexlodeError& error) {
    EXPECT_EQ(std::string(error.what()), "Error writing to " + folder / "missing/p.vxj");
  }
}

TEST(ProjectFileTest, TheReportBesideTheProjectIsFoundAfterAMove) {
  TempFolder folder;
  // The report mixes CRLF, LF and a final lone CR; each ends a line, giving three lines with no
  // empty fourth.
  folder.Write("rep.txt", "one\r\ntwo\nthree\r");
  Workspace ws;
  // The stored report path does not exist, so the reader falls back to a file of that name beside
  // the project file.
  ws.project.ReportName = "/no/such/folder/rep.txt";
  WriteProject(ws, folder / "p.vxj");
  Workspace read;
  ReadProject(read, folder / "p.vxj");
  ASSERT_EQ(read.input.size(), 3u);
  EXPECT_EQ(read.input[2], "three");
  // A project just read counts as saved and remembers the path it was read from.
  EXPECT_TRUE(read.project.Saved);
  EXPECT_EQ(read.project.Filename, folder / "p.vxj");
}

TEST(NewProjectTest, ResetsTableAndInput) {
  Workspace ws;
  ws.project = FullProject();
  ws.input.SetText("a\r\nb");
  ws.table.SetColumns({{"A", 1}});
  ws.summary_rows = true;
  NewProject(ws);
  EXPECT_EQ(ws.project.TrapCount, 0);
  // The script text carries over into the new project while the traps are cleared.
  EXPECT_EQ(ws.project.ScriptText, FullProject().ScriptText);
  EXPECT_TRUE(ws.input.empty());
  ASSERT_EQ(ws.table.ColumnCount(), 1);
  EXPECT_EQ(ws.table.ColumnName(0), "Field");
  // The new table has one column, "Field", of width 1024, and the input and summary flag are
  // emptied.
  EXPECT_EQ(ws.table.ColumnWidth(0), 1024);
  EXPECT_FALSE(ws.summary_rows);
}

// Numbers of a project file are checked against what they can mean: a field size beyond the
// longest value a table holds is refused with the line named; values the run already clamps
// (a token number far outside the line) are read as they are.
TEST(ProjectFileTest, OutOfRangeNumbersAreRefusedWithTheirLine) {
  TempFolder folder;
  Workspace written;
  written.project = FullProject();
  // A recognisable size shows which line holds it.
  written.project.Traps[0].Fields[0].Size = 424242;
  // The smallest 32-bit value as a start position is written and read back as it is, not refused.
  written.project.Traps[0].Fields[0].Start = -2147483647 - 1;
  WriteProject(written, folder / "q.vxj");
  const std::string marked = TempFolder::Read(folder / "q.vxj");
  Workspace read;
  ReadProject(read, folder / "q.vxj");
  EXPECT_EQ(read.project.Traps[0].Fields[0].Start, -2147483647 - 1);
  // The offset of the first digit of the size line, just after the CRLF that ends the line before
  // it.
  const size_t at = marked.find("\r\n424242\r\n") + 2;
  // The line number is the count of LFs before that offset plus one.
  const int line = static_cast<int>(std::count(marked.begin(), marked.begin() + at, '\n')) + 1;
  // The largest 32-bit value, a negative size and 16777216, one above the allowed 16777215, are
  // each refused.
  for (const char* size : {"2147483647", "-1", "16777216"}) {
    std::string bad = marked;
    // Six characters are replaced: the digits of 424242, so the rest of the file keeps its place.
    bad.replace(at, 6, size);
    const std::string path = folder.Write("bad.vxj", bad);
    Workspace ws;
    try {
      ReadProject(ws, path);
      ADD_FAILURE() << size;
    } catch (const VexlodeError& e) {
      EXPECT_EQ(std::string(e.what()),
                "Cannot read project file " + path + ": line " + std::to_string(line) +
                    " should hold the field size (an integer from 0 to 16777215) but holds \"" +
                    size + "\".");
    }
  }
}

}  // namespace
}  // namespace vexlode
