// Choosing the table to import from an Access database that holds several: a list of the
// database's user tables, the table "Table" chosen at first (else the first table), as the
// command line reads a database without a ":Table" suffix.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QListWidget;

namespace vexlode {

class ImportTableDialog : public QDialog {
  Q_OBJECT

 public:
  ImportTableDialog(const QString& file, const QStringList& tables, QWidget* parent = nullptr);

  // The table chosen in the list.
  QString Table() const;

 private:
  QListWidget* list_;
};

// The input name to load for the file `path` chosen with Load input file: the path itself for a
// file of another kind or a database of one table (or one that cannot be read: the load then
// says why), "path:Table" for the table chosen in the dialog, empty when the person cancelled.
QString ChooseImportTable(QWidget* parent, const QString& path);

}  // namespace vexlode
