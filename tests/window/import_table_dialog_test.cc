// Choosing the table of an Access database to import.
#include "window/import_table_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTimer>

#include "export/office_writers.h"
#include "input/load_input.h"
#include "project/workspace.h"
#include "support/temp_folder.h"
#include "table/data_table.h"

namespace vexlode {
namespace {

using testing::TempFolder;

// An Access database of two user tables, "Table" and "Other", holding the row "Alpha". No program
// on the build machine writes Access databases but this one, whose export holds one table: its
// catalog page (page 3) gets a second entry for the same table definition, a copy of the entry
// of "Table" under a name of the same length, and the catalog's row count goes up by one.
std::string WriteTwoTableMdb(const TempFolder& folder) {
  DataTable table;
  table.AddColumn("Name", 20);
  table.SetValue(table.AppendRow(), 0, "Alpha");
  const std::string path = folder / "orders.mdb";
  WriteMdb(table, nullptr, path);
  std::string bytes = TempFolder::Read(path);
  constexpr size_t kPage = 4096;
  auto u16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<unsigned char>(bytes[at]) |
                               static_cast<unsigned char>(bytes[at + 1]) << 8);
  };
  auto put16 = [&](size_t at, size_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
  };
  const size_t page = 3 * kPage;
  const size_t rows = u16(page + 0x0C);
  EXPECT_EQ(rows, 3u);  // "Tables", "MSysObjects", "Table", the last lowest in the page
  const size_t last = u16(page + 0x0E + 2 * (rows - 1)) & 0x1FFF;
  const size_t above = u16(page + 0x0E + 2 * (rows - 2)) & 0x1FFF;
  std::string entry = bytes.substr(page + last, above - last);
  const size_t name = entry.find("Table");
  EXPECT_NE(name, std::string::npos);
  entry.replace(name, 5, "Other");
  const size_t added = last - entry.size();
  bytes.replace(page + added, entry.size(), entry);
  put16(page + 0x0E + 2 * rows, added);
  put16(page + 0x0C, rows + 1);
  put16(page + 2, u16(page + 2) - entry.size() - 2);  // the page's free space
  bytes[2 * kPage + 16] = static_cast<char>(bytes[2 * kPage + 16] + 1);  // the catalog's rows
  folder.Write("orders.mdb", bytes);
  return path;
}

// The dialog that ChooseImportTable shows, once it shows: the row `row` chosen, then OK (or
// Cancel when `row` is negative).
void AnswerTheDialog(int row) {
  QTimer::singleShot(0, [row] {
    auto* dialog = qobject_cast<ImportTableDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    if (row < 0) {
      dialog->reject();
      return;
    }
    dialog->findChild<QListWidget*>()->setCurrentRow(row);
    dialog->accept();
  });
}

// Opening a database of two tables asks which; the chosen table is loaded, and Cancel loads
// nothing.
TEST(ImportTableDialogTest, ADatabaseOfTwoTablesAsksWhichToLoad) {
  TempFolder folder;
  const std::string path = WriteTwoTableMdb(folder);
  ASSERT_EQ(ListImportTables(path), (std::vector<std::string>{"Table", "Other"}));
  const QString file = QString::fromStdString(path);
  AnswerTheDialog(1);
  const QString chosen = ChooseImportTable(nullptr, file);
  EXPECT_EQ(chosen, file + ":Other");
  Workspace workspace;
  LoadInput(workspace, chosen.toStdString());
  ASSERT_EQ(workspace.input.size(), 1u);
  EXPECT_EQ(workspace.input[0], "Alpha");
  AnswerTheDialog(-1);
  EXPECT_EQ(ChooseImportTable(nullptr, file), QString());
}

// The table "Table" is chosen at first wherever the database lists it (in any letter case), else
// the first table; the person's choice is what the dialog gives.
TEST(ImportTableDialogTest, ChoosesTableFirstAndGivesThePersonsChoice) {
  ImportTableDialog dialog("orders.mdb", {"Customers", "table", "Orders"});
  EXPECT_EQ(dialog.Table(), "table");
  QListWidget* list = dialog.findChild<QListWidget*>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 3);
  list->setCurrentRow(2);
  EXPECT_EQ(dialog.Table(), "Orders");

  ImportTableDialog without("orders.mdb", {"Customers", "Orders"});
  EXPECT_EQ(without.Table(), "Customers");
}

// A database of one table, a file of another kind and a damaged database are loaded as they
// are, without asking.
TEST(ImportTableDialogTest, OneTableOrAnotherKindOfFileIsNotAskedAbout) {
  TempFolder folder;
  DataTable table;
  table.AddColumn("Name", 20);
  table.SetValue(table.AppendRow(), 0, "Alpha");
  const QString path = QString::fromStdString(folder / "orders.mdb");
  WriteMdb(table, nullptr, path.toStdString());
  EXPECT_EQ(ChooseImportTable(nullptr, path), path);
  const QString text = QString::fromStdString(folder.Write("report.txt", "a line\n"));
  EXPECT_EQ(ChooseImportTable(nullptr, text), text);
  const QString damaged = QString::fromStdString(folder.Write("bad.mdb", std::string(4096, 'x')));
  EXPECT_EQ(ChooseImportTable(nullptr, damaged), damaged);
}

}  // namespace
}  // namespace vexlode
