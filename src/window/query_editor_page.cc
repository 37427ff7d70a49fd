/*
 * Binds one project query string, ReportSQL or ExportSQL as kind_ picks, to a visual builder and a
 * SQL editor in two tabs, with a run panel that reads the same string through Query. An edit in
 * either view writes the string, updates the other view, marks the project unsaved and emits
 * Edited. ShowQuery pushes the string into both views after a load, a project change and page
 * entry.
 */
#include "window/query_editor_page.h"

#include <Qsci/qsciscintilla.h>

#include <QTabWidget>
#include <QVBoxLayout>

#include "project/workspace.h"
#include "util/error.h"
#include "util/file_utils.h"
#include "window/editor_support.h"
#include "window/query_builder_widget.h"
#include "window/query_run_panel.h"

namespace vexlode {

QueryEditorPage::QueryEditorPage(Workspace& workspace, QueryEditorKind kind, QWidget* parent)
    : WorkspacePage(workspace, parent), kind_(kind) {
  notebook_ = new QTabWidget(this);
  builder_ = new QueryBuilderWidget(workspace, notebook_);
  editor_ = MakeSqlEditor(notebook_, /*read_only=*/false);
  AttachSqlPopup(editor_, workspace);
  notebook_->addTab(builder_, "Visual Query");
  notebook_->addTab(editor_, "SQL");
  run_panel_ = new QueryRunPanel(workspace, [this] { return Query(); }, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(WithQueryRunPanel(this, notebook_, run_panel_));

  connect(editor_, &QsciScintilla::textChanged, this, [this] {
    // A false return stops here, so the project is not marked unsaved.
    if (!TakeEditorText(editor_, Query())) return;
    builder_->SetSql(Query());
    workspace_.project.Saved = false;
    emit Edited();
  });
  connect(builder_, &QueryBuilderWidget::SqlChanged, this, [this] {
    // Sql returns the text built from the controls here, since the user change set the builder's
    // changed_.
    Query() = builder_->Sql();
    SetEditorText(editor_, Query());
    workspace_.project.Saved = false;
    emit Edited();
  });
  ShowQuery();
}

std::string& QueryEditorPage::Query() {
  return kind_ == QueryEditorKind::kReport ? workspace_.project.ReportSQL
                                           : workspace_.project.ExportSQL;
}

void QueryEditorPage::ShowQuery() {
  builder_->SetSql(Query());
  // Right after SetSql, Sql returns the stored query unchanged, so the editor shows exactly that
  // text.
  SetEditorText(editor_, builder_->Sql());
}

void QueryEditorPage::ProjectChanged() { ShowQuery(); }

void QueryEditorPage::Enter() {
  // The tables are read again first, so the query is matched against the current tables.
  builder_->RefreshTables();
  ShowQuery();
}

bool QueryEditorPage::LoadSqlFile(const std::string& path) {
  if (!ReadSqlFile(workspace_, path, Query())) return false;
  ShowQuery();
  workspace_.project.Saved = false;
  emit Edited();
  return true;
}

bool QueryEditorPage::SaveSqlFile(const std::string& path) {
  return WriteSqlFile(workspace_, Query(), path);
}

void QueryEditorPage::LoadSql() {
  const std::string path = AskSqlFileToLoad(this);
  if (!path.empty()) LoadSqlFile(path);
}

void QueryEditorPage::SaveSqlAs() {
  const std::string path = AskSqlFileToSave(this);
  if (!path.empty()) SaveSqlFile(path);
}

}  // namespace vexlode
