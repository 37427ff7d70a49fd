/*
 * Drives a real MainWindow over a fresh Workspace in each test and checks its pages, menus, grid,
 * find, printing, export, settings and undo history. MainWindowTest builds the workspace (query
 * pipeline, script host, new project) and a window whose file chooser is replaced by a lambda that
 * records each request and returns next_file_. MessageBoxAnswerer polls for the modal message box,
 * records its text and presses a chosen button, so a box never blocks a test; TearDown fails the
 * test for any text a test did not take. UndoTest adds the example project, an active window and a
 * focused trap list.
 */
#include "window/main_window.h"

#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QSettings>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "project/project_file.h"
#include "project/workspace.h"
#include "script/script_host.h"
#include "support/temp_folder.h"
#include "table/query_pipeline.h"
#include "util/file_utils.h"
#include "window/band_editor_page.h"
#include "window/find_dialog.h"
#include "window/internal_query_page.h"
#include "window/qt_text.h"
#include "window/query_editor_page.h"
#include "window/script_page.h"
#include "window/setup_workbench.h"
#include "window/user_query_page.h"

namespace vexlode {
namespace {

using testing::TempFolder;

// Answers the next message box that opens (the window's message boxes are modal): records its
// text and presses `button`.
class MessageBoxAnswerer {
 public:
  // A modal box runs its own event loop, so a polling timer still fires while the window waits on
  // it; the timer runs for the answerer's whole life, which is the whole test.
  MessageBoxAnswerer() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // When no message box is the active modal widget (none open, or a dialog of another kind),
      // the cast gives null and the tick does nothing.
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      texts.push_back(box->text());
      // When the box lacks the chosen button, for example Yes on a box of Ok only, it is rejected
      // instead, so the box still closes and the test goes on.
      box->button(button) != nullptr ? box->button(button)->click() : box->reject();
    });
    timer_.start();
  }
  // The texts of the boxes answered since the last call.
  std::vector<QString> Take() { return std::exchange(texts, {}); }

  // Set before the call that opens a box; it stays until changed, so every later box of the same
  // test gets the same button.
  QMessageBox::StandardButton button = QMessageBox::Ok;
  // Public so TearDown can check that every box a test caused was taken.
  std::vector<QString> texts;

 private:
  QTimer timer_;
};

class MainWindowTest : public ::testing::Test {
 protected:
  // The settings path must point at the temporary folder before the first window exists, so the
  // window reads and writes settings there and not in the user's own settings;
  // SettingsSurviveARestart depends on it.
  void SetUp() override {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString(settings_folder_.path()));
    NewWindow();
  }

  // Rebuilds window and workspace; also used to simulate a restart, with the settings folder kept.
  void NewWindow() {
    // The old window goes first, before the workspace it was built on is replaced.
    window_.reset();
    workspace_ = std::make_unique<Workspace>();
    // Tests append bare file names to this path (for example folder_.path() + "out.txt"), so the
    // path ends with a separator.
    workspace_->work_folder = folder_.path() + "";
    InstallQueryPipeline(*workspace_);
    // The pipeline is installed and the script host made before NewProject, so the new project
    // starts with both in place.
    workspace_->scripts = MakeScriptHost(*workspace_);
    NewProject(*workspace_);
    window_ = std::make_unique<MainWindow>(*workspace_);
    // Every request is recorded for later checks; next_file_ is empty unless a test sets it, and
    // an empty answer stands for a cancelled file dialog.
    window_->SetFileChooser([this](const MainWindow::FileRequest& request) {
      requests_.push_back(request);
      return next_file_;
    });
    // Starts the periodic refresh that TitleAndCaptionsFollowTheWorkspace waits for.
    window_->StartRefresh();
  }

  void OpenExample() {
    // VEXLODE_EXAMPLES names the folder of example projects; ShowProject makes the window show
    // what ReadProject put in the workspace.
    ReadProject(*workspace_, std::string(VEXLODE_EXAMPLES) + "/invoices.vxj");
    window_->ShowProject();
  }

  // A table of two columns and `rows` rows ("a0", "1"; "a1", "2"; ...), shown in the grid.
  void FillTable(int rows) {
    // For rows = 3 the table holds "a0" 1, "a1" 2, "a2" 3.
    DataTable& table = workspace_->table;
    table.SetColumns({{"Name", 20}, {"Amount", 20}});
    for (int r = 0; r < rows; ++r) {
      size_t row = table.AppendRow();
      table.SetValue(row, 0, "a" + std::to_string(r));
      table.SetValue(row, 1, std::to_string(r + 1));
    }
    // Shows the table at once instead of waiting for the periodic refresh.
    window_->RefreshNow();
  }

  // Looks the action up by its object name, as every test here does.
  bool Enabled(const char* action) { return window_->Action(action)->isEnabled(); }

  void TearDown() override {
    // Any text still held was not taken by the test, so the box it came from was not expected.
    for (const QString& text : answerer_.texts) {
      ADD_FAILURE() << "unexpected message: " << text.toStdString();
    }
  }

  // Declared first, so constructed first and destroyed last: the polling runs through the whole of
  // SetUp, the test and TearDown.
  MessageBoxAnswerer answerer_;
  TempFolder settings_folder_;
  TempFolder folder_;
  std::unique_ptr<Workspace> workspace_;
  // Declared after workspace_, so it is destroyed before the workspace it was built on.
  std::unique_ptr<MainWindow> window_;
  std::vector<MainWindow::FileRequest> requests_;
  QString next_file_;
};

// Page indexes 0, 7 and 10 are checked by caption and 4 by its accessible name; separators are
// skipped so only the ten toolbar commands are compared, in order.
TEST_F(MainWindowTest, ElevenPagesMenusAndToolbarInOrder) {
  QTabWidget* pages = window_->Pages();
  ASSERT_EQ(pages->count(), 11);
  EXPECT_EQ(pages->tabText(0), "Setup");
  EXPECT_EQ(pages->tabText(7), "Report Preview");
  EXPECT_EQ(pages->tabText(10), "Export Preview");
  EXPECT_EQ(pages->widget(4)->accessibleName(), "Data Table");
  QStringList hints;
  for (QAction* action : window_->ToolBar()->actions()) {
    if (!action->isSeparator()) hints << action->toolTip();
  }
  EXPECT_EQ(hints, QStringList({"New project", "Open project...", "Save project", "Print",
                                "Project preferences...", "Load input file...", "Analyze",
                                "Analyze sample data", "Stop analyze", "Export data table..."}));
  EXPECT_EQ(window_->Action("Exportdata1")->shortcut(), QKeySequence("Ctrl+Shift+E"));
  EXPECT_EQ(window_->Action("Window7")->shortcut(), QKeySequence("Alt+F1"));
  EXPECT_EQ(window_->Action("Analyzesampledata1")->text(), "Analyze &sample data");
}

// Each case gives a page and the expected enabled state of printing (menu and toolbar), saving the
// report and the three page menus; exporting a file stays enabled on every page.
TEST_F(MainWindowTest, EnteringAPageSwitchesPrintSaveReportAndTheQueryMenus) {
  struct Case {
    int page;
    bool print, save_report, sql, report, exp;
  } cases[] = {
      {kSetupPage, false, false, false, false, false},
      {kUserQueryPage, false, false, true, false, false},
      {kDataTablePage, true, false, false, false, false},
      {kReportEditorPage, false, false, false, true, false},
      {kReportPreviewPage, true, true, false, false, false},
      {kExportEditorPage, false, false, false, false, true},
      {kExportQueryPage, false, false, true, false, false},
      {kExportPreviewPage, true, false, false, false, false},
      {kScriptsPage, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    window_->Pages()->setCurrentIndex(c.page);
    // Names the page in any failure message, so a failing case shows which page it came from.
    SCOPED_TRACE(window_->Pages()->tabText(c.page).toStdString());
    EXPECT_EQ(Enabled("Print1"), c.print);
    EXPECT_EQ(Enabled("ToolPrint"), c.print);
    EXPECT_EQ(Enabled("Savereportas1"), c.save_report);
    EXPECT_EQ(window_->Menu("SQL1")->menuAction()->isEnabled(), c.sql);
    EXPECT_EQ(window_->Menu("Report1")->menuAction()->isEnabled(), c.report);
    EXPECT_EQ(window_->Menu("Export1")->menuAction()->isEnabled(), c.exp);
    EXPECT_TRUE(Enabled("Exportfile1"));
  }
  // Taking the texts keeps TearDown from counting the engine's messages as unexpected.
  answerer_.Take();  // the previews of a new project have no query to run: the engine says so
}

TEST_F(MainWindowTest, PagesCarryTheirEditorsAndOnlyTheUserQueryPageShownPollsItsList) {
  EXPECT_NE(qobject_cast<ScriptPage*>(window_->Page(kScriptsPage)), nullptr);
  EXPECT_NE(qobject_cast<InternalQueryPage*>(window_->Page(kQueryPage)), nullptr);
  EXPECT_NE(qobject_cast<BandEditorPage*>(window_->Page(kReportEditorPage)), nullptr);
  EXPECT_NE(qobject_cast<QueryEditorPage*>(window_->Page(kExportQueryPage)), nullptr);
  auto* user_query = qobject_cast<UserQueryPage*>(window_->Page(kUserQueryPage));
  ASSERT_NE(user_query, nullptr);
  // The user query page's list timer runs only while that page is the current one.
  window_->Pages()->setCurrentIndex(kUserQueryPage);
  EXPECT_TRUE(user_query->RefreshTimer()->isActive());
  window_->Pages()->setCurrentIndex(kDataTablePage);
  EXPECT_FALSE(user_query->RefreshTimer()->isActive());
  // next_file_ is empty here, so the request is recorded and the export goes no further.
  window_->ExportDataTableCommand();  // the dialog is answered with no file: nothing happens
  ASSERT_FALSE(requests_.empty());
  EXPECT_TRUE(requests_.back().filter.endsWith(
      "Excel Workbook (*.xlsx);;SQLite database (*.sqlite *.db)"));
}

// Report preview is regenerated on entry from the current project, so a changed header appears at
// the top of the next visit.
TEST_F(MainWindowTest, EnteringReportPreviewGeneratesTheReportEachTime) {
  OpenExample();
  window_->Analyze();
  window_->Pages()->setCurrentIndex(kReportPreviewPage);
  const QString first = window_->ReportPreview()->text();
  EXPECT_FALSE(first.isEmpty());
  window_->Pages()->setCurrentIndex(kSetupPage);
  workspace_->project.ReportHeader = "CHANGED HEADER";
  window_->Pages()->setCurrentIndex(kReportPreviewPage);
  EXPECT_TRUE(window_->ReportPreview()->text().startsWith("CHANGED HEADER"));
  window_->Pages()->setCurrentIndex(kExportPreviewPage);
  // The export preview shows the workspace's text with CRLF line ends turned into LF and the last
  // character dropped.
  EXPECT_EQ(window_->ExportPreview()->text(),
            ToQt(workspace_->export_preview).replace("\r\n", "\n").chopped(1));
}

// A preview is regenerated only when its template, query or data has changed; otherwise the next
// visit shows the text as left.
TEST_F(MainWindowTest, APreviewIsMadeAgainOnlyWhenItsTemplateQueryOrDataChanged) {
  OpenExample();
  window_->Analyze();
  // The run ends with what it made of how much input.
  const QString expected = QString("Analyze done: %1 records from %2 lines in ")
                               .arg(workspace_->table.RowCount())
                               .arg(workspace_->input.size());
  EXPECT_TRUE(window_->statusBar()->currentMessage().startsWith(expected))
      << window_->statusBar()->currentMessage().toStdString();
  window_->Pages()->setCurrentIndex(kReportPreviewPage);
  const QString made = window_->ReportPreview()->text();
  // A mark in the shown text tells whether the next visit generated it again.
  window_->ReportPreview()->setText("not generated again");
  window_->Pages()->setCurrentIndex(kSetupPage);
  window_->Pages()->setCurrentIndex(kReportPreviewPage);
  EXPECT_EQ(window_->ReportPreview()->text(), "not generated again");

  window_->Pages()->setCurrentIndex(kSetupPage);
  // A changed report query regenerates the preview, and since it keeps fewer rows the text also
  // differs from the first one.
  workspace_->project.ReportSQL = "SELECT * FROM datatable WHERE Qty > 20";
  window_->Pages()->setCurrentIndex(kReportPreviewPage);
  EXPECT_NE(window_->ReportPreview()->text(), "not generated again");
  EXPECT_NE(window_->ReportPreview()->text(), made);

  window_->ReportPreview()->setText("not generated again");
  window_->Pages()->setCurrentIndex(kSetupPage);
  // A new analyze run counts as changed data even when the input is the same.
  window_->Analyze();  // the data may have changed
  window_->Pages()->setCurrentIndex(kReportPreviewPage);
  EXPECT_NE(window_->ReportPreview()->text(), "not generated again");
}

// A report of `lines` numbered lines in the input, read by a trap of one field; the report
// layout prints each record on one line.
void WriteNumberedJob(const std::string& folder, int lines) {
  // For lines = 3 the file holds "ROW 1", "ROW 2" and "ROW 3", each ending in CRLF; folder must
  // end with a separator.
  std::string input;
  for (int i = 1; i <= lines; ++i) input += "ROW " + std::to_string(i) + "\r\n";
  SaveTextFile(input, folder + "input.txt");
}

TEST_F(MainWindowTest, BusyDuringARealAnalyzeRunAndStopEndsItAtTheNextProgressPoint) {
  OpenExample();
  // The example's traps over a long input: every line is a progress point's neighbour, and the
  // input is long enough to be read in parts on several cores.
  std::string big;
  const std::string text = LoadTextFile(std::string(VEXLODE_EXAMPLES) + "/invoices.txt");
  // 1200 copies of the example input, large enough that stopping early leaves far fewer rows than
  // a full run.
  for (int i = 0; i < 1200; ++i) big += text;
  workspace_->input.SetText(big);
  window_->Analyze();
  // Rows of an uninterrupted run, the baseline for the stopped run below.
  const size_t full_rows = workspace_->table.RowCount();
  ASSERT_GT(full_rows, 100u);

  std::map<std::string, bool> during;
  // Counts the ticks seen during the run, so only the first one records state and presses Stop.
  int ticks = 0;
  QTimer probe;
  // A zero interval fires on every pass of the event loop, that is at each progress point where
  // the run lets events run.
  probe.setInterval(0);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    // Ticks outside a run, or after the first one inside it, do nothing.
    if (!workspace_->analyzing || ++ticks > 1) return;
    // The run lets events run at its progress points: this is one of them.
    during["stop"] = Enabled("ToolStopAnalyze");
    during["analyze"] = Enabled("ToolAnalyze");
    during["new"] = Enabled("ToolNew");
    during["analyze menu"] = Enabled("Analyze1");
    during["file menu"] = window_->Menu("File1")->menuAction()->isEnabled();
    during["pages"] = window_->Pages()->tabBar()->isEnabled();
    // Stop is pressed from inside the run, as a user would press it between progress points.
    window_->Action("ToolStopAnalyze")->trigger();
    during["after stop"] = Enabled("ToolAnalyze");
  });
  probe.start();
  window_->Analyze();
  probe.stop();
  EXPECT_TRUE(during["stop"]);
  EXPECT_FALSE(during["analyze"] || during["new"] || during["analyze menu"] ||
               during["file menu"] || during["pages"]);
  EXPECT_TRUE(during["after stop"]);  // commands come back at once
  // Fewer than half the full rows shows that the run ended early rather than finishing.
  EXPECT_LT(workspace_->table.RowCount(), full_rows / 2);
  EXPECT_FALSE(Enabled("ToolStopAnalyze"));
  EXPECT_TRUE(Enabled("ToolAnalyze"));
  EXPECT_TRUE(window_->Pages()->tabBar()->isEnabled());
}

TEST_F(MainWindowTest, AnalyzeSampleDataMarksWhatItCut) {
  OpenExample();
  // One line of sample data; the example's trap reads "Customer:" as its text and the code after
  // it as a field.
  workspace_->project.Sample = "Customer: C1001  Northwind Traders\r\n";
  window_->ShowProject();
  window_->AnalyzeSample();
  QsciScintilla* sample = window_->SampleEditor();
  auto marked = [sample](int index) {
    // Indicator 8 is read at a column of the first line; any nonzero value counts as marked.
    const long position = sample->positionFromLineIndex(0, index);
    return sample->SendScintilla(QsciScintilla::SCI_INDICATORVALUEAT, 8, position) != 0;
  };
  ASSERT_GT(workspace_->table.RowCount(), 0u);
  const QString line = sample->text(0);
  EXPECT_TRUE(marked(line.indexOf("C1001")));
  EXPECT_FALSE(marked(0));  // "Customer:" is the trap's text, not a field
  // The run on the input clears the marks of the sample run.
  window_->Analyze();  // a run on the input starts the sample page plain again
  EXPECT_FALSE(marked(line.indexOf("C1001")));
}

TEST_F(MainWindowTest, FindFindsStepsWrapsAndReportsNoMoreOccurrences) {
  workspace_->input.SetText("ab ab");
  window_->ShowProject();
  QsciScintilla* editor = window_->InputEditor();
  auto selection = [editor] {
    int l1, i1, l2, i2;
    editor->getSelection(&l1, &i1, &l2, &i2);
    // Selection as start line, start column, end line, end column.
    return std::vector<int>{l1, i1, l2, i2};
  };
  window_->Find();
  ASSERT_TRUE(window_->Finder()->isVisible());
  window_->Finder()->SetText("AB");
  // The finder's FindNext signal is what its own button sends; the first search also hides the
  // finder.
  emit window_->Finder()->FindNext();
  EXPECT_EQ(selection(), std::vector<int>({0, 0, 0, 2}));
  EXPECT_FALSE(window_->Finder()->isVisible());
  window_->FindNext();
  EXPECT_EQ(selection(), std::vector<int>({0, 3, 0, 5}));
  // A wrap gives no message box, only a return to the first match.
  window_->FindNext();  // beeps once and starts again from the top
  EXPECT_TRUE(answerer_.Take().empty());
  EXPECT_EQ(selection(), std::vector<int>({0, 0, 0, 2}));

  // With case matched, "AB" is not in "ab ab": a message box, the cursor at column 5 (the end of
  // the text) and no selection.
  window_->Finder()->SetMatchCase(true);
  window_->Find();
  emit window_->Finder()->FindNext();
  EXPECT_EQ(answerer_.Take(), std::vector<QString>{"No more occurences!"});
  int line, index;
  editor->getCursorPosition(&line, &index);
  EXPECT_EQ(index, 5);
  EXPECT_FALSE(editor->hasSelectedText());

  // The scripts page offers no find, so the finder stays hidden.
  window_->Pages()->setCurrentIndex(kScriptsPage);
  window_->Find();
  EXPECT_FALSE(window_->Finder()->isVisible());
}

TEST_F(MainWindowTest, FindLooksThroughTheGridInTheOrderShown) {
  FillTable(12);  // "a0".."a11" and 1..12
  window_->show();
  window_->Pages()->setCurrentIndex(kDataTablePage);
  QTableView* grid = window_->Grid();
  window_->Find();
  EXPECT_TRUE(window_->Finder()->isVisible());
  // Rows 1, 10 and 11 hold a name containing "a1"; no amount from 1 to 12 contains it, so the
  // search stays in column 0.
  window_->Finder()->SetText("A1");  // no case: "a1", "a10", "a11"
  emit window_->Finder()->FindNext();
  EXPECT_EQ(grid->currentIndex().row(), 1);
  EXPECT_EQ(grid->currentIndex().column(), 0);
  window_->FindNext();
  EXPECT_EQ(grid->currentIndex().row(), 10);
  window_->FindNext();
  EXPECT_EQ(grid->currentIndex().row(), 11);
  window_->FindNext();  // wraps to the first again
  EXPECT_EQ(grid->currentIndex().row(), 1);
  // The grid's current row is passed on to the table.
  EXPECT_EQ(workspace_->table.current_row(), 1u);
  window_->Finder()->SetText("12");
  // The search goes on from row 1; the only cell containing "12" is the amount of row 11, in
  // column 1.
  window_->FindNext();
  EXPECT_EQ(grid->currentIndex().row(), 11);
  EXPECT_EQ(grid->currentIndex().column(), 1);
  window_->Finder()->SetText("zzz");
  window_->FindNext();
  EXPECT_EQ(answerer_.Take(), std::vector<QString>{"No more occurences!"});
}

TEST_F(MainWindowTest, CopyOfThreeSelectedGridRowsGivesTabSeparatedCrLfLines) {
  FillTable(4);
  window_->show();
  window_->Pages()->setCurrentIndex(kDataTablePage);
  QTableView* grid = window_->Grid();
  ASSERT_EQ(grid->model()->rowCount(), 4);
  EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "Amount");
  // Rows are selected out of order (3, 0, 1), but the copy lists them in row order 0, 1, 3.
  for (int row : {3, 0, 1}) {
    grid->selectionModel()->select(grid->model()->index(row, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // The window must be active for the grid to take the focus, and Copy acts on the focused
  // control.
  QApplication::setActiveWindow(window_.get());
  grid->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), grid);
  window_->Copy();
  EXPECT_EQ(QApplication::clipboard()->text(), "a0\t1\r\na1\t2\r\na3\t4\r\n");
  // Select all applies to the focused grid, selecting its four rows.
  window_->SelectAll();
  EXPECT_EQ(grid->selectionModel()->selectedRows().size(), 4);
}

// A project whose one trap makes "Amount" a numeric field, and its data table of a name and an
// amount, without rows.
DataTable& NameAndAmountTable(Workspace& workspace) {
  // A trap named "Line" at position 0 with its one field made numeric; FieldCount is set so only
  // that field counts.
  TTrap trap = NewTrap(workspace.project, 0, "Line");
  trap.Fields[0].FieldName = "Amount";
  trap.Fields[0].Numeric = true;
  trap.FieldCount = 1;
  InsertTrap(workspace.project, 0, trap);
  workspace.table.SetColumns({{"Name", 20}, {"Amount", 20}});
  return workspace.table;
}

TEST_F(MainWindowTest, AClickOnAColumnTitleSortsTheGridOnlyAndFiguresAsNumbers) {
  DataTable& table = NameAndAmountTable(*workspace_);
  // Amounts chosen to tell text order from number order: as text, ascending gives " 2", "10",
  // "100", "9"; as numbers " 2", "9", "10", "100".
  for (auto [name, amount] : {std::pair{"d", "9"}, {"c", "10"}, {"b", "100"}, {"a", " 2"}}) {
    const size_t row = table.AppendRow();
    table.SetValue(row, 0, name);
    table.SetValue(row, 1, amount);
  }
  window_->ShowAnalyzeResult();
  window_->show();
  window_->Pages()->setCurrentIndex(kDataTablePage);
  QTableView* grid = window_->Grid();
  QAbstractItemModel* model = grid->model();
  // The numeric column is aligned right and the text column left.
  EXPECT_EQ(model->index(0, 1).data(Qt::TextAlignmentRole).toInt(),
            int(Qt::AlignRight | Qt::AlignVCenter));
  EXPECT_EQ(model->index(0, 0).data(Qt::TextAlignmentRole).toInt(),
            int(Qt::AlignLeft | Qt::AlignVCenter));
  auto column = [&](int c) {
    QStringList values;
    for (int r = 0; r < model->rowCount(); ++r) values << model->index(r, c).data().toString();
    return values;
  };
  EXPECT_EQ(column(0), QStringList({"d", "c", "b", "a"}));  // the table's order at first

  QHeaderView* header = grid->horizontalHeader();
  // Clicks 5 pixels inside the title of column 1, in the header's middle.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
  const QStringList ascending = column(1);
  const QStringList descending({"100", "10", "9", " 2"});
  // Whichever way the first click orders, it orders as numbers.
  EXPECT_TRUE(ascending == QStringList({" 2", "9", "10", "100"}) || ascending == descending)
      << ascending.join('|').toStdString();
  grid->sortByColumn(1, Qt::DescendingOrder);
  EXPECT_EQ(column(1), descending);
  EXPECT_EQ(table.Value(0, 1), "9");  // the table keeps its order

  // Copy takes the rows as shown; the current row names the table's row.
  grid->selectionModel()->select(model->index(0, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  grid->selectionModel()->select(model->index(1, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  grid->selectionModel()->setCurrentIndex(model->index(0, 0), QItemSelectionModel::NoUpdate);
  // View row 0 maps back to table row 2, the row of "b".
  EXPECT_EQ(table.current_row(), 2u);
  QApplication::setActiveWindow(window_.get());
  grid->setFocus();
  window_->Copy();
  EXPECT_EQ(QApplication::clipboard()->text(), "b\t100\r\nc\t10\r\n");
  // Sorting by name moves "b" to view row 1; the selection follows the rows and not the positions.
  grid->sortByColumn(0, Qt::AscendingOrder);
  EXPECT_EQ(column(0), QStringList({"a", "b", "c", "d"}));
  EXPECT_EQ(grid->selectionModel()->selectedRows().size(), 2);
  EXPECT_TRUE(grid->selectionModel()->isRowSelected(1, QModelIndex()));  // "b" kept its selection

  // A command that changes the table shows it in its own order, and no title claims an order.
  window_->CalculateSummariesCommand();
  // Only the first four names are compared, the table's own order; the header shows no sort
  // indicator afterwards.
  EXPECT_EQ(column(0).mid(0, 4), QStringList({"d", "c", "b", "a"}));
  EXPECT_EQ(header->sortIndicatorSection(), -1);
}

// A sorted table file reaches the table as its lines, without cells: the grid shows and sorts it
// as it does a table of cells.
TEST_F(MainWindowTest, TheGridShowsAndSortsATableKeptAsLines) {
  DataTable& table = NameAndAmountTable(*workspace_);
  // The offsets are where each data line starts: "Name;Amount\r\n" is 13 bytes, then "d;9\r\n" 5
  // (to 18), "c;10\r\n" 6 (to 24), "b;100\r\n" 7 (to 31).
  table.AdoptLines("Name;Amount\r\nd;9\r\nc;10\r\nb;100\r\na; 2\r\n", {13, 18, 24, 31}, ';');
  ASSERT_TRUE(table.KeptAsLines());
  window_->ShowAnalyzeResult();
  window_->show();
  window_->Pages()->setCurrentIndex(kDataTablePage);
  QTableView* grid = window_->Grid();
  QAbstractItemModel* model = grid->model();
  auto column = [&](int c) {
    QStringList values;
    for (int r = 0; r < model->rowCount(); ++r) values << model->index(r, c).data().toString();
    return values;
  };
  EXPECT_EQ(column(0), QStringList({"d", "c", "b", "a"}));
  grid->sortByColumn(0, Qt::AscendingOrder);
  EXPECT_EQ(column(0), QStringList({"a", "b", "c", "d"}));
  // After sorting by name the amounts follow their rows: a " 2", b "100", c "10", d "9".
  EXPECT_EQ(column(1), QStringList({" 2", "100", "10", "9"}));
  grid->sortByColumn(1, Qt::DescendingOrder);
  // Descending sorts the amounts as numbers even though the table holds only lines.
  EXPECT_EQ(column(1), QStringList({"100", "10", "9", " 2"}));
  EXPECT_TRUE(table.KeptAsLines());  // reading changes nothing
}

TEST_F(MainWindowTest, TitleAndCaptionsFollowTheWorkspace) {
  // A new project is untitled, the table has no rows and the user query is unchanged.
  window_->RefreshNow();
  EXPECT_EQ(window_->windowTitle(), "Vexlode - Untitled");
  EXPECT_EQ(window_->Pages()->tabText(kDataTablePage), "Data Table (0 / 0)");
  EXPECT_EQ(window_->Pages()->tabText(kUserQueryPage), "User Query");
  FillTable(3);
  // Row 0 is shown as 1 in the caption, of 3 rows.
  workspace_->table.set_current_row(0);
  workspace_->project.Filename = "/jobs/p.vxj";
  workspace_->project.Saved = false;
  workspace_->project.UserSQL = "SELECT * FROM datatable";
  // The periodic refresh, not the command, brings them in step.
  QTest::qWait(250);
  EXPECT_EQ(window_->windowTitle(), "Vexlode - /jobs/p.vxj *");
  EXPECT_EQ(window_->accessibleName(), window_->windowTitle());  // read out with the project
  EXPECT_EQ(window_->Pages()->tabText(kDataTablePage), "Data Table (1 / 3)");
  // A set user query marks its page caption with an asterisk.
  EXPECT_EQ(window_->Pages()->tabText(kUserQueryPage), "User Query *");
  EXPECT_TRUE(Enabled("Save1"));
}

TEST_F(MainWindowTest, ExportFileWithAnEmptyLayoutSaysSoAndWritesNothing) {
  next_file_ = QString::fromStdString(folder_.path() + "out.txt");
  window_->ExportFile();
  // The empty layout is reported before any file is asked for, so no request is recorded and no
  // file written.
  const std::vector<QString> said = answerer_.Take();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_TRUE(said[0].startsWith("The export layout is empty")) << said[0].toStdString();
  EXPECT_TRUE(requests_.empty());  // not even asked for a file
  EXPECT_FALSE(std::filesystem::exists(folder_.path() + "out.txt"));
}

TEST_F(MainWindowTest, QuerySaveAnswers) {
  const std::string path = folder_.path() + "saved.vxj";
  // Each case gives the answer to the save question, the file the save dialog returns, whether
  // QuerySave lets the caller go on, and whether the project file is written.
  struct Case {
    QMessageBox::StandardButton answer;
    QString chosen;
    bool goes_on, written;
  } cases[] = {
      {QMessageBox::Yes, QString::fromStdString(path), true, true},
      {QMessageBox::Yes, "", true, false},  // the save dialog cancelled
      {QMessageBox::Yes, QString::fromStdString(folder_.path() + "missing/x.vxj"), false, false},
      {QMessageBox::No, QString::fromStdString(path), true, false},
      {QMessageBox::Cancel, QString::fromStdString(path), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen.toStdString() + " answer " + std::to_string(c.answer));
    // Each case starts with no file, an untitled project and unsaved changes, so the question is
    // asked and saving needs a file.
    std::remove(path.c_str());
    workspace_->project.Filename.clear();
    workspace_->project.Saved = false;
    next_file_ = c.chosen;
    answerer_.button = c.answer;
    EXPECT_EQ(window_->QuerySave(), c.goes_on);
    const std::vector<QString> texts = answerer_.Take();
    ASSERT_FALSE(texts.empty());
    // Only the first text is compared; a failed save may add more boxes.
    EXPECT_EQ(texts[0], "Do you want to save the current project?");
    EXPECT_EQ(FileExists(path), c.written);
  }
  workspace_->project.Saved = true;
  // A saved project needs no question, so no box opens.
  EXPECT_TRUE(window_->QuerySave());  // nothing to ask
}

TEST_F(MainWindowTest, SettingsSurviveARestart) {
  window_->resize(900, 700);
  window_->show();
  window_->Action("Generatedebuglog1")->setChecked(true);
  auto* splitter = window_->findChild<QSplitter*>("Panel1");
  splitter->setSizes({250, 350});
  // Read back, since the splitter may adjust the sizes it was given.
  const int upper = splitter->sizes()[0];
  window_->SaveSettings();
  // A new window over a new workspace, with the same settings folder, stands for a restart.
  NewWindow();
  window_->show();
  EXPECT_TRUE(window_->Action("Generatedebuglog1")->isChecked());
  EXPECT_EQ(window_->findChild<QSplitter*>("Panel1")->sizes()[0], upper);
  // The settings file is named VEXLODE in the user scope set up in SetUp; the checked state is
  // kept under the FORM group.
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, "VEXLODE");
  EXPECT_TRUE(settings.value("FORM/Generatedebuglog1.Checked").toBool());
}

// Pages of a PDF, counted by poppler's pdfinfo.
int PdfPages(const QString& path) {
  // Needs pdfinfo on the path; without it, or with no "Pages:" line, the result is -1.
  QProcess info;
  info.start("pdfinfo", {path});
  info.waitForFinished();
  const QString out = QString::fromUtf8(info.readAllStandardOutput());
  for (const QString& line : out.split('\n')) {
    if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
  }
  return -1;
}

TEST_F(MainWindowTest, PrintingPreviewsAndTheTableToPdfPaginatesByLineCount) {
  const QString pdf = QString::fromStdString(folder_.path() + "out.pdf");
  // The print setup is replaced so printing writes a PDF file instead of asking for a printer;
  // returning true lets printing go on.
  window_->SetPrintSetup([&pdf](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    return true;
  });
  std::string report;
  for (int i = 1; i <= 100; ++i) report += "Report line " + std::to_string(i) + "\r\n";
  workspace_->project.ReportDetail = "<Field>\r\n";
  workspace_->project.ReportSQL = "SELECT * FROM datatable";
  // 100 report lines at 66 lines a page make 2 pages: 66 and 34.
  workspace_->project.LineCount = 66;
  workspace_->table.Reset();
  for (int i = 1; i <= 100; ++i) {
    workspace_->table.SetValue(workspace_->table.AppendRow(), 0, "line " + std::to_string(i));
  }
  window_->Pages()->setCurrentIndex(kReportPreviewPage);
  // Each of the 100 rows gives one detail line in the preview.
  ASSERT_EQ(window_->ReportPreview()->lines(), 100);
  window_->Print();
  EXPECT_EQ(PdfPages(pdf), 2);

  workspace_->project.LineCount = 10;
  // 20 rows at 8 a page under headings and rule make 3 pages: 8, 8 and 4.
  FillTable(20);
  window_->Pages()->setCurrentIndex(kDataTablePage);
  window_->Print();
  EXPECT_EQ(PdfPages(pdf), 3);  // 8 rows under headings and rule on each page

  window_->SetPrintSetup([](QPrinter&) { return false; });  // cancelled: nothing printed
  // The file is removed first, so its absence shows that nothing was printed.
  std::remove(pdf.toStdString().c_str());
  window_->Print();
  EXPECT_FALSE(FileExists(pdf.toStdString()));
}

TEST_F(MainWindowTest, ExportDialogWritesTheTableAndSaysSo) {
  FillTable(2);
  const std::string csv = folder_.path() + "out.csv";
  next_file_ = QString::fromStdString(csv);
  {
    answerer_.button = QMessageBox::Ok;
    window_->ExportDataTableCommand();
    EXPECT_EQ(answerer_.Take(),
              std::vector<QString>{QString::fromStdString("File " + csv + " exported successfully!")});
  }
  // The CSV quotes every value and ends each line with CRLF, heading line first.
  EXPECT_EQ(LoadTextFile(csv), "\"Name\",\"Amount\"\r\n\"a0\",\"1\"\r\n\"a1\",\"2\"\r\n");
  ASSERT_FALSE(requests_.empty());
  EXPECT_EQ(requests_.back().title, "Export data...");
  // The chooser's title and its list of formats come from the export command.
  EXPECT_TRUE(requests_.back().filter.contains("Portable Data Format  (*.pdf)"));

  // An extension matching no format gives one message that is not the success message.
  next_file_ = QString::fromStdString(folder_.path() + "out.nope");
  answerer_.button = QMessageBox::Ok;
  window_->ExportDataTableCommand();
  const std::vector<QString> texts = answerer_.Take();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_FALSE(texts[0].contains("successfully"));
}

TEST_F(MainWindowTest, LoadInputFileBesideTheProjectKeepsTheBareName) {
  // Writes three lines to input.txt in the project's own folder.
  WriteNumberedJob(folder_.path(), 3);
  workspace_->project.Filename = folder_.path() + "job.vxj";
  workspace_->project.Saved = true;
  next_file_ = QString::fromStdString(folder_.path() + "input.txt");
  window_->LoadInputFile();
  // Beside the project the name is kept without its folder; the lower page's caption shows the
  // same name.
  EXPECT_EQ(workspace_->project.ReportName, "input.txt");
  EXPECT_EQ(window_->LowerPages()->tabText(0), "input.txt");
  EXPECT_EQ(window_->InputEditor()->lines(), 3);
  // Loading input changes the project, so it is no longer saved.
  EXPECT_FALSE(workspace_->project.Saved);
  EXPECT_EQ(requests_.back().title, "Open report...");
}

TEST_F(MainWindowTest, ALargeLoadedReportShowsWholeAndFindReachesItsLastLine) {
  // Over a megabyte, with a NUL and an accented byte on the way: the editor holds every line
  // as the report has it.
  std::string report;
  QString expected;
  // 30000 lines, then "THE END word" without a line end, which makes 30001 lines.
  for (int i = 0; i < 30000; ++i) {
    std::string line = "Line " + std::to_string(i) + " of a report loaded in one piece";
    // 14 bytes: a NUL, the 12 characters of "after a NUL " and the byte 0xE9.
    if (i == 7) line += std::string("\0after a NUL \xE9", 14);
    report += line + "\r\n";
    expected += ToQt(line) + "\n";
  }
  report += "THE END word";
  expected += "THE END word";
  SaveTextFile(report, folder_.path() + "big.txt");
  next_file_ = QString::fromStdString(folder_.path() + "big.txt");
  window_->LoadInputFile();
  QsciScintilla* editor = window_->InputEditor();
  EXPECT_TRUE(window_->statusBar()->currentMessage().startsWith("30001 lines loaded from big.txt"))
      << window_->statusBar()->currentMessage().toStdString();
  ASSERT_EQ(editor->lines(), 30001);
  const char* held = reinterpret_cast<const char*>(
      editor->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
  // The editor's own buffer is compared byte for byte with the expected text in UTF-8, LF line
  // ends included, so no line is cut at the NUL.
  EXPECT_EQ(QByteArray(held, editor->length()), expected.toUtf8());
  // The loaded report can't be edited and leaves no undo history.
  EXPECT_TRUE(editor->isReadOnly());
  EXPECT_FALSE(editor->isUndoAvailable());

  auto selection = [editor] {
    int l1, i1, l2, i2;
    editor->getSelection(&l1, &i1, &l2, &i2);
    return std::vector<int>{l1, i1, l2, i2};
  };
  window_->Find();
  window_->Finder()->SetText("WORD");
  emit window_->Finder()->FindNext();
  EXPECT_EQ(selection(), std::vector<int>({30000, 8, 30000, 12}));
  window_->FindNext();  // beeps, starts again from the top and finds the same place
  EXPECT_EQ(selection(), std::vector<int>({30000, 8, 30000, 12}));
  window_->Finder()->SetText("after a NUL");
  window_->Find();
  emit window_->Finder()->FindNext();
  EXPECT_EQ(selection(), std::vector<int>({7, 39, 7, 50}));
  EXPECT_EQ(editor->selectedText(), "after a NUL");
  EXPECT_TRUE(answerer_.Take().empty());
}

TEST_F(MainWindowTest, NewProjectEmptiesEverythingAfterAsking) {
  OpenExample();
  window_->Analyze();
  ASSERT_GT(window_->InputEditor()->lines(), 1);
  // No leaves the project unsaved and goes on with the new one.
  answerer_.button = QMessageBox::No;
  window_->NewProjectCommand();
  EXPECT_EQ(answerer_.Take().size(), 1u);  // the analyze run left the project unsaved
  EXPECT_EQ(window_->InputEditor()->text(), "");
  EXPECT_EQ(window_->LowerPages()->tabText(0), "Input File");  // before a report is loaded
  // A new project's grid has one column and no rows, and the window returns to the setup page.
  EXPECT_EQ(window_->Grid()->model()->columnCount(), 1);
  EXPECT_EQ(window_->Grid()->model()->rowCount(), 0);
  EXPECT_EQ(window_->Pages()->currentIndex(), kSetupPage);
  EXPECT_TRUE(workspace_->project.Saved);
}

// A project made in the window lays PDF pages out; one read from a file keeps its own choice.
TEST_F(MainWindowTest, ANewProjectReadsPdfsLaidOut) {
  OpenExample();
  // The example project file keeps its own choice, drawn pages.
  EXPECT_EQ(workspace_->project.PdfReading, kPdfDrawn);
  window_->NewProjectCommand();
  EXPECT_EQ(workspace_->project.PdfReading, kPdfLayout);
}

class UndoTest : public MainWindowTest {
 protected:
  // The window is shown and waited on until active, since key presses go to the focused control;
  // trap 0 is chosen and the workbench synchronized with it.
  void SetUp() override {
    MainWindowTest::SetUp();
    OpenExample();
    window_->show();
    QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    traps_ = static_cast<QListWidget*>(window_->Workbench()->TrapList());
    traps_->setFocus();
    traps_->setCurrentRow(0);
    window_->Workbench()->Synchronize();
  }
  TProject& project() { return workspace_->project; }
  QString Status() { return window_->statusBar()->currentMessage(); }
  // A key as the user presses it on the focused control (shortcuts included).
  void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // A key click on the focused control, so shortcuts of the window apply as for a user.
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
  }

  QListWidget* traps_ = nullptr;
};

TEST_F(UndoTest, TrapListKeysAndDeleteSayWhatTheyDidAndAreUndoneAndRedone) {
  const TProject before = project();
  const std::string first = before.Traps[0].TrapName;
  EXPECT_FALSE(window_->Action("Undo1")->isEnabled());

  // The trap list takes Ctrl+A for its own command and reports it in the status bar.
  Press(Qt::Key_A, Qt::ControlModifier);  // the list's "Case compare", not "Select all"
  EXPECT_NE(project().Traps[0].CaseCompare, before.Traps[0].CaseCompare);
  EXPECT_EQ(Status(), "\"Case compare\" of trap \"" + ToQt(first) + "\" (Ctrl+Z undoes it)");
  Press(Qt::Key_Delete);
  EXPECT_EQ(project().TrapCount, before.TrapCount - 1);
  EXPECT_EQ(Status(), "Deleting trap \"" + ToQt(first) + "\" (Ctrl+Z undoes it)");
  // The undo action's state is checked only after a refresh.
  window_->RefreshNow();
  EXPECT_TRUE(window_->Action("Undo1")->isEnabled());

  // The last step, the deletion, is undone first; the trap returns at its place with its fields.
  Press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(project().TrapCount, before.TrapCount);
  EXPECT_EQ(project().Traps[0].TrapName, first);
  EXPECT_EQ(project().Traps[0].Fields[0], before.Traps[0].Fields[0]);
  EXPECT_EQ(Status(), "Undone: deleting trap \"" + ToQt(first) + "\"");
  EXPECT_EQ(traps_->count(), before.TrapCount);
  EXPECT_EQ(traps_->item(0)->text(), ToQt(first));
  // The Edit menu action undoes the earlier step, the case compare change; the definition then
  // equals the start, yet the project is marked unsaved.
  window_->Action("Undo1")->trigger();  // the Edit menu
  EXPECT_EQ(project().Traps[0].CaseCompare, before.Traps[0].CaseCompare);
  EXPECT_TRUE(SameDefinition(project(), before));
  EXPECT_FALSE(project().Saved);

  // Ctrl+Y redoes the case compare change; Ctrl+Shift+Z then redoes the deletion.
  Press(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_NE(project().Traps[0].CaseCompare, before.Traps[0].CaseCompare);
  EXPECT_EQ(project().TrapCount, before.TrapCount);
  Press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(project().TrapCount, before.TrapCount - 1);
  EXPECT_EQ(Status(), "Redone: deleting trap \"" + ToQt(first) + "\"");
}

TEST_F(UndoTest, TypedTextInAnEditorIsUndoneAsOneStepOfTheProject) {
  const std::string detail = project().ReportDetail;
  window_->Pages()->setCurrentIndex(kReportEditorPage);
  auto* page = static_cast<BandEditorPage*>(window_->Page(kReportEditorPage));
  // Band 3 is the detail band; typing into it changes the project's ReportDetail at once.
  QPlainTextEdit* band = page->Band(3);  // "=== Detail ===="
  band->setFocus();
  band->moveCursor(QTextCursor::Start);
  QTest::keyClicks(band, "XYZ");
  ASSERT_EQ(project().ReportDetail.substr(0, 3), "XYZ");
  // Ctrl+Z in the editor goes to the project's history, not to the editor's own.
  Press(Qt::Key_Z, Qt::ControlModifier);
  // One Ctrl+Z undoes all three typed letters as one project step and updates the band too.
  EXPECT_EQ(project().ReportDetail, detail);
  EXPECT_EQ(Status(), "Undone: report detail band");
  EXPECT_NE(band->toPlainText().left(3), "XYZ");
  Press(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(project().ReportDetail.substr(0, 3), "XYZ");
  EXPECT_EQ(band->toPlainText().left(3), "XYZ");
}

TEST_F(UndoTest, OpeningAProjectStartsAFreshHistory) {
  // Deletes trap 0 so the history is not empty before the project is opened.
  Press(Qt::Key_Delete);
  project().Saved = true;
  OpenExample();
  window_->RefreshNow();
  // After opening, both the undo action and the Undo command show an empty history.
  EXPECT_FALSE(window_->Action("Undo1")->isEnabled());
  window_->Undo();
  EXPECT_EQ(Status(), "Nothing to undo");
}

TEST_F(MainWindowTest, DesktopKeysAndOneLetterPerMenuItem) {
  EXPECT_EQ(window_->Action("New1")->shortcut(), QKeySequence(QKeySequence::New));
  EXPECT_EQ(window_->Action("Open1")->shortcut(), QKeySequence("Ctrl+O"));
  EXPECT_EQ(window_->Action("Save1")->shortcut(), QKeySequence("Ctrl+S"));
  EXPECT_EQ(window_->Action("Undo1")->shortcut(), QKeySequence("Ctrl+Z"));
  EXPECT_EQ(window_->Action("Redo1")->shortcuts(),
            QList<QKeySequence>({QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}));
  // Every menu, submenus included, is checked; separators and items opening submenus are skipped.
  for (QMenu* menu : window_->menuBar()->findChildren<QMenu*>()) {
    std::map<QChar, QString> letters;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator() || action->menu()) continue;
      const QString text = action->text();
      const int amp = text.indexOf('&');
      ASSERT_GE(amp, 0) << "no letter: " << text.toStdString();
      // The letter after the ampersand, in lower case, must be unique within its menu.
      const QChar letter = text[amp + 1].toLower();
      EXPECT_TRUE(letters.emplace(letter, text).second)
          << text.toStdString() << " shares its letter with "
          << letters[letter].toStdString() << " in " << menu->objectName().toStdString();
    }
  }
}

TEST_F(MainWindowTest, AnEmptyListShowsThatItHasTheFocus) {
  window_->show();
  QApplication::setActiveWindow(window_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  auto* traps = static_cast<QListWidget*>(window_->Workbench()->TrapList());
  ASSERT_EQ(traps->count(), 0);
  // The focus is moved off the empty list and events processed so the list repaints without focus.
  window_->Pages()->setFocus();
  QApplication::processEvents();
  const QImage unfocused = traps->grab().toImage();
  traps->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  ASSERT_TRUE(traps->hasFocus());
  // The empty list, once focused, must paint differently from when it was not.
  EXPECT_NE(traps->grab().toImage(), unfocused);
}

}  // namespace
}  // namespace vexlode
