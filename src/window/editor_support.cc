/*
 * Builds QScintilla editors with SQL colouring and a fixed-pitch font, moves text between editors
 * and byte strings through the qt_text conversions, and attaches context menus whose chosen entry
 * replaces the selection. It also wraps the file dialogs and the reading and writing of SQL files,
 * reporting failures through the workspace's ui.
 */
#include "window/editor_support.h"

#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QValidator>

#include "project/workspace.h"
#include "table/user_queries.h"
#include "util/error.h"
#include "util/file_utils.h"
#include "window/qt_text.h"

namespace vexlode {

namespace {

QFont FixedFont() {
  QFont font("Courier New");
  font.setStyleHint(QFont::TypeWriter);
  // QScintilla sizes its styles in points; 10 points is the 13-pixel face at 96 dpi.
  font.setPointSize(10);
  return font;
}

// An entry marked new_column gets a separator before it.
void ShowPopup(QsciScintilla* editor, const std::vector<PopupEntry>& entries, const QPoint& at) {
  QMenu menu(editor);
  for (const PopupEntry& entry : entries) {
    if (entry.new_column) menu.addSeparator();
    QAction* action = menu.addAction(ToQt(entry.caption));
    // Texts such as " & " must be inserted as they read, not taken as accelerator marks.
    action->setText(ToQt(entry.caption).replace("&", "&&"));
    // The data keeps the caption as it reads; that caption is what gets inserted, not the text
    // with doubled '&'.
    action->setData(ToQt(entry.caption));
  }
  // Blocks until the user chooses or dismisses the menu; a dismissal returns nullptr.
  QAction* chosen = menu.exec(editor->mapToGlobal(at));
  // A read-only editor still shows the menu but inserts nothing.
  if (chosen != nullptr && !editor->isReadOnly()) {
    editor->replaceSelectedText(chosen->data().toString());
  }
}

// A one-line SQL editor: Enter does not break the line, and pasted line breaks are dropped.
class OneLineEditor : public QsciScintilla {
 public:
  using QsciScintilla::QsciScintilla;

  // Reads Qt's clipboard directly and strips CR and LF, so "a\r\nb" pastes as "ab".
  void paste() override {
    QString text = QApplication::clipboard()->text();
    text.remove('\r').remove('\n');
    replaceSelectedText(text);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      event->ignore();  // the dialog's default button takes it
      return;
    }
    // Every other key, Enter on the keypad included in none of them, is handled as usual.
    QsciScintilla::keyPressEvent(event);
  }
};

class Cp1252Validator : public QValidator {
 public:
  using QValidator::QValidator;
  // Relies on FromQt failing for text it cannot convert. Invalid makes the line edit reject the
  // keystroke or paste.
  State validate(QString& input, int&) const override {
    std::string bytes;
    return FromQt(input, bytes) ? Acceptable : Invalid;
  }
};

}  // namespace

// The validator is parented to the edit, so it is deleted with it.
void RefuseForeignCharacters(QLineEdit* edit) { edit->setValidator(new Cp1252Validator(edit)); }

QsciScintilla* MakeWhereEditor(QWidget* parent) {
  auto* editor = new OneLineEditor(parent);
  // The lexer is parented to the editor. Both the default font and the font of every style are
  // set, so all styles are fixed-pitch.
  auto* lexer = new QsciLexerSQL(editor);
  lexer->setDefaultFont(FixedFont());
  lexer->setFont(FixedFont());
  editor->setLexer(lexer);
  editor->setUtf8(true);
  // Margins 0 and 1 are set to zero width, which hides line numbers and symbols.
  editor->setMarginWidth(0, 0);
  editor->setMarginWidth(1, 0);
  editor->setWrapMode(QsciScintilla::WrapNone);
  editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Scintilla's own scroll bars are turned off as well as Qt's policy.
  editor->SendScintilla(QsciScintillaBase::SCI_SETHSCROLLBAR, 0L);
  editor->SendScintilla(QsciScintillaBase::SCI_SETVSCROLLBAR, 0L);
  // The height is one text line, the frame on both sides and 4 pixels of padding.
  editor->setFixedHeight(editor->textHeight(0) + 2 * editor->frameWidth() + 4);
  AttachExpressionPopup(editor);
  return editor;
}

QsciScintilla* MakeSqlEditor(QWidget* parent, bool read_only) {
  auto* editor = new QsciScintilla(parent);
  auto* lexer = new QsciLexerSQL(editor);
  lexer->setDefaultFont(FixedFont());
  lexer->setFont(FixedFont());
  editor->setLexer(lexer);
  editor->setUtf8(true);
  // New lines typed here are CR LF.
  editor->setEolMode(QsciScintilla::EolWindows);
  editor->setMarginWidth(0, 0);
  editor->setMarginWidth(1, 0);
  editor->setWrapMode(QsciScintilla::WrapNone);
  editor->setReadOnly(read_only);
  return editor;
}

std::string EditorText(const QsciScintilla* editor) { return FromQtLossy(editor->text()); }

void SetEditorText(QsciScintilla* editor, const std::string& text) {
  // An editor that already shows the text is left as it is.
  if (EditorText(editor) == text) return;
  // Change signals are blocked, so handlers do not take the fill for a user's edit.
  QSignalBlocker blocker(editor);
  bool read_only = editor->isReadOnly();
  // Read-only is lifted for the call so a read-only editor can still be filled, then restored.
  editor->setReadOnly(false);
  editor->setText(ToQt(text));
  editor->setReadOnly(read_only);
}

bool TakeEditorText(QsciScintilla* editor, std::string& field) {
  std::string text;
  if (!FromQt(editor->text(), text)) {
    QApplication::beep();
    int line = 0, index = 0;
    editor->getCursorPosition(&line, &index);
    SetEditorText(editor, field);
    // The caret steps back one place, to before the refused character: index 5 becomes 4, and 0
    // stays 0. `field` is not changed.
    editor->setCursorPosition(line, index > 0 ? index - 1 : 0);
    return false;
  }
  field = std::move(text);
  return true;
}

// QFile::encodeName gives the path in the file system's local 8-bit encoding.
std::string PathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

void AttachSqlPopup(QsciScintilla* editor, Workspace& workspace) {
  // The custom menu replaces the editor's own context menu.
  editor->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(editor, &QWidget::customContextMenuRequested, editor,
                   [editor, &workspace](const QPoint& at) {
                     // The entries are built from workspace.project each time the menu opens.
                     // workspace is captured by reference, so it must outlive the editor.
                     ShowPopup(editor, SqlPopupEntries(workspace.project), at);
                   });
}

void AttachExpressionPopup(QsciScintilla* editor) {
  editor->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(editor, &QWidget::customContextMenuRequested, editor,
                   [editor](const QPoint& at) { ShowPopup(editor, ExpressionPopupEntries(), at); });
}

QString AskOpenFile(QWidget* parent, const QString& title, const QString& filter,
                    const QString& default_suffix) {
  // No starting directory is given.
  QFileDialog dialog(parent, title, QString(), filter);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(default_suffix);
  // Cancelling gives an empty QString.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

QString AskSaveFile(QWidget* parent, const QString& title, const QString& filter,
                    const QString& default_suffix) {
  QFileDialog dialog(parent, title, QString(), filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // "sql" or another default suffix is added when the user types a name without one.
  dialog.setDefaultSuffix(default_suffix);  // the dialog asks before overwriting
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

bool ReadSqlFile(Workspace& workspace, const std::string& path, std::string& text) {
  try {
    text = LoadTextFile(path);
  } catch (const VexlodeError& error) {
    workspace.ui->ShowMessage(MessageKind::kError, error.what());
    return false;
  }
  return true;
}

bool WriteSqlFile(Workspace& workspace, const std::string& text, const std::string& path) {
  try {
    SaveTextFile(text, path);
  } catch (const VexlodeError& error) {
    workspace.ui->ShowMessage(MessageKind::kError, error.what());
    return false;
  }
  return true;
}

std::string AskSqlFileToLoad(QWidget* parent) {
  const QString path = AskOpenFile(parent, "Load SQL", kSqlFilter, "sql");
  return path.isEmpty() ? std::string() : PathBytes(path);
}

std::string AskSqlFileToSave(QWidget* parent) {
  const QString path = AskSaveFile(parent, "Save SQL as", kSqlFilter, "sql");
  return path.isEmpty() ? std::string() : PathBytes(path);
}

}  // namespace vexlode
