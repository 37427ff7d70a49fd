// The Find dialog of the "Setup" page: the text to find and a match-case option; it always
// searches forward and has no whole-word option.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace vexlode {

class FindDialog : public QDialog {
  Q_OBJECT

 public:
  explicit FindDialog(QWidget* parent = nullptr);

  QString Text() const;
  void SetText(const QString& text);
  bool MatchCase() const;
  void SetMatchCase(bool on);

 signals:
  void FindNext();

 private:
  QLineEdit* text_;
  QCheckBox* match_case_;
};

}  // namespace vexlode
