// Large texts in an editor without stopping the window: the text of a million-line report is put
// into an editor document on a worker and the window's thread only attaches the finished
// document; and what assistive technology is told of such an editor costs nothing per caret move.
#pragma once

class QsciScintilla;

namespace vexlode {

class LineList;

// An editor's text made on any thread and shown at once. Scintilla's document loader is filled
// where the text is made; attaching the finished document costs the window's thread the same
// for ten lines as for a million.
class EditorDocument {
 public:
  // Made on the window's thread by the editor that will show it.
  explicit EditorDocument(QsciScintilla* editor);
  ~EditorDocument();
  EditorDocument(const EditorDocument&) = delete;
  EditorDocument& operator=(const EditorDocument&) = delete;

  // On any thread, once: the lines as the editor shows them, Windows-1252 characters with LF
  // between lines and none after the last. Throws std::bad_alloc when the document cannot hold
  // them.
  void Fill(const LineList& lines);

  // On the window's thread: `editor` shows the document, caret at the start, with an empty
  // undo history and read-only or not as before. The document belongs to the editor then.
  void ShowIn(QsciScintilla* editor);

  // Scintilla's document loader (declared in the .cc file).
  class Loader;

 private:
  Loader* loader_;
};

// Fills and shows at once on the window's thread.
void ShowLines(QsciScintilla* editor, const LineList& lines);

// To be called whenever an editor's text was replaced. Scintilla's own accessible interface
// counts the characters from the start of the text at every caret move (a second per move at
// the end of a million lines); an editor holding a large text gets a plain one instead that
// tells its name, its role and its current line, and a small text gets Scintilla's back.
void MatchAccessibilityToText(QsciScintilla* editor);

}  // namespace vexlode
