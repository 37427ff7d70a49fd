#include "window/user_query_page.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "project/workspace.h"
#include "table/user_queries.h"
#include "util/error.h"
#include "util/file_utils.h"
#include "util/text_utils.h"
#include "window/editor_support.h"
#include "window/qt_text.h"
#include "window/query_builder_widget.h"
#include "window/query_run_panel.h"

namespace vexlode {

namespace {

constexpr int kTallestText = 256;
constexpr int kTallItem = 272;

QString ItemText(const std::string& statement) {
  std::string text = statement;
  ReplaceAll(text, "\r\n", "\n");
  return ToQt(text);
}

std::string StatementOf(const QListWidgetItem* item) {
  std::string text = FromQtLossy(item->data(Qt::UserRole).toString());
  return text;
}

// Each statement drawn whole, its item as high as its text plus 16 pixels (272 for texts taller
// than 256), every other unselected item on a light grey.
class QueryItemDelegate : public QStyledItemDelegate {
 public:
  explicit QueryItemDelegate(QListWidget* list) : QStyledItemDelegate(list), list_(list) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int width = std::max(1, list_->viewport()->width() - 4);
    QRect bounds = option.fontMetrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap,
                                                   index.data().toString());
    int height = bounds.height() > kTallestText ? kTallItem : bounds.height() + 16;
    return QSize(width, height);
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) {
      painter->fillRect(option.rect, option.palette.highlight());
      painter->setPen(option.palette.highlightedText().color());
    } else {
      painter->fillRect(option.rect, index.row() % 2 == 1 ? QColor(230, 230, 230)
                                                          : option.palette.base().color());
      painter->setPen(option.palette.text().color());
    }
    painter->setClipRect(option.rect);
    painter->drawText(option.rect.adjusted(2, 2, -2, -2), Qt::TextWordWrap | Qt::AlignTop,
                      index.data().toString());
    painter->restore();
  }

 private:
  QListWidget* list_;
};

}  // namespace

UserQueryPage::UserQueryPage(Workspace& workspace, QWidget* parent)
    : WorkspacePage(workspace, parent) {
  list_ = new QListWidget(this);
  list_->setItemDelegate(new QueryItemDelegate(list_));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setResizeMode(QListView::Adjust);
  list_->setUniformItemSizes(false);
  list_->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto add_action = [this](const QString& text, const QKeySequence& key, auto handler) {
    auto* action = new QAction(text, list_);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WidgetShortcut);
    connect(action, &QAction::triggered, this, handler);
    list_->addAction(action);
  };
  add_action("New", QKeySequence(Qt::Key_Insert), [this] { NewQuery(); });
  add_action("Delete", QKeySequence(Qt::Key_Delete), [this] { DeleteQuery(); });
  add_action("Move up", QKeySequence(Qt::CTRL | Qt::Key_Up), [this] { MoveQuery(-1); });
  add_action("Move down", QKeySequence(Qt::CTRL | Qt::Key_Down), [this] { MoveQuery(1); });

  active_ = new QCheckBox("Active", this);
  order_ = new QComboBox(this);
  order_->addItems({"Execute first", "Execute second"});
  clear_ = new QPushButton("Clear", this);

  notebook_ = new QTabWidget(this);
  builder_ = new QueryBuilderWidget(workspace, notebook_);
  editor_ = MakeSqlEditor(notebook_, /*read_only=*/false);
  AttachSqlPopup(editor_, workspace);
  notebook_->addTab(builder_, "Visual Query");
  notebook_->addTab(editor_, "SQL");

  auto* left = new QWidget(this);
  auto* left_layout = new QVBoxLayout(left);
  left_layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout;
  bar->addWidget(active_);
  bar->addWidget(order_);
  bar->addWidget(clear_);
  bar->addStretch();
  left_layout->addLayout(bar);
  left_layout->addWidget(list_);
  splitter_ = new QSplitter(this);
  splitter_->addWidget(left);
  // Run tries the statement being edited over the data table.
  run_panel_ = new QueryRunPanel(workspace, [this] { return EditorText(editor_); }, this);
  splitter_->addWidget(WithQueryRunPanel(this, notebook_, run_panel_));
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({300, 500});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter_);

  timer_ = new QTimer(this);
  timer_->setInterval(100);
  connect(timer_, &QTimer::timeout, this, &UserQueryPage::Poll);
  // Toggled, not clicked: a screen reader's toggle action changes the box without a click.
  connect(active_, &QCheckBox::toggled, this, &UserQueryPage::OnActiveClicked);
  connect(order_, &QComboBox::activated, this, &UserQueryPage::OnOrderChosen);
  connect(clear_, &QPushButton::clicked, this, &UserQueryPage::ClearQueries);
  connect(notebook_, &QTabWidget::currentChanged, this, [this](int index) {
    if (index != 0) return;
    // Showing the list afresh also writes the statements back in their usual form.
    FillList();
    std::vector<std::string> statements;
    for (int i = 0; i < list_->count(); ++i) statements.push_back(StatementOf(list_->item(i)));
    workspace_.project.UserSQL = JoinUserSql(statements);
    SetEditorText(editor_, workspace_.project.UserSQL);
  });
  connect(editor_, &QsciScintilla::textChanged, this, [this] {
    if (!TakeEditorText(editor_, workspace_.project.UserSQL)) return;
    FillList();
    workspace_.project.Saved = false;
    emit Edited();
  });
  ProjectChanged();
}

void UserQueryPage::FillList() {
  QSignalBlocker blocker(list_);
  list_->clear();
  for (const std::string& statement : SplitUserSql(workspace_.project.UserSQL)) {
    auto* item = new QListWidgetItem(ItemText(statement), list_);
    item->setData(Qt::UserRole, ToQt(statement));
  }
  list_->setCurrentRow(-1);
  list_->clearSelection();
  builder_row_ = -1;
}

void UserQueryPage::ListChanged() {
  builder_row_ = -1;
  std::vector<std::string> statements;
  for (int i = 0; i < list_->count(); ++i) statements.push_back(StatementOf(list_->item(i)));
  workspace_.project.UserSQL = JoinUserSql(statements);
  SetEditorText(editor_, workspace_.project.UserSQL);
  workspace_.project.Saved = false;
  emit Edited();
}

void UserQueryPage::ProjectChanged() {
  StopRefresh();
  FillList();
  SetEditorText(editor_, workspace_.project.UserSQL);
  builder_->Clear();
  ShowOrder();
}

void UserQueryPage::Enter() {
  builder_->RefreshTables();
  FillList();
  SetEditorText(editor_, workspace_.project.UserSQL);
  ShowOrder();
  timer_->start();
}

int UserQueryPage::ListPanelWidth() const { return splitter_->sizes().value(0); }

void UserQueryPage::SetListPanelWidth(int width) {
  QList<int> sizes = splitter_->sizes();
  int total = sizes.value(0) + sizes.value(1);
  if (total <= 0) total = 800;
  width = std::clamp(width, 50, std::max(50, total - 50));
  splitter_->setSizes({width, total - width});
}

void UserQueryPage::StopRefresh() { timer_->stop(); }

void UserQueryPage::ShowOrder() {
  QueryOrderView view = ShowQueryOrder(workspace_.project.SQLOrder);
  QSignalBlocker a(active_), o(order_);
  active_->setChecked(view.user_active);
  order_->setCurrentIndex(view.user_first ? 0 : 1);
}

void UserQueryPage::OnActiveClicked() {
  QueryOrderView view = ShowQueryOrder(workspace_.project.SQLOrder);
  // The "Query" page shows "Execute second" for its query whenever it does not run first.
  int32_t order =
      OrderFromActiveBoxes(view.internal_active, active_->isChecked(), !view.internal_first);
  workspace_.project.SQLOrder = order;
  OrderChoiceUpdate update = OrderChoicesAfterActiveClick(order);
  if (update.user != 0) {
    QSignalBlocker o(order_);
    order_->setCurrentIndex(update.user - 1);
  }
  workspace_.project.Saved = false;
  emit Edited();
}

void UserQueryPage::OnOrderChosen(int index) {
  workspace_.project.SQLOrder = OrderFromUserChoice(index == 1);
  {
    QSignalBlocker a(active_);
    active_->setChecked(true);
  }
  workspace_.project.Saved = false;
  emit Edited();
}

void UserQueryPage::NewQuery() {
  int row = list_->currentRow();
  int at = row < 0 || row == list_->count() - 1 ? list_->count() : row + 1;
  auto* item = new QListWidgetItem(ItemText(kNewUserQuery));
  item->setData(Qt::UserRole, ToQt(kNewUserQuery));
  list_->insertItem(at, item);
  list_->setCurrentRow(at);
  ListChanged();
}

void UserQueryPage::DeleteQuery() {
  int row = list_->currentRow();
  if (row < 0 || list_->currentItem() == nullptr || !list_->currentItem()->isSelected()) return;
  delete list_->takeItem(row);
  if (list_->count() > 0) list_->setCurrentRow(std::min(row, list_->count() - 1));
  ListChanged();
}

void UserQueryPage::MoveQuery(int direction) {
  int row = list_->currentRow();
  int other = row + direction;
  if (row < 0 || other < 0 || other >= list_->count()) return;
  QListWidgetItem* item = list_->takeItem(row);
  list_->insertItem(other, item);
  list_->setCurrentRow(other);
  ListChanged();
}

void UserQueryPage::ClearQueries() {
  workspace_.project.UserSQL.clear();
  SetEditorText(editor_, std::string());
  FillList();
  builder_->Clear();
  workspace_.project.Saved = false;
  emit Edited();
}

void UserQueryPage::Poll() {
  int row = list_->currentRow();
  QListWidgetItem* item = row >= 0 ? list_->item(row) : nullptr;
  if (item == nullptr || !item->isSelected()) return;
  if (row != builder_row_) {
    builder_->SetSql(StatementOf(item));
    builder_row_ = row;
  }
  auto without_break = [](std::string text) {
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
      text.resize(text.size() - 2);
    return text;
  };
  std::string built = without_break(builder_->Sql());
  if (built != without_break(StatementOf(item))) {
    item->setText(ItemText(built));
    item->setData(Qt::UserRole, ToQt(built));
    std::vector<std::string> statements;
    for (int i = 0; i < list_->count(); ++i) statements.push_back(StatementOf(list_->item(i)));
    workspace_.project.UserSQL = JoinUserSql(statements);
    SetEditorText(editor_, workspace_.project.UserSQL);
    workspace_.project.Saved = false;
    emit Edited();
  }
}

bool UserQueryPage::LoadSqlFile(const std::string& path) {
  std::string text;
  if (!ReadSqlFile(workspace_, path, text)) return false;
  workspace_.project.UserSQL = text;
  FillList();
  SetEditorText(editor_, text);
  builder_->Clear();
  workspace_.project.Saved = false;
  emit Edited();
  return true;
}

bool UserQueryPage::SaveSqlFile(const std::string& path) {
  return WriteSqlFile(workspace_, workspace_.project.UserSQL, path);
}

void UserQueryPage::LoadSql() {
  const std::string path = AskSqlFileToLoad(this);
  if (!path.empty()) LoadSqlFile(path);
}

void UserQueryPage::SaveSqlAs() {
  const std::string path = AskSqlFileToSave(this);
  if (!path.empty()) SaveSqlFile(path);
}

}  // namespace vexlode
