/*
 * Runs the page's query text through TryQuery into a DataTable the panel owns, and shows it in a
 * sortable view through DataTableModel and NumericSortProxy. A label shows the row count and time,
 * or the error. The proxy sorts and aligns cell texts that read as numbers as numbers.
 * WithQueryRunPanel places the panel below the editor and binds F5 to Run.
 */
#include "window/query_run_panel.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <cstdlib>

#include "project/workspace.h"
#include "table/data_table.h"
#include "table/query_pipeline.h"
#include "window/data_table_model.h"
#include "window/qt_text.h"

namespace vexlode {

bool ReadsAsNumber(const QString& text, double& value) {
  QString plain = text.trimmed();
  if (plain.isEmpty()) return false;
  // Every comma is dropped, not only thousands separators, so "1,2,3" reads as 123.
  if (plain.contains(',')) plain.remove(',');
  const QByteArray bytes = plain.toLatin1();
  char* end = nullptr;
  value = std::strtod(bytes.constData(), &end);
  // The whole text must be consumed and at least one character read. "12 kg" stops at the space
  // and fails, while strtod's own forms such as "1e3" pass.
  return end == bytes.constData() + bytes.size() && end != bytes.constData();
}

QVariant NumericSortProxy::data(const QModelIndex& index, int role) const {
  if (role == Qt::TextAlignmentRole) {
    double number = 0;
    // Cells that read as numbers are aligned right and all others left; other roles pass through
    // unchanged.
    if (ReadsAsNumber(QSortFilterProxyModel::data(index, Qt::DisplayRole).toString(), number)) {
      return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    }
    return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
  }
  return QSortFilterProxyModel::data(index, role);
}

bool NumericSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const QString a = sourceModel()->data(left).toString();
  const QString b = sourceModel()->data(right).toString();
  double x = 0, y = 0;
  const bool x_number = ReadsAsNumber(a, x);
  const bool y_number = ReadsAsNumber(b, y);
  if (x_number && y_number) return x < y;
  // Numbers before texts, blanks first: a column of figures with a few gaps stays ordered.
  if (x_number != y_number) return x_number;
  // Two non-numbers compare as QStrings, code unit by code unit, so case matters.
  return a < b;
}

QueryRunPanel::QueryRunPanel(Workspace& workspace, std::function<std::string()> script,
                             QWidget* parent)
    : QWidget(parent),
      workspace_(workspace),
      script_(std::move(script)),
      result_(std::make_unique<DataTable>()) {
  setObjectName("QueryRun");
  run_ = new QPushButton("&Run (F5)", this);
  run_->setObjectName("RunQuery");
  run_->setToolTip("Runs the query over the data table and shows its result here; the data "
                   "table does not change");
  outcome_ = new QLabel("F5 runs the query over the data table; the table itself does not change.",
                        this);
  outcome_->setObjectName("QueryOutcome");
  outcome_->setWordWrap(true);
  outcome_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The model is built over *result_, whose address stays fixed for the panel's life; Run moves
  // each new result into that same object.
  model_ = new DataTableModel(*result_, this);
  proxy_ = new NumericSortProxy(this);
  proxy_->setSourceModel(model_);
  view_ = new QTableView(this);
  view_->setObjectName("QueryResult");
  view_->setAccessibleName("Query result");
  view_->setModel(proxy_);
  view_->setSortingEnabled(true);
  view_->sortByColumn(-1, Qt::AscendingOrder);  // the query's own order until a title is clicked
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setWordWrap(false);
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);

  auto* bar = new QHBoxLayout;
  bar->addWidget(run_);
  bar->addWidget(outcome_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 2, 0, 0);
  layout->addLayout(bar);
  layout->addWidget(view_, 1);
  connect(run_, &QPushButton::clicked, this, &QueryRunPanel::Run);
}

QueryRunPanel::~QueryRunPanel() {
  // The model reads the result table: it goes first.
  view_->setModel(nullptr);
  delete proxy_;
  delete model_;
}

void QueryRunPanel::Run() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The query runs on the GUI thread; the wait cursor covers the blocking call.
  QueryTrial trial = TryQuery(workspace_, script_());
  QApplication::restoreOverrideCursor();
  // Sorting is reset before the new rows arrive, so an earlier column sort does not reorder the
  // fresh result.
  view_->sortByColumn(-1, Qt::AscendingOrder);
  *result_ = std::move(trial.result);
  // The model is synced before the error check, so a failed run also replaces the earlier rows
  // with trial.result.
  model_->Sync(true);
  const QString time = QString::number(trial.seconds, 'f', 2) + " s";
  if (!trial.ok) {
    // The error and the statement are HTML-escaped because the label shows rich text; a failure
    // shows no time.
    outcome_->setText("<span style='color:#b00000'>" +
                      ToQt(trial.error).toHtmlEscaped() + "</span><br>in: <tt>" +
                      ToQt(trial.statement).toHtmlEscaped() + "</tt>");
    return;
  }
  const size_t rows = result_->RowCount();
  // Example: "1 row in 0.25 s". Every other count, 0 included, takes "rows".
  outcome_->setText(QString("%1 %2 in %3 (the data table is unchanged)")
                        .arg(static_cast<qulonglong>(rows))
                        .arg(rows == 1 ? "row" : "rows")
                        .arg(time));
  view_->resizeColumnsToContents();
}

QWidget* WithQueryRunPanel(QWidget* page, QWidget* editor_area, QueryRunPanel* panel) {
  auto* splitter = new QSplitter(Qt::Vertical, page);
  splitter->setObjectName("QueryRunSplitter");
  splitter->setChildrenCollapsible(false);
  splitter->addWidget(editor_area);
  splitter->addWidget(panel);
  // With stretch factors of 3 to 2, the editor takes three fifths of any extra height.
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  auto* run = new QAction("Run query", page);
  run->setShortcut(Qt::Key_F5);
  // Anywhere in the window while the page shows (a page not shown is hidden, and its key with it):
  // right after Alt+7 the focus may still be on the tab bar.
  run->setShortcutContext(Qt::WindowShortcut);
  QObject::connect(run, &QAction::triggered, panel, &QueryRunPanel::Run);
  page->addAction(run);
  return splitter;
}

}  // namespace vexlode
