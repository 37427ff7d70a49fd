// What the query, script and band editors share: QScintilla editors set up the way the pages use
// them, filling an editor without it counting as an edit, the SQL popup menu, and the question
// for a file name.
#pragma once

#include <QString>
#include <functional>
#include <string>

class QsciScintilla;
class QWidget;
class QPoint;
class QLineEdit;

namespace vexlode {

struct Workspace;

// A fixed-pitch editor with SQL colouring and CR LF line ends.
QsciScintilla* MakeSqlEditor(QWidget* parent, bool read_only);

// The one-line editor of a field's condition (`Where`): SQL colouring, no line breaks (Enter and
// pasted line breaks are refused), the expression popup.
QsciScintilla* MakeWhereEditor(QWidget* parent);

// Makes `edit` refuse characters that Windows-1252 cannot hold, as the project's texts are bytes.
void RefuseForeignCharacters(QLineEdit* edit);

// The editor's text as bytes, and the editor filled with `text` without any change signal.
std::string EditorText(const QsciScintilla* editor);
void SetEditorText(QsciScintilla* editor, const std::string& text);
// After the user changed the editor: its text into `field`. A character that Windows-1252 cannot
// hold is refused with a beep and the editor shows `field` again; returns false then.
bool TakeEditorText(QsciScintilla* editor, std::string& field);

// A path the user chose, as the file routines take it.
std::string PathBytes(const QString& path);

// Gives `editor` the SQL popup: the project's field names, the statement skeletons and the
// expression words (rebuilt each time it opens); a choice replaces the selection.
void AttachSqlPopup(QsciScintilla* editor, Workspace& workspace);
// Gives `editor` the popup of the expression words alone.
void AttachExpressionPopup(QsciScintilla* editor);

// File questions; an empty result means the user cancelled.
QString AskOpenFile(QWidget* parent, const QString& title, const QString& filter,
                    const QString& default_suffix);
QString AskSaveFile(QWidget* parent, const QString& title, const QString& filter,
                    const QString& default_suffix);

inline constexpr const char* kSqlFilter = "SQL files (*.sql);;All files (*.*)";

// The "&SQL" menu's file steps, shared by the query pages. Reading or writing a file that fails
// shows the error and returns false, leaving `text` (or the file) as it was.
bool ReadSqlFile(Workspace& workspace, const std::string& path, std::string& text);
bool WriteSqlFile(Workspace& workspace, const std::string& text, const std::string& path);
// The questions of "Load..." and "Save as..."; "" when the user cancels.
std::string AskSqlFileToLoad(QWidget* parent);
std::string AskSqlFileToSave(QWidget* parent);

}  // namespace vexlode
