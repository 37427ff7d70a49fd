// The visual query builder: pick a table (datatable or a table file of the work folder), tick
// columns, type a condition, tick grouping columns and choose an ordering; the builder writes the
// SELECT text. A text it did not write itself is kept as it is and leaves the builder empty, so
// showing a query here never rewrites it.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "table/query_builder.h"

class QComboBox;
class QListWidget;
class QLineEdit;
class QCheckBox;

namespace vexlode {

struct Workspace;

class QueryBuilderWidget : public QWidget {
  Q_OBJECT

 public:
  QueryBuilderWidget(Workspace& workspace, QWidget* parent = nullptr);

  // Reads the tables and their columns again (the project's fields or the work folder changed).
  void RefreshTables();
  // Shows `sql` when the builder wrote it, else keeps it untouched and shows an empty builder.
  void SetSql(const std::string& sql);
  // The text the builder stands for: the text given to SetSql until the user changes something,
  // then the text of the query built.
  std::string Sql() const;
  // The builder shows a query (it could read the text it was given, or the user built one).
  bool ShowsQuery() const { return shows_query_; }
  void Clear() { SetSql(std::string()); }

  // The controls, for tests.
  QComboBox* TableBox() const { return table_; }
  QListWidget* ColumnList() const { return columns_; }
  QLineEdit* ConditionEdit() const { return condition_; }
  QListWidget* GroupList() const { return group_; }
  QComboBox* OrderBox() const { return order_; }
  QCheckBox* DescendingBox() const { return descending_; }
  QCheckBox* NumericBox() const { return numeric_; }

 signals:
  // The user changed the query in the builder.
  void SqlChanged();

 private:
  void ShowTable(const std::string& name);
  bool ShowQuery(const BuilderQuery& query);
  BuilderQuery QueryShown() const;
  void OnUserChange();

  Workspace& workspace_;
  std::vector<BuilderTable> tables_;
  QComboBox* table_;
  QListWidget* columns_;
  QLineEdit* condition_;
  QListWidget* group_;
  QComboBox* order_;
  QCheckBox* descending_;
  QCheckBox* numeric_;
  std::string text_;  // the text given to SetSql
  bool shows_query_ = false;
  bool changed_ = false;  // the user changed the builder since SetSql
  bool filling_ = false;
};

}  // namespace vexlode
