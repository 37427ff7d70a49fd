/*
 * Builds the two property dialogs from a copy of one trap or field record, reads every widget back
 * into that copy only when OK is accepted, and leaves the caller to store it. Each text entry gets
 * a validator that refuses characters the byte code page cannot hold, while the script boxes list
 * the workspace's routines and can create a new one. In the field dialog, pairs of widgets keep
 * each other in step: the numeric padding code and its character, and the numeric flag and its
 * default number format. Field size and padding code are checked only on OK.
 */
#include "window/trap_dialog.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QValidator>
#include <QVBoxLayout>
#include <vector>

#include "extract/char_classes.h"
#include "extract/names.h"
#include "project/workspace.h"
#include "script/script_host.h"
#include "util/error.h"
#include "window/qt_text.h"

namespace vexlode {
namespace {

// Texts are stored as Windows-1252 bytes: a character the code page cannot hold is refused as it
// is typed, with a beep, never stored as "?".
class CodePageValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // Qt calls this on every change with the whole new text, so a paste holding even one
  // unrepresentable character is refused in full. Returning Invalid rejects the change, and the
  // entry keeps its previous text.
  State validate(QString& input, int&) const override {
    std::string bytes;
    if (FromQt(input, bytes)) return Acceptable;
    QApplication::beep();
    return Invalid;
  }
};

// A one-line entry whose object name identifies it, with the code-page check attached; the
// validator is parented to the edit, so it is deleted with it.
QLineEdit* Edit(const char* name, const std::string& text, QWidget* parent) {
  auto* edit = new QLineEdit(ToQt(text), parent);
  edit->setObjectName(name);
  edit->setValidator(new CodePageValidator(edit));
  return edit;
}

QComboBox* Choice(const char* name, const QStringList& choices, int index, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  box->addItems(choices);
  // A stored index outside the list falls back to the first choice, e.g. a Trim of 7 shows "No
  // trim" and is saved as 0 if OK is pressed.
  box->setCurrentIndex(index >= 0 && index < choices.size() ? index : 0);
  return box;
}

QCheckBox* Check(const char* name, const QString& caption, bool checked, QWidget* parent) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(name);
  box->setChecked(checked);
  return box;
}

// The script box: an editable choice of the project's routines.
QComboBox* ScriptBox(Workspace& workspace, const std::string& current, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName("Script");
  // Editable, so a script name that is not among the listed routines is still shown and kept as
  // typed text.
  box->setEditable(true);
  box->lineEdit()->setValidator(new CodePageValidator(box));
  std::vector<std::string> routines;
  ListScriptRoutines(workspace, routines);
  for (const std::string& routine : routines) box->addItem(ToQt(routine));
  box->setCurrentText(ToQt(current));
  return box;
}

// Reads widget text back as bytes; unlike the validator's FromQt it gives no failure flag, so
// callers get a string in every case.
std::string Bytes(const QString& text) { return FromQtLossy(text); }

// The words the "Where:" editor's popup inserts, each as inserted; an empty entry starts a new
// group. The length function is offered under its real name, so that the condition it inserts
// runs.
const char* const kExpressionWords[] = {
    " like ", " = ", " <> ", " < ", " > ", " <= ", " >= ", " '", " ' ' ", "%", " + ", " - ",
    " * ", " / ", " (", ") ", " and ", " or ", " in ", "", "sqr (expr) ", "sqrt (expr) ",
    "sin (expr) ", "cos (expr) ", "ceil (expr) ", "floor (expr) ", "soundex (expr) ",
    "lower (expr) ", "upper (expr) ", "trim (expr) ", "left (expr, count) ",
    "right (expr, count) ", "mid (expr, from, count) ", "length (expr) ",
    "replace (source, oldpattern, newpattern) ", "substr_after (source, substring) ",
    "substr_before (source, substring) ", "format (value, formatstring) ", "year ", "month ",
    "day ", "weeknumber ", "easter ", "dateadd (interval, number, datetring) "};

// A whole number as the dialogs take it: optional sign and decimal digits, blanks around.
bool WholeNumber(const QString& text, int32_t& value) {
  // Blanks around the digits are trimmed first: " -12 " gives -12, while "1.5", "" or a value
  // beyond the int range fail. On failure `value` is left untouched.
  bool ok = false;
  const int number = text.trimmed().toInt(&ok, 10);
  if (ok) value = number;
  return ok;
}

// OK and Cancel run the dialog's own accept and reject, so the accept overrides below decide
// whether OK really closes.
QDialogButtonBox* OkCancel(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Trap properties

TrapDialog::TrapDialog(Workspace& workspace, const TTrap& trap, QWidget* parent)
    : QDialog(parent), workspace_(workspace), trap_(trap) {
  setWindowTitle("Trap properties");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  name_ = Edit("TrapName", trap.TrapName, this);
  connect(name_, &QLineEdit::editingFinished, this,
          [this] { name_->setText(ToQt(SanitizeName(Bytes(name_->text())))); });
  form->addRow("Trap name:", name_);
  layout->addLayout(form);

  auto* kind = new QGroupBox(this);
  auto* kind_layout = new QHBoxLayout(kind);
  header_ = new QRadioButton("Header", kind);
  header_->setObjectName("Header");
  detail_ = new QRadioButton("Detail", kind);
  detail_->setObjectName("Detail");
  footer_ = new QRadioButton("Footer", kind);
  footer_->setObjectName("Footer");
  kind_layout->addWidget(header_);
  kind_layout->addWidget(detail_);
  kind_layout->addWidget(footer_);
  layout->addWidget(kind);
  (trap.Kind == kHeader ? header_ : trap.Kind == kFooter ? footer_ : detail_)->setChecked(true);

  new_record_ = Check("NewRecord", "New record", trap.NewRecord, this);
  // New record starts enabled only for a detail trap; a header or footer trap keeps its stored
  // flag but cannot change it.
  new_record_->setEnabled(detail_->isChecked());
  case_compare_ = Check("CaseCompare", "Case compare", trap.CaseCompare, this);
  relative_pos_ = Check("RelativePos", "Relative Position", trap.RelativePos, this);
  layout->addWidget(new_record_);
  layout->addWidget(case_compare_);
  layout->addWidget(relative_pos_);
  for (QRadioButton* button : {header_, detail_, footer_}) {
    // `clicked` fires only on user clicks, so the initial setChecked above does not run
    // KindChosen.
    connect(button, &QRadioButton::clicked, this, &TrapDialog::KindChosen);
  }

  auto* script_row = new QHBoxLayout;
  script_row->addWidget(new QLabel("Trap script:", this));
  script_ = ScriptBox(workspace, trap.Script, this);
  script_row->addWidget(script_, 1);
  auto* new_button = new QPushButton("New", this);
  new_button->setObjectName("New");
  connect(new_button, &QPushButton::clicked, this, &TrapDialog::NewRoutine);
  script_row->addWidget(new_button);
  layout->addLayout(script_row);
  layout->addWidget(OkCancel(this));
}

void TrapDialog::KindChosen() {
  // Only a detail trap starts records by itself.
  if (!detail_->isChecked()) new_record_->setChecked(false);
  // Switching to Header or Footer clears and disables New record; switching back to Detail
  // re-enables it unchecked.
  new_record_->setEnabled(detail_->isChecked());
}

void TrapDialog::NewRoutine() {
  try {
    // Creates a routine from the trap name as typed and shows the returned name in the box. A
    // VexlodeError is shown as an error message and the box stays unchanged; other exceptions pass
    // on.
    script_->setCurrentText(ToQt(NewScriptRoutine(workspace_, Bytes(name_->text()))));
  } catch (const VexlodeError& error) {
    workspace_.ui->ShowMessage(MessageKind::kError, error.what());
  }
}

void TrapDialog::accept() {
  // The name is sanitized again here, so the stored name does not depend on whether
  // editingFinished has fired.
  trap_.TrapName = SanitizeName(Bytes(name_->text()));
  // With neither Header nor Footer checked the trap is stored as Detail.
  trap_.Kind = header_->isChecked() ? kHeader : footer_->isChecked() ? kFooter : kDetail;
  trap_.NewRecord = new_record_->isChecked();
  trap_.CaseCompare = case_compare_->isChecked();
  trap_.RelativePos = relative_pos_->isChecked();
  trap_.Script = Bytes(script_->currentText());
  QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
// Field properties

FieldDialog::FieldDialog(Workspace& workspace, const TField& field, QWidget* parent)
    : QDialog(parent), workspace_(workspace), field_(field) {
  setWindowTitle("Field properties");
  auto* grid = new QGridLayout(this);
  int row = 0;
  // Labels go in even grid columns and widgets in the odd column right of them, so column 1 means
  // grid columns 2 and 3, and span 3 stretches a widget over grid columns 1 to 3. `row` is
  // captured by reference, so each ++row below moves later calls down.
  auto add = [&](const QString& label, QWidget* widget, int column = 0, int span = 1) {
    if (!label.isEmpty()) grid->addWidget(new QLabel(label, this), row, column * 2);
    grid->addWidget(widget, row, column * 2 + 1, 1, span);
  };

  name_ = Edit("FieldName", field.FieldName, this);
  connect(name_, &QLineEdit::editingFinished, this, &FieldDialog::SanitizeFieldName);
  add("Field name:", name_);
  size_ = Edit("Size", std::to_string(field.Size), this);
  connect(size_, &QLineEdit::editingFinished, this, &FieldDialog::SanitizeFieldName);
  add("Field size:", size_, 1);
  ++row;

  numeric_ = Check("Numeric", "Numeric value", field.Numeric, this);
  // Turning Numeric on with an empty format fills in "1.4f". num_format_ is created further down;
  // this only runs on later toggles, since Check set the initial state before the connection.
  connect(numeric_, &QCheckBox::toggled, this, [this](bool on) {
    if (on && num_format_->currentText().isEmpty()) num_format_->setCurrentText("1.4f");
  });
  add("", numeric_);
  hidden_ = Check("Hidden", "Hidden", field.Hidden, this);
  add("", hidden_, 1);
  ++row;
  // Group and OR are stored as integers; any nonzero value shows checked, and accept writes back 1
  // or 0.
  group_ = Check("Group", "Group values", field.Group != 0, this);
  add("", group_);
  or_ = Check("_OR", "OR condition", field._OR != 0, this);
  add("", or_, 1);
  ++row;

  trim_ = Choice("Trim", {"No trim", "Left trim", "Right trim", "Left and right trim"},
                 field.Trim, this);
  add("Trimming:", trim_);
  casing_ = Choice("Casing", {"No case converting", "Uppercase", "Lowercase", "Propercase"},
                   field.Casing, this);
  add("Case conversion:", casing_, 1);
  ++row;
  sort_ = Choice("Sort", {"No Sorting", "Ascending", "Descending"}, field.Sort, this);
  add("Sorting:", sort_);
  fct_ = Choice("Fct", {"No calculation", "Sum", "Count", "Average", "Min", "Max"}, field.Fct,
                this);
  add("Column calculation:", fct_, 1);
  ++row;

  // The Where editor is made to look like a one-line entry: no symbol margin, no wrapping, no
  // scroll bars, one text line plus 10 pixels high. accept keeps only its first line.
  where_ = new QsciScintilla(this);
  where_->setObjectName("Where");
  where_->setUtf8(true);
  where_->setMarginWidth(1, 0);
  where_->setWrapMode(QsciScintilla::WrapNone);
  where_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  where_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  where_->setFixedHeight(where_->fontMetrics().height() + 10);
  where_->setText(ToQt(field.Where));
  // The filter on the viewport replaces the editor's own context menu with the expression popup.
  where_->viewport()->installEventFilter(this);
  add("Where:", where_, 0, 3);
  ++row;

  remove_ = Edit("Remove", field.Remove, this);
  add("Characters to remove:", remove_);
  replace_ = Edit("Replace", field.Replace, this);
  add("Characters to replace:", replace_, 1);
  ++row;

  grid->addWidget(
      new QLabel("Formatting: (f = float, e = scientific, n = numeric, m = money, x = Hex)", this),
      row, 0, 1, 4);
  ++row;
  num_format_ = new QComboBox(this);
  num_format_->setObjectName("NumFormat");
  num_format_->setEditable(true);
  num_format_->lineEdit()->setValidator(new CodePageValidator(num_format_));
  num_format_->addItems({"1.2f", "1.4f", "e", "n", "m", "8X", "8x"});
  num_format_->setCurrentText(ToQt(field.NumFormat));
  add("", num_format_);
  ++row;

  str_format_ = Edit("StrFormat", field.StrFormat, this);
  str_format_->setFont(QFont("Courier New"));
  auto* mask_row = new QHBoxLayout;
  mask_row->addWidget(str_format_, 1);
  const std::pair<unsigned char, const char*> mask_buttons[] = {
      {kAlphaChar, "Alpha"},  {kNumericChar, "Numeric"},    {kAlphaNumericChar, "AlphaNumeric"},
      {kBlankChar, "Blank"},  {kNonBlankChar, "Non-Blank"}, {'%', ""}};
  for (const auto& [byte, hint] : mask_buttons) {
    const QString character = ToQt(std::string(1, static_cast<char>(byte)));
    auto* button = new QPushButton(character, this);
    // The object name comes from the tooltip text; the entry with the empty hint, '%', is named
    // "MaskPercent" and has no tooltip.
    button->setObjectName(QString("Mask") + (hint[0] ? hint : "Percent"));
    button->setFont(QFont("Courier New"));
    button->setToolTip(hint);
    button->setFixedWidth(28);
    // The buttons never take focus, so the string format entry keeps its cursor and selection for
    // the insert.
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QPushButton::clicked, this,
            [this, character] { InsertMaskCharacter(character); });
    mask_row->addWidget(button);
  }
  grid->addWidget(new QLabel("String Formatting:", this), row, 0);
  grid->addLayout(mask_row, row, 1, 1, 3);
  ++row;

  new_record_ = Choice("NewRecord",
                       {"None", "For each following token", "Append each following token to field"},
                       field.NewRecord, this);
  // Creating records from tokens is offered only when the project has delimiters.
  new_record_->setEnabled(!workspace.project.Delimiters.empty());
  add("Create new record:", new_record_, 0, 3);
  ++row;

  auto* script_row = new QHBoxLayout;
  script_ = ScriptBox(workspace, field.Script, this);
  script_row->addWidget(script_, 1);
  auto* new_button = new QPushButton("New", this);
  new_button->setObjectName("New");
  connect(new_button, &QPushButton::clicked, this, &FieldDialog::NewRoutine);
  script_row->addWidget(new_button);
  grid->addWidget(new QLabel("Field Script:", this), row, 0);
  grid->addLayout(script_row, row, 1, 1, 3);
  ++row;

  pad_ = Choice("Pad", {"No padding", "Left padding", "Right padding"}, field.Pad, this);
  add("Padding:", pad_);
  auto* pad_row = new QHBoxLayout;
  pad_row->addWidget(new QLabel("Ascii:", this));
  pad_char_ = Edit("PadChar", std::to_string(field.PadChar), this);
  pad_char2_ = Edit("PadChar2", "", this);
  pad_char_->setMaximumWidth(60);
  pad_char2_->setMaximumWidth(40);
  pad_row->addWidget(pad_char_);
  pad_row->addWidget(pad_char2_);
  pad_row->addStretch();
  grid->addWidget(new QLabel("Padding Character:", this), row, 2);
  grid->addLayout(pad_row, row, 3);
  // Fills the character box from the stored code before the connections exist. Both use
  // textEdited, which fires only on user typing, so each handler's setText does not trigger the
  // other.
  PadCodeEdited(pad_char_->text());
  connect(pad_char_, &QLineEdit::textEdited, this, &FieldDialog::PadCodeEdited);
  connect(pad_char2_, &QLineEdit::textEdited, this, &FieldDialog::PadCharacterEdited);
  ++row;

  lpart_ = Edit("LPart", field.LPart, this);
  add("Field left part:", lpart_);
  rpart_ = Edit("RPart", field.RPart, this);
  add("Field right part:", rpart_, 1);
  ++row;
  grid->addWidget(OkCancel(this), row, 0, 1, 4);
}

bool FieldDialog::eventFilter(QObject* watched, QEvent* event) {
  // Other objects and events go to the default filter; the context-menu event on the Where
  // viewport is consumed by returning true, so no other menu appears.
  if (watched != where_->viewport() || event->type() != QEvent::ContextMenu) {
    return QDialog::eventFilter(watched, event);
  }
  QMenu menu(this);
  menu.setObjectName("ExpressionPopup");
  // Empty table entries become separators; the others become actions inserting their text.
  for (const char* word : kExpressionWords) {
    if (word[0] == '\0') {
      menu.addSeparator();
      continue;
    }
    const QString text = QString::fromLatin1(word);
    QAction* action = menu.addAction(text);
    connect(action, &QAction::triggered, this, [this, text] {
      where_->removeSelectedText();
      where_->insert(text);
      int line = 0, index = 0;
      where_->getCursorPosition(&line, &index);
      // QScintilla's insert leaves the cursor in front of the inserted text, so it is moved past
      // it: inserting " like " (6 characters) at index 4 leaves the cursor at 10.
      where_->setCursorPosition(line, index + static_cast<int>(text.size()));
    });
  }
  menu.exec(static_cast<QContextMenuEvent*>(event)->globalPos());
  return true;
}

void FieldDialog::SanitizeFieldName() {
  name_->setText(ToQt(SanitizeName(Bytes(name_->text()))));
}

void FieldDialog::InsertMaskCharacter(const QString& character) {
  str_format_->insert(character);  // replaces the selection, as typing would
  str_format_->setFocus();
}

void FieldDialog::PadCodeEdited(const QString& text) {
  int32_t code = 0;
  // Only codes 1 to 255 show a character: typing 65 shows the byte 65 in the second box, while 0,
  // 300 or "abc" clear it.
  if (WholeNumber(text, code) && code > 0 && code < 256) {
    pad_char2_->setText(ToQt(std::string(1, static_cast<char>(code))));
  } else {
    pad_char2_->clear();
  }
}

void FieldDialog::PadCharacterEdited(const QString& text) {
  std::string bytes = Bytes(text);
  // Only the first byte counts: typing two characters trims the box back to the first, and the
  // code box shows that byte's value from 0 to 255. Clearing the box sets the code to 0.
  if (bytes.size() > 1) {
    bytes.resize(1);
    pad_char2_->setText(ToQt(bytes));
  }
  pad_char_->setText(
      QString::number(bytes.empty() ? 0 : static_cast<int>(static_cast<unsigned char>(bytes[0]))));
}

void FieldDialog::NewRoutine() {
  try {
    // As in the trap dialog, the routine takes the field name as typed, and a VexlodeError is
    // shown as a message.
    script_->setCurrentText(ToQt(NewScriptRoutine(workspace_, Bytes(name_->text()))));
  } catch (const VexlodeError& error) {
    workspace_.ui->ShowMessage(MessageKind::kError, error.what());
  }
}

void FieldDialog::accept() {
  int32_t size = 0;
  int32_t pad_char = 0;
  const bool size_ok = WholeNumber(size_->text(), size);
  const bool pad_ok = WholeNumber(pad_char_->text(), pad_char);
  if (!size_ok || !pad_ok) {
    // If both entries are bad, Field size is reported and focused first; the bad text is selected
    // so typing replaces it.
    QLineEdit* bad = size_ok ? pad_char_ : size_;
    workspace_.ui->ShowMessage(MessageKind::kError,
                               "'" + Bytes(bad->text()) + "' is not a valid integer value (" +
                                   (size_ok ? "Padding Character" : "Field size") + ")");
    bad->setFocus();
    bad->selectAll();
    return;  // the dialog stays open with every entry as typed
  }
  field_.FieldName = SanitizeName(Bytes(name_->text()));
  field_.Numeric = numeric_->isChecked();
  field_.Trim = trim_->currentIndex();
  field_.Casing = casing_->currentIndex();
  field_.Hidden = hidden_->isChecked();
  field_.Group = group_->isChecked() ? 1 : 0;
  const std::string where = Bytes(where_->text());
  // Everything from the first CR or LF on is dropped; without a line break find_first_of gives
  // npos and the whole text is kept.
  field_.Where = where.substr(0, where.find_first_of("\r\n"));
  field_.Remove = Bytes(remove_->text());
  field_.Replace = Bytes(replace_->text());
  field_.NumFormat = Bytes(num_format_->currentText());
  field_.StrFormat = Bytes(str_format_->text());
  field_.Sort = sort_->currentIndex();
  field_.Fct = fct_->currentIndex();
  field_._OR = or_->isChecked() ? 1 : 0;
  field_.NewRecord = new_record_->currentIndex();
  field_.Script = Bytes(script_->currentText());
  // Size and padding code are assigned only here, after both passed WholeNumber, so a refused OK
  // leaves field_ unchanged.
  field_.Size = size;
  field_.Pad = pad_->currentIndex();
  field_.PadChar = pad_char;
  field_.LPart = Bytes(lpart_->text());
  field_.RPart = Bytes(rpart_->text());
  QDialog::accept();
}

}  // namespace vexlode
