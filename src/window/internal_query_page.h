// The "Query" page: the internal query as the program writes it from the fields' query options,
// read-only, with the "Active" box and the order choice that decide whether and when it runs.
#pragma once

#include "window/workspace_page.h"

class QsciScintilla;
class QCheckBox;
class QComboBox;

namespace vexlode {

class InternalQueryPage : public WorkspacePage {
  Q_OBJECT

 public:
  InternalQueryPage(Workspace& workspace, QWidget* parent = nullptr);

  void Enter() override;
  void ProjectChanged() override;

  QsciScintilla* Editor() const { return editor_; }
  QCheckBox* ActiveBox() const { return active_; }
  QComboBox* OrderBox() const { return order_; }  // "Execute first", "Execute second"

 private:
  void ShowOrder();
  void OnActiveClicked();
  void OnOrderChosen(int index);

  QsciScintilla* editor_;
  QCheckBox* active_;
  QComboBox* order_;
};

}  // namespace vexlode
