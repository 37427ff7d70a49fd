// The owner-drawn trap list `L` and field list `F` of the Setup page, and the token list `S2`.
//
// Each row is painted from the project (kind icon indented by level, name, option icons) and
// carries the same facts as text for the accessibility tree, so a screen reader reads what the
// icons show. The lists' keys are their own while they have the focus: a key of a list command
// wins over a window shortcut of the same key.
#pragma once

#include <QListWidget>
#include <QStyledItemDelegate>
#include <vector>

#include "project/project.h"

class QAction;

namespace vexlode {

// A list whose commands (QActions with a key) run from the keyboard while it has the focus and
// from its context menu. A right button press selects the entry under the pointer first.
class CommandList : public QListWidget {
  Q_OBJECT

 public:
  explicit CommandList(QWidget* parent = nullptr);

  // Adds a command to the context menu (nullptr adds a separator; a submenu title groups the
  // following commands until EndSubmenu).
  void AddCommand(QAction* action);
  void BeginSubmenu(const QString& title);
  void EndSubmenu();
  // Runs on Enter and on a double-click on an entry.
  void SetDefaultCommand(QAction* action) { default_command_ = action; }

  int Selected() const { return currentRow(); }
  void Select(int row);

 signals:
  // A right button press selected an entry: the owner brings its views in step at once.
  void PressedForMenu();

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QAction* ActionForKey(const QKeyEvent& key) const;

  struct MenuEntry {
    QAction* action = nullptr;  // nullptr: separator
    QString submenu;            // non-empty: the action lies in this submenu
  };
  std::vector<MenuEntry> menu_;
  QString open_submenu_;
  QAction* default_command_ = nullptr;
};

// Roles of the list rows beyond the display text.
enum EntryRole {
  kLevelRole = Qt::UserRole + 1,  // trap level (indent)
  kKindRole,                      // trap kind
  kIconsRole,                     // QStringList: the option icons' keys, in painting order
  kNumericRole,                   // field list: Numeric set
};

// The trap list `L`: one bold row of 18 pixels per trap.
class TrapList : public CommandList {
  Q_OBJECT

 public:
  explicit TrapList(QWidget* parent = nullptr);
  // Shows the first `TrapCount` traps, keeping the selection on `selected`.
  void Fill(const TProject& project, int selected);
  // Rewrites the row of trap `index` (name, kind, options) without rebuilding the list.
  void UpdateRow(const TProject& project, int index);
};

// The field list `F`: option icons start at a common column after the widest label.
class FieldList : public CommandList {
  Q_OBJECT

 public:
  explicit FieldList(QWidget* parent = nullptr);
  void Fill(const TTrap& trap, bool token_mode, int selected);
  void UpdateRow(const TTrap& trap, bool token_mode, int index);
  // The label column's width is measured again at the next paint.
  void ForgetLabelWidth();
  int label_width() const;

 private:
  class Delegate;
  Delegate* delegate_;
};

// The text of a field list row: "#3 Amount" in token mode, the name in column mode.
QString FieldLabel(const TField& field, bool token_mode);
// What a screen reader reads for a trap or a field row.
QString TrapAccessibleText(const TTrap& trap);
QString FieldAccessibleText(const TField& field, bool token_mode);

}  // namespace vexlode
