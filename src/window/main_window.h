// The main window: eleven pages over one workspace, the menus, the toolbar, the status bar and
// the commands. Every command calls the core, as the batch run does, and shows what it returns;
// the window itself only keeps the widgets in step with the workspace.
#pragma once

#include <QMainWindow>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "project/project.h"
#include "project/project_history.h"
#include "report/report_generator.h"

class QAction;
class QLabel;
class QMenu;
class QPrinter;
class QSplitter;
class QTabWidget;
class QTableView;
class QTimer;
class QToolBar;
class QsciScintilla;

namespace vexlode {

struct Workspace;
class DataTableModel;
class EditorDocument;
class FindDialog;
class QtInterface;
class SetupWorkbench;
class WorkspacePage;

// The notebook's pages, by position.
enum PageIndex {
  kSetupPage = 0,
  kScriptsPage,
  kQueryPage,
  kUserQueryPage,
  kDataTablePage,
  kReportEditorPage,
  kReportQueryPage,
  kReportPreviewPage,
  kExportEditorPage,
  kExportQueryPage,
  kExportPreviewPage,
  kPageCount
};

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The window shows `workspace` and becomes its user interface for as long as it lives.
  explicit MainWindow(Workspace& workspace, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Shows the workspace's project afresh after it was replaced from outside (start-up).
  void ShowProject();
  // What the end of an analyze run shows: the grid over the new table fitted to its values, the
  // debug log, the pages told.
  void ShowAnalyzeResult();
  // Starts the periodic refresh of the title and captions (the end of start-up).
  void StartRefresh();

  // File dialogs: a chooser returns the picked path, "" when cancelled. Tests replace it.
  struct FileRequest {
    QString title;
    QString filter;  // Qt's filter form, entries separated by ";;"
    QString default_suffix;
    bool save = false;
    bool confirm_overwrite = true;
  };
  using FileChooser = std::function<QString(const FileRequest&)>;
  void SetFileChooser(FileChooser chooser) { choose_file_ = std::move(chooser); }
  // The print dialog: false when the user cancels. Tests replace it.
  using PrintSetup = std::function<bool(QPrinter&)>;
  void SetPrintSetup(PrintSetup setup) { print_setup_ = std::move(setup); }
  // The page notebook's pages, the lower notebook and its editors, the grid and the previews.
  QTabWidget* Pages() const { return pages_; }
  WorkspacePage* Page(int index) const { return page_widgets_[static_cast<size_t>(index)]; }
  QTabWidget* LowerPages() const { return lower_pages_; }
  QsciScintilla* InputEditor() const { return input_editor_; }
  QsciScintilla* SampleEditor() const { return sample_editor_; }
  QsciScintilla* LogEditor() const { return log_editor_; }
  QTableView* Grid() const { return grid_; }
  QsciScintilla* ReportPreview() const { return report_preview_; }
  QsciScintilla* ExportPreview() const { return export_preview_; }
  SetupWorkbench* Workbench() const { return workbench_; }
  FindDialog* Finder() const { return find_dialog_; }
  QToolBar* ToolBar() const { return toolbar_; }
  // The menu item or toolbar button by its object name ("New1", "ToolStopAnalyze", ...).
  QAction* Action(const QString& name) const;
  QMenu* Menu(const QString& name) const;
  // The settings file, read when the window is created and written when it closes.
  void SaveSettings() const;
  // Runs the periodic checks now (busy state, Paste and Save enabling, titles, captions).
  void RefreshNow();

 public slots:
  void NewProjectCommand();
  void OpenProject();
  bool SaveProject();
  bool SaveProjectAs();
  void SaveReportAs();
  void ExportFile();
  void Print();
  // Edit > Undo and Redo: the project steps back to the state before its newest change, or
  // forward again, and every page shows it.
  void Undo();
  void Redo();
  void Copy();
  void Cut();
  void Paste();
  void SelectAll();
  void Find();
  void FindNext();
  void CalculateSummariesCommand();
  void ExportDataTableCommand();
  void LoadInputFile();
  void Analyze();
  void AnalyzeSample();
  void StopAnalyze();
  void Help();
  void VisitWebSite();
  void About();
  // Returns whether an action that discards the open project may go on.
  bool QuerySave();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void Preferences();  // the project preferences dialog comes with its own page work
  void EnterPage(int index);
  void LowerPageChanged(int index);
  void SampleChanged();
  void MarkUnsaved();
  void ShowStatusText(const QString& text);

 private:
  void BuildPages();
  void BuildMenus();
  void BuildToolBar();
  QAction* AddAction(QMenu* menu, const QString& name, const QString& caption,
                     const QKeySequence& shortcut = QKeySequence());
  QAction* AddTool(const QString& name, const QString& hint, const QString& icon);
  void LoadSettings();
  // Every editor and page from the workspace, after New, Open and start-up.
  void ProjectReplaced();
  // Records the project's newest state in the undo history and names what changed.
  void RecordChange();
  void UpdateUndoCommands();
  // Every view shows the project after Undo or Redo, keeping the page and the selections.
  void ShowRestoredProject(bool undo, const std::string& what);
  void ShowInput();
  void ShowLog();
  void FitGridColumns();
  void RunAnalyze(bool sample);
  void RefreshPreview(int page);
  // The data table (or the input the previews name) changed: the previews are made again.
  void TableReplaced();
  // Makes a preview on a worker thread while the window answers; false when it was stopped.
  bool GenerateOnWorker(OutputTarget target);
  // What a preview was made of besides the project.
  struct PreviewKey {
    uint64_t table_version = 0;
    size_t rows = 0, columns = 0;
    const char* text = nullptr;
    size_t text_size = 0;
    bool summary_rows = false;
    bool operator==(const PreviewKey&) const = default;
  };
  PreviewKey CurrentPreviewKey() const;
  void UpdateCommands();
  void RefreshTitles();
  bool Busy() const;
  QsciScintilla* SearchEditor() const;
  void SearchFrom(bool after_last_match);
  void SearchGrid(bool after_last_match);
  void ShowCaret(QsciScintilla* editor, bool space_after_y);
  // Runs a command body and shows a VexlodeError it throws; returns false after an error.
  bool Guard(const std::function<void()>& body);

  Workspace& workspace_;
  std::unique_ptr<QtInterface> ui_;
  FileChooser choose_file_;
  PrintSetup print_setup_;

  QTabWidget* pages_ = nullptr;
  std::array<WorkspacePage*, kPageCount> page_widgets_{};
  QSplitter* setup_splitter_ = nullptr;
  SetupWorkbench* workbench_ = nullptr;
  QTabWidget* lower_pages_ = nullptr;
  QsciScintilla* input_editor_ = nullptr;
  QsciScintilla* sample_editor_ = nullptr;
  QsciScintilla* log_editor_ = nullptr;
  QTableView* grid_ = nullptr;
  DataTableModel* grid_model_ = nullptr;
  QsciScintilla* report_preview_ = nullptr;
  QsciScintilla* export_preview_ = nullptr;
  QLabel* report_position_ = nullptr;
  QLabel* export_position_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  FindDialog* find_dialog_ = nullptr;
  QTimer* refresh_timer_ = nullptr;  // titles and captions
  QTimer* command_timer_ = nullptr;  // busy state, Paste and Save enabling

  // What entering the current page allowed.
  bool page_print_ = false;
  bool page_save_report_ = false;
  bool page_sql_ = false;
  bool page_report_ = false;
  bool page_export_ = false;
  bool page_find_ = false;

  // The internal clipboard: the last copied trap and field, and what the last Copy or Cut took
  // (0 text, 1 a trap, 2 a field).
  TTrap clip_trap_;
  TField clip_field_;
  int clip_mark_ = 0;

  // Find: the last match in the lower notebook's editor (line and index), if any.
  bool has_match_ = false;
  size_t match_line_ = 0;
  size_t match_index_ = 0;
  size_t match_length_ = 0;
  // A long search or load lets the window answer meanwhile; Stop ends it.
  bool searching_ = false;
  bool stop_search_ = false;
  bool loading_input_ = false;
  bool generating_ = false;  // a preview is made on a worker
  // The preview's text for its editor, filled by the worker that generates it.
  std::unique_ptr<EditorDocument> preview_document_;
  bool stop_load_ = false;

  struct PreviewCache {
    bool valid = false;
    PreviewKey key;
    TProject project;
  };
  std::array<PreviewCache, 2> preview_cache_;  // report, export
  uint64_t table_version_ = 0;
  ProjectHistory history_;
  bool restoring_ = false;  // Undo or Redo is putting the views in step with the project

  bool in_run_ = false;     // an analyze run is on the call stack
  bool loading_ = false;    // editors are being filled by the program, not the user
  bool save_failed_ = false;  // the last Save or Save as showed a write error
  // Settings kept for the user query page, which reads them when it arrives.
  int pending_panel1_height_ = -1;
  int sqll_width_ = -1;
  int panel11_width_ = -1;
};

}  // namespace vexlode
