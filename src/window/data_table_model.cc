/*
 * Shows a DataTable in a Qt view without copying it. Row and column counts are cached in rows_ and
 * columns_, so the view sees a stable shape between resets, while data() checks every cell against
 * the table as it is now. A column sort only builds order_, a map from view row to table row that
 * TableRow applies, and moves the persistent indexes along with it. Suspend, Resume and Sync reset
 * the model; Sync must follow any change of the table's shape.
 */
#include "window/data_table_model.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "table/data_table.h"
#include "window/qt_text.h"

namespace vexlode {

namespace {

// Qt counts rows as int, so a table of three billion rows shows as 2147483647 rows.
int ClampRows(size_t rows) { return static_cast<int>(std::min<size_t>(rows, INT_MAX)); }

// A value of a numeric column as a number; NaN for a blank or a text (sorted after the numbers).
double NumberOf(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // std::from_chars does not accept a leading '+', so it is dropped here: " +12 " reads as 12.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = std::numeric_limits<double>::quiet_NaN();
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A partial parse such as "12abc" counts as text. An empty or all-blank value also gives NaN.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return value;
}

}  // namespace

DataTableModel::DataTableModel(const DataTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {
  rows_ = ClampRows(table_.RowCount());
  columns_ = table_.ColumnCount();
}

int DataTableModel::rowCount(const QModelIndex& parent) const {
  // The table is flat: no valid parent has children.
  return parent.isValid() ? 0 : rows_;
}

int DataTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

QVariant DataTableModel::data(const QModelIndex& index, int role) const {
  if (role == Qt::TextAlignmentRole) {
    // numeric_ may be shorter than the column count; columns past its end are left-aligned.
    const bool numeric = index.isValid() && static_cast<size_t>(index.column()) < numeric_.size() &&
                         numeric_[static_cast<size_t>(index.column())];
    return QVariant((numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return QVariant();
  if (!index.isValid()) return QVariant();
  const size_t row = TableRow(index.row());
  // The check is against the live table, not the cached counts, so a cell past a table that has
  // just shrunk reads as empty.
  if (row >= table_.RowCount() || index.column() >= table_.ColumnCount()) return QVariant();
  return ToQt(table_.Value(row, index.column()));
}

size_t DataTableModel::TableRow(int row) const {
  // SIZE_MAX fails every bound check in data(), so a negative row reads as empty.
  if (row < 0) return SIZE_MAX;
  const size_t at = static_cast<size_t>(row);
  // Rows past order_ map to themselves, so an empty order_ gives the table's order.
  return at < order_.size() ? order_[at] : at;
}

void DataTableModel::SetNumericColumns(std::vector<bool> numeric) {
  numeric_ = std::move(numeric);
  // index(-1, -1) would be invalid, so an empty model emits nothing.
  if (rows_ > 0 && columns_ > 0) {
    emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1), {Qt::TextAlignmentRole});
  }
}

void DataTableModel::sort(int column, Qt::SortOrder order) {
  if (suspended_) return;
  emit layoutAboutToBeChanged();
  // The selection and the current cell stay on their table rows.
  const QModelIndexList before = persistentIndexList();
  // The table rows are taken before order_ changes, because TableRow reads order_.
  std::vector<size_t> table_rows;
  table_rows.reserve(static_cast<size_t>(before.size()));
  for (const QModelIndex& old : before) table_rows.push_back(TableRow(old.row()));

  order_.clear();
  // Only rows both in the table and in the cached count are sorted.
  const size_t rows = std::min(table_.RowCount(), static_cast<size_t>(rows_));
  // A column out of range, or fewer than two rows, leaves order_ empty, which shows the table's
  // order.
  if (column >= 0 && column < table_.ColumnCount() && rows > 1) {
    order_.resize(rows);
    for (size_t r = 0; r < rows; ++r) order_[r] = static_cast<uint32_t>(r);
    const bool descending = order == Qt::DescendingOrder;
    if (static_cast<size_t>(column) < numeric_.size() && numeric_[static_cast<size_t>(column)]) {
      std::vector<double> keys(rows);
      for (size_t r = 0; r < rows; ++r) keys[r] = NumberOf(table_.Value(r, column));
      std::stable_sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
        const double x = keys[a], y = keys[b];
        // Numbers come before NaN in both directions, and two NaNs compare equal, so blanks and
        // texts keep the table's order at the end. Keys 3, NaN and 1 give 1, 3, NaN ascending and
        // 3, 1, NaN descending.
        if (std::isnan(x) || std::isnan(y)) return !std::isnan(x) && std::isnan(y);
        return descending ? y < x : x < y;
      });
    } else {
      // Each row's value is found once: a table kept as lines reads it from its line, which
      // would otherwise happen at every comparison.
      std::vector<std::string_view> keys(rows);
      for (size_t r = 0; r < rows; ++r) keys[r] = table_.Value(r, column);
      std::stable_sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
        const std::string_view x = keys[a], y = keys[b];
        // Texts compare byte by byte.
        return descending ? y < x : x < y;
      });
    }
  }
  // view_of inverts order_: order_ {2, 0, 1} gives view_of[2] = 0, view_of[0] = 1 and view_of[1] =
  // 2. It is the identity when order_ is empty.
  std::vector<int> view_of(rows);
  for (size_t r = 0; r < rows; ++r) view_of[r] = static_cast<int>(r);
  for (size_t v = 0; v < order_.size(); ++v) view_of[order_[v]] = static_cast<int>(v);
  QModelIndexList after;
  for (qsizetype i = 0; i < before.size(); ++i) {
    const size_t row = table_rows[static_cast<size_t>(i)];
    // A persistent index whose table row is gone becomes invalid.
    after.append(row < rows ? index(view_of[row], before[i].column()) : QModelIndex());
  }
  changePersistentIndexList(before, after);
  emit layoutChanged();
}

QVariant DataTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return QVariant();
  // Row titles number the view's positions from 1, not the table's rows, so they stay 1, 2, 3
  // after a sort.
  if (orientation == Qt::Vertical) return section + 1;
  if (section < 0 || section >= table_.ColumnCount()) return QVariant();
  return ToQt(table_.ColumnName(section));
}

void DataTableModel::Suspend() {
  // suspended_ makes sort and Sync do nothing until Resume.
  beginResetModel();
  suspended_ = true;
  rows_ = columns_ = 0;
  endResetModel();
}

void DataTableModel::Resume() {
  suspended_ = false;
  // The reset is forced because the table may have changed its values while keeping its shape.
  Sync(true);
}

bool DataTableModel::Sync(bool force) {
  if (suspended_) return false;
  const int rows = ClampRows(table_.RowCount());
  const int columns = table_.ColumnCount();
  // Without force, a table that kept its shape is not reset and keeps its sort order.
  if (!force && rows == rows_ && columns == columns_) return false;
  beginResetModel();
  rows_ = rows;
  columns_ = columns;
  order_.clear();  // a changed table shows in its own order
  endResetModel();
  return true;
}

}  // namespace vexlode
