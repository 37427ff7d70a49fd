/*
 * The program's main window: it builds eleven tabbed workspace pages, the menus and the toolbar,
 * and sends every command to the shared Workspace, which holds the project, the loaded input, the
 * data table and the previews. Loading an input file and generating a preview run on a worker
 * thread while a nested QEventLoop keeps the window answering; an analyze run stays on this thread
 * and answers events through the workspace's interface. The busy flags (in_run_, searching_,
 * loading_input_, generating_ and workspace_.analyzing) switch commands off, and a 100 ms timer
 * lets UpdateCommands follow them. Project edits reach RecordChange through MarkUnsaved or
 * SampleChanged, and Undo and Redo restore through ShowRestoredProject. Each preview is cached
 * against the table version and the project definition; TableReplaced drops both caches, and
 * loading_ mutes change signals while the window fills its own editors.
 */
#include "window/main_window.h"

#include <Qsci/qsciscintilla.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "export/export_data_table.h"
#include "extract/analyze.h"
#include "input/load_input.h"
#include "project/project_file.h"
#include "project/workspace.h"
#include "report/report_generator.h"
#include "table/data_table.h"
#include "table/summaries.h"
#include "util/error.h"
#include "util/line_list.h"
#include "util/text_utils.h"
#include "util/windows_1252.h"
#include "window/band_editor_page.h"
#include "window/clipboard.h"
#include "window/data_table_model.h"
#include "window/editor_document.h"
#include "window/find_dialog.h"
#include "window/import_table_dialog.h"
#include "window/focus_frame.h"
#include "window/internal_query_page.h"
#include "window/preferences_dialog.h"
#include "window/printing.h"
#include "window/qt_interface.h"
#include "window/qt_text.h"
#include "window/query_editor_page.h"
#include "window/script_page.h"
#include "window/setup_workbench.h"
#include "window/user_query_page.h"
#include "window/workspace_page.h"

namespace vexlode {

namespace {

// Indexed by the page constants, so the order must follow their values. Each caption is both a
// tab's text and its page's accessible name; RefreshTitles later replaces the Data Table and User
// Query tab texts with ones that carry counts.
constexpr const char* kPageCaptions[kPageCount] = {
    "Setup",         "Scripts",       "Query",         "User Query",
    "Data Table",    "Report Editor", "Report Query",  "Report Preview",
    "Export Editor", "Export Query",  "Export Preview"};

// The sample page's indicators for the text a sample run cut.
constexpr int kCutTextIndicator = 8;
constexpr int kCutUnderlineIndicator = 9;

// The export dialog's filter in Qt's form: the core's "description|patterns|..." pairs, with
// the patterns of one entry separated by blanks.
QString ExportFilter() {
  // Only the first part of each pair is kept, with its semicolons turned into blanks, and the kept
  // parts are joined with Qt's ";;" separator. For example "Text (*.txt;*.csv)|*.txt;*.csv"
  // becomes "Text (*.txt *.csv)". The i + 1 bound drops a trailing part that has no partner.
  const QStringList parts = ToQt(ExportDialogFilter()).split('|');
  QStringList entries;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    entries << description.replace(';', ' ');
  }
  return entries.join(";;");
}

// The pages with content of their own; Setup, the grid and the previews are built here.
WorkspacePage* CreatePage(int index, Workspace& workspace, QWidget* parent) {
  // An index without a class of its own, including the four pages BuildPages builds itself, gets a
  // plain WorkspacePage, so every page slot holds an object that the page loops can call.
  switch (index) {
    case kScriptsPage:
      return new ScriptPage(workspace, parent);
    case kQueryPage:
      return new InternalQueryPage(workspace, parent);
    case kUserQueryPage:
      return new UserQueryPage(workspace, parent);
    case kReportEditorPage:
      return new BandEditorPage(workspace, BandEditorKind::kReport, parent);
    case kReportQueryPage:
      return new QueryEditorPage(workspace, QueryEditorKind::kReport, parent);
    case kExportEditorPage:
      return new BandEditorPage(workspace, BandEditorKind::kExport, parent);
    case kExportQueryPage:
      return new QueryEditorPage(workspace, QueryEditorKind::kExport, parent);
    default:
      return new WorkspacePage(workspace, parent);
  }
}

QFont FixedFont() {
  // The monospace style hint lets Qt pick another fixed-pitch family when the named one is
  // missing; FitGridColumns and the grid's row height both rely on the pitch being fixed.
  QFont font("Courier New");
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPointSize(10);  // 13 pixels high on a 96 dpi screen
  return font;
}

QsciScintilla* MakeEditor(QWidget* parent, const QString& name, bool read_only) {
  // Margin 1 is given zero width, so no line-number strip shows. LF line ends and no wrapping keep
  // editor lines and columns equal to the text's own lines, which the search, the caret readout
  // and the sample indicators all count in.
  auto* editor = new QsciScintilla(parent);
  editor->setObjectName(name);
  editor->setAccessibleName(name);
  editor->setUtf8(true);
  editor->setFont(FixedFont());
  editor->setMarginWidth(1, 0);
  editor->setEolMode(QsciScintilla::EolUnix);
  editor->setWrapMode(QsciScintilla::WrapNone);
  editor->setReadOnly(read_only);
  return editor;
}

// The input page's caption: the report's name, or what the page is for before one is loaded.
QString InputCaption(const std::string& report_name) {
  return report_name.empty() ? QString("Input File") : ToQt(report_name);
}

// The lines of a list as one text for an editor (LF between lines, none after the last).
QString EditorText(const LineList& lines) {
  // For example, the lines "a" and "b" give "a\nb"; an empty list gives an empty text.
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text.push_back('\n');
    text.append(lines[i]);
  }
  return ToQt(text);
}

QString EditorText(const std::string& text) {
  // The text is split by LineList and joined again with LF, the line end the editors are set to in
  // MakeEditor.
  LineList lines;
  lines.SetText(text);
  return EditorText(lines);
}

void SetEditorText(QsciScintilla* editor, const QString& text) {
  // Scintilla refuses every change to a read-only document, setText included, so the flag is
  // lifted for the call and set back afterwards. The caret then goes back to the first line.
  const bool read_only = editor->isReadOnly();
  editor->setReadOnly(false);
  editor->setText(text);
  editor->setReadOnly(read_only);
  editor->setCursorPosition(0, 0);
  MatchAccessibilityToText(editor);
}


bool FocusWithin(QWidget* widget) {
  // True when the focus is on the widget itself or on any widget inside it; a null widget, or no
  // focus at all, gives false.
  QWidget* focus = QApplication::focusWidget();
  return widget != nullptr && focus != nullptr && (focus == widget || widget->isAncestorOf(focus));
}

// The focused control's own Copy, Cut, Paste or Select all, when it has one.
void InvokeOnFocus(const char* slot) {
  // The slot is called by name on whatever widget has the focus; a widget without such a slot is
  // left as it is, because invokeMethod finds no method to call.
  if (QWidget* focus = QApplication::focusWidget()) {
    QMetaObject::invokeMethod(focus, slot, Qt::DirectConnection);
  }
}

QString DefaultChooseFile(QWidget* parent, const MainWindow::FileRequest& request) {
  // Returns the first chosen path, or an empty string when the dialog is cancelled or nothing was
  // chosen; every caller treats the empty string as "do nothing".
  QFileDialog dialog(parent, request.title, QString(), request.filter);
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!request.confirm_overwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (!request.default_suffix.isEmpty()) dialog.setDefaultSuffix(request.default_suffix);
  if (request.save) {
    // The chosen format's extension is the default one.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
      // The suffix is taken from the first "(*." in the filter's text, up to the closing
      // parenthesis: "Text file (*.txt)" gives "txt". A filter without "(*." keeps the suffix set
      // before.
      const int at = f.lastIndexOf("(*.");
      if (at >= 0) dialog.setDefaultSuffix(f.mid(at + 3).chopped(1));
    });
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

// Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y belong to the project's history in every control of the
// window: an editor's own undo would take back its text behind the project's back, so that the
// two histories fell out of step. Only the loaded report's buffer, which is no part of the
// project, keeps its own.
class UndoKeyRouter : public QObject {
 public:
  // Parented to the window, so it is destroyed along with it. The constructor installs it on the
  // whole application, so it sees key events for every widget before they do.
  UndoKeyRouter(QMainWindow* window, QWidget* own_history)
      : QObject(window), window_(window), own_history_(own_history) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // A widget that accepts ShortcutOverride keeps the key as its own key press; ignoring the
    // event and eating it here lets the Edit menu's Undo or Redo shortcut fire instead.
    if (event->type() != QEvent::ShortcutOverride) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Widgets in other windows, such as the find dialog, keep their own keys.
    if (!widget || widget->window() != window_) return false;
    // The input editor and anything inside it keep their own Ctrl+Z handling; Undo and Redo below
    // also pass those keys to it when it has the focus and is writable.
    if (widget == own_history_ || own_history_->isAncestorOf(widget)) return false;
    // The key and its modifiers together, so that Ctrl+Shift+Z is compared as one sequence.
    const QKeySequence key(static_cast<QKeyEvent*>(event)->keyCombination());
    for (const char* history_key : {"Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+Y"}) {
      if (key == QKeySequence(history_key)) {
        event->ignore();  // the Edit menu's shortcut takes it
        return true;
      }
    }
    return false;
  }

 private:
  QMainWindow* window_;
  QWidget* own_history_;
};

}  // namespace

MainWindow::MainWindow(Workspace& workspace, QWidget* parent)
    : QMainWindow(parent), workspace_(workspace) {
  setObjectName("MainWindow");
  setAccessibleName("Vexlode");
  setWindowIcon(QIcon::fromTheme("vexlode", QIcon::fromTheme("x-office-spreadsheet")));
  // The window's interface becomes the workspace's, so messages and status text from the core show
  // in this window; the destructor hands the workspace back to its silent interface.
  ui_ = std::make_unique<QtInterface>(this, statusBar());
  workspace_.ui = ui_.get();
  // Every file request and print setup goes through these two function members instead of opening
  // the dialogs directly.
  choose_file_ = [this](const FileRequest& request) { return DefaultChooseFile(this, request); };
  print_setup_ = [this](QPrinter& printer) {
    QPrintDialog dialog(&printer, this);
    return dialog.exec() == QDialog::Accepted;
  };
  // The preview whose page shows is generated again at the end of an analyze run.
  workspace_.preview_refresh = [this](Workspace&) {
    if (pages_->currentIndex() == kReportPreviewPage) RefreshPreview(kReportPreviewPage);
    if (pages_->currentIndex() == kExportPreviewPage) RefreshPreview(kExportPreviewPage);
  };

  // The order is needed: the menus and toolbar must exist before LoadSettings and UpdateCommands
  // look up their actions by name, and the undo router below needs the input editor that
  // BuildPages creates.
  BuildPages();
  BuildMenus();
  BuildToolBar();
  for (QAbstractItemView* view : findChildren<QAbstractItemView*>()) ShowFocusWhenEmpty(view);
  qApp->installEventFilter(new UndoKeyRouter(this, input_editor_));
  statusBar()->setAccessibleName("Status bar");
  find_dialog_ = new FindDialog(this);
  // Find next from the dialog goes on after the last match when there is one; otherwise it starts
  // from the caret or the selection.
  connect(find_dialog_, &FindDialog::FindNext, this, [this] { SearchFrom(has_match_); });

  // Which commands are live depends on the focus and on the clipboard, which send this window no
  // signal, so UpdateCommands runs every 100 ms as well as after each command.
  command_timer_ = new QTimer(this);
  command_timer_->setInterval(100);
  connect(command_timer_, &QTimer::timeout, this, &MainWindow::UpdateCommands);
  command_timer_->start();
  // Not started here: StartRefresh starts it.
  refresh_timer_ = new QTimer(this);
  refresh_timer_->setInterval(100);
  connect(refresh_timer_, &QTimer::timeout, this, &MainWindow::RefreshTitles);

  // Wide enough for the eleven page tabs side by side; the settings file may give another size.
  resize(1200, 780);
  // Setting index 0 on a tab widget whose current index is already 0 emits no currentChanged, so
  // the Setup page is entered by a direct call.
  LoadSettings();
  pages_->setCurrentIndex(kSetupPage);
  EnterPage(kSetupPage);
  ProjectReplaced();
  RefreshNow();
}

MainWindow::~MainWindow() {
  // The workspace outlives the window: the preview callback captures this window and must be
  // cleared, and the workspace's interface is put back only when it still points to this window's.
  workspace_.preview_refresh = nullptr;
  if (workspace_.ui == ui_.get()) workspace_.ui = &workspace_.silent_ui;
}

void MainWindow::BuildPages() {
  pages_ = new QTabWidget(this);
  pages_->setObjectName("Tab");
  pages_->setAccessibleName("Workspace pages");
  for (int i = 0; i < kPageCount; ++i) {
    // These four pages get their content in the rest of this method, so they start as plain pages.
    WorkspacePage* page =
        i == kSetupPage || i == kDataTablePage || i == kReportPreviewPage || i == kExportPreviewPage
            ? new WorkspacePage(workspace_, pages_)
            : CreatePage(i, workspace_, pages_);
    page->setObjectName(QString("Page%1").arg(i));
    page->setAccessibleName(kPageCaptions[i]);
    page_widgets_[static_cast<size_t>(i)] = page;
    // Each page reports its edits through one signal; MarkUnsaved turns them into an unsaved flag
    // and a history step.
    connect(page, &WorkspacePage::Edited, this, &MainWindow::MarkUnsaved);
    pages_->addTab(page, kPageCaptions[i]);
  }

  // Setup: the workbench above, the lower notebook with the input, the sample data and the log.
  auto* setup_layout = new QVBoxLayout(Page(kSetupPage));
  setup_layout->setContentsMargins(0, 0, 0, 0);
  setup_splitter_ = new QSplitter(Qt::Vertical, Page(kSetupPage));
  setup_splitter_->setObjectName("Panel1");
  workbench_ = new SetupWorkbench(workspace_, setup_splitter_);
  workbench_->setAccessibleName("Traps and fields");
  lower_pages_ = new QTabWidget(setup_splitter_);
  lower_pages_->setObjectName("Tab2");
  lower_pages_->setAccessibleName("Input pages");
  // MakeEditor gave each editor its caption as both object name and accessible name; only the
  // object name is replaced afterwards.
  input_editor_ = MakeEditor(lower_pages_, "Input File", true);
  input_editor_->setObjectName("M");
  sample_editor_ = MakeEditor(lower_pages_, "User Sample data", false);
  sample_editor_->setObjectName("Sample");
  sample_editor_->setTabWidth(8);
  // What a sample run cut is shown red and underlined.
  sample_editor_->indicatorDefine(QsciScintilla::TextColorIndicator, kCutTextIndicator);
  sample_editor_->setIndicatorForegroundColor(Qt::red, kCutTextIndicator);
  sample_editor_->indicatorDefine(QsciScintilla::PlainIndicator, kCutUnderlineIndicator);
  sample_editor_->setIndicatorForegroundColor(Qt::red, kCutUnderlineIndicator);
  log_editor_ = MakeEditor(lower_pages_, "Log", true);
  log_editor_->setObjectName("Log");
  // The tab order matters: SearchEditor and LowerPageChanged take index 0 as the input, 1 as the
  // sample data and 2 as the log. The input tab's caption is set by ProjectReplaced and
  // LoadInputFile.
  lower_pages_->addTab(input_editor_, "");
  lower_pages_->addTab(sample_editor_, "User Sample data");
  lower_pages_->addTab(log_editor_, "Log");
  setup_splitter_->addWidget(workbench_);
  setup_splitter_->addWidget(lower_pages_);
  // The upper area keeps its height when the window is resized; the lower notebook takes the rest.
  setup_splitter_->setStretchFactor(0, 0);
  setup_splitter_->setStretchFactor(1, 1);
  setup_splitter_->setSizes({330, 300});
  setup_layout->addWidget(setup_splitter_);
  // The workbench's sample source follows the lower tab; LowerPageChanged switches it between the
  // input and the sample data.
  workbench_->SetSampleSources(input_editor_, sample_editor_);
  workbench_->SetCurrentSampleSource(input_editor_);
  connect(workbench_, &SetupWorkbench::Edited, this, &MainWindow::MarkUnsaved);
  connect(workbench_, &SetupWorkbench::Status, this, &MainWindow::ShowStatusText);
  connect(lower_pages_, &QTabWidget::currentChanged, this, &MainWindow::LowerPageChanged);
  connect(sample_editor_, &QsciScintilla::textChanged, this, &MainWindow::SampleChanged);
  // The input readout writes "Y:" without a blank after it; the sample and log readouts write "Y:
  // ".
  connect(input_editor_, &QsciScintilla::cursorPositionChanged, this,
          [this] { ShowCaret(input_editor_, false); });
  connect(sample_editor_, &QsciScintilla::cursorPositionChanged, this,
          [this] { ShowCaret(sample_editor_, true); });
  connect(log_editor_, &QsciScintilla::cursorPositionChanged, this,
          [this] { ShowCaret(log_editor_, true); });

  // Data Table: the grid over the table itself.
  auto* grid_layout = new QVBoxLayout(Page(kDataTablePage));
  grid_layout->setContentsMargins(0, 0, 0, 0);
  grid_ = new QTableView(Page(kDataTablePage));
  grid_->setObjectName("G");
  grid_->setAccessibleName("Data table");
  // The model reads workspace_.table directly; Sync, Suspend and Resume are how the window tells
  // it that the table changed.
  grid_model_ = new DataTableModel(workspace_.table, grid_);
  grid_->setModel(grid_model_);
  grid_->setFont(FixedFont());
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  grid_->setWordWrap(false);
  // Fixed row heights: a million rows cost the header nothing per row.
  grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Four pixels above the font's height, e.g. a 16-pixel font gives 20-pixel rows.
  grid_->verticalHeader()->setDefaultSectionSize(QFontMetrics(FixedFont()).height() + 4);
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // A click on a column title orders the rows shown; the table keeps its order.
  grid_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  grid_->setSortingEnabled(true);
  // A changed table shows in its own order again: the title that ordered the rows says so too.
  connect(grid_model_, &QAbstractItemModel::modelReset, this, [this] {
    grid_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  });
  grid_layout->addWidget(grid_);
  // The view's row goes through TableRow because a click on a title may have reordered the rows
  // shown; the table's current row is kept in the table's own order.
  connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid()) {
              workspace_.table.set_current_row(grid_model_->TableRow(current.row()));
            }
          });

  // The two previews, each with its position line below.
  auto make_preview = [this](int page, const QString& name, QLabel*& position) {
    auto* layout = new QVBoxLayout(Page(page));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QsciScintilla* editor = MakeEditor(Page(page), name, true);
    position = new QLabel(Page(page));
    position->setAccessibleName(name + " position");
    layout->addWidget(editor, 1);
    layout->addWidget(position);
    QLabel* label = position;
    connect(editor, &QsciScintilla::cursorPositionChanged, label, [label](int line, int index) {
      label->setText(QString("X: %1, Y: %2").arg(index + 1).arg(line + 1));
    });
    return editor;
  };
  report_preview_ = make_preview(kReportPreviewPage, "Report preview", report_position_);
  report_preview_->setObjectName("Preview");
  export_preview_ = make_preview(kExportPreviewPage, "Export preview", export_position_);
  export_preview_->setObjectName("ExportPreview");

  setCentralWidget(pages_);
  connect(pages_, &QTabWidget::currentChanged, this, &MainWindow::EnterPage);
}

QAction* MainWindow::AddAction(QMenu* menu, const QString& name, const QString& caption,
                               const QKeySequence& shortcut) {
  // Each action is a child of the window with an object name, which is how Action finds it again;
  // names must therefore be unique across menus and toolbar.
  auto* action = new QAction(caption, this);
  action->setObjectName(name);
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  menu->addAction(action);
  return action;
}

void MainWindow::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setAccessibleName("Menu bar");
  auto add_menu = [this, bar](const QString& name, const QString& caption) {
    QMenu* menu = bar->addMenu(caption);
    menu->setObjectName(name);
    // The mnemonic marker is dropped from the accessible name: "&File" is read as "File".
    menu->setAccessibleName(QString(caption).remove('&'));
    return menu;
  };
  QMenu* file = add_menu("File1", "&File");
  connect(AddAction(file, "New1", "&New", QKeySequence::New), &QAction::triggered, this,
          &MainWindow::NewProjectCommand);
  connect(AddAction(file, "Open1", "&Open Project...", QKeySequence::Open), &QAction::triggered, this,
          &MainWindow::OpenProject);
  connect(AddAction(file, "Save1", "&Save Project", QKeySequence::Save), &QAction::triggered, this,
          &MainWindow::SaveProject);
  connect(AddAction(file, "Saveas1", "Save Project &as..."), &QAction::triggered, this,
          &MainWindow::SaveProjectAs);
  file->addSeparator();
  connect(AddAction(file, "Savereportas1", "Save &report as..."), &QAction::triggered, this,
          &MainWindow::SaveReportAs);
  connect(AddAction(file, "Exportfile1", "&Export file...", QKeySequence("Ctrl+E")),
          &QAction::triggered, this, &MainWindow::ExportFile);
  connect(AddAction(file, "Print1", "&Print"), &QAction::triggered, this, &MainWindow::Print);
  file->addSeparator();
  connect(AddAction(file, "Exit1", "E&xit"), &QAction::triggered, this, &QWidget::close);

  QMenu* edit = add_menu("Edit1", "&Edit");
  QAction* undo = AddAction(edit, "Undo1", "&Undo", QKeySequence("Ctrl+Z"));
  connect(undo, &QAction::triggered, this, &MainWindow::Undo);
  QAction* redo = AddAction(edit, "Redo1", "&Redo");
  // The same three keys that UndoKeyRouter takes away from the other controls.
  redo->setShortcuts({QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")});
  connect(redo, &QAction::triggered, this, &MainWindow::Redo);
  edit->addSeparator();
  connect(AddAction(edit, "Cut1", "Cu&t", QKeySequence("Ctrl+X")), &QAction::triggered, this,
          &MainWindow::Cut);
  connect(AddAction(edit, "Copy1", "&Copy", QKeySequence("Ctrl+C")), &QAction::triggered, this,
          &MainWindow::Copy);
  connect(AddAction(edit, "Paste1", "&Paste", QKeySequence("Ctrl+V")), &QAction::triggered, this,
          &MainWindow::Paste);
  connect(AddAction(edit, "Selectall1", "Select &all", QKeySequence("Ctrl+A")), &QAction::triggered,
          this, &MainWindow::SelectAll);
  edit->addSeparator();
  connect(AddAction(edit, "Find1", "&Find", QKeySequence("Ctrl+F")), &QAction::triggered, this,
          &MainWindow::Find);
  connect(AddAction(edit, "Findnext1", "Find &next", QKeySequence("F3")), &QAction::triggered, this,
          &MainWindow::FindNext);

  QMenu* data = add_menu("Data1", "&Data");
  connect(AddAction(data, "Calculatesummaries1", "Calculate &summaries", QKeySequence("Ctrl+T")),
          &QAction::triggered, this, &MainWindow::CalculateSummariesCommand);
  connect(AddAction(data, "Exportdata1", "&Export to file...", QKeySequence("Ctrl+Shift+E")),
          &QAction::triggered, this, &MainWindow::ExportDataTableCommand);

  QMenu* project = add_menu("Project1", "&Project");
  connect(AddAction(project, "Loadinputfile1", "&Load input file...", QKeySequence("Ctrl+I")),
          &QAction::triggered, this, &MainWindow::LoadInputFile);
  project->addSeparator();
  connect(AddAction(project, "Analyze1", "&Analyze", QKeySequence("Alt+A")), &QAction::triggered,
          this, &MainWindow::Analyze);
  connect(
      AddAction(project, "Analyzesampledata1", "Analyze &sample data", QKeySequence("Ctrl+Alt+A")),
      &QAction::triggered, this, &MainWindow::AnalyzeSample);
  // A checkable switch with no slot: RunAnalyze reads it for each run, and the settings file keeps
  // it between sessions.
  QAction* debug = AddAction(project, "Generatedebuglog1", "&Generate debug log");
  debug->setCheckable(true);
  project->addSeparator();
  connect(AddAction(project, "Preferences1", "&Preferences..."), &QAction::triggered, this,
          &MainWindow::Preferences);

  QMenu* sql = add_menu("SQL1", "&SQL");
  // The SQL, Report and Export items call the current page's own methods; UpdateCommands enables
  // each menu only on the pages that set its page flag in EnterPage.
  connect(AddAction(sql, "LoadSQL1", "&Load..."), &QAction::triggered, this,
          [this] { Page(pages_->currentIndex())->LoadSql(); });
  connect(AddAction(sql, "SaveSQL1", "&Save as..."), &QAction::triggered, this,
          [this] { Page(pages_->currentIndex())->SaveSqlAs(); });
  QMenu* report = add_menu("Report1", "&Report");
  connect(AddAction(report, "LoadReportLayout1", "&Load layout..."), &QAction::triggered, this,
          [this] { Page(pages_->currentIndex())->LoadLayout(); });
  connect(AddAction(report, "SaveReportLayout1", "&Save layout as..."), &QAction::triggered, this,
          [this] { Page(pages_->currentIndex())->SaveLayoutAs(); });
  QMenu* exp = add_menu("Export1", "E&xport");
  connect(AddAction(exp, "LoadExportLayout1", "&Load layout..."), &QAction::triggered, this,
          [this] { Page(pages_->currentIndex())->LoadLayout(); });
  connect(AddAction(exp, "SaveExportLayout1", "&Save layout as..."), &QAction::triggered, this,
          [this] { Page(pages_->currentIndex())->SaveLayoutAs(); });

  QMenu* windows = add_menu("Windows1", "&Windows");
  // Indexed like kPageCaptions, one shortcut per page.
  const char* keys[kPageCount] = {"Alt+1", "Alt+2",  "Alt+3", "Alt+4", "Alt+5", "Alt+6",
                                  "Alt+7", "Alt+F1", "Alt+8", "Alt+9", "Alt+F2"};
  // Each item its own letter, so that Alt+W and one letter always reach one page.
  const char* items[kPageCount] = {"&Setup",         "S&cripts",       "&Query",
                                   "&User Query",    "&Data Table",    "&Report Editor",
                                   "Rep&ort Query",  "Report &Preview", "&Export Editor",
                                   "E&xport Query",  "Export Pre&view"};
  for (int i = 0; i < kPageCount; ++i) {
    QAction* action =
        AddAction(windows, QString("Window%1").arg(i), items[i], QKeySequence(keys[i]));
    connect(action, &QAction::triggered, this, [this, i] { pages_->setCurrentIndex(i); });
  }

  QMenu* help = add_menu("Help1", "&Help");
  connect(AddAction(help, "Help2", "&Help", QKeySequence("F1")), &QAction::triggered, this,
          &MainWindow::Help);
  connect(AddAction(help, "VisitBrellwick1", "&Visit Brellwick"), &QAction::triggered, this,
          &MainWindow::VisitWebSite);
  connect(AddAction(help, "About1", "&About"), &QAction::triggered, this, &MainWindow::About);
}

QAction* MainWindow::AddTool(const QString& name, const QString& hint, const QString& icon) {
  // Themes differ in which of the freedesktop names they draw: each button names a fallback.
  const QStringList names = icon.split('|');
  QIcon image;
  // The first name that the theme draws wins; when none is drawn the icon stays null.
  for (const QString& name : names) {
    if (image.isNull()) image = QIcon::fromTheme(name);
  }
  QAction* action = toolbar_->addAction(image, hint);
  action->setObjectName(name);
  action->setToolTip(hint);
  action->setStatusTip(hint);
  return action;
}

void MainWindow::BuildToolBar() {
  toolbar_ = addToolBar("Toolbar");
  toolbar_->setObjectName("ToolBar1");
  toolbar_->setAccessibleName("Toolbar");
  toolbar_->setMovable(false);
  connect(AddTool("ToolNew", "New project", "document-new"), &QAction::triggered, this,
          &MainWindow::NewProjectCommand);
  connect(AddTool("ToolOpen", "Open project...", "document-open"), &QAction::triggered, this,
          &MainWindow::OpenProject);
  connect(AddTool("ToolSave", "Save project", "document-save"), &QAction::triggered, this,
          &MainWindow::SaveProject);
  connect(AddTool("ToolPrint", "Print", "document-print"), &QAction::triggered, this,
          &MainWindow::Print);
  toolbar_->addSeparator();
  connect(AddTool("ToolPreferences", "Project preferences...", "document-properties"),
          &QAction::triggered, this, &MainWindow::Preferences);
  connect(
      AddTool("ToolLoadInput", "Load input file...", "document-import|text-x-generic|insert-text"),
      &QAction::triggered, this, &MainWindow::LoadInputFile);
  toolbar_->addSeparator();
  connect(AddTool("ToolAnalyze", "Analyze", "media-playback-start"), &QAction::triggered, this,
          &MainWindow::Analyze);
  connect(AddTool("ToolAnalyzeSample", "Analyze sample data", "media-seek-forward"),
          &QAction::triggered, this, &MainWindow::AnalyzeSample);
  connect(AddTool("ToolStopAnalyze", "Stop analyze", "process-stop"), &QAction::triggered, this,
          &MainWindow::StopAnalyze);
  toolbar_->addSeparator();
  connect(
      AddTool("ToolExportData", "Export data table...", "document-export|document-send|send-to"),
      &QAction::triggered, this, &MainWindow::ExportDataTableCommand);
  // Each tool button speaks its hint to a screen reader.
  for (QAction* action : toolbar_->actions()) {
    if (QWidget* button = toolbar_->widgetForAction(action)) {
      button->setAccessibleName(action->toolTip());
    }
  }
}

// Searches all children of the window by object name; a name that is not found gives a null
// pointer.
QAction* MainWindow::Action(const QString& name) const { return findChild<QAction*>(name); }

QMenu* MainWindow::Menu(const QString& name) const { return menuBar()->findChild<QMenu*>(name); }

void MainWindow::LoadSettings() {
  // An INI file in the user's settings area; every value lives under the "FORM" group.
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, "VEXLODE");
  settings.beginGroup("FORM");
  if (settings.contains("Geometry")) restoreGeometry(settings.value("Geometry").toByteArray());
  // The upper area's height is applied once the splitter has its size (a splitter without one
  // would keep only the proportion).
  pending_panel1_height_ = settings.value("Panel1.Height", -1).toInt();
  setup_splitter_->installEventFilter(this);
  Action("Generatedebuglog1")
      ->setChecked(settings.value("Generatedebuglog1.Checked", false).toBool());
  // Both widths are kept even when no page uses them, so SaveSettings can write them back.
  sqll_width_ = settings.value("SQLL.Width", -1).toInt();
  panel11_width_ = settings.value("Panel11.Width", -1).toInt();
  auto* user_query = qobject_cast<UserQueryPage*>(Page(kUserQueryPage));
  if (user_query != nullptr && panel11_width_ > 0) user_query->SetListPanelWidth(panel11_width_);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Layout passes size the splitter up from small: the height is applied at the first size that
  // holds it with room for the lower notebook.
  if (watched == setup_splitter_ && event->type() == QEvent::Resize && pending_panel1_height_ > 0) {
    // For example, a splitter 700 pixels high with a 5-pixel handle gives 695; a stored height of
    // 330 fits since 695 is at least 370, so the sizes become 330 and 365 and the pending height
    // is cleared. The filter stays installed but does nothing after that.
    const int total = setup_splitter_->height() - setup_splitter_->handleWidth();
    if (total >= pending_panel1_height_ + 40) {
      setup_splitter_->setSizes({pending_panel1_height_, total - pending_panel1_height_});
      pending_panel1_height_ = -1;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::SaveSettings() const {
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, "VEXLODE");
  settings.beginGroup("FORM");
  settings.setValue("Geometry", saveGeometry());
  // The upper pane's height; an empty sizes list would give 0.
  settings.setValue("Panel1.Height", setup_splitter_->sizes().value(0));
  settings.setValue("Generatedebuglog1.Checked", Action("Generatedebuglog1")->isChecked());
  int sqll_width = sqll_width_;
  int panel11_width = panel11_width_;
  // The list fills its panel, so both widths are the panel's.
  if (auto* user_query = qobject_cast<UserQueryPage*>(Page(kUserQueryPage))) {
    sqll_width = panel11_width = user_query->ListPanelWidth();
  }
  if (sqll_width >= 0) settings.setValue("SQLL.Width", sqll_width);
  if (panel11_width >= 0) settings.setValue("Panel11.Width", panel11_width);
  // Written to the file before the window goes, rather than whenever QSettings would write it on
  // its own.
  settings.sync();
}

void MainWindow::ShowProject() { ProjectReplaced(); }

// Refreshes once at once as well, rather than leaving the titles stale until the first tick 100 ms
// later.
void MainWindow::StartRefresh() {
  refresh_timer_->start();
  RefreshTitles();
}

void MainWindow::ProjectReplaced() {
  // The preview caches are dropped first, since the new project comes with its own table.
  TableReplaced();
  // While set, MarkUnsaved and SampleChanged ignore the textChanged and Edited signals that
  // filling the editors sends, so showing a project marks nothing unsaved and records no history
  // step.
  loading_ = true;
  const TProject& p = workspace_.project;
  ShowInput();
  lower_pages_->setTabText(0, InputCaption(p.ReportName));
  SetEditorText(sample_editor_, EditorText(p.Sample));
  SetEditorText(log_editor_, QString());
  SetEditorText(report_preview_, QString());
  SetEditorText(export_preview_, QString());
  loading_ = false;
  has_match_ = false;
  // The grid reads the whole new table before the columns are measured.
  grid_model_->Sync(true);
  FitGridColumns();
  workbench_->ProjectChanged();
  for (WorkspacePage* page : page_widgets_) page->ProjectChanged();
  // A new or opened project starts its own history; showing it may pad its trap lines, which
  // is no change.
  history_.Reset(workspace_.project);
  pages_->setCurrentIndex(kSetupPage);
  // The trap list gets the focus, so the keyboard starts on the Setup page's upper area.
  if (QWidget* traps = workbench_->TrapList()) traps->setFocus();
  RefreshNow();
}

void MainWindow::ShowInput() {
  // The flag is saved and restored rather than cleared, because ProjectReplaced calls this while
  // already loading.
  const bool loading = loading_;
  loading_ = true;
  ShowLines(input_editor_, workspace_.input);
  loading_ = loading;
}

void MainWindow::ShowLog() {
  std::string text;
  // Lines are joined with LF, none after the last, as EditorText does.
  for (size_t i = 0; i < workspace_.debug_log.size(); ++i) {
    if (i > 0) text.push_back('\n');
    text.append(workspace_.debug_log[i]);
  }
  const bool loading = loading_;
  loading_ = true;
  SetEditorText(log_editor_, ToQt(text));
  loading_ = loading;
}

void MainWindow::FitGridColumns() {
  // The grid's font is fixed-pitch, so the widest text of a column is its longest one; only
  // that one is measured.
  const DataTable& table = workspace_.table;
  // The numeric fields' columns show their figures right-aligned and sort as numbers.
  std::vector<bool> numeric(static_cast<size_t>(table.ColumnCount()));
  // A column is numeric only when a project field of the same name is marked numeric; a column
  // with no matching field is shown as text.
  for (int c = 0; c < table.ColumnCount(); ++c) {
    const TField* field = FindField(workspace_.project, table.ColumnName(c));
    numeric[static_cast<size_t>(c)] = field != nullptr && field->Numeric;
  }
  grid_model_->SetNumericColumns(std::move(numeric));
  // The columns may be new, so no title stays marked as ordering the rows.
  grid_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  const QFontMetrics metrics(grid_->font());
  const QFontMetrics header_metrics(grid_->horizontalHeader()->font());
  for (int c = 0; c < table.ColumnCount(); ++c) {
    std::string_view longest;
    // Every row of every column is read, so the cost grows with rows times columns.
    for (size_t r = 0; r < table.RowCount(); ++r) {
      std::string_view value = table.Value(r, c);
      if (value.size() > longest.size()) longest = value;
    }
    const int width = std::max(header_metrics.horizontalAdvance(ToQt(table.ColumnName(c))),
                               metrics.horizontalAdvance(ToQt(longest)));
    // The wider of the title and the longest value, plus 8 pixels and both header margins, capped
    // at 1000 pixels.
    grid_->setColumnWidth(
        c, std::min(width + 8 + 2 * grid_->style()->pixelMetric(QStyle::PM_HeaderMargin), 1000));
  }
}

bool MainWindow::Busy() const {
  // Any running job makes the window busy; the commands return early while it is.
  return in_run_ || workspace_.analyzing || searching_ || loading_input_ || generating_;
}

bool MainWindow::Guard(const std::function<void()>& body) {
  // Only the core's own errors and out-of-memory are reported in a message box; any other
  // exception goes on to the caller. True means the body threw nothing.
  try {
    body();
    return true;
  } catch (const VexlodeError& error) {
    ui_->ShowMessage(MessageKind::kError, error.what());
  } catch (const std::bad_alloc&) {
    ui_->ShowMessage(MessageKind::kError, "Not enough memory for this command.");
  }
  return false;
}

void MainWindow::MarkUnsaved() {
  // Changes the window makes itself while loading_ is set are no user edits.
  if (loading_) return;
  workspace_.project.Saved = false;
  RecordChange();
}

namespace {

// Changes that come one key or drag at a time (typing, selecting) say nothing in the status
// bar; a command that changes the project at one stroke says what it did and how to take it back.
bool IsTypedChange(const std::string& what) {
  // Each entry is matched as a prefix, since rfind at position 0 can only find the text at the
  // start.
  for (const char* typed : {"trap line of", "sample lines of", "position of field",
                            "user sample data", "user queries", "report query", "export query",
                            "script"}) {
    if (what.rfind(typed, 0) == 0) return true;
  }
  // Band edits are recognised by the suffix: "report header band" counts as typed. The length test
  // needs at least one character before " band".
  return what.size() > 5 && what.compare(what.size() - 5, 5, " band") == 0;
}

QString Capitalized(const std::string& what) {
  QString text = ToQt(what);
  // Only the first character is raised: "deleted trap" becomes "Deleted trap".
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text;
}

}  // namespace

namespace {

size_t LinesOfText(const std::string& text) {
  LineList lines;
  lines.SetText(text);
  return lines.size();
}

}  // namespace

void MainWindow::RecordChange() {
  // While a restored project is being shown, the pages' own change signals must not add steps of
  // their own to the history.
  if (restoring_) return;
  const std::string what = history_.Record(workspace_.project, QDateTime::currentMSecsSinceEpoch());
  // An empty description shows nothing in the status bar; a typed change also stays quiet, so
  // typing does not flood the bar.
  if (!what.empty() && !IsTypedChange(what)) {
    statusBar()->showMessage(Capitalized(what) + " (Ctrl+Z undoes it)");
  }
  UpdateUndoCommands();
}

void MainWindow::UpdateUndoCommands() {
  const bool busy = Busy();
  QAction* undo = Action("Undo1");
  QAction* redo = Action("Redo1");
  // Both commands are off while busy, and each is on only when the history has a step in that
  // direction; the status tips name the step.
  undo->setEnabled(!busy && history_.CanUndo());
  redo->setEnabled(!busy && history_.CanRedo());
  undo->setStatusTip(history_.CanUndo() ? "Undo " + ToQt(history_.UndoText()) : QString());
  redo->setStatusTip(history_.CanRedo() ? "Redo " + ToQt(history_.RedoText()) : QString());
}

void MainWindow::Undo() {
  if (Busy()) return;
  // MakeEditor creates the input editor read-only, so this branch is taken only when it is
  // writable and focused; its undo stays within its own buffer.
  if (QApplication::focusWidget() == input_editor_ && !input_editor_->isReadOnly()) {
    input_editor_->undo();  // the loaded report is no part of the project
    return;
  }
  // The text is read before the step is taken, because afterwards UndoText names the step before
  // it.
  const std::string what = history_.UndoText();
  if (!history_.Undo(workspace_.project)) {
    statusBar()->showMessage("Nothing to undo");
    return;
  }
  ShowRestoredProject(true, what);
}

void MainWindow::Redo() {
  if (Busy()) return;
  if (QApplication::focusWidget() == input_editor_ && !input_editor_->isReadOnly()) {
    input_editor_->redo();
    return;
  }
  const std::string what = history_.RedoText();
  if (!history_.Redo(workspace_.project)) {
    statusBar()->showMessage("Nothing to redo");
    return;
  }
  ShowRestoredProject(false, what);
}

void MainWindow::ShowRestoredProject(bool undo, const std::string& what) {
  // restoring_ stays set until every page has read the restored project, so their Edited signals
  // record nothing; loading_ covers only the sample editor, whose textChanged would otherwise
  // store the text again.
  restoring_ = true;
  loading_ = true;
  SetEditorText(sample_editor_, EditorText(workspace_.project.Sample));
  loading_ = false;
  workbench_->ProjectRestored();
  for (WorkspacePage* page : page_widgets_) page->ProjectChanged();
  restoring_ = false;
  statusBar()->showMessage((undo ? "Undone: " : "Redone: ") + ToQt(what));
  UpdateUndoCommands();
  RefreshNow();
}

void MainWindow::ShowStatusText(const QString& text) { statusBar()->showMessage(text); }

// ---- File commands ----

bool MainWindow::QuerySave() {
  if (workspace_.project.Saved) return true;
  switch (ui_->Ask("Do you want to save the current project?")) {
    case Answer::kYes:
      // A cancelled save dialog lets the action go on; a save that failed does not, or the
      // changes would be lost after an error.
      SaveProject();
      return !save_failed_;
    case Answer::kNo:
      return true;
    case Answer::kCancel:
      return false;
  }
  // Reached only with an answer outside the three handled, which is then treated like Cancel.
  return false;
}

void MainWindow::NewProjectCommand() {
  if (Busy() || !QuerySave()) return;
  // The log and both preview texts belong to no project, so they are cleared by hand before
  // ProjectReplaced shows the new one.
  NewProject(workspace_, kPdfLayout);
  workspace_.debug_log.clear();
  workspace_.preview.clear();
  workspace_.export_preview.clear();
  ProjectReplaced();
}

void MainWindow::OpenProject() {
  if (Busy() || !QuerySave()) return;
  const QString path = choose_file_({"Open project...", "Vexlode Project (*.vxj)", "vxj", false});
  if (path.isEmpty()) return;
  // Only a read that threw nothing refreshes the window; after an error the message box shows and
  // the window is left as it was.
  if (Guard([&] { ReadProject(workspace_, FromQtLossy(path)); })) ProjectReplaced();
}

bool MainWindow::SaveProject() {
  // Cleared first, so that a cancelled save dialog reads as no failure in QuerySave, which lets
  // its action go on.
  save_failed_ = false;
  if (Busy()) return false;
  // A project that never had a file name goes through the save dialog.
  if (workspace_.project.Filename.empty()) return SaveProjectAs();
  save_failed_ = !Guard([&] { WriteProject(workspace_, workspace_.project.Filename); });
  return !save_failed_;
}

bool MainWindow::SaveProjectAs() {
  save_failed_ = false;
  if (Busy()) return false;
  const QString path = choose_file_({"Save project...", "Vexlode Project (*.vxj)", "vxj", true});
  if (path.isEmpty()) return false;
  const std::string file = FromQtLossy(path);
  if (!Guard([&] { WriteProject(workspace_, file); })) {
    save_failed_ = true;
    return false;
  }
  // The file name is taken over only after a write that succeeded, and the title shows it at once.
  workspace_.project.Filename = file;
  RefreshTitles();
  return true;
}

void MainWindow::SaveReportAs() {
  // page_save_report_ is set only on the Report Preview page, so the report saved is the one shown
  // there.
  if (Busy() || !page_save_report_) return;
  const QString path =
      choose_file_({"Save report as...", "Text file (*.txt);;All files (*)", "txt", true});
  if (path.isEmpty()) return;
  Guard([&] { SaveReport(workspace_, FromQtLossy(path)); });
}

void MainWindow::ExportFile() {
  if (Busy()) return;
  const TProject& p = workspace_.project;
  if (p.ExportHeader.empty() && p.ExportGroupHeader.empty() && p.ExportDetail.empty() &&
      p.ExportGroupFooter.empty() && p.ExportFooter.empty()) {
    // An empty layout would write an empty file over whatever the user names.
    ui_->ShowMessage(MessageKind::kInformation,
                     "The export layout is empty: fill the bands on the \"Export Editor\" page "
                     "first. No file was written.");
    return;
  }
  const QString path = choose_file_({"Export file...", "All files (*)", "", true});
  if (path.isEmpty()) return;
  Guard([&] { GenerateOutput(workspace_, OutputTarget::kExportFile, FromQtLossy(path)); });
  // A shown export preview is redrawn from the text the export left in the workspace; the grid
  // reads the whole table again either way.
  if (pages_->currentIndex() == kExportPreviewPage) {
    LineList lines;
    lines.SetText(workspace_.export_preview);
    Guard([&] { ShowLines(export_preview_, lines); });
  }
  grid_model_->Sync(true);
}

void MainWindow::Print() {
  if (Busy() || !page_print_) return;
  // The page is read before the dialog, which runs its own event loop.
  const int page = pages_->currentIndex();
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(
      ToQt(workspace_.project.Filename.empty() ? "Vexlode" : workspace_.project.Filename));
  if (!print_setup_(printer)) return;
  Guard([&] {
    // page_print_ is set only on the Data Table and the two preview pages, so any other page here
    // is a preview, and its index picks the report or the export text.
    if (page == kDataTablePage) {
      PrintTable(printer, workspace_.table, workspace_.project.LineCount);
    } else {
      LineList lines;
      lines.SetText(page == kReportPreviewPage ? workspace_.preview : workspace_.export_preview);
      PrintLines(printer, lines, workspace_.project.LineCount);
    }
  });
}

// ---- Edit commands ----

void MainWindow::Copy() {
  if (Busy()) return;
  if (FocusWithin(grid_)) {
    // In the order shown, which a click on a column title may have changed.
    std::vector<int> shown;
    // selectedRows gives view rows in selection order. Sorting them restores the order shown, and
    // each is then mapped to its table row: rows 3 and 1 of the view give rows 1 then 3 as shown.
    for (const QModelIndex& index : grid_->selectionModel()->selectedRows()) {
      shown.push_back(index.row());
    }
    std::sort(shown.begin(), shown.end());
    std::vector<size_t> rows;
    for (int row : shown) rows.push_back(grid_model_->TableRow(row));
    SetClipboardText(RowsAsText(workspace_.table, rows));
  } else if (FocusWithin(workbench_->TrapList())) {
    // clip_mark_ says what was copied last: 1 a trap, 2 a field, 0 text on the system clipboard;
    // Paste and UpdateCommands accept only the matching kind.
    if (workbench_->CopySelectedTrap(clip_trap_)) clip_mark_ = 1;
  } else if (FocusWithin(workbench_->FieldList())) {
    if (workbench_->CopySelectedField(clip_field_)) clip_mark_ = 2;
  } else {
    InvokeOnFocus("copy");
    clip_mark_ = 0;
  }
  UpdateCommands();
}

void MainWindow::Cut() {
  if (Busy()) return;
  // Nothing is cut from the grid, and clip_mark_ keeps its value.
  if (FocusWithin(grid_)) return;  // the grid is read-only
  if (FocusWithin(workbench_->TrapList())) {
    if (workbench_->CopySelectedTrap(clip_trap_)) {
      clip_mark_ = 1;
      if (workbench_->DeleteSelectedTrap()) MarkUnsaved();
    }
  } else if (FocusWithin(workbench_->FieldList())) {
    if (workbench_->CopySelectedField(clip_field_)) {
      clip_mark_ = 2;
      if (workbench_->DeleteSelectedField()) MarkUnsaved();
    }
  } else {
    InvokeOnFocus("cut");
    clip_mark_ = 0;
  }
  UpdateCommands();
}

void MainWindow::Paste() {
  if (Busy()) return;
  if (FocusWithin(workbench_->TrapList())) {
    // A trap is pasted only into the trap list and a field only into the field list; any other mix
    // does nothing.
    if (clip_mark_ == 1 && workbench_->PasteTrap(clip_trap_)) MarkUnsaved();
  } else if (FocusWithin(workbench_->FieldList())) {
    if (clip_mark_ == 2 && workbench_->PasteField(clip_field_)) MarkUnsaved();
  } else {
    InvokeOnFocus("paste");
  }
}

void MainWindow::SelectAll() {
  if (Busy()) return;
  // On the Data Table page the grid's rows are all selected wherever the focus is.
  if (pages_->currentIndex() == kDataTablePage) {
    grid_->selectAll();
  } else {
    InvokeOnFocus("selectAll");
  }
}

// ---- Find ----

QsciScintilla* MainWindow::SearchEditor() const {
  // Follows the lower tabs' order from BuildPages; any other index, including -1, falls back to
  // the input editor.
  switch (lower_pages_->currentIndex()) {
    case 1:
      return sample_editor_;
    case 2:
      return log_editor_;
    default:
      return input_editor_;
  }
}

void MainWindow::Find() {
  if (Busy() || !page_find_) return;
  // The dialog starts a fresh search, so the next search starts at the caret or the selection and
  // not after an old match.
  has_match_ = false;
  const QPoint origin = mapToGlobal(QPoint(0, 0));
  const QPoint workbench_top = workbench_->mapToGlobal(QPoint(0, 0));
  // The dialog is placed 8 pixels in from the window's left edge and 8 below the workbench's top
  // edge.
  find_dialog_->move(origin.x() + 8, workbench_top.y() + 8);
  find_dialog_->show();
  find_dialog_->raise();
  find_dialog_->activateWindow();
}

void MainWindow::FindNext() {
  if (Busy() || !page_find_) return;
  // Before anything was searched for, Find next asks for the text as Find does.
  if (find_dialog_->Text().isEmpty()) {
    Find();
    return;
  }
  SearchFrom(has_match_);
}

void MainWindow::SearchGrid(bool after_last_match) {
  // Cell by cell in the order shown, from the cell after the current one (or after the last
  // match), wrapping once at the end with a beep as the text search does.
  const DataTable& table = workspace_.table;
  const std::string what = FromQtLossy(find_dialog_->Text());
  const bool match_case = find_dialog_->MatchCase();
  const int rows = grid_model_->rowCount();
  const int columns = grid_model_->columnCount();
  if (what.empty() || rows == 0 || columns == 0) return;
  const QModelIndex current = grid_->currentIndex();
  // Cells are numbered row by row in the order shown: cell = row * columns + column. With 5
  // columns and the current cell at row 2, column 4, going on after a match starts at 2 * 5 + 4 +
  // 1 = 15, i.e. row 3, column 0. Without a match the current cell itself is searched first; with
  // no current cell the search starts at cell 0.
  long long start = current.isValid() ? static_cast<long long>(current.row()) * columns +
                                            current.column() + (after_last_match ? 1 : 0)
                                      : 0;
  const long long cells = static_cast<long long>(rows) * columns;
  auto search = [&](long long from, long long to) -> long long {
    for (long long cell = from; cell < to; ++cell) {
      const size_t row = grid_model_->TableRow(static_cast<int>(cell / columns));
      const std::string_view value = table.Value(row, static_cast<int>(cell % columns));
      // A value shorter than the searched text cannot hold it, so FindText is not called for it.
      if (value.size() >= what.size() &&
          FindText(value, what, 0, value.size(), match_case) != std::string::npos) {
        return cell;
      }
    }
    return -1;
  };
  // The start is capped at the cell count, so a match in the last cell makes the first pass empty
  // and the search goes straight to the wrap.
  long long found = search(std::min(start, cells), cells);
  if (found < 0) {
    QApplication::beep();
    // The second pass covers the whole grid, the cells before the start included.
    found = search(0, cells);
  }
  if (found < 0) {
    QApplication::beep();
    has_match_ = false;
    find_dialog_->hide();
    ui_->ShowMessage(MessageKind::kInformation, "No more occurences!");
    return;
  }
  const QModelIndex at =
      grid_model_->index(static_cast<int>(found / columns), static_cast<int>(found % columns));
  // The whole row of the match is selected and made current, which also sets the table's current
  // row through the grid's currentRowChanged connection.
  grid_->selectionModel()->setCurrentIndex(
      at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  grid_->scrollTo(at);
  has_match_ = true;
  find_dialog_->hide();
  grid_->setFocus();
}

void MainWindow::SearchFrom(bool after_last_match) {
  if (pages_->currentIndex() == kDataTablePage) {
    SearchGrid(after_last_match);
    return;
  }
  QsciScintilla* editor = SearchEditor();
  // A long search calls processEvents, which may deliver another Find next from the dialog; that
  // call must not start a second search over the running one.
  if (searching_) return;  // a search is running: its own events brought this here
  const std::string what = FromQtLossy(find_dialog_->Text());
  const bool match_case = find_dialog_->MatchCase();
  // The lines searched: the loaded report's own lines for the input buffer (a million lines are
  // not copied out of the editor for each search), the editor's text for the others.
  LineList own_lines;
  // The input editor shows workspace_.input line for line, so its search reads the loaded lines
  // rather than the editor's text.
  const LineList* lines = &workspace_.input;
  if (editor != input_editor_) {
    own_lines.SetText(FromQtLossy(editor->text()));
    lines = &own_lines;
  }
  using Place = std::pair<size_t, size_t>;  // line, index
  // The last position of the text: the last line and its length, or the start of an empty text.
  const Place end_of_text = lines->empty() ? Place{0, 0}
                                           : Place{lines->size() - 1, (*lines)[lines->size() - 1].size()};

  int line_from, index_from, line_to, index_to;
  editor->getSelection(&line_from, &index_from, &line_to, &index_to);
  // getSelection reports -1 when nothing is selected; negative values are raised to 0 below so
  // they can become unsigned positions.
  const bool has_selection = line_from >= 0 && editor->hasSelectedText();
  const Place selection_start{static_cast<size_t>(std::max(line_from, 0)),
                              static_cast<size_t>(std::max(index_from, 0))};
  const Place selection_end{static_cast<size_t>(std::max(line_to, 0)),
                            static_cast<size_t>(std::max(index_to, 0))};
  const Place match_end{match_line_, match_index_ + match_length_};
  // A selection that is exactly the last match is the match, not a range to search within: Find
  // next goes on after it. Any other selection limits the search to itself.
  const bool selection_is_match = after_last_match && has_selection &&
                                  selection_start == Place{match_line_, match_index_} &&
                                  selection_end == match_end;
  Place from, to = end_of_text;
  if (has_selection && !selection_is_match) {
    from = selection_start;
    to = selection_end;
  } else if (after_last_match && has_match_) {
    from = match_end;
  } else {
    int line, index;
    editor->getCursorPosition(&line, &index);
    from = {static_cast<size_t>(std::max(line, 0)), static_cast<size_t>(std::max(index, 0))};
  }

  // Line by line; the window answers between blocks of lines, and Stop ends the search.
  searching_ = true;
  stop_search_ = false;
  // Only a text of more than 20000 lines shows the status message and lets the window answer
  // during the search.
  const bool long_search = lines->size() > 20000;
  if (long_search) statusBar()->showMessage("Searching... (Stop analyze stops the search)");
  auto search = [&](Place a, Place b, Place& found) {
    QElapsedTimer since_events;
    since_events.start();
    // The first line is searched from the start position and the last line up to the end position;
    // when both are one line, both limits apply to it.
    for (size_t l = a.first; l <= b.first && l < lines->size(); ++l) {
      const std::string_view text = (*lines)[l];
      const size_t begin = l == a.first ? a.second : 0;
      const size_t end = l == b.first ? b.second : text.size();
      const size_t at = FindText(text, what, begin, end, match_case);
      if (at != std::string::npos) {
        found = {l, at};
        return true;
      }
      // The clock is checked on every 1024th line and events are processed only when 50 ms have
      // passed since the last time, so short stretches cost no event processing.
      if (long_search && (l & 1023) == 0 && since_events.elapsed() > 50) {
        QApplication::processEvents();
        since_events.restart();
        if (stop_search_) return false;
      }
    }
    return false;
  };
  auto select = [&](Place at) {
    const int line = static_cast<int>(at.first);
    const int index = static_cast<int>(at.second);
    // The match is selected at its length and scrolled into view, and the dialog closes so that
    // the editor has the keyboard.
    editor->setSelection(line, index, line, index + static_cast<int>(what.size()));
    editor->ensureLineVisible(line);
    has_match_ = true;
    match_line_ = at.first;
    match_index_ = at.second;
    match_length_ = what.size();
    find_dialog_->hide();
    editor->setFocus();
  };
  Place found;
  bool ok = search(from, to, found);
  // A stopped search does not wrap. Otherwise one beep marks the wrap, the selection is dropped,
  // and the whole text is searched from its start; a second beep means the text is nowhere in it.
  if (!ok && !stop_search_) {
    QApplication::beep();
    editor->selectAll(false);
    ok = search(Place{0, 0}, end_of_text, found);
    if (!ok && !stop_search_) QApplication::beep();
  }
  searching_ = false;
  if (long_search) statusBar()->clearMessage();
  if (ok) {
    select(found);
    return;
  }
  has_match_ = false;
  find_dialog_->hide();
  if (stop_search_) {
    statusBar()->showMessage("Search stopped");
    return;
  }
  ui_->ShowMessage(MessageKind::kInformation, "No more occurences!");
  // After an unsuccessful search the caret goes to the end of the text.
  editor->setCursorPosition(static_cast<int>(end_of_text.first),
                            static_cast<int>(end_of_text.second));
}

void MainWindow::LowerPageChanged(int index) {
  // A match belongs to the editor it was found in, so changing tabs forgets it. The log tab (index
  // 2) leaves the sample source as it was.
  has_match_ = false;
  if (index == 0) workbench_->SetCurrentSampleSource(input_editor_);
  if (index == 1) workbench_->SetCurrentSampleSource(sample_editor_);
}

void MainWindow::ShowCaret(QsciScintilla* editor, bool space_after_y) {
  // Caret moves caused by a run or by the window filling an editor show no readout.
  if (in_run_ || loading_) return;
  int line, index;
  editor->getCursorPosition(&line, &index);
  const QString rest = editor->text(line).mid(index, 1);
  const int code = rest.isEmpty() || rest == "\n" || rest == "\r"
                       ? 0
                       : std::max(0, UnicodeToWindows1252(rest[0].unicode()));
  statusBar()->showMessage(QString("X: %1, Y:%2%3  Ascii #%4")
                               .arg(index + 1)
                               .arg(space_after_y ? " " : "")
                               .arg(line + 1)
                               .arg(code));
}

void MainWindow::SampleChanged() {
  if (loading_) return;
  std::string text;
  // FromQt fails for text it cannot convert. The edit is undone at once with loading_ set, so the
  // undo's own textChanged does not come back here.
  if (!FromQt(sample_editor_->text(), text)) {
    // A character the report's code page cannot hold is refused, never stored as "?".
    QApplication::beep();
    loading_ = true;
    sample_editor_->undo();
    loading_ = false;
    return;
  }
  // The project keeps the sample with CR LF line ends: "a\nb" is stored as "a\r\nb".
  ReplaceAll(text, "\n", "\r\n");
  workspace_.project.Sample = std::move(text);
  workspace_.project.Saved = false;
  RecordChange();
}

// ---- Data and Project commands ----

void MainWindow::CalculateSummariesCommand() {
  if (Busy()) return;
  // The summaries change the table, so the preview caches are dropped and the grid reads the whole
  // table again.
  CalculateSummaries(workspace_);
  TableReplaced();
  grid_model_->Sync(true);
}

void MainWindow::ExportDataTableCommand() {
  if (Busy()) return;
  const QString path = choose_file_({"Export data...", ExportFilter(), "txt", true});
  if (path.isEmpty()) return;
  const std::string file = FromQtLossy(path);
  const bool ok = Guard([&] { ExportDataTable(workspace_, file); });
  // The caches and the grid are renewed whether or not the export succeeded.
  TableReplaced();
  grid_model_->Sync(true);
  if (ok) {
    ui_->ShowMessage(MessageKind::kInformation, "File " + file + " exported successfully!");
  }
}

void MainWindow::LoadInputFile() {
  if (Busy()) return;
  const QString chosen = choose_file_({"Open report...", "All files (*)", "", false});
  if (chosen.isEmpty()) return;
  // An Access database of several tables: the table to import is chosen first.
  const QString path = ChooseImportTable(this, chosen);
  if (path.isEmpty()) return;
  const std::string file = FromQtLossy(path);
  // The file is read on a worker into a workspace of its own, while the window answers, shows
  // how long it has been reading and lets Stop end the wait; the loaded lines are taken over
  // only when the reading is done. A stopped load leaves the input as it was.
  struct Job {
    Workspace workspace;
    // The lines as the input editor takes them, filled on the worker as well.
    std::unique_ptr<EditorDocument> document;
    std::string error;
    std::atomic<bool> done{false};
  };
  auto job = std::make_shared<Job>();
  // The worker reads into its own workspace with the silent interface, so it never touches the
  // window's interface or its workspace; the project is copied so that the load has the project's
  // settings.
  job->workspace.ui = &job->workspace.silent_ui;
  job->workspace.project = workspace_.project;
  job->workspace.work_folder = workspace_.work_folder;
  // Built here on the window's thread from the input editor; only Fill runs on the worker, and
  // ShowIn later attaches the result.
  job->document = std::make_unique<EditorDocument>(input_editor_);
  std::thread([job, file] {
    try {
      LoadInput(job->workspace, file);
    } catch (const VexlodeError& error) {
      job->error = error.what();
    } catch (const std::bad_alloc&) {
      job->error = "Not enough memory to load " + file;
    } catch (const std::exception& error) {
      job->error = error.what();
    }
    try {
      // Runs even after a load error, so that the lines read up to the error are shown. Out of
      // memory here drops the document; the editor is then emptied rather than filled.
      job->document->Fill(job->workspace.input);
    } catch (const std::bad_alloc&) {
      job->document.reset();
      if (job->error.empty()) job->error = "Not enough memory to show the lines of " + file;
    }
    // Set last: the atomic write makes the error, the lines and the document visible to the window
    // once it sees done.
    job->done = true;
  }).detach();
  loading_input_ = true;
  stop_load_ = false;
  UpdateCommands();
  QElapsedTimer clock;
  clock.start();
  QEventLoop wait;
  QTimer tick;
  tick.setInterval(50);
  const QString name = QFileInfo(path).fileName();
  connect(&tick, &QTimer::timeout, &wait, [&] {
    // The wait ends when the worker is done or Stop was pressed; otherwise the elapsed time is
    // shown in whole seconds (3400 ms shows "3 s").
    if (job->done || stop_load_) {
      wait.quit();
      return;
    }
    statusBar()->showMessage(QString("Loading %1... %2 s (Stop analyze stops it)")
                                 .arg(name)
                                 .arg(clock.elapsed() / 1000));
  });
  tick.start();
  // loading_input_ makes the window busy, so no command can touch the workspace while this nested
  // loop runs.
  wait.exec();
  tick.stop();
  // A stopped load leaves done false: the window goes on while the worker may still be running.
  if (!job->done) {
    // The worker finishes on its own and its lines are dropped with the job.
    loading_input_ = false;
    UpdateCommands();
    statusBar()->showMessage("Loading " + name + " stopped; the input is as it was");
    return;
  }
  // What was read stays, as the buffer does after an error.
  workspace_.input = std::move(job->workspace.input);
  workspace_.input_failed = job->workspace.input_failed;
  // The preview caches are dropped as well, since the report's name changes.
  TableReplaced();  // the report's file name is in the previews
  workspace_.project.ReportName = ReportNameFor(file, workspace_.project.Filename);
  workspace_.project.Saved = false;
  lower_pages_->setTabText(0, InputCaption(workspace_.project.ReportName));
  {
    const bool loading = loading_;
    loading_ = true;
    statusBar()->showMessage(QString("Showing %1 lines...")
                                 .arg(static_cast<qulonglong>(workspace_.input.size())));
    // Painted at once, so that the message shows before a long ShowIn blocks the thread.
    statusBar()->repaint();
    if (job->document) {
      job->document->ShowIn(input_editor_);
    } else {
      SetEditorText(input_editor_, QString());
    }
    loading_ = loading;
  }
  loading_input_ = false;
  workbench_->ProjectChanged();
  UpdateCommands();
  if (!job->error.empty()) {
    ui_->ShowMessage(MessageKind::kError, job->error);
  } else {
    // The time is given to two decimals: 1234 ms shows "1.23 s".
    statusBar()->showMessage(QString("%1 lines loaded from %2 in %3 s")
                                 .arg(static_cast<qulonglong>(workspace_.input.size()))
                                 .arg(name)
                                 .arg(static_cast<double>(clock.elapsed()) / 1000.0, 0, 'f', 2));
  }
}

void MainWindow::Analyze() { RunAnalyze(false); }
void MainWindow::AnalyzeSample() { RunAnalyze(true); }

void MainWindow::RunAnalyze(bool sample) {
  // The run is made on this thread; AnalyzeInput itself answers events while it runs, and the busy
  // flags keep every command but Stop off meanwhile.
  if (Busy()) return;
  in_run_ = true;
  workspace_.stop_requested = false;
  grid_->clearSelection();
  // The grid stops reading the table while the run rebuilds it; ShowAnalyzeResult resumes it.
  grid_model_->Suspend();
  UpdateCommands();
  AnalyzeOptions options;
  options.sample_only = sample;
  options.debug_log = Action("Generatedebuglog1")->isChecked();
  std::vector<SampleMark> marks;
  // Cut marks are collected only for a sample run; a full run leaves the list empty, so no
  // indicators are filled after it.
  if (sample) options.sample_marks = &marks;
  SetEditorText(log_editor_, QString());
  // The sample page shows plain text until the run marks what it cut.
  for (int indicator : {kCutTextIndicator, kCutUnderlineIndicator}) {
    // Both indicators are cleared from the first to the last line before the run draws new ones.
    sample_editor_->clearIndicatorRange(0, 0, sample_editor_->lines(), 0, indicator);
  }
  // The run replaces the table; the preview shown is made again at its end.
  TableReplaced();
  QElapsedTimer clock;
  clock.start();
  const bool completed = AnalyzeInput(workspace_, options);
  const bool stopped = workspace_.stop_requested;
  const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
  in_run_ = false;
  for (const SampleMark& mark : marks) {
    const int line = static_cast<int>(mark.line);
    const int from = static_cast<int>(mark.column);
    // Each mark covers one line, from its column to column plus length.
    const int to = static_cast<int>(mark.column + mark.length);
    for (int indicator : {kCutTextIndicator, kCutUnderlineIndicator}) {
      sample_editor_->fillIndicatorRange(line, from, line, to, indicator);
    }
  }
  ShowAnalyzeResult();
  // The run says how it ended: what it made of how much input, and how long it took.
  const size_t lines = sample ? LinesOfText(workspace_.project.Sample) : workspace_.input.size();
  const size_t records = workspace_.table.RowCount();
  const QString what = QString("%1 %2 from %3 %4 in %5 s")
                           .arg(static_cast<qulonglong>(records))
                           .arg(records == 1 ? "record" : "records")
                           .arg(static_cast<qulonglong>(lines))
                           .arg(lines == 1 ? "line" : "lines")
                           .arg(seconds, 0, 'f', 2);
  // A stop takes precedence over the run's own result. For example, a completed run with one
  // record from 3 lines in 0.5 s reads "Analyze done: 1 record from 3 lines in 0.50 s".
  statusBar()->showMessage(stopped ? "Analyze stopped: " + what
                                   : (completed ? "Analyze done: " : "Analyze ended with an error: ") +
                                         what);
}

void MainWindow::ShowAnalyzeResult() {
  // The run is over: the grid reads the new table, the log shows, the pages hear of it.
  grid_model_->Resume();
  FitGridColumns();
  grid_->clearSelection();
  if (workspace_.table.RowCount() > 0) {
    // The first cell becomes current without selecting anything, which also makes row 0 the
    // table's current row through the grid's currentRowChanged connection.
    grid_->selectionModel()->setCurrentIndex(grid_model_->index(0, 0),
                                             QItemSelectionModel::NoUpdate);
  }
  ShowLog();
  // The log is cleared once it is shown, so the next ShowLog holds only the next run's lines.
  workspace_.debug_log.clear();
  workbench_->ProjectChanged();
  for (WorkspacePage* page : page_widgets_) page->AnalyzeFinished();
  RefreshNow();
}

void MainWindow::StopAnalyze() {
  // Each running job gets its own stop flag; UpdateCommands leaves a job whose stop was asked out
  // of the busy state, so the commands return at once.
  if (in_run_) RequestStopAnalyze(workspace_);
  if (searching_) stop_search_ = true;
  if (loading_input_) stop_load_ = true;
  if (generating_) workspace_.stop_output = true;
  UpdateCommands();
}

void MainWindow::Preferences() {
  if (Busy()) return;
  // A cancelled dialog changes nothing and records no step.
  if (!EditProjectPreferences(workspace_, this)) return;
  workspace_.project.Saved = false;
  RecordChange();
  // The syntax, the grouping and the counts show on the pages: let them read the project again.
  workbench_->ProjectChanged();
  for (WorkspacePage* page : page_widgets_) page->ProjectChanged();
  RefreshNow();
}

// ---- Help ----

void MainWindow::Help() {
  if (Busy()) return;
  const QString app = QCoreApplication::applicationDirPath();
  // Looked for in this order: the work folder, a share folder beside the program's folder, a
  // folder next to the program, and the source tree when the build defines its path. The first
  // file that exists is opened, whether or not a viewer opens it.
  const QStringList candidates = {
      ToQt(workspace_.work_folder) + "manual/index.html",
      app + "/../share/vexlode/manual/index.html",
      app + "/manual/index.html",
#ifdef VEXLODE_SOURCE_DIR
      QString(VEXLODE_SOURCE_DIR) + "/docs/manual/index.html",
#endif
  };
  for (const QString& candidate : candidates) {
    if (QFileInfo::exists(candidate)) {
      if (!QDesktopServices::openUrl(
              QUrl::fromLocalFile(QFileInfo(candidate).absoluteFilePath()))) {
        ui_->ShowMessage(MessageKind::kError, "No program is set up to show " +
                                                  FromQtLossy(candidate) + " (a web browser).");
      }
      return;
    }
  }
  ui_->ShowMessage(MessageKind::kError, "The user manual was not found; looked for " +
                                            FromQtLossy(candidates.join(", ")) + ".");
}

void MainWindow::VisitWebSite() {
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, "VEXLODE");
  // The address comes from the settings file; without one, the manual is shown instead.
  const QString address = settings.value("FORM/WebSite").toString();
  if (address.isEmpty()) {
    Help();
    return;
  }
  if (!QDesktopServices::openUrl(QUrl(address))) {
    ui_->ShowMessage(MessageKind::kError,
                     "No web browser could open " + FromQtLossy(address) + ".");
  }
}

void MainWindow::About() { ui_->ShowMessage(MessageKind::kInformation, "Vexlode\n\nVersion: 1.2"); }

// ---- Pages and periodic checks ----

void MainWindow::EnterPage(int index) {
  // Only the "User Query" page keeps its list in step, and only while it is shown.
  if (auto* user_query = qobject_cast<UserQueryPage*>(Page(kUserQueryPage))) {
    user_query->StopRefresh();
  }
  // Every page flag is cleared first, then set only for the page entered; UpdateCommands reads
  // them to enable Print, Save report, Find and the SQL, Report and Export menus.
  page_print_ = page_save_report_ = page_sql_ = page_report_ = page_export_ = page_find_ = false;
  switch (index) {
    case kSetupPage:
      page_find_ = true;
      break;
    case kUserQueryPage:
    case kReportQueryPage:
    case kExportQueryPage:
      page_sql_ = true;
      break;
    case kDataTablePage:
      page_print_ = true;
      page_find_ = true;  // Find looks through the grid's cells
      grid_model_->Sync();
      break;
    case kReportEditorPage:
      page_report_ = true;
      break;
    case kReportPreviewPage:
      page_print_ = page_save_report_ = true;
      break;
    case kExportEditorPage:
      page_export_ = true;
      break;
    case kExportPreviewPage:
      page_print_ = true;
      break;
    default:
      break;
  }
  UpdateCommands();
  // The tab widget reports -1 when it has no current tab; commands are updated, but no page is
  // entered.
  if (index < 0 || index >= kPageCount) return;
  Page(index)->Enter();
  if (index == kReportPreviewPage || index == kExportPreviewPage) RefreshPreview(index);
}

MainWindow::PreviewKey MainWindow::CurrentPreviewKey() const {
  // The key joins the window's table version with the table's row and column counts, the address
  // and size of its text, and the workspace's summary rows; a preview is reused only while all of
  // them match.
  const DataTable& table = workspace_.table;
  return {table_version_, table.RowCount(), static_cast<size_t>(table.ColumnCount()),
          table.Text().data(), table.Text().size(), workspace_.summary_rows};
}

void MainWindow::RefreshPreview(int page) {
  const bool report = page == kReportPreviewPage;
  // A preview is generated again only when what it is made of changed: the project (templates,
  // queries, fields, preferences) or the data table.
  PreviewCache& cache = preview_cache_[report ? 0 : 1];
  if (cache.valid && cache.key == CurrentPreviewKey() &&
      SameDefinition(cache.project, workspace_.project)) {
    return;
  }
  const OutputTarget target = report ? OutputTarget::kReportPreview : OutputTarget::kExportPreview;
  // Within an analyze run or another generation the preview is made on this thread; otherwise on
  // the worker, whose false result means it was stopped and the cache is left invalid, so the next
  // entry makes the preview again.
  if (in_run_ || generating_) {
    // At the end of an analyze run, which answers events of its own.
    Guard([&] { GenerateOutput(workspace_, target); });
  } else if (!GenerateOnWorker(target)) {
    return;
  }
  QsciScintilla* editor = report ? report_preview_ : export_preview_;
  // A worker that succeeded left a filled document ready to attach; after an error there is none,
  // and the workspace's preview text is shown line by line instead.
  if (preview_document_) {
    preview_document_->ShowIn(editor);
    preview_document_.reset();
  } else {
    LineList lines;
    lines.SetText(report ? workspace_.preview : workspace_.export_preview);
    Guard([&] { ShowLines(editor, lines); });
  }
  // The report query ran through the table: its summary rows may be gone.
  grid_model_->Sync();
  cache.valid = true;
  cache.key = CurrentPreviewKey();
  // The cache is marked valid even after a generation error, so that entering the page again does
  // not retry until the table or project changes.
  cache.project = workspace_.project;
}

namespace {

// The user interface of a generation on another thread: the newest status text is kept for the
// window to show, messages wait until the work is done, and nothing is asked.
class WorkerInterface : public UserInterface {
 public:
  void ShowStatus(std::string_view text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = text;
  }
  void ProcessEvents() override {}
  void ShowMessage(MessageKind kind, const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.emplace_back(kind, text);
  }
  // A generation on the worker can never wait for an answer: every question is answered Cancel.
  Answer Ask(const std::string&) override { return Answer::kCancel; }

  std::string Status() {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
  }
  // A copy is returned under the lock, so the window can show the messages after the worker is
  // joined.
  std::vector<std::pair<MessageKind, std::string>> Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }

 private:
  std::mutex mutex_;
  std::string status_;
  std::vector<std::pair<MessageKind, std::string>> messages_;
};

}  // namespace

bool MainWindow::GenerateOnWorker(OutputTarget target) {
  // The report query and the layout run on a worker while the window answers: every command
  // is off meanwhile (the busy state), so nothing else reads or writes the workspace, and Stop
  // ends the generation at its next progress point.
  WorkerInterface worker_ui;
  UserInterface* shown_ui = workspace_.ui;
  // The worker's interface replaces the window's for the generation and is put back after the
  // join; the window's status bar shows the worker's newest status meanwhile.
  workspace_.ui = &worker_ui;
  workspace_.stop_output = false;
  generating_ = true;
  UpdateCommands();
  std::string error;
  std::atomic<bool> done{false};
  auto document = std::make_unique<EditorDocument>(
      target == OutputTarget::kReportPreview ? report_preview_ : export_preview_);
  // The worker captures locals by reference; the join below, before any return, keeps them alive
  // for it.
  std::thread worker([&] {
    try {
      GenerateOutput(workspace_, target);
      // The editor's document is filled here too; only attaching it is left.
      LineList lines;
      lines.SetText(target == OutputTarget::kReportPreview ? workspace_.preview
                                                           : workspace_.export_preview);
      document->Fill(lines);
    } catch (const VexlodeError& e) {
      error = e.what();
    } catch (const std::bad_alloc&) {
      error = "Not enough memory to generate the preview";
    } catch (const std::exception& e) {
      error = e.what();
    }
    done = true;
  });
  QEventLoop wait;
  QTimer tick;
  tick.setInterval(50);
  connect(&tick, &QTimer::timeout, &wait, [&] {
    if (done) {
      wait.quit();
      return;
    }
    const std::string status = worker_ui.Status();
    statusBar()->showMessage(ToQt(status.empty() ? "Generating..." : status) +
                             "  (Stop analyze stops it)");
  });
  tick.start();
  // The worker may already be done, and then the loop is not entered.
  if (!done) wait.exec();
  worker.join();
  workspace_.ui = shown_ui;
  generating_ = false;
  const bool stopped = workspace_.stop_output;
  workspace_.stop_output = false;
  statusBar()->clearMessage();
  UpdateCommands();
  // Messages from the generation are shown only now, after the window's interface is back.
  for (const auto& [kind, text] : worker_ui.Messages()) ui_->ShowMessage(kind, text);
  // A stopped generation returns false and leaves the editor as it was; an error still returns
  // true, with no document, so RefreshPreview shows the workspace's text.
  if (stopped) {
    statusBar()->showMessage("The preview was stopped; entering the page again makes it anew");
    return false;
  }
  if (!error.empty()) {
    ui_->ShowMessage(MessageKind::kError, error);
  } else {
    preview_document_ = std::move(document);
  }
  return true;
}

void MainWindow::TableReplaced() {
  // The version changes on every replacement, so CurrentPreviewKey differs even when the new table
  // has the same size.
  ++table_version_;
  for (PreviewCache& cache : preview_cache_) cache.valid = false;
}

void MainWindow::RefreshNow() {
  UpdateCommands();
  RefreshTitles();
}

void MainWindow::UpdateCommands() {
  // A run shows busy from its first moment; a stop request brings the commands back at once.
  const bool busy = workspace_.analyzing || (in_run_ && !workspace_.stop_requested) ||
                    (searching_ && !stop_search_) || (loading_input_ && !stop_load_) ||
                    (generating_ && !workspace_.stop_output);
  // During a run only "Stop analyze" and the run's own progress are live.
  for (const char* name :
       {"File1", "Edit1", "Data1", "Project1", "Help1", "SQL1", "Report1", "Export1", "Windows1"}) {
    QMenu* menu = Menu(name);
    menu->menuAction()->setEnabled(!busy);
    for (QAction* action : menu->actions()) action->setEnabled(!busy);
  }
  pages_->tabBar()->setEnabled(!busy);
  for (const char* name : {"ToolNew", "ToolOpen", "ToolSave", "ToolPreferences", "ToolLoadInput",
                           "ToolAnalyze", "ToolAnalyzeSample", "ToolExportData"}) {
    Action(name)->setEnabled(!busy);
  }
  Action("ToolStopAnalyze")->setEnabled(busy);
  // While busy only Stop is live; Print is switched off here because the per-page rules below are
  // skipped.
  if (busy) {
    Action("ToolPrint")->setEnabled(false);
    return;
  }
  Action("Print1")->setEnabled(page_print_);
  Action("ToolPrint")->setEnabled(page_print_);
  Action("Savereportas1")->setEnabled(page_save_report_);
  Menu("SQL1")->menuAction()->setEnabled(page_sql_);
  Menu("Report1")->menuAction()->setEnabled(page_report_);
  Menu("Export1")->menuAction()->setEnabled(page_export_);
  for (QAction* action : Menu("SQL1")->actions()) action->setEnabled(page_sql_);
  for (QAction* action : Menu("Report1")->actions()) action->setEnabled(page_report_);
  for (QAction* action : Menu("Export1")->actions()) action->setEnabled(page_export_);
  const bool unsaved = !workspace_.project.Saved;
  Action("Save1")->setEnabled(unsaved);
  Action("ToolSave")->setEnabled(unsaved);
  const bool in_traps = FocusWithin(workbench_->TrapList());
  const bool in_fields = FocusWithin(workbench_->FieldList());
  // In the trap list Paste needs a copied trap and in the field list a copied field; anywhere else
  // it needs the last copy to have been text and the clipboard to hold text.
  Action("Paste1")->setEnabled((in_traps && clip_mark_ == 1) || (in_fields && clip_mark_ == 2) ||
                               (!in_traps && !in_fields && clip_mark_ == 0 && ClipboardHasText()));
  UpdateUndoCommands();
}

void MainWindow::RefreshTitles() {
  // The title refresh reads the table, which the analyze run or the worker is changing meanwhile.
  if (in_run_ || generating_) return;  // a worker has the table
  const TProject& p = workspace_.project;
  const QString title = QString("Vexlode - ") +
                        (p.Filename.empty() ? QString("Untitled") : ToQt(p.Filename)) +
                        (p.Saved ? "" : " *");
  if (windowTitle() != title) {
    setWindowTitle(title);
    setAccessibleName(title);  // a screen reader names the project, not just the program
  }
  grid_model_->Sync();
  const DataTable& table = workspace_.table;
  // The current row is shown 1-based and capped at the last row: with 10 rows and a current row of
  // 12 the caption reads "Data Table (10 / 10)"; an empty table reads "(0 / 0)".
  const size_t current =
      table.RowCount() == 0 ? 0 : std::min(table.current_row(), table.RowCount() - 1) + 1;
  const QString data_caption =
      QString("Data Table (%1 / %2)").arg(current).arg(static_cast<qulonglong>(table.RowCount()));
  // Texts are set only when they differ, since this runs every 100 ms and each change lays out the
  // tab bar again.
  if (pages_->tabText(kDataTablePage) != data_caption) {
    pages_->setTabText(kDataTablePage, data_caption);
  }
  const QString query_caption = p.UserSQL.empty() ? "User Query" : "User Query *";
  if (pages_->tabText(kUserQueryPage) != query_caption) {
    pages_->setTabText(kUserQueryPage, query_caption);
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (in_run_) {
    // The run is on the call stack below this event: stop it first, then close again.
    RequestStopAnalyze(workspace_);
    event->ignore();
    return;
  }
  // The window stays open while a job ends: its stop flag is set, and the user closes again once
  // it has stopped.
  if (searching_ || loading_input_ || generating_) {
    // The same for a search, a load or a preview: stopped, and the window stays until it ends.
    StopAnalyze();
    event->ignore();
    return;
  }
  // The user may cancel the close, or a failed save refuses it.
  if (!QuerySave()) {
    event->ignore();
    return;
  }
  // The timers are stopped before the settings are saved, so no tick runs while the window goes.
  refresh_timer_->stop();
  command_timer_->stop();
  find_dialog_->hide();
  SaveSettings();
  event->accept();
}

}  // namespace vexlode
