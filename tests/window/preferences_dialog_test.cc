// The "Project preferences" dialog.
#include "window/preferences_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "window/example_workspace.h"
#include "window/qt_text.h"

namespace vexlode {
namespace {

using testing::ExampleWorkspace;

// Returns the texts of the list's entries in row order.
QStringList Entries(const QListWidget* list) {
  QStringList entries;
  for (int i = 0; i < list->count(); ++i) entries << list->item(i)->text();
  return entries;
}

// ReportGroup is comma-separated with a trailing comma, and the dialog shows it as two entries.
// The report's available list holds the remaining fields in alphabetical order. The export list
// has 8 entries, which the report group changes never touch.
TEST(PreferencesDialogTest, GroupListsShowTheSettingAndMoveFieldsBothWays) {
  ExampleWorkspace example;
  example.workspace.project.ReportGroup = "CustName,CustNo,";
  PreferencesDialog dialog(example.workspace);
  EXPECT_EQ(Entries(dialog.ReportGroupList()), (QStringList{"CustName", "CustNo"}));
  EXPECT_EQ(Entries(dialog.ReportAvailable()),
            (QStringList{"Amount", "CustTotal", "Description", "Item", "Price", "Qty"}));
  EXPECT_EQ(Entries(dialog.ExportAvailable()).size(), 8);

  // Add with no selection in the available list leaves the group list as it was.
  QTest::mouseClick(dialog.ReportAddButton(), Qt::LeftButton);  // nothing selected
  EXPECT_EQ(dialog.ReportGroupList()->count(), 2);
  // Row 3 of {Amount, CustTotal, Description, Item, Price, Qty} is Item.
  dialog.ReportAvailable()->setCurrentRow(3);  // Item
  QTest::mouseClick(dialog.ReportAddButton(), Qt::LeftButton);
  EXPECT_EQ(Entries(dialog.ReportGroupList()), (QStringList{"CustName", "CustNo", "Item"}));
  // Removing CustName returns it to the available list in its sorted place, between Amount and
  // CustTotal.
  dialog.ReportGroupList()->setCurrentRow(0);
  QTest::mouseClick(dialog.ReportRemoveButton(), Qt::LeftButton);
  EXPECT_EQ(Entries(dialog.ReportAvailable()),
            (QStringList{"Amount", "CustName", "CustTotal", "Description", "Price", "Qty"}));
  EXPECT_EQ(Entries(dialog.ExportAvailable()).size(), 8);  // the export lists are their own

  // TakeOver joins the group list back with a trailing comma: {CustNo, Item} becomes
  // "CustNo,Item,".
  ASSERT_TRUE(dialog.TakeOver());
  EXPECT_EQ(example.workspace.project.ReportGroup, "CustNo,Item,");
}

// The count starts at 30. Typing "4x" over the selected text leaves "0", because a text that is
// not a number becomes zero. An empty edit stays empty here; it is refused only when the dialog is
// taken over.
TEST(PreferencesDialogTest, CountEditsTurnNonNumbersIntoZero) {
  ExampleWorkspace example;
  PreferencesDialog dialog(example.workspace);
  QLineEdit* lines = dialog.LineCountEdit();
  EXPECT_EQ(lines->text(), "30");
  lines->setFocus();
  lines->selectAll();
  QTest::keyClicks(lines, "4x");
  EXPECT_EQ(lines->text(), "0");
  lines->clear();
  EXPECT_EQ(lines->text(), "");
}

TEST(PreferencesDialogTest, OkMarksTheProjectChangedAndRefusesAnEmptyCount) {
  ExampleWorkspace example;
  Workspace& ws = example.workspace;
  {
    // Even with nothing changed, TakeOver clears Saved.
    PreferencesDialog dialog(ws);
    ASSERT_TRUE(dialog.TakeOver());
    EXPECT_FALSE(ws.project.Saved);
  }
  ws.project.Saved = true;
  const TProject before = ws.project;
  PreferencesDialog dialog(ws);
  dialog.BasicButton()->setChecked(true);
  dialog.SqlOrderBox()->setCurrentIndex(4);
  dialog.FooterLinesEdit()->clear();
  // With the footer count empty, TakeOver returns false and reports one error. The project still
  // equals the copy taken before, so the Basic choice and order 4 were not written either.
  EXPECT_FALSE(dialog.TakeOver());
  EXPECT_EQ(ws.silent_ui.errors, 1);
  EXPECT_EQ(ws.project, before);
  dialog.FooterLinesEdit()->setText("2");
  ASSERT_TRUE(dialog.TakeOver());
  // The Basic button is stored as Pascal 0.
  EXPECT_EQ(ws.project.Pascal, 0);
  EXPECT_EQ(ws.project.SQLOrder, 4);
  EXPECT_EQ(ws.project.FooterLines, 2);
}

// kPdfLayout is shown as "Laid out as on the page", and index 0 of the box is taken over as
// kPdfDrawn.
TEST(PreferencesDialogTest, ThePdfReadingIsShownAndTakenOver) {
  ExampleWorkspace example;
  Workspace& ws = example.workspace;
  ws.project.PdfReading = kPdfLayout;
  PreferencesDialog dialog(ws);
  EXPECT_EQ(dialog.PdfReadingBox()->currentText(), "Laid out as on the page");
  dialog.PdfReadingBox()->setCurrentIndex(0);
  EXPECT_EQ(dialog.PdfReadingBox()->currentText(), "As drawn (content order)");
  ASSERT_TRUE(dialog.TakeOver());
  EXPECT_EQ(ws.project.PdfReading, kPdfDrawn);
}

// Each New click numbers its routine from 1: ProjectInit1, ProjectInit2, then ProjectShut1. The
// routine text goes into ScriptText at once, before TakeOver, and the dialog reports the script
// changed and clears Saved.
TEST(PreferencesDialogTest, NewAddsNumberedRoutinesAtOnce) {
  ExampleWorkspace example;
  Workspace& ws = example.workspace;
  ws.project.ScriptText = "";
  PreferencesDialog dialog(ws);
  QTest::mouseClick(dialog.NewInitButton(), Qt::LeftButton);
  EXPECT_EQ(dialog.InitBox()->currentText(), "ProjectInit1");
  QTest::mouseClick(dialog.NewInitButton(), Qt::LeftButton);
  EXPECT_EQ(dialog.InitBox()->currentText(), "ProjectInit2");
  QTest::mouseClick(dialog.NewShutButton(), Qt::LeftButton);
  EXPECT_EQ(dialog.ShutBox()->currentText(), "ProjectShut1");
  EXPECT_NE(ws.project.ScriptText.find("function ProjectInit2 (value:string);"), std::string::npos);
  EXPECT_TRUE(dialog.ScriptChanged());
  EXPECT_FALSE(ws.project.Saved);
  // The Init box's list also contains the new shut routine, at index 3.
  EXPECT_EQ(dialog.InitBox()->findText("ProjectShut1"), 3);  // the list knows the new routines
  // A character the project's texts cannot hold is refused as it is typed.
  dialog.ShutBox()->lineEdit()->selectAll();
  dialog.ShutBox()->lineEdit()->insert("A");
  // The CJK character cannot be held in the project's texts, so only A and B are inserted, giving
  // "AB".
  dialog.ShutBox()->lineEdit()->insert(QString::fromUtf8("\u4E2D"));
  dialog.ShutBox()->lineEdit()->insert("B");
  EXPECT_EQ(dialog.ShutBox()->currentText(), "AB");
  // The typed text is put back to a real routine name before taking over, so Shut ends up as
  // ProjectShut1.
  dialog.ShutBox()->setCurrentText("ProjectShut1");
  ASSERT_TRUE(dialog.TakeOver());
  EXPECT_EQ(ws.project.Init, "ProjectInit2");
  EXPECT_EQ(ws.project.Shut, "ProjectShut1");
}

}  // namespace
}  // namespace vexlode
