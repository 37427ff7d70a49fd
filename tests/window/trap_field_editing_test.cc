// The trap and field lists' commands, keys and dialogs, driven as a user drives them.
#include <QAccessible>
#include <QContextMenuEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "window/trap_dialog.h"
#include "workbench_test_support.h"

namespace vexlode {
namespace {

using EditingTest = WorkbenchTest;

// Insert on the trap list asks for a name. The answer is stored without its blank, and a new trap
// that is the first one also gets a field named "NewField" of kDefaultFieldSize.
TEST_F(EditingTest, NewTrapPromptsSanitisesAndAddsTheFirstFieldByItself) {
  L()->setFocus();
  // seen records the title, label and default answer of the prompt that appears.
  auto seen = AnswerPrompt("New Trap");  // the default answer
  QTest::keyClick(L(), Qt::Key_Insert);
  EXPECT_EQ(seen->title, "New trap");
  EXPECT_EQ(seen->label, "New trap name:");
  EXPECT_EQ(seen->default_answer, "New Trap");
  ASSERT_EQ(ws.project.TrapCount, 1);
  // "New Trap" is stored as "NewTrap": the blank is dropped.
  EXPECT_EQ(Trap(0).TrapName, "NewTrap");
  EXPECT_EQ(Trap(0).Kind, kDetail);
  EXPECT_TRUE(Trap(0).NewRecord);
  ASSERT_EQ(Trap(0).FieldCount, 1);
  EXPECT_EQ(Trap(0).Fields[0].FieldName, "NewField");
  EXPECT_EQ(Trap(0).Fields[0].Size, kDefaultFieldSize);
  EXPECT_FALSE(ws.project.Saved);
  EXPECT_GT(edits, 0);
  EXPECT_EQ(F()->currentRow(), 0);
  // The fields caption names the trap that is now selected.
  EXPECT_EQ(Label("Label3"), "Fields for trap \"NewTrap\":");

  // A field is selected in the first trap: the second trap gets no field of its own. It goes
  // below the selected trap and copies its kind.
  Run("AsHeader");
  // The trap list needs the focus for Insert to act as a new-trap command.
  L()->setFocus();
  seen = AnswerPrompt("Amount $");
  QTest::keyClick(L(), Qt::Key_Insert);
  ASSERT_EQ(ws.project.TrapCount, 2);
  // "Amount $" becomes "AmountAmt": the blank is dropped and "$" turns into "Amt".
  EXPECT_EQ(Trap(1).TrapName, "AmountAmt");
  EXPECT_EQ(Trap(1).FieldCount, 0);
  // The new trap takes the kind of the selected trap, which "AsHeader" made a header.
  EXPECT_EQ(Trap(1).Kind, kHeader);
  EXPECT_EQ(L()->currentRow(), 1);

  // The field prompt offers the name the program used last.
  F()->setFocus();
  seen = AnswerPrompt("date");
  QTest::keyClick(F(), Qt::Key_Insert);
  EXPECT_EQ(seen->title, "New field");
  EXPECT_EQ(seen->label, "New field name:");
  // The default is "NewField", the name the program used last, not the earlier answer.
  EXPECT_EQ(seen->default_answer, "NewField");
  ASSERT_EQ(Trap(1).FieldCount, 1);
  // The answer "date" is stored as "MyDate".
  EXPECT_EQ(Trap(1).Fields[0].FieldName, "MyDate");

  // Cancel adds nothing.
  L()->setFocus();
  // A null answer stands for Cancel on the prompt.
  AnswerPrompt(nullptr);
  QTest::keyClick(L(), Qt::Key_Insert);
  EXPECT_EQ(ws.project.TrapCount, 2);
}

// Fills the project to kMaxTraps traps, and the first trap to kMaxFields fields. The counts
// checked below show that both limits are 129.
TEST_F(EditingTest, TheLimitsOf129AreRefusedWithAMessage) {
  TTrap trap = NewTrap(ws.project, 0, "t");
  while (ws.project.TrapCount < kMaxTraps) InsertTrap(ws.project, 0, trap);
  TField field;
  while (Trap(0).FieldCount < kMaxFields) InsertField(ws.project, 0, 0, field);
  // ProjectChanged shows the full project. Saved is then set, so any change made by a refused
  // command would show.
  bench->ProjectChanged();
  ws.project.Saved = true;
  // No prompt shows: the commands refuse at once.
  EXPECT_FALSE(bench->NewTrap(true));
  EXPECT_EQ(ws.project.TrapCount, 129);
  EXPECT_NE(ui.last_message.find("129 traps"), std::string::npos) << ui.last_message;
  EXPECT_FALSE(bench->PasteTrap(trap));
  EXPECT_FALSE(bench->NewField(true));
  EXPECT_FALSE(bench->PasteField(field));
  EXPECT_EQ(Trap(0).FieldCount, 129);
  EXPECT_NE(ui.last_message.find("129 fields"), std::string::npos) << ui.last_message;
  EXPECT_EQ(ui.errors, 4);
  // A refused command leaves the project saved.
  EXPECT_TRUE(ws.project.Saved);
}

// Four traps a to d, each with one field named after its trap plus "1".
TEST_F(EditingTest, ListKeysMoveAndMarkTrapsAndWinOverWindowShortcuts) {
  for (const char* name : {"a", "b", "c", "d"}) {
    TTrap trap = NewTrap(ws.project, ws.project.TrapCount, name);
    trap.Fields[0].FieldName = std::string(name) + "1";
    trap.FieldCount = 1;
    InsertTrap(ws.project, ws.project.TrapCount, trap);
  }
  bench->ProjectChanged();
  // The window's own Ctrl+A ("Select all") and Ctrl+F ("Find") must not take the list's keys.
  int window_shortcuts = 0;
  for (QKeySequence key : {QKeySequence(Qt::CTRL | Qt::Key_A), QKeySequence(Qt::CTRL | Qt::Key_F)}) {
    auto* action = new QAction(window.get());
    action->setShortcut(key);
    QObject::connect(action, &QAction::triggered, [&] { ++window_shortcuts; });
    window->addAction(action);
  }
  L()->setFocus();
  L()->setCurrentRow(1);
  // Ctrl+Right at row 1 leaves levels 0,1,1,1, and Ctrl+Left at row 0 brings them all to 0.
  QTest::keyClick(L(), Qt::Key_Right, Qt::ControlModifier);
  auto levels = [&] {
    std::vector<int> out;
    for (int i = 0; i < ws.project.TrapCount; ++i) out.push_back(Trap(i).Level);
    return out;
  };
  EXPECT_EQ(levels(), (std::vector<int>{0, 1, 1, 1}));
  L()->setCurrentRow(0);
  QTest::keyClick(L(), Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(levels(), (std::vector<int>{0, 0, 0, 0}));

  ASSERT_TRUE(Trap(0).NewRecord);
  QTest::keyClick(L(), Qt::Key_F, Qt::ControlModifier);  // As footer keeps "New record"
  EXPECT_EQ(Trap(0).Kind, kFooter);
  EXPECT_TRUE(Trap(0).NewRecord);
  // Ctrl+A, Ctrl+P and Ctrl+R act on the selected trap's case compare, relative position and new
  // record, ending as checked below.
  QTest::keyClick(L(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_FALSE(Trap(0).CaseCompare);
  QTest::keyClick(L(), Qt::Key_P, Qt::ControlModifier);
  EXPECT_TRUE(Trap(0).RelativePos);
  QTest::keyClick(L(), Qt::Key_R, Qt::ControlModifier);
  EXPECT_FALSE(Trap(0).NewRecord);
  EXPECT_EQ(window_shortcuts, 0);

  // Move down keeps the moved trap selected, with its fields.
  QTest::keyClick(L(), Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(Trap(1).TrapName, "a");
  EXPECT_EQ(Trap(1).Fields[0].FieldName, "a1");
  EXPECT_EQ(L()->currentRow(), 1);
  QTest::keyClick(L(), Qt::Key_Up, Qt::ControlModifier);
  // At row 0 there is nothing above, so the trap order stays as it is.
  QTest::keyClick(L(), Qt::Key_Up, Qt::ControlModifier);  // nothing above the first
  EXPECT_EQ(Trap(0).TrapName, "a");

  // Delete selects the entry now at the same place, or the last one.
  L()->setCurrentRow(3);
  QTest::keyClick(L(), Qt::Key_Delete);
  EXPECT_EQ(ws.project.TrapCount, 3);
  // Deleting the last row, 3, selects the new last row, 2.
  EXPECT_EQ(L()->currentRow(), 2);
  bench->Synchronize();
  // After Synchronize, the trap line caption names the selected trap, "c".
  EXPECT_EQ(Label("Label1"), "Trap line for \"c\":");
}

// Accessible names spell out what the row icons show. A trap row gives its name, kind, level,
// script and case compare. A field row gives its name, numeric, Sort 2 as "descending", Fct 1 as
// "sum", and its format.
TEST_F(EditingTest, RowsTellScreenReadersWhatTheIconsShow) {
  TTrap header = NewTrap(ws.project, 0, "Customer");
  header.Kind = kHeader;
  header.NewRecord = false;
  header.Level = 2;
  header.Script = "Check";
  TField& amount = header.Fields[0];
  amount.FieldName = "Amount";
  amount.Numeric = true;
  amount.Sort = 2;
  amount.Fct = 1;
  amount.NumFormat = "1.2f";
  header.FieldCount = 1;
  InsertTrap(ws.project, 0, header);
  bench->ProjectChanged();

  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(L());
  ASSERT_NE(list, nullptr);
  ASSERT_GE(list->childCount(), 1);
  // "case compare" appears although the test never sets CaseCompare, so the trap made by NewTrap
  // has it on.
  EXPECT_EQ(list->child(0)->text(QAccessible::Name),
            "Customer, header trap, level 2, script Check, case compare");
  QAccessibleInterface* fields = QAccessible::queryAccessibleInterface(F());
  ASSERT_GE(fields->childCount(), 1);
  EXPECT_EQ(fields->child(0)->text(QAccessible::Name),
            "Amount, numeric, descending, sum, format 1.2f");
}

// Return on the trap list opens "Trap properties". OK stores the dialog's values, and Cancel
// leaves the trap equal to its copy taken before.
TEST_F(EditingTest, TrapDialogStoresOnOkAndChangesNothingOnCancel) {
  TTrap trap = NewTrap(ws.project, 0, "Item");
  InsertTrap(ws.project, 0, trap);
  bench->ProjectChanged();
  ws.project.Saved = true;

  // The handler acts on the dialog that the Return key below opens.
  OnNextModal([](QWidget* modal) {
    EXPECT_EQ(modal->windowTitle(), "Trap properties");
    modal->findChild<QLineEdit*>("TrapName")->setText("Order Date");
    QTest::mouseClick(modal->findChild<QRadioButton*>("Footer"), Qt::LeftButton);
    auto* new_record = modal->findChild<QCheckBox*>("NewRecord");
    EXPECT_FALSE(new_record->isChecked());
    // Choosing Footer clears New record and disables it. Choosing Detail enables it again, as the
    // second dialog checks.
    EXPECT_FALSE(new_record->isEnabled());
    modal->findChild<QCheckBox*>("RelativePos")->setChecked(true);
    static_cast<QDialog*>(modal)->accept();
  });
  L()->setFocus();
  QTest::keyClick(L(), Qt::Key_Return);
  // The dialog cleans the name the same way the prompt does: "Order Date" becomes "OrderDate".
  EXPECT_EQ(Trap(0).TrapName, "OrderDate");
  EXPECT_EQ(Trap(0).Kind, kFooter);
  EXPECT_FALSE(Trap(0).NewRecord);
  EXPECT_TRUE(Trap(0).RelativePos);
  EXPECT_EQ(L()->item(0)->text(), "OrderDate");
  EXPECT_FALSE(ws.project.Saved);

  const TTrap before = Trap(0);
  OnNextModal([](QWidget* modal) {
    QTest::mouseClick(modal->findChild<QRadioButton*>("Detail"), Qt::LeftButton);
    EXPECT_TRUE(modal->findChild<QCheckBox*>("NewRecord")->isEnabled());
    modal->findChild<QLineEdit*>("TrapName")->setText("Other");
    static_cast<QDialog*>(modal)->reject();
  });
  QTest::keyClick(L(), Qt::Key_Return);
  // After reject, the trap equals the copy taken before the dialog, field for field.
  EXPECT_EQ(Trap(0), before);
}

// PadChar holds the padding character's code and PadChar2 the character itself. Each box follows
// the other as it changes, and Size must be an integer before OK closes the dialog.
TEST_F(EditingTest, FieldDialogKeepsThePaddingPairInStepAndRefusesANonNumber) {
  TTrap trap = NewTrap(ws.project, 0, "Item");
  trap.Fields[0].FieldName = "Price";
  trap.FieldCount = 1;
  InsertTrap(ws.project, 0, trap);
  bench->ProjectChanged();

  bool stayed_open = false;
  OnNextModal([&](QWidget* modal) {
    EXPECT_EQ(modal->windowTitle(), "Field properties");
    auto* dialog = static_cast<QDialog*>(modal);
    auto edit = [&](const char* name) { return modal->findChild<QLineEdit*>(name); };
    edit("LPart")->setText("[");
    edit("RPart")->setText("]");
    // Typing "AB" keeps only "A", and its code, 65, appears in PadChar.
    QTest::keyClicks(edit("PadChar2"), "AB");  // only the first character stays
    EXPECT_EQ(edit("PadChar2")->text(), "A");
    EXPECT_EQ(edit("PadChar")->text(), "65");
    edit("PadChar")->clear();
    QTest::keyClicks(edit("PadChar"), "32");
    EXPECT_EQ(edit("PadChar2")->text(), " ");
    // Adding "x" makes "32x", which is no number, so the character box empties.
    QTest::keyClicks(edit("PadChar"), "x");  // "32x" is no number: no character
    EXPECT_EQ(edit("PadChar2")->text(), "");
    edit("PadChar")->setText("42");
    modal->findChild<QCheckBox*>("Numeric")->setChecked(true);
    // Checking Numeric fills in "1.4f" as the number format.
    EXPECT_EQ(modal->findChild<QComboBox*>("NumFormat")->currentText(), "1.4f");
    modal->findChild<QComboBox*>("Sort")->setCurrentIndex(1);
    // The "Where:" popup inserts expression words at the caret.
    auto* where = modal->findChild<QsciScintilla*>("Where");
    where->setText("Price");
    where->setCursorPosition(0, 5);
    // The timer is set before the menu event is sent so that it fires while the popup shows. It
    // checks that "length (expr) " is offered, triggers " >= " and closes the popup.
    QTimer::singleShot(50, [] {
      QWidget* popup = QApplication::activePopupWidget();
      ASSERT_NE(popup, nullptr);
      QStringList words;
      QAction* chosen = nullptr;
      for (QAction* action : popup->actions()) {
        words << action->text();
        if (action->text() == " >= ") chosen = action;
      }
      EXPECT_TRUE(words.contains("length (expr) "));
      ASSERT_NE(chosen, nullptr);
      chosen->trigger();
      popup->close();
    });
    QContextMenuEvent menu_event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                 where->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(where->viewport(), &menu_event);
    // " >= " went in at column 5, after "Price". Typing "10" then gives "Price >= 10".
    QTest::keyClicks(where, "10");
    edit("Size")->setText("12a");
    // "12a" is refused: accept leaves the dialog visible and reports the message, and stayed_open
    // records this for the check after the dialog closes.
    dialog->accept();
    stayed_open = dialog->isVisible();
    EXPECT_NE(ui.last_message.find("'12a' is not a valid integer value"), std::string::npos)
        << ui.last_message;
    edit("Size")->setText("12");
    dialog->accept();
  });
  F()->setFocus();
  QTest::keyClick(F(), Qt::Key_Return);
  EXPECT_TRUE(stayed_open);
  const TField& price = Trap(0).Fields[0];
  EXPECT_EQ(price.LPart, "[");
  EXPECT_EQ(price.RPart, "]");
  // The last code typed, 42, is the one stored.
  EXPECT_EQ(price.PadChar, 42);
  EXPECT_EQ(price.Size, 12);
  EXPECT_TRUE(price.Numeric);
  EXPECT_EQ(price.NumFormat, "1.4f");
  EXPECT_EQ(price.Sort, 1);
  EXPECT_EQ(price.Where, "Price >= 10");
}

// Three traps, each with a pattern and two fields, so that a pasted trap can be checked for its
// fields.
TEST_F(EditingTest, CutAndPasteOfATrapBringsItsFieldsBelowTheSelection) {
  for (const char* name : {"Head", "Item", "Total"}) {
    TTrap trap = NewTrap(ws.project, ws.project.TrapCount, name);
    trap.Pattern = std::string(name) + ":";
    trap.Fields[0].FieldName = std::string(name) + "Value";
    trap.Fields[0].Start = 7;
    trap.Fields[1].FieldName = std::string(name) + "Other";
    trap.FieldCount = 2;
    InsertTrap(ws.project, ws.project.TrapCount, trap);
  }
  bench->ProjectChanged();
  L()->setCurrentRow(0);
  bench->Synchronize();
  // Cut: Copy, then Delete.
  TTrap copied;
  // Cut is Copy, then Delete, the same two calls the menu makes.
  ASSERT_TRUE(bench->CopySelectedTrap(copied));
  ASSERT_TRUE(bench->DeleteSelectedTrap());
  ASSERT_EQ(ws.project.TrapCount, 2);
  EXPECT_EQ(Trap(0).TrapName, "Item");
  // Paste below the selected "Item".
  L()->setCurrentRow(0);
  ws.project.Saved = true;
  // The trap pastes below the selected "Item" at row 0, so it lands at index 1 and becomes the
  // selection.
  ASSERT_TRUE(bench->PasteTrap(copied));
  ASSERT_EQ(ws.project.TrapCount, 3);
  // The pasted trap equals the copy in every member, fields included.
  EXPECT_EQ(Trap(1), copied);
  EXPECT_EQ(L()->currentRow(), 1);
  EXPECT_EQ(L()->item(1)->text(), "Head");
  EXPECT_EQ(Trap(2).TrapName, "Total");
  EXPECT_FALSE(ws.project.Saved);
  bench->Synchronize();
  ASSERT_EQ(F()->count(), 2);
  EXPECT_EQ(F()->item(1)->text(), "HeadOther");

  // A field likewise, below the selected field, its name kept as copied.
  F()->setCurrentRow(0);
  TField field;
  ASSERT_TRUE(bench->CopySelectedField(field));
  ASSERT_TRUE(bench->DeleteSelectedField());
  // After field 0 is deleted, the field that moved up into row 0 is selected.
  EXPECT_EQ(F()->currentRow(), 0);
  // A paste keeps the name as copied, blank included, unlike the new-field prompt.
  field.FieldName = "has space";
  ASSERT_TRUE(bench->PasteField(field));
  ASSERT_EQ(Trap(1).FieldCount, 2);
  // The field pastes below the selected field 0, so it lands at index 1.
  EXPECT_EQ(Trap(1).Fields[1], field);
  EXPECT_EQ(F()->item(1)->text(), "has space");
}

}  // namespace
}  // namespace vexlode
