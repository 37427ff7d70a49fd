/*
 * Offers the tables of a database as a list and builds the input name from the chosen one.
 * ChooseImportTable asks for the table names and opens the dialog only when there are at least
 * two, returning the path, "path:table", or an empty string on cancel.
 */
#include "window/import_table_dialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "input/load_input.h"
#include "util/error.h"
#include "window/qt_text.h"

namespace vexlode {

ImportTableDialog::ImportTableDialog(const QString& file, const QStringList& tables,
                                     QWidget* parent)
    : QDialog(parent), list_(new QListWidget(this)) {
  setWindowTitle("Choose table");
  auto* layout = new QVBoxLayout(this);
  auto* caption = new QLabel(
      QString("%1 holds %2 tables. Import the rows of:").arg(file).arg(tables.size()), this);
  caption->setBuddy(list_);
  layout->addWidget(caption);
  list_->addItems(tables);
  list_->setAccessibleName("Tables");
  // The first name equal to "Table", ignoring case, starts selected: {"Orders", "table", "Table"}
  // selects row 1; with no match, row 0.
  int first = 0;
  for (int i = 0; i < tables.size(); ++i) {
    if (tables[i].compare("Table", Qt::CaseInsensitive) == 0) {
      first = i;
      break;
    }
  }
  list_->setCurrentRow(first);
  layout->addWidget(list_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // A double-click accepts with the clicked row current.
  connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

QString ImportTableDialog::Table() const {
  const QListWidgetItem* item = list_->currentItem();
  // An empty string when no row is current.
  return item != nullptr ? item->text() : QString();
}

QString ChooseImportTable(QWidget* parent, const QString& path) {
  std::vector<std::string> tables;
  try {
    // Only VexlodeError is caught here; other exceptions pass to the caller.
    tables = ListImportTables(FromQtLossy(path));
  } catch (const VexlodeError&) {
    return path;  // loading it reports what is wrong with it
  }
  // No table or only one: nothing to choose, so the path is loaded as it is.
  if (tables.size() < 2) return path;
  QStringList names;
  for (const std::string& table : tables) names << ToQt(table);
  ImportTableDialog dialog(QFileInfo(path).fileName(), names, parent);
  // An empty result means cancelled, distinct from the plain path returned above.
  if (dialog.exec() != QDialog::Accepted || dialog.Table().isEmpty()) return QString();
  // For example "sales.mdb:Orders".
  return path + ":" + dialog.Table();
}

}  // namespace vexlode
