// The upper area of the "Setup" page: the trap list, the field list, the trap line editor, the
// sample lines with the pattern buttons and "Grad sample text". The main window routes the Edit
// commands and the sample sources through this interface.
#pragma once

#include <QWidget>

#include "project/project.h"

class QsciScintilla;

namespace vexlode {

struct Workspace;

class SetupWorkbench : public QWidget {
  Q_OBJECT

 public:
  SetupWorkbench(Workspace& workspace, QWidget* parent = nullptr);
  ~SetupWorkbench() override;

  // Shows the open project afresh (after New, Open, an analyze run). Never counts as an edit.
  void ProjectChanged();
  // Shows the project after Undo or Redo replaced it, keeping the selected trap and field where
  // they still exist. Never counts as an edit.
  void ProjectRestored();
  // Where "Grad sample text" takes its lines from: the input buffer and the "User Sample data"
  // page of the lower notebook; `current` says which of them is shown.
  void SetSampleSources(QsciScintilla* input_buffer, QsciScintilla* user_sample);
  void SetCurrentSampleSource(QsciScintilla* current);

  // The two lists, for the Edit commands' focus tests.
  QWidget* TrapList() const;
  QWidget* FieldList() const;

  // Edit commands on the lists. Each returns false when there is no selection to act on.
  bool CopySelectedTrap(TTrap& out) const;
  bool CopySelectedField(TField& out) const;
  bool DeleteSelectedTrap();
  bool DeleteSelectedField();
  // Paste: a new trap below the selected one (a new field below the selected field) overwritten
  // with the copied one.
  bool PasteTrap(const TTrap& trap);
  bool PasteField(const TField& field);

  // The list commands, as the context menus, keys and "Grad sample text" run them. With
  // `prompt` false the name is the default one, as when the program creates a trap or field by
  // itself. Each returns false when it did nothing (Cancel, no trap, the limit of 129).
  bool NewTrap(bool prompt = true);
  bool NewField(bool prompt = true);
  bool GrabSampleText();
  // Runs the three synchronisation steps at once, as their timers do every 10 milliseconds.
  void Synchronize();

 signals:
  // The user changed the project here (the window marks it unsaved).
  void Edited();
  // A status text for the status bar.
  void Status(const QString& text);

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace vexlode
