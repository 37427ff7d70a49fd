#include "window/editor_document.h"

#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <random>
#include <string>
#include <thread>

#include "util/line_list.h"
#include "window/qt_text.h"

namespace vexlode {
namespace {

// The editor's text as the bytes it holds (QScintilla's text() stops at a NUL character).
QByteArray HeldBytes(QsciScintilla* editor) {
  const long length = editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
  const char* bytes = reinterpret_cast<const char*>(
      editor->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
  return QByteArray(bytes, length);
}

// What the editor would hold had it been given the lines as one text: Qt's own UTF-8 of the
// Windows-1252 characters, LF between lines.
QByteArray AsGivenWhole(const LineList& lines) {
  QString text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += ToQt(lines[i]);
  }
  return text.toUtf8();
}

QsciScintilla* MakeReadOnlyEditor(QWidget* parent = nullptr) {
  auto* editor = new QsciScintilla(parent);
  editor->setUtf8(true);
  editor->setEolMode(QsciScintilla::EolUnix);
  editor->setTabWidth(8);
  editor->setReadOnly(true);
  return editor;
}

TEST(EditorDocumentTest, HoldsExactlyTheLinesGivenWholeWouldForRandomBytes) {
  std::mt19937 random(20261217);
  for (int round = 0; round < 30; ++round) {
    // Every byte but the line breaks, NUL and the code page's upper half included.
    std::string text;
    const int length = static_cast<int>(random() % 3000);
    for (int i = 0; i < length; ++i) {
      const int pick = static_cast<int>(random() % 10);
      text.push_back(pick < 2 ? '\n' : pick < 4 ? static_cast<char>(0x80 + random() % 128)
                                              : static_cast<char>(random() % 256));
    }
    LineList lines;
    lines.SetText(text);
    std::unique_ptr<QsciScintilla> editor(MakeReadOnlyEditor());
    EditorDocument document(editor.get());
    // Filled on another thread, as the window's workers do.
    std::thread([&] { document.Fill(lines); }).join();
    document.ShowIn(editor.get());
    ASSERT_EQ(HeldBytes(editor.get()), AsGivenWhole(lines)) << "round " << round;
    EXPECT_EQ(static_cast<size_t>(editor->lines()), std::max<size_t>(lines.size(), 1));
  }
}

// Lines of ordinary length that come to more than `bytes` (long lines are slow to lay out).
std::string ManyLines(size_t bytes, const std::string& line) {
  std::string text;
  while (text.size() <= bytes) text += line + "\r\n";
  return text;
}

TEST(EditorDocumentTest, EmptyAndBlankLineListsAndMoreThanOnePiece) {
  std::unique_ptr<QsciScintilla> editor(MakeReadOnlyEditor());
  // More than the megabyte handed over at a time, with two-byte characters across its end.
  const std::string pieces = ManyLines(1 << 20, "\xE9\xE8 a line of two accented letters \xE0");
  for (const std::string& text :
       {std::string(), std::string("\r\n"), std::string("a\r\n\r\nb\r\n"), pieces}) {
    LineList lines;
    lines.SetText(text);
    ShowLines(editor.get(), lines);
    EXPECT_EQ(HeldBytes(editor.get()), AsGivenWhole(lines));
  }
}

TEST(EditorDocumentTest, TheEditorKeepsItsSettingsAndStartsWithoutHistory) {
  std::unique_ptr<QsciScintilla> editor(MakeReadOnlyEditor());
  editor->setText("old text");
  LineList lines;
  lines.SetText("first\tline\r\nsecond line\r\n");
  ShowLines(editor.get(), lines);
  EXPECT_TRUE(editor->isReadOnly());
  EXPECT_TRUE(editor->isUtf8());
  EXPECT_EQ(editor->eolMode(), QsciScintilla::EolUnix);
  EXPECT_EQ(editor->tabWidth(), 8);
  EXPECT_FALSE(editor->isUndoAvailable());
  EXPECT_FALSE(editor->isModified());
  int line, index;
  editor->getCursorPosition(&line, &index);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(index, 0);

  // An editor that takes typing goes on recording it.
  editor->setReadOnly(false);
  ShowLines(editor.get(), lines);
  EXPECT_FALSE(editor->isReadOnly());
  editor->insertAt("new ", 1, 0);
  EXPECT_EQ(editor->text(1), "new second line");
  editor->undo();
  EXPECT_EQ(editor->text(1), "second line");
}

TEST(EditorDocumentTest, ALargeTextIsToldToAssistiveTechnologyWithoutItsCharacterOffsets) {
  std::unique_ptr<QsciScintilla> editor(MakeReadOnlyEditor());
  editor->setAccessibleName("Input File");
  LineList small;
  small.SetText("one line\r\n");
  LineList large;
  large.SetText(ManyLines(2 << 20, "a line of the large text") + "last line\r\n");

  ShowLines(editor.get(), small);
  QAccessibleInterface* told = QAccessible::queryAccessibleInterface(editor.get());
  ASSERT_NE(told, nullptr);
  EXPECT_NE(told->textInterface(), nullptr);  // the editor library's own, with offsets

  ShowLines(editor.get(), large);
  told = QAccessible::queryAccessibleInterface(editor.get());
  ASSERT_NE(told, nullptr);
  EXPECT_EQ(told->textInterface(), nullptr);
  EXPECT_EQ(told->role(), QAccessible::EditableText);
  EXPECT_EQ(told->text(QAccessible::Name), "Input File");
  editor->setCursorPosition(static_cast<int>(large.size()) - 1, 2);
  EXPECT_EQ(told->text(QAccessible::Value), "last line");
  EXPECT_TRUE(told->state().readOnly);

  ShowLines(editor.get(), small);
  told = QAccessible::queryAccessibleInterface(editor.get());
  ASSERT_NE(told, nullptr);
  EXPECT_NE(told->textInterface(), nullptr);
}

}  // namespace
}  // namespace vexlode
