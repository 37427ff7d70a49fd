// The trap line editor, the sample editor and the token list over the selected trap.
#include <QListWidget>
#include <QPushButton>

#include "extract/trap_workbench.h"
#include "workbench_test_support.h"

namespace vexlode {
namespace {

using TrapLineTest = WorkbenchTest;

// The trap line takes the width of the longest sample line, so these two lines give a width of 52.
const std::string kLine40 = "INV 1001  Widget, small            12.50";   // 40 characters
const std::string kLine52 = "INV 1002  Hinge, brass             6.35      Totals ";  // 52

// One trap, "Invoice", with both lines as its sample, pattern "INV" and one field named "Number".
class TrapLineFixture : public WorkbenchTest {
 protected:
  void SetUp() override {
    // The tests count on these exact widths, so a changed literal fails here first.
    ASSERT_EQ(kLine40.size(), 40u);
    ASSERT_EQ(kLine52.size(), 52u);
    TTrap trap = NewTrap(ws.project, 0, "Invoice");
    trap.SampleLines = kLine40 + "\r\n" + kLine52;
    trap.Pattern = "INV";
    trap.Fields[0].FieldName = "Number";
    trap.FieldCount = 1;
    InsertTrap(ws.project, 0, trap);
    bench->ProjectChanged();
  }
};

TEST_F(TrapLineFixture, TrapLineKeepsTheSampleWidthAndPatternButtonsWriteAtTheCaret) {
  EXPECT_EQ(T()->text().size(), 52);
  // The pattern is padded with blanks to the sample width: 3 characters plus 49.
  EXPECT_EQ(Trap(0).Pattern, "INV" + std::string(49, ' '));
  EXPECT_EQ(Label("Label1"), "Trap line for \"Invoice\":");

  T()->setFocus();
  T()->setCursorPosition(0, 4);
  // Typed characters replace the ones under the caret, so "10" overwrites columns 5 and 6.
  QTest::keyClicks(T(), "10");  // overwrite mode: the width stays
  QApplication::processEvents();  // the editor reports caret moves when it is idle
  EXPECT_EQ(T()->text().size(), 52);
  EXPECT_EQ(Trap(0).Pattern.substr(0, 6), "INV 10");
  // The caret is at index 6, after "10". The label shows it 1-based, as 7.
  EXPECT_EQ(Label("Label7"), "Position: 7");

  T()->setCursorPosition(0, 4);  // column 5
  auto* numeric = Child<QPushButton>("Numeric");
  // The button's label is the character 0xD1, the same byte it writes into the pattern.
  EXPECT_EQ(numeric->text(), QString(QChar(0xD1)));
  EXPECT_EQ(numeric->toolTip(), "Numeric");
  QTest::mouseClick(numeric, Qt::LeftButton);
  // The byte replaces the "1" at index 4, and the "0" after it stays.
  EXPECT_EQ(Trap(0).Pattern.substr(0, 6), "INV \xD1" "0");
  int line = 0, index = 0;
  T()->getCursorPosition(&line, &index);
  EXPECT_EQ(index, 5);
  EXPECT_EQ(T()->text().size(), 52);

  // At the end of the text nothing is written.
  T()->setCursorPosition(0, 52);
  // At index 52 there is no character to replace, so the pattern keeps its 52 characters.
  QTest::mouseClick(Child<QPushButton>("Alpha"), Qt::LeftButton);
  EXPECT_EQ(Trap(0).Pattern.size(), 52u);
  // "%" and "," belong to token mode.
  EXPECT_FALSE(Child<QPushButton>("Percent")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>("Blank")->isEnabled());
}

TEST_F(TrapLineFixture, FirstMatchingSampleLineIsPaintedLightYellow) {
  auto painted = [&] {
    std::vector<int> lines;
    for (int i = 0; i < S()->lines(); ++i) {
      // markersAtLine returns a bit mask, and bit 1 is the light yellow marker.
      if (S()->markersAtLine(i) & (1u << 1)) lines.push_back(i);
    }
    return lines;
  };
  EXPECT_EQ(painted(), std::vector<int>{0});  // "INV" matches both; the first is painted
  T()->setFocus();
  T()->setCursorPosition(0, 4);
  // "INV 1002" now matches only the second sample line.
  QTest::keyClicks(T(), "1002");
  EXPECT_EQ(painted(), std::vector<int>{1});
  T()->setCursorPosition(0, 0);
  // "X" over the "I" matches no line, so nothing is painted.
  QTest::keyClicks(T(), "X");
  EXPECT_EQ(painted(), std::vector<int>{});
}

TEST_F(TrapLineFixture, SelectingSampleTextMarksTheField) {
  // The label shows the selected field's 0-based line, start and length, then the number of sample
  // lines.
  EXPECT_EQ(Label("Label6"), "Line: 0, Start: 0, Length: 0, Lines: 2");
  ws.project.Saved = true;
  // SelectInSample takes a line, start column and length, and stores that place in the selected
  // field, which marks the project unsaved.
  SelectInSample(1, 9, 8);  // columns 10 to 17 of the second line
  const TField& field = Trap(0).Fields[0];
  EXPECT_EQ(field.Line, 1);
  EXPECT_EQ(field.Start, 9);
  EXPECT_EQ(field.Length, 8);
  EXPECT_FALSE(ws.project.Saved);
  // Reselecting the field shows its place.
  F()->setCurrentRow(-1);
  bench->Synchronize();
  // With no field selected, only the line count is shown.
  EXPECT_EQ(Label("Label6"), "Lines: 2");
  F()->setCurrentRow(0);
  bench->Synchronize();
  EXPECT_EQ(Label("Label6"), "Line: 1, Start: 9, Length: 8, Lines: 2");
  // Columns 9 to 16 of kLine52 are " Hinge, ".
  EXPECT_EQ(S()->selectedText(), " Hinge, ");

  // A click that only places the caret leaves the field where it was.
  S()->setFocus();
  // Placing the caret selects nothing, and an empty selection does not overwrite the field's
  // place.
  S()->setCursorPosition(0, 3);
  bench->Synchronize();
  EXPECT_EQ(Trap(0).Fields[0].Line, 1);
  EXPECT_EQ(Trap(0).Fields[0].Start, 9);
  EXPECT_EQ(Trap(0).Fields[0].Length, 8);
  QTest::mouseClick(S()->viewport(), Qt::LeftButton, {}, QPoint(30, 5));
  bench->Synchronize();
  EXPECT_EQ(Trap(0).Fields[0].Length, 8);
}

TEST_F(TrapLineFixture, GrabbingNewSampleLinesKeepsTheTrapLineAndCountsTheLines) {
  input->setText("INV 2001  Bolt, steel              1.25\r\nINV 2002  Nut                  0.40\r\n"
                 "INV 2003  Washer               0.05");
  input->selectAll();
  QTest::mouseClick(Child<QPushButton>("GradSampleText"), Qt::LeftButton);
  // The new lines replace the sample, but the pattern keeps its "INV".
  EXPECT_EQ(Trap(0).SampleLines.substr(0, 9), "INV 2001 ");
  EXPECT_EQ(Trap(0).Pattern.substr(0, 3), "INV");
  EXPECT_EQ(T()->text().left(3), "INV");
  // The label tells the new count at once, with the field's place.
  EXPECT_EQ(Label("Label6"), "Line: 0, Start: 0, Length: 0, Lines: 3");
  F()->setCurrentRow(-1);
  bench->Synchronize();
  input->setSelection(0, 0, 1, 5);
  ASSERT_TRUE(bench->GrabSampleText());
  EXPECT_EQ(Label("Label6"), "Lines: 2");
  EXPECT_EQ(Trap(0).Pattern.substr(0, 3), "INV");
}

TEST_F(TrapLineFixture, HomeGoesToColumnOneOfABlankTrapLine) {
  Trap(0).Pattern = "";
  bench->ProjectChanged();
  // An empty pattern is shown as 52 blanks, the sample width.
  ASSERT_EQ(T()->text(), QString(52, ' '));
  T()->setFocus();
  T()->setCursorPosition(0, 20);
  QTest::keyClick(T(), Qt::Key_Home);
  int line = 0, index = -1;
  T()->getCursorPosition(&line, &index);
  EXPECT_EQ(index, 0);
  QTest::keyClicks(T(), "INV");
  // Typing overwrites the blanks, so the width stays 52.
  EXPECT_EQ(Trap(0).Pattern.substr(0, 4), "INV ");
  EXPECT_EQ(T()->text().size(), 52);
  // Shift+Home selects back to column 1.
  T()->setCursorPosition(0, 3);
  QTest::keyClick(T(), Qt::Key_Home, Qt::ShiftModifier);
  EXPECT_EQ(T()->selectedText(), "INV");
}

// Tab and Shift+Tab move the focus away instead of writing a tab. The sample, the pattern and the
// field's length stay as they were.
TEST_F(TrapLineFixture, TabAndShiftTabLeaveTheSampleAndTheTrapLine) {
  const std::string sample = Trap(0).SampleLines;
  const std::string pattern = Trap(0).Pattern;
  S()->setFocus();
  S()->setCursorPosition(0, 2);
  QTest::keyClick(S(), Qt::Key_Tab);
  EXPECT_FALSE(S()->hasFocus());
  EXPECT_EQ(Trap(0).SampleLines, sample);
  EXPECT_EQ(Trap(0).Fields[0].Length, 0);
  S()->setFocus();
  QTest::keyClick(S(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_FALSE(S()->hasFocus());
  EXPECT_EQ(Trap(0).SampleLines, sample);

  T()->setFocus();
  QTest::keyClick(T(), Qt::Key_Tab);
  EXPECT_FALSE(T()->hasFocus());
  EXPECT_EQ(Trap(0).Pattern, pattern);
  T()->setFocus();
  QTest::keyClick(T(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_FALSE(T()->hasFocus());
  EXPECT_EQ(Trap(0).Pattern, pattern);
}

// Padding a short pattern to the sample width is no edit. Cutting a pattern that is longer than
// its sample is an edit.
TEST_F(TrapLineFixture, ShowingATrapIsNoEditUnlessTheWidthCutsItsPattern) {
  TTrap other = NewTrap(ws.project, 1, "Short");
  other.SampleLines = "abc";
  other.Pattern = "abcdef";  // longer than its sample
  InsertTrap(ws.project, 1, other);
  TTrap padded = NewTrap(ws.project, 2, "Padded");
  padded.SampleLines = "abcdef";
  padded.Pattern = "ab";
  InsertTrap(ws.project, 2, padded);
  bench->ProjectChanged();
  ws.project.Saved = true;
  edits = 0;

  L()->setCurrentRow(2);
  bench->Synchronize();
  // "ab" is shown and stored padded to the sample width, 6, without counting an edit.
  EXPECT_EQ(Trap(2).Pattern, "ab    ");  // stored as shown, blanks are no part of a pattern
  EXPECT_TRUE(ws.project.Saved);
  EXPECT_EQ(edits, 0);

  L()->setCurrentRow(1);
  bench->Synchronize();
  // "abcdef" is cut to the 3 characters of its sample "abc", and the project becomes unsaved.
  EXPECT_EQ(T()->text(), "abc");
  EXPECT_EQ(S()->text(), "abc");
  EXPECT_EQ(Trap(1).Pattern, "abc");
  EXPECT_FALSE(ws.project.Saved);
}

// With a blank as the only delimiter, the sample splits into 4 tokens. A field's Start is its
// 1-based token number: Start 3 shows as "#3" and selects token row 2.
TEST_F(TrapLineTest, TokenModeListsTokensAndNumbersTheFields) {
  ws.project.Delimiters = " ";
  TTrap trap = NewTrap(ws.project, 0, "Line");
  trap.SampleLines = "INV 1001 19.90 extra";
  trap.Fields[0].FieldName = "Amount";
  trap.Fields[0].Start = 3;
  trap.FieldCount = 1;
  InsertTrap(ws.project, 0, trap);
  bench->ProjectChanged();
  auto* tokens = Child<QListWidget>("S2");
  ASSERT_EQ(tokens->count(), 4);
  EXPECT_EQ(tokens->item(0)->text(), "#1     INV");
  EXPECT_EQ(F()->item(0)->text(), "#3 Amount");
  EXPECT_EQ(tokens->currentRow(), 2);
  EXPECT_EQ(Label("Label1"), "Trap token for \"Line\":");
  EXPECT_EQ(Label("Label6"), "Token: 3, Tokens: 4");
  EXPECT_TRUE(Child<QPushButton>("Comma")->isEnabled());
  // A token pattern list is not cut to the longest token.
  EXPECT_EQ(T()->text(), "Line");

  // Choosing a token moves the field to it.
  tokens->setFocus();
  tokens->setCurrentRow(1);
  bench->Synchronize();
  // Token row 1 is token number 2, so Start becomes 2.
  EXPECT_EQ(Trap(0).Fields[0].Start, 2);
  EXPECT_EQ(F()->item(0)->text(), "#2 Amount");
}

TEST_F(TrapLineTest, GrabTakesTheSelectionOrABlockOfTheShownSource) {
  input->setText("0123456789\r\nabcdefghij\r\nABCDEFGHIJ\r\n");
  // A block selection from line 1 column 3 to line 2 column 6, in a fixed-pitch font as the
  // input buffer has.
  input->setFont(QFont("Courier New"));
  input->SendScintilla(QsciScintillaBase::SCI_SETSELECTIONMODE, QsciScintillaBase::SC_SEL_RECTANGLE);
  input->SendScintilla(QsciScintillaBase::SCI_SETRECTANGULARSELECTIONANCHOR,
                       input->positionFromLineIndex(1, 3));
  input->SendScintilla(QsciScintillaBase::SCI_SETRECTANGULARSELECTIONCARET,
                       input->positionFromLineIndex(2, 6));
  ASSERT_TRUE(input->SendScintilla(QsciScintillaBase::SCI_SELECTIONISRECTANGLE));
  // With no trap selected, Grab makes a new trap with its first field and gives it the block as
  // its sample.
  QTest::mouseClick(Child<QPushButton>("GradSampleText"), Qt::LeftButton);
  // No trap was selected: one was made, with its first field.
  ASSERT_EQ(ws.project.TrapCount, 1);
  EXPECT_EQ(Trap(0).TrapName, "NewTrap");
  EXPECT_EQ(Trap(0).FieldCount, 1);
  EXPECT_EQ(Trap(0).SampleLines, "def\r\nDEF");
  EXPECT_EQ(S()->text(), "def\r\nDEF");
  EXPECT_TRUE(T()->isEnabled());

  // From the "User Sample data" page, with pattern bytes shown as they are.
  user_sample->setText(ToQt("Total \xD1\xD1 x"));
  user_sample->selectAll();
  // SetCurrentSampleSource chooses the editor that Grab reads. With nullptr, Grab returns false
  // and leaves the sample as it was.
  bench->SetCurrentSampleSource(user_sample);
  ASSERT_TRUE(bench->GrabSampleText());
  EXPECT_EQ(Trap(0).SampleLines, "Total \xD1\xD1 x");
  // The "Log" page gives nothing.
  bench->SetCurrentSampleSource(nullptr);
  EXPECT_FALSE(bench->GrabSampleText());
  EXPECT_EQ(Trap(0).SampleLines, "Total \xD1\xD1 x");
}

// Status reports the 1-based column and line and the code of the character under the caret. At the
// end of the text the code is 0. The input editor writes "Y:2" and the user sample writes "Y: 1".
TEST_F(TrapLineTest, SourceEditorsReportTheCaretInTheStatusBar) {
  QStringList statuses;
  QObject::connect(bench, &SetupWorkbench::Status, [&](const QString& s) { statuses << s; });
  input->setText("ab\r\ncd");
  input->setCursorPosition(1, 1);
  ASSERT_FALSE(statuses.isEmpty());
  EXPECT_EQ(statuses.last(), "X: 2, Y:2  Ascii #100");
  input->setCursorPosition(1, 2);
  EXPECT_EQ(statuses.last(), "X: 3, Y:2  Ascii #0");
  user_sample->setText(ToQt("\xD1"));
  user_sample->setCursorPosition(0, 1);
  // The caret moves away and back so that a move to column 0 is reported, giving 209 for the 0xD1
  // byte.
  user_sample->setCursorPosition(0, 0);
  EXPECT_EQ(statuses.last(), "X: 1, Y: 1  Ascii #209");
}

}  // namespace
}  // namespace vexlode
