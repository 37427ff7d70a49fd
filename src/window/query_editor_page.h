// The "Report Query" and "Export Query" pages: the query that fills the second table for the
// report or the export text, edited in the visual builder or as SQL text.
#pragma once

#include <string>

#include "window/workspace_page.h"

class QsciScintilla;
class QTabWidget;

namespace vexlode {

class QueryBuilderWidget;
class QueryRunPanel;

enum class QueryEditorKind { kReport, kExport };

class QueryEditorPage : public WorkspacePage {
  Q_OBJECT

 public:
  QueryEditorPage(Workspace& workspace, QueryEditorKind kind, QWidget* parent = nullptr);

  void Enter() override;
  void ProjectChanged() override;
  void LoadSql() override;
  void SaveSqlAs() override;
  // The two commands once the file is chosen; a failure is shown and changes nothing.
  bool LoadSqlFile(const std::string& path);
  bool SaveSqlFile(const std::string& path);

  QsciScintilla* Editor() const { return editor_; }
  QueryBuilderWidget* Builder() const { return builder_; }
  QTabWidget* Notebook() const { return notebook_; }
  QueryRunPanel* RunPanel() const { return run_panel_; }

 private:
  std::string& Query();
  void ShowQuery();

  QueryEditorKind kind_;
  QTabWidget* notebook_;
  QueryBuilderWidget* builder_;
  QsciScintilla* editor_;
  QueryRunPanel* run_panel_;
};

}  // namespace vexlode
