// "Trap properties" and "Field properties": modal dialogs over a copy of one record, written
// back by the caller when the dialog ends with OK.
#pragma once

#include <QDialog>

#include "project/project.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QsciScintilla;

namespace vexlode {

struct Workspace;

class TrapDialog : public QDialog {
  Q_OBJECT

 public:
  TrapDialog(Workspace& workspace, const TTrap& trap, QWidget* parent = nullptr);
  // The edited copy; meaningful after the dialog was accepted.
  const TTrap& trap() const { return trap_; }

  void accept() override;

 private:
  void KindChosen();
  void NewRoutine();

  Workspace& workspace_;
  TTrap trap_;
  QLineEdit* name_;
  QRadioButton* header_;
  QRadioButton* detail_;
  QRadioButton* footer_;
  QCheckBox* new_record_;
  QCheckBox* case_compare_;
  QCheckBox* relative_pos_;
  QComboBox* script_;
};

class FieldDialog : public QDialog {
  Q_OBJECT

 public:
  FieldDialog(Workspace& workspace, const TField& field, QWidget* parent = nullptr);
  const TField& field() const { return field_; }

  // Refuses a "Field size" or padding code that is not a whole number with a message and keeps
  // the dialog open.
  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SanitizeFieldName();
  void InsertMaskCharacter(const QString& character);
  void PadCodeEdited(const QString& text);
  void PadCharacterEdited(const QString& text);
  void NewRoutine();

  Workspace& workspace_;
  TField field_;
  QLineEdit* name_;
  QCheckBox* numeric_;
  QComboBox* trim_;
  QComboBox* casing_;
  QCheckBox* hidden_;
  QCheckBox* group_;
  QsciScintilla* where_;
  QLineEdit* remove_;
  QLineEdit* replace_;
  QComboBox* num_format_;
  QLineEdit* str_format_;
  QComboBox* sort_;
  QComboBox* fct_;
  QCheckBox* or_;
  QComboBox* new_record_;
  QComboBox* script_;
  QLineEdit* size_;
  QComboBox* pad_;
  QLineEdit* pad_char_;
  QLineEdit* pad_char2_;
  QLineEdit* lpart_;
  QLineEdit* rpart_;
};

}  // namespace vexlode
