// The "Report Editor" and "Export Editor" pages on the example project.
#include "window/band_editor_page.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

#include "report/layout_file.h"
#include "report/report_generator.h"
#include "window/example_workspace.h"
#include "window/qt_text.h"

namespace vexlode {
namespace {

using testing::ExampleWorkspace;

// textCursor() returns a copy, so the moved cursor must be set back for the editor's caret to
// move.
void PutCaret(QPlainTextEdit* editor, int position) {
  QTextCursor cursor = editor->textCursor();
  cursor.setPosition(position);
  editor->setTextCursor(cursor);
}

// Enter fills the bands from the project: seven for the report and five for the export. Filling
// them must not clear Saved, or opening a page would mark an unchanged project as edited.
TEST(BandEditorPageTest, ShowsTheBandsWithoutCountingAsAnEdit) {
  ExampleWorkspace example;
  BandEditorPage report(example.workspace, BandEditorKind::kReport);
  BandEditorPage exported(example.workspace, BandEditorKind::kExport);
  report.Enter();
  exported.Enter();
  ASSERT_EQ(report.BandCount(), 7);
  ASSERT_EQ(exported.BandCount(), 5);
  std::string detail = example.workspace.project.ReportDetail;
  EXPECT_EQ(FromQtLossy(report.Band(3)->toPlainText()).size() + 1, detail.size());  // LF for CR LF
  EXPECT_EQ(FromQtLossy(exported.Band(2)->toPlainText()),
            "<CustNo><CustName><Item><Description><Qty><Price><Amount>\n");
  EXPECT_TRUE(example.workspace.project.Saved);
}

// Band 6 is the report footer; the text typed with LF is stored in the project with CR LF, and
// Saved is cleared.
TEST(BandEditorPageTest, TypingWritesTheBandWithCrLfAndMarksTheProjectChanged) {
  ExampleWorkspace example;
  BandEditorPage page(example.workspace, BandEditorKind::kReport);
  page.Enter();
  QPlainTextEdit* footer = page.Band(6);
  footer->setPlainText("");
  footer->textCursor().insertText("Total\nEnd");
  EXPECT_EQ(example.workspace.project.ReportFooter, "Total\r\nEnd");
  EXPECT_FALSE(example.workspace.project.Saved);
}

// The example is analyzed so that the data table holds records for GenerateOutput to fill the
// previews. The LF typed in the export header comes out as CR LF in the export preview.
TEST(BandEditorPageTest, EditedBandsShowInTheRegeneratedReportAndExport) {
  ExampleWorkspace example(/*analyze=*/true);
  Workspace& ws = example.workspace;
  BandEditorPage report(ws, BandEditorKind::kReport);
  BandEditorPage exported(ws, BandEditorKind::kExport);
  report.Enter();
  exported.Enter();
  report.Band(6)->setPlainText("End of listing <%count>");
  exported.Band(0)->setPlainText("Item;Qty\n");
  exported.Band(2)->setPlainText("<Item>;<Qty>\n");
  GenerateOutput(ws, OutputTarget::kReportPreview);
  GenerateOutput(ws, OutputTarget::kExportPreview);
  EXPECT_NE(ws.preview.find("End of listing "), std::string::npos);
  EXPECT_EQ(ws.export_preview.substr(0, 10), "Item;Qty\r\n");
  EXPECT_NE(ws.export_preview.find("A-110;"), std::string::npos) << ws.export_preview;
}

// A band is one line taller for each line it holds, and a trailing CR LF counts as a line: "" is
// one line, "a\r\n" two and "a\r\nb\r\nc" three, so the heights differ by one and two lines from
// band 0.
TEST(BandEditorPageTest, HeightsFollowTheLineCount) {
  ExampleWorkspace example;
  Workspace& ws = example.workspace;
  ws.project.ReportHeader = "";
  ws.project.ReportPageHeader = "a\r\n";
  ws.project.ReportGroupHeader = "a\r\nb\r\nc";
  BandEditorPage page(ws, BandEditorKind::kReport);
  page.Enter();
  page.show();
  const int line = page.LineHeight();
  EXPECT_EQ(page.Band(1)->height() - page.Band(0)->height(), line);
  EXPECT_EQ(page.Band(2)->height() - page.Band(0)->height(), 2 * line);
  // Every line is visible: the editor never scrolls.
  QPlainTextEdit* three = page.Band(2);
  EXPECT_GE(three->viewport()->height(), 3 * three->fontMetrics().lineSpacing());
  three->textCursor().insertText("\n");
  EXPECT_EQ(page.Band(2)->height() - page.Band(0)->height(), 3 * line);
}

// The group fields are stored as a comma-terminated list and shown without the final comma. When
// the SQL has no ORDER BY on those fields, the page shows a warning.
TEST(BandEditorPageTest, GroupFieldsAreEditedHereAndAnUnsortedQuerySaysSo) {
  ExampleWorkspace example;
  Workspace& ws = example.workspace;
  ws.project.ReportGroup = "CustNo,";
  ws.project.ReportSQL = "SELECT * FROM datatable";
  BandEditorPage page(ws, BandEditorKind::kReport);
  page.Enter();
  EXPECT_EQ(page.GroupEdit()->text(), "CustNo");
  EXPECT_TRUE(page.GroupWarning()->text().startsWith("Grouping is on"));

  page.GroupEdit()->setText(" CustNo ,Item");
  // editingFinished is emitted by hand because no focus change happens here, and it is this signal
  // that stores the field. " CustNo ,Item" is trimmed to "CustNo,Item," and shown again as
  // "CustNo, Item".
  emit page.GroupEdit()->editingFinished();
  EXPECT_EQ(ws.project.ReportGroup, "CustNo,Item,");
  EXPECT_FALSE(ws.project.Saved);
  EXPECT_EQ(page.GroupEdit()->text(), "CustNo, Item");

  // Sorted by the group fields first, whatever the case, "#" or direction: no warning.
  ws.project.ReportSQL = "SELECT * FROM datatable\r\nORDER BY custno, #Item desc, Qty";
  // The warning is worked out again on each Enter, so the page has to be entered again after the
  // SQL changes.
  page.Enter();
  EXPECT_EQ(page.GroupWarning()->text(), "");
  // The group field is CustNo, but Item comes first in the ORDER BY, so the sort does not start
  // with the group fields.
  ws.project.ReportSQL = "SELECT * FROM datatable ORDER BY Item, CustNo";
  page.Enter();
  EXPECT_FALSE(page.GroupWarning()->text().isEmpty());
  // The export page keeps its own grouping.
  EXPECT_EQ(ws.project.ExportGroup, "");
}

// Only the name between the angle brackets is marked. At position 13 of "ab <Qty> x\n<%PageNo>",
// the second line starts at 11, so the caret is at column 2 from 0, shown as X 3, Y 2 because both
// count from 1.
TEST(BandEditorPageTest, TokensAreHighlightedAndTheCaretPositionShown) {
  ExampleWorkspace example;
  example.workspace.project.ReportDetail = "ab <Qty> x\r\n<%PageNo>";
  BandEditorPage page(example.workspace, BandEditorKind::kReport);
  page.Enter();
  QPlainTextEdit* detail = page.Band(3);
  QList<QTextEdit::ExtraSelection> marks = detail->extraSelections();
  ASSERT_EQ(marks.size(), 2);
  EXPECT_EQ(marks[0].cursor.selectedText(), "Qty");
  EXPECT_EQ(marks[1].cursor.selectedText(), "%PageNo");
  EXPECT_EQ(marks[0].format.foreground().color(), QColor(Qt::red));
  EXPECT_EQ(marks[0].format.fontWeight(), QFont::Bold);
  EXPECT_TRUE(marks[0].format.fontUnderline());
  PutCaret(detail, 13);
  EXPECT_EQ(page.StatusLine()->text(), "X: 3, Y: 2");
}

// InsertToken puts its text in the band that last had focus, which needs an active window. A field
// token is padded with spaces up to the width of its column's widest value; "<%PageNo>" has no
// column and stays as given.
TEST(BandEditorPageTest, FieldTokensArePaddedToTheWidestValue) {
  ExampleWorkspace example(/*analyze=*/true);
  Workspace& ws = example.workspace;
  int column = ws.table.FindColumn("Description");
  ASSERT_GE(column, 0);
  ASSERT_GT(ws.table.RowCount(), 0u);
  size_t widest = 0;
  for (size_t row = 0; row < ws.table.RowCount(); ++row) {
    widest = std::max(widest, ws.table.Value(row, column).size());
  }
  ASSERT_GT(widest, 11u);  // wider than the name
  ws.project.ReportFooter = "";
  BandEditorPage page(ws, BandEditorKind::kReport);
  page.Enter();
  page.show();
  page.Band(6)->setFocus();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
  EXPECT_EQ(page.InsertionTarget(), page.Band(6));
  page.InsertToken("<Description>");
  page.InsertToken("<%PageNo>");
  std::string name = "Description";
  name.resize(widest, ' ');
  EXPECT_EQ(ws.project.ReportFooter, "<" + name + "><%PageNo>");
}

// The cases run in order on the same text, with the caret inside the token. Given "12", the token
// becomes 12 characters long, brackets included, and a prompt that gives no answer leaves the
// token without padding. The caret stays where it was in every case.
TEST(BandEditorPageTest, ButtonsRepadTheTokenAtTheCaret) {
  ExampleWorkspace example;
  example.workspace.project.ReportDetail = "<Amount >";
  BandEditorPage page(example.workspace, BandEditorKind::kReport);
  page.Enter();
  QPlainTextEdit* detail = page.Band(3);
  struct Case {
    int tag;
    std::optional<QString> answer;
    const char* result;
  };
  for (const Case& c :
       {Case{2, {}, "< Amount>"}, Case{1, {}, "<Amount >"}, Case{3, QString("12"), "<Amount    >"},
        Case{0, {}, "<Amount    >"}, Case{3, std::nullopt, "<Amount>"}}) {
    page.SetSizePrompt([&](int width) {
      EXPECT_GT(width, 0);
      return c.answer;
    });
    PutCaret(detail, 4);
    page.ShapeToken(detail, c.tag);
    EXPECT_EQ(example.workspace.project.ReportDetail, c.result) << c.tag;
    EXPECT_EQ(detail->textCursor().position(), 4);
  }
  // With the caret after the closing ">", the caret is outside any token, so ShapeToken leaves the
  // text alone.
  PutCaret(detail, detail->toPlainText().size());  // after ">": nothing happens
  page.ShapeToken(detail, 2);
  EXPECT_EQ(example.workspace.project.ReportDetail, "<Amount>");
}

// In a layout file, each band is one CR LF line and an \x01 stands for a line break inside a band,
// which is why "<Item>\x01<Qty>" becomes a two-line detail band. Loading a file leaves Saved true.
TEST(BandEditorPageTest, LayoutFilesLoadWithoutAnEditAndFailuresChangeNothing) {
  ExampleWorkspace example;
  Workspace& ws = example.workspace;
  BandEditorPage page(ws, BandEditorKind::kExport);
  page.Enter();
  const std::string path = example.folder / "copy.epl";
  ASSERT_TRUE(page.SaveLayoutFile(path));
  // The project is copied right after the save so that loading the saved copy at the end can be
  // compared with it field by field.
  const TProject before = ws.project;
  example.folder.Write("other.epl", "H\r\n\r\n<Item>\x01<Qty>\r\n\r\nF\r\n");
  ASSERT_TRUE(page.LoadLayoutFile(example.folder / "other.epl"));
  EXPECT_EQ(FromQtLossy(page.Band(2)->toPlainText()), "<Item>\n<Qty>");
  EXPECT_EQ(ws.project.ExportDetail, "<Item>\r\n<Qty>");
  EXPECT_TRUE(ws.project.Saved);

  example.folder.Write("short.epl", "only\r\n");
  EXPECT_FALSE(page.LoadLayoutFile(example.folder / "short.epl"));
  EXPECT_FALSE(page.LoadLayoutFile(example.folder / "missing.epl"));
  // Each failed load reports one error through the silent UI and leaves the bands and project as
  // they were.
  EXPECT_EQ(ws.silent_ui.errors, 2);
  EXPECT_EQ(ws.project.ExportDetail, "<Item>\r\n<Qty>");
  EXPECT_FALSE(page.SaveLayoutFile(example.folder / "no/folder.epl"));

  ASSERT_TRUE(page.LoadLayoutFile(path));
  EXPECT_EQ(ws.project, before);
}

}  // namespace
}  // namespace vexlode
