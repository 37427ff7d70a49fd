// The data grid's model: the data table itself, read through, never copied.
//
// The table changes under the model during an analyze run and a query; the window suspends the
// model for the run (the grid then shows nothing) and resynchronises it after every command.
// Cells outside the table as it is now read as empty, so a grid painted between a change and the
// resynchronisation never reads past the table's end.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

namespace vexlode {

class DataTable;

class DataTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit DataTableModel(const DataTable& table, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // A click on a column title: the rows are shown in that column's order (numbers as numbers in
  // numeric columns), while the table keeps its own. A column below 0 shows the table's order.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  // The table's row that view row `row` shows.
  size_t TableRow(int row) const;
  // The columns that hold numbers (the numeric fields' columns): shown right-aligned, sorted as
  // numbers.
  void SetNumericColumns(std::vector<bool> numeric);

  // Shows nothing until Resume (the analyze run's "suspend the table's display").
  void Suspend();
  void Resume();
  // Brings the grid in step with the table when its shape changed, or always with `force`.
  // Returns true when the model was reset.
  bool Sync(bool force = false);

 private:
  const DataTable& table_;
  bool suspended_ = false;
  int rows_ = 0;
  int columns_ = 0;
  std::vector<uint32_t> order_;  // view row -> table row; empty: the table's order
  std::vector<bool> numeric_;
};

}  // namespace vexlode
