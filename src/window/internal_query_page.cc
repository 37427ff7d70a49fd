/*
 * Shows the internal query read-only and edits the project's SQLOrder through the Active box and
 * the order choice. Enter rebuilds the query text and shows the order; ProjectChanged only shows
 * the order. ShowOrder sets both controls from SQLOrder with their signals blocked, so no handler
 * runs, while a change by the user encodes a new SQLOrder, marks the project unsaved and emits
 * Edited.
 */
#include "window/internal_query_page.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "project/workspace.h"
#include "table/internal_query.h"
#include "table/user_queries.h"
#include "window/editor_support.h"

namespace vexlode {

InternalQueryPage::InternalQueryPage(Workspace& workspace, QWidget* parent)
    : WorkspacePage(workspace, parent) {
  editor_ = MakeSqlEditor(this, /*read_only=*/true);
  active_ = new QCheckBox("Active", this);
  order_ = new QComboBox(this);
  order_->addItems({"Execute first", "Execute second"});
  auto* bar = new QHBoxLayout;
  bar->addWidget(active_);
  bar->addWidget(order_);
  bar->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(editor_);
  // clicked and activated come from the user only, so showing the order runs no action.
  // Toggled, not clicked: a screen reader's toggle action changes the box without a click.
  connect(active_, &QCheckBox::toggled, this, &InternalQueryPage::OnActiveClicked);
  connect(order_, &QComboBox::activated, this, &InternalQueryPage::OnOrderChosen);
}

void InternalQueryPage::ProjectChanged() { ShowOrder(); }

void InternalQueryPage::Enter() {
  SetEditorText(editor_, BuildInternalQuery(workspace_.project, workspace_.work_folder));
  ShowOrder();
}

void InternalQueryPage::ShowOrder() {
  QueryOrderView view = ShowQueryOrder(workspace_.project.SQLOrder);
  // Blocking the signals keeps setChecked from reaching OnActiveClicked and rewriting SQLOrder.
  QSignalBlocker a(active_), o(order_);
  active_->setChecked(view.internal_active);
  // Index 0 is "Execute first", 1 "Execute second".
  order_->setCurrentIndex(view.internal_first ? 0 : 1);
}

void InternalQueryPage::OnActiveClicked() {
  // The user query's active state is kept from the stored order; only the internal query's part
  // comes from the controls.
  const bool user_active = ShowQueryOrder(workspace_.project.SQLOrder).user_active;
  int32_t order =
      OrderFromActiveBoxes(active_->isChecked(), user_active, order_->currentIndex() == 1);
  workspace_.project.SQLOrder = order;
  OrderChoiceUpdate update = OrderChoicesAfterActiveClick(order);
  // 0 leaves the order choice as it is; any other value is a 1-based choice, so 1 selects "Execute
  // first".
  if (update.internal != 0) {
    QSignalBlocker o(order_);
    order_->setCurrentIndex(update.internal - 1);
  }
  workspace_.project.Saved = false;
  emit Edited();
}

void InternalQueryPage::OnOrderChosen(int index) {
  // Choosing an order also makes the internal query active; the box is set with signals blocked so
  // OnActiveClicked does not encode the order again.
  workspace_.project.SQLOrder = OrderFromInternalChoice(index == 1);
  {
    QSignalBlocker a(active_);
    active_->setChecked(true);
  }
  workspace_.project.Saved = false;
  emit Edited();
}

}  // namespace vexlode
