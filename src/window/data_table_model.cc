#include "window/data_table_model.h"

#include <algorithm>
#include <climits>

#include "table/data_table.h"
#include "window/qt_text.h"

namespace vexlode {

namespace {

int ClampRows(size_t rows) { return static_cast<int>(std::min<size_t>(rows, INT_MAX)); }

}  // namespace

DataTableModel::DataTableModel(const DataTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {
  rows_ = ClampRows(table_.RowCount());
  columns_ = table_.ColumnCount();
}

int DataTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int DataTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

QVariant DataTableModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return QVariant();
  if (!index.isValid() || static_cast<size_t>(index.row()) >= table_.RowCount() ||
      index.column() >= table_.ColumnCount()) {
    return QVariant();
  }
  return ToQt(table_.Value(static_cast<size_t>(index.row()), index.column()));
}

QVariant DataTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return QVariant();
  if (orientation == Qt::Vertical) return section + 1;
  if (section < 0 || section >= table_.ColumnCount()) return QVariant();
  return ToQt(table_.ColumnName(section));
}

void DataTableModel::Suspend() {
  beginResetModel();
  suspended_ = true;
  rows_ = columns_ = 0;
  endResetModel();
}

void DataTableModel::Resume() {
  suspended_ = false;
  Sync(true);
}

bool DataTableModel::Sync(bool force) {
  if (suspended_) return false;
  const int rows = ClampRows(table_.RowCount());
  const int columns = table_.ColumnCount();
  if (!force && rows == rows_ && columns == columns_) return false;
  beginResetModel();
  rows_ = rows;
  columns_ = columns;
  endResetModel();
  return true;
}

}  // namespace vexlode
