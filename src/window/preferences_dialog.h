// The "Project preferences" dialog: works on a copy of the project's settings and hands them over
// on OK. The "New" buttons add a routine to the project's script at once.
#pragma once

#include <QDialog>

#include "project/preferences.h"

class QRadioButton;
class QComboBox;
class QLineEdit;
class QListWidget;
class QCheckBox;
class QPushButton;

namespace vexlode {

struct Workspace;

class PreferencesDialog : public QDialog {
  Q_OBJECT

 public:
  PreferencesDialog(Workspace& workspace, QWidget* parent = nullptr);

  // OK: takes the values over. A count edit without a number is reported and keeps the dialog
  // open with nothing taken over; returns false then.
  bool TakeOver();
  // The project's script gained a routine through a "New" button.
  bool ScriptChanged() const { return script_changed_; }

  // The controls, for tests.
  QRadioButton* PascalButton() const { return pascal_; }
  QRadioButton* BasicButton() const { return basic_; }
  QComboBox* InitBox() const { return init_; }
  QComboBox* ShutBox() const { return shut_; }
  QPushButton* NewInitButton() const { return new_init_; }
  QPushButton* NewShutButton() const { return new_shut_; }
  QLineEdit* HeaderLinesEdit() const { return header_lines_; }
  QLineEdit* FooterLinesEdit() const { return footer_lines_; }
  QLineEdit* LineCountEdit() const { return line_count_; }
  QListWidget* ReportAvailable() const { return af_; }
  QListWidget* ReportGroupList() const { return report_group_; }
  QListWidget* ExportAvailable() const { return af2_; }
  QListWidget* ExportGroupList() const { return export_group_; }
  QPushButton* ReportAddButton() const { return report_add_; }
  QPushButton* ReportRemoveButton() const { return report_remove_; }
  QComboBox* SqlOrderBox() const { return sql_order_; }
  QComboBox* PdfReadingBox() const { return pdf_reading_; }

  void accept() override;

 private:
  QWidget* BuildGroupLists(QListWidget*& available, QListWidget*& group, QPushButton*& add,
                           QPushButton*& remove);
  void FillRoutines();
  void AddRoutine(QComboBox* box, const char* base_name);
  PreferenceValues Values() const;

  Workspace& workspace_;
  bool script_changed_ = false;
  QRadioButton* pascal_;
  QRadioButton* basic_;
  QComboBox* init_;
  QComboBox* shut_;
  QPushButton* new_init_;
  QPushButton* new_shut_;
  QLineEdit* header_lines_;
  QLineEdit* footer_lines_;
  QLineEdit* delimiters_;
  QComboBox* table_reformat_;
  QLineEdit* import_delimiter_;
  QComboBox* pdf_reading_;
  QComboBox* sql_order_;
  QLineEdit* line_count_;
  QListWidget* af_;
  QListWidget* report_group_;
  QPushButton* report_add_;
  QPushButton* report_remove_;
  QComboBox* export_layout_;
  QLineEdit* export_delimiter_;
  QListWidget* af2_;
  QListWidget* export_group_;
  QPushButton* export_add_;
  QPushButton* export_remove_;
  QCheckBox* savedata_;
  QComboBox* input_encoding_;
  QComboBox* output_encoding_;
};

// Shows the dialog modally. Returns true when the project changed: OK took the settings over
// (the caller then shows the workbench's trap and field afresh in the current mode), or a "New"
// button added a routine to the script.
bool EditProjectPreferences(Workspace& workspace, QWidget* parent);

}  // namespace vexlode
