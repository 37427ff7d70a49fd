// The "Scripts" page: the editor of the project's script, coloured by the project's syntax, with
// a completion list and parameter hints from the script library, and "New function".
#pragma once

#include <QStringList>

#include "window/workspace_page.h"

class QsciScintilla;
class QsciLexer;
class QPushButton;

namespace vexlode {

class ScriptPage : public WorkspacePage {
  Q_OBJECT

 public:
  ScriptPage(Workspace& workspace, QWidget* parent = nullptr);

  void Enter() override;
  void ProjectChanged() override;

  QsciScintilla* Editor() const { return editor_; }
  QPushButton* NewFunctionButton() const { return new_function_; }
  // The words the completion list offers and the parameter hints, as built on entering the page.
  const QStringList& CompletionWords() const { return words_; }
  const QStringList& ParameterHints() const { return hints_; }
  bool ShowsPascal() const;

 private:
  void OnTextChanged();
  void OnNewFunction();

  QsciScintilla* editor_;
  QPushButton* new_function_;
  QsciLexer* pascal_lexer_;
  QsciLexer* basic_lexer_;
  QStringList words_;
  QStringList hints_;
};

}  // namespace vexlode
