/*
 * Keeps its Qt controls in step with a BuilderQuery. SetSql parses the text with ReadBuilderSql,
 * and ShowQuery ticks the controls to match. User edits go through OnUserChange, after which Sql
 * writes QueryShown with WriteBuilderSql instead of returning the stored text. filling_ is raised
 * while the code fills the controls itself, so the item changes that those fills emit are not
 * taken for user edits.
 */
#include "window/query_builder_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "project/workspace.h"
#include "util/text_utils.h"
#include "window/editor_support.h"
#include "window/qt_text.h"

namespace vexlode {

namespace {

// Replaces all entries with one unticked, user-checkable item per name, in the order given.
void FillCheckList(QListWidget* list, const std::vector<std::string>& names) {
  list->clear();
  for (const std::string& name : names) {
    auto* item = new QListWidgetItem(ToQt(name), list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
}

// Collects the ticked names from top to bottom, so the result is in list order, as Tick expects.
std::vector<std::string> Ticked(const QListWidget* list) {
  std::vector<std::string> names;
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->checkState() == Qt::Checked)
      names.push_back(FromQtLossy(list->item(i)->text()));
  }
  return names;
}

// Ticks the named entries; false when a name has no entry or the names are not in list order
// (the builder writes ticked columns in the table's order).
bool Tick(QListWidget* list, const std::vector<std::string>& names) {
  // last is the index of the name ticked before this one. An unknown name leaves found at -1,
  // which also fails the check. Example: with a list A, B, C and names {C, A}, C is found at 2,
  // then A at 0 <= 2 returns false.
  int last = -1;
  for (const std::string& name : names) {
    int found = -1;
    for (int i = 0; i < list->count(); ++i) {
      // There is no break, so with repeated entries the last one counts. A name given twice finds
      // the same index again and fails.
      if (FromQtLossy(list->item(i)->text()) == name) found = i;
    }
    if (found <= last) return false;
    list->item(found)->setCheckState(Qt::Checked);
    last = found;
  }
  return true;
}

}  // namespace

QueryBuilderWidget::QueryBuilderWidget(Workspace& workspace, QWidget* parent)
    : QWidget(parent), workspace_(workspace) {
  table_ = new QComboBox(this);
  columns_ = new QListWidget(this);
  condition_ = new QLineEdit(this);
  condition_->setPlaceholderText("for example Amount > 100");
  RefuseForeignCharacters(condition_);
  group_ = new QListWidget(this);
  order_ = new QComboBox(this);
  descending_ = new QCheckBox("Descending", this);
  numeric_ = new QCheckBox("Compare as numbers", this);

  auto* lists = new QHBoxLayout;
  auto* column_box = new QVBoxLayout;
  column_box->addWidget(new QLabel("Columns:", this));
  column_box->addWidget(columns_);
  auto* group_box = new QVBoxLayout;
  group_box->addWidget(new QLabel("Group by:", this));
  group_box->addWidget(group_);
  lists->addLayout(column_box);
  lists->addLayout(group_box);

  auto* order_row = new QHBoxLayout;
  order_row->addWidget(order_, 1);
  order_row->addWidget(descending_);
  order_row->addWidget(numeric_);

  auto* form = new QFormLayout;
  form->addRow("Table:", table_);
  form->addRow("Condition:", condition_);
  form->addRow("Order by:", order_row);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(lists, 1);

  // A user pick rebuilds both lists for that table, which also clears the ticks, condition and
  // order, and then counts as a change.
  connect(table_, &QComboBox::activated, this, [this](int index) {
    if (index < 0 || static_cast<size_t>(index) >= tables_.size()) return;
    ShowTable(tables_[static_cast<size_t>(index)].name);
    OnUserChange();
  });
  connect(columns_, &QListWidget::itemChanged, this, [this] { OnUserChange(); });
  connect(group_, &QListWidget::itemChanged, this, [this] { OnUserChange(); });
  connect(condition_, &QLineEdit::textEdited, this, [this] { OnUserChange(); });
  connect(order_, &QComboBox::activated, this, [this] { OnUserChange(); });
  connect(descending_, &QCheckBox::clicked, this, [this] { OnUserChange(); });
  connect(numeric_, &QCheckBox::clicked, this, [this] { OnUserChange(); });
  RefreshTables();
}

void QueryBuilderWidget::RefreshTables() {
  tables_ = BuilderTables(workspace_);
  filling_ = true;
  table_->clear();
  for (const BuilderTable& table : tables_) table_->addItem(ToQt(table.name));
  filling_ = false;
  // Show the text given last against the new tables, without counting that as a change.
  if (changed_) {
    std::string current = Sql();
    SetSql(current);
    changed_ = true;
  } else {
    SetSql(text_);
  }
}

void QueryBuilderWidget::ShowTable(const std::string& name) {
  filling_ = true;
  std::vector<std::string> names;
  for (size_t i = 0; i < tables_.size(); ++i) {
    // Case is ignored and there is no break, so the last match wins. With no match the lists stay
    // empty and the box keeps its index.
    if (EqualsIgnoreCase(tables_[i].name, name)) {
      table_->setCurrentIndex(static_cast<int>(i));
      names = tables_[i].columns;
    }
  }
  FillCheckList(columns_, names);
  FillCheckList(group_, names);
  condition_->clear();
  order_->clear();
  order_->addItem("(none)");
  for (const std::string& column : names) order_->addItem(ToQt(column));
  descending_->setChecked(false);
  numeric_->setChecked(false);
  filling_ = false;
}

bool QueryBuilderWidget::ShowQuery(const BuilderQuery& query) {
  bool known = false;
  // This check needs an exact table name, unlike ShowTable. The single order box holds at most one
  // ordering column.
  for (const BuilderTable& table : tables_) known = known || table.name == query.table;
  if (!known || query.order_by.size() > 1) return false;
  ShowTable(query.table);
  filling_ = true;
  bool shown = Tick(columns_, query.columns) && Tick(group_, query.group_by);
  condition_->setText(ToQt(query.where));
  if (shown && !query.order_by.empty()) {
    int index = order_->findText(ToQt(query.order_by[0].column), Qt::MatchExactly);
    // findText gives -1 for a missing column and 0 only for (none), so only an index above 0
    // counts. A miss shows (none).
    shown = index > 0;
    order_->setCurrentIndex(std::max(index, 0));
    descending_->setChecked(query.order_by[0].descending);
    numeric_->setChecked(query.order_by[0].numeric);
  }
  filling_ = false;
  // The query counts as shown only if reading the controls back yields the same query, so nothing
  // the controls lost or altered passes.
  return shown && QueryShown() == query;
}

void QueryBuilderWidget::SetSql(const std::string& sql) {
  text_ = sql;
  changed_ = false;
  std::optional<BuilderQuery> query = ReadBuilderSql(sql);
  shows_query_ = query.has_value() && ShowQuery(*query);
  // text_ is kept either way, so Sql still returns the text as given while the controls show
  // datatable with nothing ticked.
  if (!shows_query_) ShowTable("datatable");
}

BuilderQuery QueryBuilderWidget::QueryShown() const {
  BuilderQuery query;
  int index = table_->currentIndex();
  if (index >= 0 && static_cast<size_t>(index) < tables_.size()) {
    query.table = tables_[static_cast<size_t>(index)].name;
  }
  query.columns = Ticked(columns_);
  query.where = FromQtLossy(condition_->text());
  query.group_by = Ticked(group_);
  if (order_->currentIndex() > 0) {
    query.order_by.push_back(
        {FromQtLossy(order_->currentText()), numeric_->isChecked(), descending_->isChecked()});
  }
  return query;
}

std::string QueryBuilderWidget::Sql() const {
  return changed_ ? WriteBuilderSql(QueryShown()) : text_;
}

void QueryBuilderWidget::OnUserChange() {
  if (filling_) return;
  changed_ = true;
  // Any user edit counts as showing a query, even after a text the builder could not read.
  shows_query_ = true;
  emit SqlChanged();
}

}  // namespace vexlode
