// The "Query", "User Query", "Report Query" and "Export Query" pages on the example project.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QTableView>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "table/internal_query.h"
#include "window/editor_support.h"
#include "window/example_workspace.h"
#include "window/internal_query_page.h"
#include "window/qt_text.h"
#include "window/query_builder_widget.h"
#include "window/query_editor_page.h"
#include "window/query_run_panel.h"
#include "window/user_query_page.h"

namespace vexlode {
namespace {

using testing::ExampleWorkspace;

// Texts go through FromQtLossy so they compare against std::string; any character outside the
// mapping becomes "?".
std::vector<std::string> Items(const QListWidget* list) {
  std::vector<std::string> items;
  for (int i = 0; i < list->count(); ++i) items.push_back(FromQtLossy(list->item(i)->text()));
  return items;
}

// A name that does not match exactly one entry fails the assertion. That returns only from this
// helper, so the calling test carries on.
void Tick(QListWidget* list, const QString& name) {
  QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1) << name.toStdString();
  found[0]->setCheckState(Qt::Checked);
}

// SQLOrder 4 shows as ticked with "Execute second". The editor is read-only and shows exactly what
// BuildInternalQuery builds. Entering does not clear Saved.
TEST(InternalQueryPageTest, EnterShowsTheQueryAndTheOrderWithoutCountingAsAnEdit) {
  ExampleWorkspace example;
  Workspace& ws = example.workspace;
  ws.project.SQLOrder = 4;
  InternalQueryPage page(ws);
  page.Enter();
  EXPECT_EQ(FromQtLossy(page.Editor()->text()), BuildInternalQuery(ws.project, ws.work_folder));
  EXPECT_TRUE(page.Editor()->isReadOnly());
  EXPECT_TRUE(page.ActiveBox()->isChecked());
  EXPECT_EQ(page.OrderBox()->currentText(), "Execute second");
  EXPECT_TRUE(ws.project.Saved);

  // Unticking leaves the user query alone; ticking again with "Execute second" shown gives 4.
  QTest::mouseClick(page.ActiveBox(), Qt::LeftButton);
  // Worked values: 4 unticked gives 2, ticked again gives 4, and choosing order index 0 gives 3.
  EXPECT_EQ(ws.project.SQLOrder, 2);
  EXPECT_FALSE(ws.project.Saved);
  QTest::mouseClick(page.ActiveBox(), Qt::LeftButton);
  EXPECT_EQ(ws.project.SQLOrder, 4);
  emit page.OrderBox()->activated(0);
  EXPECT_EQ(ws.project.SQLOrder, 3);

  // A screen reader's toggle acts as a click does.
  QAccessibleInterface* box = QAccessible::queryAccessibleInterface(page.ActiveBox());
  ASSERT_NE(box, nullptr);
  ASSERT_NE(box->actionInterface(), nullptr);
  // From the ticked state (SQLOrder 3), the accessibility toggle unticks the box and gives 2, the
  // same result as a click.
  box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_FALSE(page.ActiveBox()->isChecked());
  EXPECT_EQ(ws.project.SQLOrder, 2);
}

// The members are built in declaration order, so ws is bound before page{ws} uses it. SetUp sets
// UserSQL after construction and then calls Enter, so the page reads this text. The text ends in a
// doubled ";" and holds a blank line between statements.
class UserQueryPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws.project.UserSQL = "SELECT *\r\nFROM datatable;\r\n\r\nUPDATE datatable SET Qty = 1;;";
    page.Enter();
  }
  ExampleWorkspace example;
  Workspace& ws = example.workspace;
  UserQueryPage page{ws};
};

// The text is split on ";" and empty statements are dropped, so the trailing ";;" adds no item.
// CRLF shows as "\n". Nothing is selected, and the poll timer runs every 100 ms.
TEST_F(UserQueryPageTest, EnterFillsTheListFromUserSqlAndStartsThePoll) {
  EXPECT_EQ(Items(page.List()),
            (std::vector<std::string>{"SELECT *\nFROM datatable", "UPDATE datatable SET Qty = 1"}));
  EXPECT_EQ(page.List()->selectedItems().size(), 0);
  EXPECT_TRUE(page.RefreshTimer()->isActive());
  EXPECT_EQ(page.RefreshTimer()->interval(), 100);
  EXPECT_TRUE(ws.project.Saved);
  page.StopRefresh();
  EXPECT_FALSE(page.RefreshTimer()->isActive());
}

// With nothing selected, NewQuery appends "SELECT * FROM DataTable". With row 0 selected, it
// inserts after that row. UserSQL is rebuilt with ";\r\n\r\n" between statements and no final ";".
// The editor is refilled with the same text.
TEST_F(UserQueryPageTest, NewDeleteAndMoveRewriteUserSql) {
  page.NewQuery();  // nothing selected: appended
  EXPECT_EQ(page.List()->count(), 3);
  EXPECT_EQ(page.List()->currentRow(), 2);
  EXPECT_FALSE(ws.project.Saved);
  page.List()->setCurrentRow(0);
  page.NewQuery();  // after the selected item
  EXPECT_EQ(page.List()->currentRow(), 1);
  EXPECT_EQ(ws.project.UserSQL,
            "SELECT *\r\nFROM datatable;\r\n\r\nSELECT * FROM DataTable;\r\n\r\n"
            "UPDATE datatable SET Qty = 1;\r\n\r\nSELECT * FROM DataTable");
  EXPECT_EQ(FromQtLossy(page.Editor()->text()), ws.project.UserSQL);

  // MoveQuery(-1) moves the selected statement up one row and the selection follows it. At row 0
  // it does nothing. Trace: [S, N, U, N] becomes [S, U, N, N], then [U, S, N, N].
  page.List()->setCurrentRow(2);
  page.MoveQuery(-1);
  EXPECT_EQ(page.List()->currentRow(), 1);
  EXPECT_EQ(Items(page.List())[1], "UPDATE datatable SET Qty = 1");
  page.MoveQuery(-1);
  page.MoveQuery(-1);  // already at the top
  EXPECT_EQ(page.List()->currentRow(), 0);
  EXPECT_EQ(Items(page.List())[0], "UPDATE datatable SET Qty = 1");

  // Deleting the last row selects the new last row, and deleting row 0 keeps row 0 selected.
  // Trace: [U, S, N, N] becomes [U, S, N], then [S, N].
  page.List()->setCurrentRow(3);
  page.DeleteQuery();  // the last item: the new last one is selected
  EXPECT_EQ(page.List()->count(), 3);
  EXPECT_EQ(page.List()->currentRow(), 2);
  page.List()->setCurrentRow(0);
  page.DeleteQuery();
  EXPECT_EQ(page.List()->currentRow(), 0);
  EXPECT_EQ(ws.project.UserSQL, "SELECT *\r\nFROM datatable;\r\n\r\nSELECT * FROM DataTable");
}

// The window must be active for the keys to reach the list. Insert adds a statement at row 1,
// Ctrl+Down moves it to row 2, and Delete removes it.
TEST_F(UserQueryPageTest, ListKeysRunTheCommands) {
  page.show();
  page.List()->setFocus();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
  page.List()->setCurrentRow(0);
  QTest::keyClick(page.List(), Qt::Key_Insert);
  EXPECT_EQ(page.List()->count(), 3);
  QTest::keyClick(page.List(), Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(page.List()->currentRow(), 2);
  QTest::keyClick(page.List(), Qt::Key_Delete);
  EXPECT_EQ(page.List()->count(), 2);
}

// The user page maps the same values from its own side. From 1, ticking gives 3. Order index 0
// gives 4 here, where the internal page's index 0 gave 3. From 0, ticking gives 2 and shows
// "Execute first".
TEST_F(UserQueryPageTest, ActiveAndOrderFollowTheUserQueryRules) {
  ws.project.SQLOrder = 1;
  page.Enter();
  EXPECT_FALSE(page.ActiveBox()->isChecked());
  EXPECT_EQ(page.OrderBox()->currentText(), "Execute second");
  QTest::mouseClick(page.ActiveBox(), Qt::LeftButton);
  EXPECT_EQ(ws.project.SQLOrder, 3);  // the internal query shows "Execute first"
  emit page.OrderBox()->activated(0);
  EXPECT_EQ(ws.project.SQLOrder, 4);
  ws.project.SQLOrder = 0;
  page.Enter();
  QTest::mouseClick(page.ActiveBox(), Qt::LeftButton);
  EXPECT_EQ(ws.project.SQLOrder, 2);
  EXPECT_EQ(page.OrderBox()->currentText(), "Execute first");
}

// Poll loads the selected statement into the builder without marking a change. After ticking
// columns, the next Poll writes the built statement into the list item and into UserSQL. The
// rebuilt UserSQL no longer has the trailing ";;".
TEST_F(UserQueryPageTest, PollKeepsListUserSqlAndBuilderInStep) {
  page.List()->setCurrentRow(0);
  page.Poll();
  ASSERT_TRUE(page.Builder()->ShowsQuery());
  EXPECT_EQ(page.Builder()->TableBox()->currentText(), "datatable");
  EXPECT_TRUE(ws.project.Saved);  // showing a statement in the builder changes nothing

  Tick(page.Builder()->ColumnList(), "CustName");
  Tick(page.Builder()->ColumnList(), "Amount");
  page.Poll();
  EXPECT_EQ(Items(page.List())[0], "SELECT CustName, Amount\nFROM datatable");
  EXPECT_EQ(ws.project.UserSQL,
            "SELECT CustName, Amount\r\nFROM datatable;\r\n\r\nUPDATE datatable SET Qty = 1");
  EXPECT_FALSE(ws.project.Saved);

  // A statement the builder cannot read leaves the builder empty and the statement untouched.
  ws.project.Saved = true;
  // The UPDATE cannot be read by the builder, so the builder is cleared. The second Poll checks
  // that the empty builder does not overwrite the item or clear Saved.
  page.List()->setCurrentRow(1);
  page.Poll();
  EXPECT_FALSE(page.Builder()->ShowsQuery());
  page.Poll();
  EXPECT_EQ(Items(page.List())[1], "UPDATE datatable SET Qty = 1");
  EXPECT_TRUE(ws.project.Saved);

  // Back on the first statement the builder reads what it wrote.
  page.List()->setCurrentRow(0);
  page.Poll();
  EXPECT_TRUE(page.Builder()->ShowsQuery());
  EXPECT_EQ(page.Builder()->ColumnList()->findItems("Amount", Qt::MatchExactly)[0]->checkState(),
            Qt::Checked);
}

// Text typed in the editor is stored in UserSQL exactly as typed, and the list is refilled from
// it. Visiting tab 1 and coming back rewrites the text with ";\r\n\r\n" separators.
TEST_F(UserQueryPageTest, TypingInTheSqlEditorRefillsTheList) {
  page.Editor()->setText("SELECT Item FROM datatable;SELECT Qty FROM datatable");
  EXPECT_EQ(ws.project.UserSQL, "SELECT Item FROM datatable;SELECT Qty FROM datatable");
  EXPECT_EQ(page.List()->count(), 2);
  EXPECT_FALSE(ws.project.Saved);
  // The "Visual Query" tab writes the statements back in their usual form.
  page.Notebook()->setCurrentIndex(1);
  page.Notebook()->setCurrentIndex(0);
  EXPECT_EQ(ws.project.UserSQL, "SELECT Item FROM datatable;\r\n\r\nSELECT Qty FROM datatable");
}

// Clear empties UserSQL, the list, the editor and the builder, and clears Saved.
TEST_F(UserQueryPageTest, ClearEmptiesEverything) {
  page.List()->setCurrentRow(0);
  page.Poll();
  QTest::mouseClick(page.ClearButton(), Qt::LeftButton);
  EXPECT_EQ(ws.project.UserSQL, "");
  EXPECT_EQ(page.List()->count(), 0);
  EXPECT_EQ(page.Editor()->text(), "");
  EXPECT_FALSE(page.Builder()->ShowsQuery());
  EXPECT_FALSE(ws.project.Saved);
}

// A one-line item is one font line plus 16 px high. The third item, 41 lines of text, is expected
// at 272 px. Odd rows get a (230, 230, 230) background, sampled 3 px inside the right edge; even
// rows do not.
TEST_F(UserQueryPageTest, ItemsAreAsHighAsTheirTextAndOddOnesAreGrey) {
  page.resize(800, 600);
  page.show();
  std::string tall;
  for (int i = 0; i < 40; ++i) tall += "SELECT\r\n";
  ws.project.UserSQL = "SELECT a FROM datatable;SELECT b FROM datatable;" + tall + "x";
  page.Enter();
  QListWidget* list = page.List();
  const int line = list->fontMetrics().height();
  EXPECT_EQ(list->visualItemRect(list->item(0)).height(), line + 16);
  EXPECT_EQ(list->visualItemRect(list->item(2)).height(), 272);

  QImage image = list->viewport()->grab().toImage();
  QRect odd = list->visualItemRect(list->item(1));
  QRect even = list->visualItemRect(list->item(0));
  EXPECT_EQ(image.pixelColor(odd.right() - 3, odd.center().y()), QColor(230, 230, 230));
  EXPECT_NE(image.pixelColor(even.right() - 3, even.center().y()), QColor(230, 230, 230));
}

// LoadSqlFile replaces UserSQL and refills the list, and SaveSqlFile writes UserSQL byte for byte.
// A missing file returns false and counts an error whose message names the file, leaving UserSQL
// as it was. Saving into a folder that does not exist fails with a second error.
TEST_F(UserQueryPageTest, SqlFilesLoadAndSave) {
  const std::string path =
      example.folder.Write("two.sql", "SELECT a FROM datatable;SELECT b FROM datatable");
  ASSERT_TRUE(page.LoadSqlFile(path));
  EXPECT_EQ(ws.project.UserSQL, "SELECT a FROM datatable;SELECT b FROM datatable");
  EXPECT_EQ(page.List()->count(), 2);
  ASSERT_TRUE(page.SaveSqlFile(example.folder / "saved.sql"));
  EXPECT_EQ(testing::TempFolder::Read(example.folder / "saved.sql"), ws.project.UserSQL);

  EXPECT_FALSE(page.LoadSqlFile(example.folder / "missing.sql"));
  EXPECT_EQ(ws.silent_ui.errors, 1);
  EXPECT_NE(ws.silent_ui.last_message.find("missing.sql"), std::string::npos);
  EXPECT_EQ(ws.project.UserSQL, "SELECT a FROM datatable;SELECT b FROM datatable");
  EXPECT_FALSE(page.SaveSqlFile(example.folder / "no/such/folder.sql"));
  EXPECT_EQ(ws.silent_ui.errors, 2);
}

// The example's "SELECT * FROM DataTable" is not in the builder's form, so the builder starts
// empty. textEdited and activated are emitted by hand because setText and setCurrentText do not
// emit those signals. Each builder change rewrites ReportSQL and the editor with CRLF lines, and
// ExportSQL stays as it was.
TEST(QueryEditorPageTest, EditorAndBuilderBothWriteTheReportQuery) {
  ExampleWorkspace example;
  Workspace& ws = example.workspace;
  QueryEditorPage page(ws, QueryEditorKind::kReport);
  page.Enter();
  EXPECT_EQ(FromQtLossy(page.Editor()->text()), "SELECT * FROM DataTable");
  EXPECT_FALSE(page.Builder()->ShowsQuery());  // not a text the builder writes: kept as it is
  EXPECT_TRUE(ws.project.Saved);

  Tick(page.Builder()->ColumnList(), "Amount");
  page.Builder()->ConditionEdit()->setText("Amount > 100");
  emit page.Builder()->ConditionEdit()->textEdited("Amount > 100");
  page.Builder()->OrderBox()->setCurrentText("CustName");
  emit page.Builder()->OrderBox()->activated(page.Builder()->OrderBox()->currentIndex());
  const std::string built =
      "SELECT Amount\r\nFROM datatable\r\nWHERE Amount > 100\r\nORDER BY CustName";
  EXPECT_EQ(ws.project.ReportSQL, built);
  EXPECT_EQ(FromQtLossy(page.Editor()->text()), built);
  EXPECT_EQ(ws.project.ExportSQL, "SELECT * FROM DataTable");
  EXPECT_FALSE(ws.project.Saved);

  page.Editor()->setText("SELECT Qty FROM datatable");
  EXPECT_EQ(ws.project.ReportSQL, "SELECT Qty FROM datatable");
  // Editor text that the builder cannot read clears the builder.
  EXPECT_FALSE(page.Builder()->ShowsQuery());
}

// Running the query fills only the result view; the data table keeps its row count. The outcome
// text begins with the row count.
TEST(QueryEditorPageTest, RunShowsTheResultBelowAndSortsFiguresAsNumbers) {
  ExampleWorkspace example(/*analyze=*/true);
  Workspace& ws = example.workspace;
  const size_t table_rows = ws.table.RowCount();
  ASSERT_GT(table_rows, 3u);
  QueryEditorPage page(ws, QueryEditorKind::kReport);
  page.resize(900, 600);
  page.show();
  page.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
  page.Enter();
  page.Editor()->setText(
      "SELECT CustNo, SUM(Amount) AS Total FROM datatable GROUP BY CustNo ORDER BY Total DESC");
  QueryRunPanel* run = page.RunPanel();
  // F5 on the page runs it.
  page.Editor()->setFocus();
  QTest::keyClick(page.Editor(), Qt::Key_F5);
  QTableView* result = run->Result();
  const int rows = result->model()->rowCount();
  ASSERT_GT(rows, 1);
  EXPECT_TRUE(run->Outcome()->text().startsWith(QString::number(rows) + " rows in "))
      << run->Outcome()->text().toStdString();
  EXPECT_EQ(ws.table.RowCount(), table_rows);  // the data table is untouched

  // A click on the title sorts the figures as numbers in the view only.
  result->sortByColumn(1, Qt::DescendingOrder);
  // The check starts from 1e300 so the first row always passes. Every row must parse with
  // ReadsAsNumber and be no larger than the row before it.
  double previous = 1e300;
  for (int r = 0; r < rows; ++r) {
    double value = 0;
    ASSERT_TRUE(ReadsAsNumber(result->model()->index(r, 1).data().toString(), value));
    EXPECT_LE(value, previous) << "row " << r;
    previous = value;
  }
  EXPECT_EQ(result->model()->index(0, 1).data(Qt::TextAlignmentRole).toInt(),
            int(Qt::AlignRight | Qt::AlignVCenter));

  // An error shows with the statement it came from; the query text stays as written.
  const QString failing = "SELECT Qty FROM nosuch WHERE Qty = 1";
  // The first statement succeeds and the second names a table that does not exist. The outcome
  // shows the error together with the failing statement, and ReportSQL keeps the editor's text
  // unchanged.
  page.Editor()->setText("SELECT * FROM datatable;\r\n" + failing);
  QTest::mouseClick(run->RunButton(), Qt::LeftButton);
  EXPECT_TRUE(run->Outcome()->text().contains("can not find table nosuch"))
      << run->Outcome()->text().toStdString();
  EXPECT_TRUE(run->Outcome()->text().contains(failing)) << run->Outcome()->text().toStdString();
  EXPECT_EQ(ws.project.ReportSQL, "SELECT * FROM datatable;\r\n" + FromQtLossy(failing));
  EXPECT_EQ(ws.table.RowCount(), table_rows);
}

// Leading blanks, a minus sign and thousands commas are accepted. A leading letter, an empty text
// or a trailing unit is refused. The value is compared only when the text reads as a number.
TEST(ReadsAsNumberTest, FiguresAndTexts) {
  struct Case {
    const char* text;
    bool number;
    double value;
  };
  const Case cases[] = {{"  946.40", true, 946.4}, {"-3", true, -3},   {"1,234.50", true, 1234.5},
                        {"C1001", false, 0},       {"", false, 0},     {"12 kg", false, 0}};
  for (const Case& c : cases) {
    double value = 0;
    EXPECT_EQ(ReadsAsNumber(c.text, value), c.number) << c.text;
    if (c.number) EXPECT_DOUBLE_EQ(value, c.value) << c.text;
  }
}

// Loading an export file fills ExportSQL and the editor, and the builder shows the statement. A
// missing file returns false and leaves ExportSQL as it was.
TEST(QueryEditorPageTest, ExportQueryLoadsFromFile) {
  ExampleWorkspace example;
  Workspace& ws = example.workspace;
  QueryEditorPage page(ws, QueryEditorKind::kExport);
  page.Enter();
  const std::string sql = "SELECT Item, Qty\r\nFROM datatable";
  ASSERT_TRUE(page.LoadSqlFile(example.folder.Write("export.sql", sql)));
  EXPECT_EQ(ws.project.ExportSQL, sql);
  EXPECT_EQ(FromQtLossy(page.Editor()->text()), sql);
  EXPECT_TRUE(page.Builder()->ShowsQuery());
  EXPECT_FALSE(page.LoadSqlFile(example.folder / "none.sql"));
  EXPECT_EQ(ws.project.ExportSQL, sql);
}

}  // namespace
}  // namespace vexlode

namespace vexlode {
namespace {

// Return does not add a line. A pasted line break is removed, so " and\r\nx" appends " andx". The
// context menu is custom.
TEST(WhereEditorTest, StaysOnOneLine) {
  QWidget parent;
  QsciScintilla* where = MakeWhereEditor(&parent);
  where->setText("> 100");
  where->setCursorPosition(0, 5);
  QTest::keyClick(where, Qt::Key_Return);
  EXPECT_EQ(where->text(), "> 100");
  QApplication::clipboard()->setText(" and\r\nx");
  where->paste();
  EXPECT_EQ(where->text(), "> 100 andx");
  EXPECT_EQ(where->contextMenuPolicy(), Qt::CustomContextMenu);  // the expression popup
}

}  // namespace
}  // namespace vexlode
