// One page of the main window's notebook. The main window does the part of entering a page that
// is common to all (menus, print commands); the page does its own part in Enter().
#pragma once

#include <QWidget>

namespace vexlode {

struct Workspace;

class WorkspacePage : public QWidget {
  Q_OBJECT

 public:
  WorkspacePage(Workspace& workspace, QWidget* parent = nullptr)
      : QWidget(parent), workspace_(workspace) {}

  // The page's own effects of being entered (generating a text, filling a list, ...).
  virtual void Enter() {}
  // A project was made new, opened or read again: show it afresh. Never counts as an edit.
  virtual void ProjectChanged() {}
  // An analyze run ended (the data table, the debug log and the previews may have changed).
  virtual void AnalyzeFinished() {}
  // The "&SQL" menu while this page is shown.
  virtual void LoadSql() {}
  virtual void SaveSqlAs() {}
  // The "&Report" or "E&xport" menu while this page is shown.
  virtual void LoadLayout() {}
  virtual void SaveLayoutAs() {}

 signals:
  // The user changed the project on this page (the window marks it unsaved).
  void Edited();

 protected:
  Workspace& workspace_;
};

}  // namespace vexlode
