/*
 * Builds the Find dialog: a text box under a Fi&nd label, a match-case box, a default Find Next
 * button and Cancel. Find Next only emits FindNext and leaves the dialog open, so the owner reads
 * Text and MatchCase on each press.
 */
#include "window/find_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vexlode {

FindDialog::FindDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Find");
  setAccessibleName("Find");
  text_ = new QLineEdit(this);
  text_->setAccessibleName("Text to find");
  auto* label = new QLabel("Fi&nd what:", this);
  label->setBuddy(text_);
  match_case_ = new QCheckBox("Match &case", this);
  match_case_->setAccessibleName("Match case");
  auto* buttons = new QDialogButtonBox(this);
  // In the accept role, but accepted is not connected, so the press only emits FindNext; as the
  // default button it is also pressed by Enter in the text box.
  QPushButton* find = buttons->addButton("&Find Next", QDialogButtonBox::AcceptRole);
  find->setDefault(true);
  find->setAccessibleName("Find Next");
  buttons->addButton(QDialogButtonBox::Cancel);
  connect(find, &QPushButton::clicked, this, &FindDialog::FindNext);
  // Cancel rejects and closes the dialog.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(text_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(match_case_);
  layout->addWidget(buttons);
}

QString FindDialog::Text() const { return text_->text(); }
void FindDialog::SetText(const QString& text) { text_->setText(text); }
bool FindDialog::MatchCase() const { return match_case_->isChecked(); }
void FindDialog::SetMatchCase(bool on) { match_case_->setChecked(on); }

}  // namespace vexlode
