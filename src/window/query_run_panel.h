// The Run command of a query page: runs the page's query over the data table where it is
// written and shows, right below, the result with its row count and time, or the engine's error
// with the statement that failed. The data table itself is never changed.
#pragma once

#include <QSortFilterProxyModel>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QPushButton;
class QTableView;

namespace vexlode {

struct Workspace;
class DataTable;
class DataTableModel;

// A view order over a table model that sorts and right-aligns values that read as numbers
// (numeric fields, counts, sums) as numbers, and everything else as text.
class NumericSortProxy : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

// Reads `text` as a number the way a person reads a column of figures (blanks around it, a
// thousands comma); false when it is no number.
bool ReadsAsNumber(const QString& text, double& value);

class QueryRunPanel : public QWidget {
  Q_OBJECT

 public:
  // `script` gives the query text to run when the user asks.
  QueryRunPanel(Workspace& workspace, std::function<std::string()> script,
                QWidget* parent = nullptr);
  ~QueryRunPanel() override;

  // Runs the query now (the Run button and F5).
  void Run();

  QPushButton* RunButton() const { return run_; }
  QLabel* Outcome() const { return outcome_; }
  QTableView* Result() const { return view_; }

 private:
  Workspace& workspace_;
  std::function<std::string()> script_;
  std::unique_ptr<DataTable> result_;
  DataTableModel* model_ = nullptr;
  NumericSortProxy* proxy_ = nullptr;
  QPushButton* run_ = nullptr;
  QLabel* outcome_ = nullptr;
  QTableView* view_ = nullptr;
};

// A splitter with `panel` below `editor_area`, for the caller to place; `page` gets the F5 key
// for the panel.
QWidget* WithQueryRunPanel(QWidget* page, QWidget* editor_area, QueryRunPanel* panel);

}  // namespace vexlode
