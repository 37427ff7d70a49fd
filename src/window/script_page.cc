/*
 * Shows the project's script in a QScintilla editor and writes each edit back to ScriptText. Enter
 * picks the Pascal lexer or the Basic lexer from the project's Pascal flag. It also fills that
 * lexer's completion words and call tips from the library functions for the project's syntax and
 * from the bound variable names. BasicLexer colours each line anew, and LibraryApis serves
 * completions by prefix and tips by function name. The New function button appends a routine
 * through NewScriptRoutine.
 */
#include "window/script_page.h"

#include <Qsci/qsciabstractapis.h>
#include <Qsci/qscilexercustom.h>
#include <Qsci/qscilexerpascal.h>
#include <Qsci/qsciscintilla.h>

#include <QHBoxLayout>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include "project/workspace.h"
#include "script/library.h"
#include "script/script_host.h"
#include "window/editor_support.h"
#include "window/qt_text.h"

namespace vexlode {

namespace {

QFont ScriptFont() {
  QFont font("Courier New");
  font.setStyleHint(QFont::TypeWriter);
  // QScintilla sizes its styles in points; 10 points is the 13-pixel face at 96 dpi.
  font.setPointSize(10);
  return font;
}

// Colouring for the Basic-like language: comments (' and REM), keywords, strings and numbers.
class BasicLexer : public QsciLexerCustom {
 public:
  enum Style { kDefault = 0, kComment = 1, kKeyword = 2, kString = 3, kNumber = 4 };

  explicit BasicLexer(QObject* parent) : QsciLexerCustom(parent) {
    setDefaultFont(ScriptFont());
    for (int style = kDefault; style <= kNumber; ++style) setFont(ScriptFont(), style);
    QFont bold = ScriptFont();
    bold.setBold(true);
    setFont(bold, kKeyword);
    setColor(QColor(0, 0, 128), kKeyword);
    setColor(QColor(0, 128, 0), kComment);
    setColor(QColor(128, 0, 128), kString);
    setColor(QColor(0, 0, 255), kNumber);
  }

  const char* language() const override { return "Basic"; }
  QString description(int style) const override {
    switch (style) {
      case kDefault:
        return "Default";
      case kComment:
        return "Comment";
      case kKeyword:
        return "Keyword";
      case kString:
        return "String";
      case kNumber:
        return "Number";
      default:
        return QString();
    }
  }

  void styleText(int start, int end) override {
    QsciScintilla* ed = editor();
    if (ed == nullptr || end <= start) return;
    // Restart at the beginning of the line: comments and strings never span lines.
    long line = ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, start);
    start = static_cast<int>(ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line));
    // One byte more than the range, for the terminating zero that SCI_GETTEXTRANGE writes.
    QByteArray bytes(end - start + 1, '\0');
    ed->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, start, end, bytes.data());
    const char* text = bytes.constData();
    const int length = end - start;
    // Each branch below styles exactly the bytes it advanced over, so the setStyling calls add up
    // to length.
    startStyling(start);
    int i = 0;
    // Bytes from 0x80 upward count as word characters, so every byte of a multi-byte UTF-8
    // character stays inside its word.
    auto is_word = [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             c == '_' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
    };
    while (i < length) {
      char c = text[i];
      int from = i;
      // An apostrophe comments out the rest of the line; the line break itself is styled as
      // default on the next loop.
      if (c == '\'') {
        while (i < length && text[i] != '\r' && text[i] != '\n') ++i;
        setStyling(i - from, kComment);
      } else if (c == '"') {
        ++i;
        while (i < length && text[i] != '"' && text[i] != '\r' && text[i] != '\n') ++i;
        // The closing quote is included when found; an unclosed string ends at the line break.
        if (i < length && text[i] == '"') ++i;
        setStyling(i - from, kString);
      } else if (c >= '0' && c <= '9') {
        while (i < length && (is_word(text[i]) || text[i] == '.')) ++i;
        setStyling(i - from, kNumber);
      } else if (is_word(c)) {
        while (i < length && is_word(text[i])) ++i;
        // Case is folded before lookup, so If, IF and if are all keywords. REM starts a comment
        // only as a whole word, so Remark stays plain text.
        QByteArray word = QByteArray(text + from, i - from).toLower();
        if (word == "rem") {
          while (i < length && text[i] != '\r' && text[i] != '\n') ++i;
          setStyling(i - from, kComment);
        } else {
          setStyling(i - from, Keywords().contains(word) ? kKeyword : kDefault);
        }
      } else {
        ++i;
        // Any other byte, spaces and line breaks included, is styled alone as default.
        setStyling(1, kDefault);
      }
    }
  }

 private:
  static const QSet<QByteArray>& Keywords() {
    static const QSet<QByteArray> words = {
        "and",    "as",   "byref", "byval", "call",  "case",   "dim",      "do",     "else",
        "elseif", "end",  "endif", "exit",  "false", "for",    "function", "if",     "is",
        "let",    "loop", "mod",   "next",  "not",   "option", "or",       "select", "step",
        "sub",    "then", "to",    "true",  "until", "wend",   "while",    "xor"};
    return words;
  }
};

// The completion list and parameter hints of the script library, served directly: the words are
// few, so no background preparation is needed.
class LibraryApis : public QsciAbstractAPIs {
 public:
  explicit LibraryApis(QsciLexer* lexer) : QsciAbstractAPIs(lexer) {}

  void SetEntries(const QStringList& words, const QStringList& tips) {
    words_ = words;
    tips_ = tips;
  }

  void updateAutoCompletionList(const QStringList& context, QStringList& list) override {
    // Only the last context word is the prefix, matched ignoring case; an empty context matches
    // every word.
    const QString prefix = context.isEmpty() ? QString() : context.last();
    for (const QString& word : words_) {
      if (word.startsWith(prefix, Qt::CaseInsensitive)) list << word;
    }
  }

  QStringList callTips(const QStringList& context, int, QsciScintilla::CallTipsStyle,
                       QList<int>& shifts) override {
    QStringList tips;
    QString name;
    // The last non-empty context word names the function. Tips match on their text before the
    // first space, so a hint built as "Name (Arg1)" is found for Name.
    for (const QString& word : context) {
      if (!word.isEmpty()) name = word;
    }
    for (const QString& tip : tips_) {
      if (tip.section(' ', 0, 0).compare(name, Qt::CaseInsensitive) == 0) {
        tips << tip;
        shifts << 0;
      }
    }
    return tips;
  }

 private:
  QStringList words_;
  QStringList tips_;
};

// The library's names are kept in lower case; the program's own functions read better as
// written in the documentation.
QString DisplayName(std::string_view lower_name) {
  // Only these names get a mixed-case form; any other name is returned as given.
  for (const char* name : {"GetLine", "GetReportLine", "GetToken", "GetFieldByName", "GetField"}) {
    if (QString(name).toLower() ==
        QString::fromLatin1(lower_name.data(), static_cast<int>(lower_name.size()))) {
      return name;
    }
  }
  return QString::fromLatin1(lower_name.data(), static_cast<int>(lower_name.size()));
}

}  // namespace

ScriptPage::ScriptPage(Workspace& workspace, QWidget* parent) : WorkspacePage(workspace, parent) {
  editor_ = new QsciScintilla(this);
  editor_->setUtf8(true);
  editor_->setEolMode(QsciScintilla::EolWindows);
  editor_->setTabWidth(4);
  editor_->setWrapMode(QsciScintilla::WrapNone);
  editor_->setFont(ScriptFont());
  editor_->setMarginType(0, QsciScintilla::NumberMargin);
  editor_->setMarginWidth(0, "00000");
  // Completion opens after two typed characters, from both the document's words and the lexer's
  // APIs, ignoring case.
  editor_->setAutoCompletionThreshold(2);
  editor_->setAutoCompletionSource(QsciScintilla::AcsAll);
  editor_->setAutoCompletionCaseSensitivity(false);
  editor_->setCallTipsStyle(QsciScintilla::CallTipsNoContext);
  editor_->setCallTipsVisible(0);

  auto* pascal = new QsciLexerPascal(editor_);
  pascal->setDefaultFont(ScriptFont());
  pascal->setFont(ScriptFont());
  // Both lexers are children of the editor and persist; Enter switches between them, and
  // ShowsPascal compares against this one.
  pascal_lexer_ = pascal;
  basic_lexer_ = new BasicLexer(editor_);

  new_function_ = new QPushButton("New function", this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(new_function_);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(editor_);

  connect(editor_, &QsciScintilla::textChanged, this, &ScriptPage::OnTextChanged);
  connect(new_function_, &QPushButton::clicked, this, &ScriptPage::OnNewFunction);
  // Loads the text but sets no lexer; that waits for Enter.
  ProjectChanged();
}

bool ScriptPage::ShowsPascal() const { return editor_->lexer() == pascal_lexer_; }

void ScriptPage::ProjectChanged() { SetEditorText(editor_, workspace_.project.ScriptText); }

void ScriptPage::Enter() {
  SetEditorText(editor_, workspace_.project.ScriptText);
  const Syntax syntax = ProjectSyntax(workspace_.project);
  // Only a Pascal value of 1 selects Pascal; any other value gets the Basic lexer.
  QsciLexer* lexer = workspace_.project.Pascal == 1 ? pascal_lexer_ : basic_lexer_;

  words_.clear();
  hints_.clear();
  for (const Builtin* builtin : LibraryFunctions(syntax)) {
    QString name = DisplayName(builtin->name);
    words_ << name;
    QStringList args;
    // The hint lists max_args placeholders, or min_args when max_args is below it. Example: min 1
    // and max 3 give "Name (Arg1, Arg2, Arg3)".
    int count = builtin->max_args >= builtin->min_args ? builtin->max_args : builtin->min_args;
    for (int i = 1; i <= count; ++i) args << QString("Arg%1").arg(i);
    hints_ << name + " (" + args.join(", ") + ")";
  }
  // Bound variables join the completion list but get no hint.
  for (std::string_view variable : BoundVariableNames()) {
    QString name = QString::fromLatin1(variable.data(), static_cast<int>(variable.size()));
    words_ << name;
  }
  words_.sort(Qt::CaseInsensitive);
  // The APIs object is made once per lexer and reused on later entries; only its lists are
  // replaced.
  auto* apis = dynamic_cast<LibraryApis*>(lexer->apis());
  if (apis == nullptr) {
    apis = new LibraryApis(lexer);
    lexer->setAPIs(apis);
  }
  apis->SetEntries(words_, hints_);
  if (editor_->lexer() != lexer) {
    // Signals are blocked during the switch, so nothing the editor emits for it reaches
    // OnTextChanged.
    QSignalBlocker blocker(editor_);
    editor_->setLexer(lexer);
  }
}

void ScriptPage::OnTextChanged() {
  if (!TakeEditorText(editor_, workspace_.project.ScriptText)) return;
  workspace_.project.Saved = false;
  emit Edited();
}

void ScriptPage::OnNewFunction() {
  // The routine is appended to the text the editor shows, which is the project's script.
  NewScriptRoutine(workspace_, "Script");
  SetEditorText(editor_, workspace_.project.ScriptText);
  // The cursor goes to the start of the last line, after the appended routine.
  editor_->setCursorPosition(editor_->lines() - 1, 0);
  emit Edited();
}

}  // namespace vexlode
