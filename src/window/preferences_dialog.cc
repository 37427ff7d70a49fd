/*
 * Builds the project preferences dialog over the workspace's project and hands the edited values
 * back to it. The constructor fills every control from ReadPreferences; on OK, Values() turns the
 * controls back into a PreferenceValues and TakeOver() passes it to ApplyPreferences. The dialog
 * stays open when that returns an error. The report and export group fields each use an available
 * list and a group list, and entries move between them with ">" and "<" or a double click. A "New"
 * button writes a routine into the workspace's script at once, so the script can change even when
 * the dialog is cancelled. EditProjectPreferences reports that case through ScriptChanged().
 */
#include "window/preferences_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

#include "project/workspace.h"
#include "script/script_host.h"
#include "window/editor_support.h"
#include "window/qt_text.h"

namespace vexlode {

namespace {

// Replaces the list's whole contents with `names`, in the order given.
void FillNames(QListWidget* list, const std::vector<std::string>& names) {
  list->clear();
  for (const std::string& name : names) list->addItem(ToQt(name));
}

// Reads the items top to bottom, so the group lists keep the order the user built.
std::vector<std::string> Names(const QListWidget* list) {
  std::vector<std::string> names;
  for (int i = 0; i < list->count(); ++i) names.push_back(FromQtLossy(list->item(i)->text()));
  return names;
}

// ">" and "<": the selected entry moves to the end of the group list, or back into the available
// list, which stays sorted.
void MoveToGroup(QListWidget* available, QListWidget* group) {
  // Only a current item that is also selected moves; a current item the user deselected leaves
  // both lists unchanged.
  QListWidgetItem* item = available->currentItem();
  if (item == nullptr || !item->isSelected()) return;
  // takeItem removes the item from the available list, and addItem hands the same item to the
  // group list, appending it after the earlier choices.
  group->addItem(available->takeItem(available->row(item)));
}

void MoveToAvailable(QListWidget* available, QListWidget* group) {
  QListWidgetItem* item = group->currentItem();
  if (item == nullptr || !item->isSelected()) return;
  std::vector<std::string> names = Names(available);
  // Only the item's text goes back, so the taken item is owned here and deleted on return.
  std::unique_ptr<QListWidgetItem> taken(group->takeItem(group->row(item)));
  names.push_back(FromQtLossy(taken->text()));
  // The available list is rebuilt from the sorted names rather than inserted into, which keeps it
  // in SortFieldNames order.
  SortFieldNames(names);
  FillNames(available, names);
}

// A line edit whose text is passed through CountEditText on every change, undoing any edit the
// filter does not keep.
QLineEdit* CountEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
    QString kept = ToQt(CountEditText(FromQtLossy(text)));
    // setText raises textChanged again, which runs this handler with the kept text; comparing
    // first keeps an unchanged text from being set again.
    if (kept != text) edit->setText(kept);
  });
  return edit;
}

}  // namespace

PreferencesDialog::PreferencesDialog(Workspace& workspace, QWidget* parent)
    : QDialog(parent), workspace_(workspace) {
  setWindowTitle("Project preferences");
  // Read only while the controls are filled below; the project is changed only through TakeOver.
  const TProject& project = workspace.project;

  // "Script syntax:"
  auto* script = new QGroupBox("Script syntax:", this);
  // Both radio buttons share the group box as parent, so Qt keeps them mutually exclusive.
  pascal_ = new QRadioButton("Pascal syntax", script);
  basic_ = new QRadioButton("Basic syntax", script);
  init_ = new QComboBox(script);
  // Editable, so a routine name can be typed as well as picked from the script's routines.
  init_->setEditable(true);
  shut_ = new QComboBox(script);
  shut_->setEditable(true);
  new_init_ = new QPushButton("New", script);
  new_shut_ = new QPushButton("New", script);
  auto* script_grid = new QGridLayout(script);
  script_grid->addWidget(pascal_, 0, 0);
  script_grid->addWidget(basic_, 0, 1);
  script_grid->addWidget(new QLabel("Initialization script:", script), 1, 0);
  script_grid->addWidget(init_, 1, 1);
  script_grid->addWidget(new_init_, 1, 2);
  script_grid->addWidget(new QLabel("Shutdown script:", script), 2, 0);
  script_grid->addWidget(shut_, 2, 1);
  script_grid->addWidget(new_shut_, 2, 2);

  // "Input report:"
  auto* input = new QGroupBox("Input report:", this);
  header_lines_ = CountEdit(input);
  footer_lines_ = CountEdit(input);
  delimiters_ = new QLineEdit(input);
  table_reformat_ = new QComboBox(input);
  // The item's position is stored as TableReformat, so "Table and Report formatting" is stored as
  // 3.
  table_reformat_->addItems({"No reformatting", "Table formatting only", "Report formatting only",
                             "Table and Report formatting"});
  import_delimiter_ = new QLineEdit(input);
  // The items' order is the value of kPdfDrawn and kPdfLayout.
  pdf_reading_ = new QComboBox(input);
  pdf_reading_->addItems({"As drawn (content order)", "Laid out as on the page"});
  auto* input_form = new QFormLayout(input);
  input_form->addRow("Header line count:", header_lines_);
  input_form->addRow("Footer line count:", footer_lines_);
  input_form->addRow("Delimiters:", delimiters_);
  input_form->addRow("Fields reformat options:", table_reformat_);
  input_form->addRow("Import field delimiter:", import_delimiter_);
  input_form->addRow("PDF reading:", pdf_reading_);

  // "SQL Queries:"
  auto* queries = new QGroupBox("SQL Queries:", this);
  sql_order_ = new QComboBox(queries);
  // The position is SQLOrder, e.g. "User first, internal second" is 4.
  sql_order_->addItems({"None", "Internal query only", "User query only",
                        "Internal first, user second", "User first, internal second"});
  auto* queries_form = new QFormLayout(queries);
  queries_form->addRow("Processing order:", sql_order_);

  // "User Report:"
  auto* report = new QGroupBox("User Report:", this);
  line_count_ = CountEdit(report);
  auto* report_layout = new QVBoxLayout(report);
  auto* report_form = new QFormLayout;
  report_form->addRow("Lines per page:", line_count_);
  report_layout->addLayout(report_form);
  // BuildGroupLists sets af_, report_group_, report_add_ and report_remove_ through its reference
  // parameters.
  report_layout->addWidget(BuildGroupLists(af_, report_group_, report_add_, report_remove_));

  // "Export File Layout:"
  auto* export_box = new QGroupBox("Export File Layout:", this);
  export_layout_ = new QComboBox(export_box);
  // The position is ExportLayout: 0 for fixed length, 1 for delimited.
  export_layout_->addItems({"Fixed length", "Delimited"});
  export_delimiter_ = new QLineEdit(export_box);
  auto* export_layout = new QVBoxLayout(export_box);
  auto* export_form = new QFormLayout;
  export_form->addRow("Export file layout format:", export_layout_);
  export_form->addRow("Export field delimiter:", export_delimiter_);
  export_layout->addLayout(export_form);
  export_layout->addWidget(BuildGroupLists(af2_, export_group_, export_add_, export_remove_));

  // "Options:" and "Encoding options:"
  auto* options = new QGroupBox("Options:", this);
  savedata_ = new QCheckBox("Save table data with project file", options);
  (new QVBoxLayout(options))->addWidget(savedata_);
  auto* encoding = new QGroupBox("Encoding options:", this);
  input_encoding_ = new QComboBox(encoding);
  // Each encoding box has a single item, at index 0.
  input_encoding_->addItem("RTF-8");
  output_encoding_ = new QComboBox(encoding);
  output_encoding_->addItem("RTF-8");
  auto* encoding_form = new QFormLayout(encoding);
  encoding_form->addRow("Input encoding:", input_encoding_);
  encoding_form->addRow("Output encoding:", output_encoding_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // Connected to the override, which closes the dialog only when TakeOver succeeds.
  connect(buttons, &QDialogButtonBox::accepted, this, &PreferencesDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(script);
  left->addWidget(input);
  left->addWidget(queries);
  left->addWidget(options);
  left->addWidget(encoding);
  left->addStretch();
  auto* right = new QVBoxLayout;
  right->addWidget(report);
  right->addWidget(export_box);
  columns->addLayout(left);
  columns->addLayout(right);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addWidget(buttons);

  connect(new_init_, &QPushButton::clicked, this, [this] { AddRoutine(init_, "ProjectInit"); });
  connect(new_shut_, &QPushButton::clicked, this, [this] { AddRoutine(shut_, "ProjectShut"); });

  // lineEdit() is only non-null on an editable combo box, so this must come after the setEditable
  // calls above.
  for (QLineEdit* edit :
       {delimiters_, import_delimiter_, export_delimiter_, init_->lineEdit(), shut_->lineEdit()}) {
    RefuseForeignCharacters(edit);
  }

  // Fill every control from the project.
  FillRoutines();
  PreferenceValues values = ReadPreferences(project);
  (values.Pascal != 0 ? pascal_ : basic_)->setChecked(true);
  init_->setCurrentText(ToQt(values.Init));
  shut_->setCurrentText(ToQt(values.Shut));
  header_lines_->setText(ToQt(values.HeaderLines));
  footer_lines_->setText(ToQt(values.FooterLines));
  line_count_->setText(ToQt(values.LineCount));
  delimiters_->setText(ToQt(values.Delimiters));
  table_reformat_->setCurrentIndex(values.TableReformat);
  import_delimiter_->setText(ToQt(values.ImportDelimiter));
  // Only kPdfLayout selects the second item; any other value shows "As drawn".
  pdf_reading_->setCurrentIndex(values.PdfReading == kPdfLayout ? 1 : 0);
  sql_order_->setCurrentIndex(values.SQLOrder);
  export_layout_->setCurrentIndex(values.ExportLayout);
  export_delimiter_->setText(ToQt(values.ExportDelimiter));
  savedata_->setChecked(values.savedata);
  input_encoding_->setCurrentIndex(values.Inputencoding);
  output_encoding_->setCurrentIndex(values.outputencoding);
  FillNames(report_group_, values.ReportGroup);
  // The available list is whatever AvailableGroupFields gives for the project and the stored
  // group.
  FillNames(af_, AvailableGroupFields(project, values.ReportGroup));
  FillNames(export_group_, values.ExportGroup);
  FillNames(af2_, AvailableGroupFields(project, values.ExportGroup));
}

// Builds an available list, a group list and two buttons between them. The reference parameters
// let the caller's members point at the new widgets.
QWidget* PreferencesDialog::BuildGroupLists(QListWidget*& available, QListWidget*& group,
                                            QPushButton*& add, QPushButton*& remove) {
  auto* box = new QWidget(this);
  available = new QListWidget(box);
  group = new QListWidget(box);
  add = new QPushButton(">", box);
  remove = new QPushButton("<", box);
  add->setFixedWidth(32);
  remove->setFixedWidth(32);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(new QLabel("Available fields:", box), 0, 0);
  grid->addWidget(new QLabel("Group fields:", box), 0, 2);
  // Both lists span rows 1 to 3, with the ">" and "<" buttons stacked in the column between them.
  grid->addWidget(available, 1, 0, 3, 1);
  grid->addWidget(add, 1, 1);
  grid->addWidget(remove, 2, 1);
  grid->addWidget(group, 1, 2, 3, 1);
  // The lambdas capture these pointer copies, which are fixed once the lists exist.
  QListWidget* a = available;
  QListWidget* g = group;
  connect(add, &QPushButton::clicked, this, [a, g] { MoveToGroup(a, g); });
  connect(remove, &QPushButton::clicked, this, [a, g] { MoveToAvailable(a, g); });
  connect(a, &QListWidget::itemDoubleClicked, this, [a, g] { MoveToGroup(a, g); });
  connect(g, &QListWidget::itemDoubleClicked, this, [a, g] { MoveToAvailable(a, g); });
  return box;
}

// Refills both routine boxes from the script while keeping each box's text, including a typed name
// that is not among the routines.
void PreferencesDialog::FillRoutines() {
  std::vector<std::string> routines;
  ListScriptRoutines(workspace_, routines);  // a compile error shows its message here
  for (QComboBox* box : {init_, shut_}) {
    QString current = box->currentText();
    box->clear();
    for (const std::string& name : routines) box->addItem(ToQt(name));
    box->setCurrentText(current);
  }
}

void PreferencesDialog::AddRoutine(QComboBox* box, const char* base_name) {
  // The routine is added to the workspace's script immediately, not on OK.
  std::string name = NewScriptRoutine(workspace_, base_name);
  // Marks the script as changed so the project counts as changed even when the dialog is then
  // cancelled.
  script_changed_ = true;
  FillRoutines();
  // Refills the boxes first, so the new routine is in the list before it is selected.
  box->setCurrentText(ToQt(name));
}

// The reverse of the constructor's filling: combo positions are stored as they are, and Pascal
// becomes 1 or 0.
PreferenceValues PreferencesDialog::Values() const {
  PreferenceValues values;
  values.Pascal = pascal_->isChecked() ? 1 : 0;
  values.SQLOrder = sql_order_->currentIndex();
  values.HeaderLines = FromQtLossy(header_lines_->text());
  values.FooterLines = FromQtLossy(footer_lines_->text());
  values.LineCount = FromQtLossy(line_count_->text());
  values.Delimiters = FromQtLossy(delimiters_->text());
  values.ReportGroup = Names(report_group_);
  values.ExportGroup = Names(export_group_);
  values.TableReformat = table_reformat_->currentIndex();
  values.ImportDelimiter = FromQtLossy(import_delimiter_->text());
  values.PdfReading = pdf_reading_->currentIndex() == 1 ? kPdfLayout : kPdfDrawn;
  values.ExportLayout = export_layout_->currentIndex();
  values.ExportDelimiter = FromQtLossy(export_delimiter_->text());
  values.Init = FromQtLossy(init_->currentText());
  values.Shut = FromQtLossy(shut_->currentText());
  values.savedata = savedata_->isChecked();
  values.Inputencoding = input_encoding_->currentIndex();
  values.outputencoding = output_encoding_->currentIndex();
  return values;
}

bool PreferencesDialog::TakeOver() {
  // ApplyPreferences returns an error text when it refuses the values; the message is shown and
  // false keeps the dialog open.
  if (std::optional<std::string> error = ApplyPreferences(Values(), workspace_.project)) {
    workspace_.ui->ShowMessage(MessageKind::kError, *error);
    return false;
  }
  return true;
}

void PreferencesDialog::accept() {
  if (TakeOver()) QDialog::accept();
}

bool EditProjectPreferences(Workspace& workspace, QWidget* parent) {
  PreferencesDialog dialog(workspace, parent);
  bool accepted = dialog.exec() == QDialog::Accepted;
  // Cancel still returns true when a "New" button added a routine during the session.
  return accepted || dialog.ScriptChanged();
}

}  // namespace vexlode
