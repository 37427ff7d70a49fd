// The "User Query" page: the user's statements as a list (one item per statement of UserSQL),
// the "Active" box and order choice of the user script, "Clear", and a notebook with the visual
// builder and the SQL text. While the page shows, a 100 ms poll keeps the list, UserSQL and the
// builder in step.
#pragma once

#include <string>

#include "window/workspace_page.h"

class QsciScintilla;
class QListWidget;
class QCheckBox;
class QComboBox;
class QPushButton;
class QTabWidget;
class QTimer;
class QSplitter;

namespace vexlode {

class QueryBuilderWidget;
class QueryRunPanel;

class UserQueryPage : public WorkspacePage {
  Q_OBJECT

 public:
  UserQueryPage(Workspace& workspace, QWidget* parent = nullptr);

  void Enter() override;
  void ProjectChanged() override;
  void LoadSql() override;
  void SaveSqlAs() override;
  bool LoadSqlFile(const std::string& path);
  bool SaveSqlFile(const std::string& path);
  // Stops the poll; the window calls it when another page is entered.
  void StopRefresh();

  // The list commands (its popup menu and the keys Insert, Del, Ctrl+Up and Ctrl+Down).
  void NewQuery();
  void DeleteQuery();
  void MoveQuery(int direction);  // -1 up, +1 down
  void ClearQueries();
  // One round of the poll.
  void Poll();

  // The width of the list's panel, which the window keeps in its settings.
  int ListPanelWidth() const;
  void SetListPanelWidth(int width);

  QListWidget* List() const { return list_; }
  QCheckBox* ActiveBox() const { return active_; }
  QComboBox* OrderBox() const { return order_; }
  QPushButton* ClearButton() const { return clear_; }
  QTabWidget* Notebook() const { return notebook_; }
  QueryBuilderWidget* Builder() const { return builder_; }
  QsciScintilla* Editor() const { return editor_; }
  QTimer* RefreshTimer() const { return timer_; }
  QueryRunPanel* RunPanel() const { return run_panel_; }

 private:
  void FillList();
  void ListChanged();
  void ShowOrder();
  void OnActiveClicked();
  void OnOrderChosen(int index);

  QListWidget* list_;
  QCheckBox* active_;
  QComboBox* order_;
  QPushButton* clear_;
  QTabWidget* notebook_;
  QueryBuilderWidget* builder_;
  QsciScintilla* editor_;
  QTimer* timer_;
  QSplitter* splitter_;
  QueryRunPanel* run_panel_;
  int builder_row_ = -1;  // the item last loaded into the builder
};

}  // namespace vexlode
