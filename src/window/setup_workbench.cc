// The Setup page's upper area: traps and fields built by example over grabbed sample lines.
//
// Three 10 ms timers keep the views in step with the selection in the two lists (trap, scroll
// and token label, field); each does its work only when what it watches changed, so a project
// of 129 traps of 129 fields stays responsive. Loading a view detaches its change handling, so
// that showing a trap never counts as an edit, except the one width adjustment of the trap line.
#include "window/setup_workbench.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <vector>

#include "extract/analyze.h"
#include "extract/char_classes.h"
#include "extract/names.h"
#include "extract/trap_pattern.h"
#include "extract/trap_workbench.h"
#include "project/workspace.h"
#include "util/error.h"
#include "util/line_list.h"
#include "window/entry_lists.h"
#include "window/qt_text.h"
#include "window/trap_dialog.h"

namespace vexlode {
namespace {

// The sample text's lines, split as the analyze run splits them.
LineList LinesOf(const std::string& text) {
  LineList lines;
  lines.SetText(text);
  return lines;
}

// Marker number for the background colour that marks, in S, the first sample line the trap line
// matches. It is defined in Build, set by RepaintMatch and cleared by ShowNoTrap and LoadTrap.
constexpr int kMatchMarker = 1;
const QColor kMatchColour(255, 255, 206);

// A fixed-pitch font, so that column n of the trap line sits above column n of every sample line.
// The TypeWriter style hint lets Qt pick another fixed-width font when the named one is missing.
QFont FixedFont() {
  QFont font("Courier New");
  font.setStyleHint(QFont::TypeWriter);
  font.setPointSize(10);
  return font;
}

// All three margins are hidden, so the text of T and of S starts at the same left edge and their
// columns stay aligned. Wrapping is off, so each sample line is one screen row.
QsciScintilla* MakeEditor(QWidget* parent, const char* name) {
  auto* editor = new QsciScintilla(parent);
  editor->setObjectName(name);
  editor->setUtf8(true);
  editor->setFont(FixedFont());
  editor->setMarginWidth(0, 0);
  editor->setMarginWidth(1, 0);
  editor->setMarginWidth(2, 0);
  editor->setWrapMode(QsciScintilla::WrapNone);
  editor->setEolMode(QsciScintilla::EolWindows);
  // A scroll width of 1 with width tracking on lets the horizontal range grow to the widest line
  // actually shown, instead of a fixed default width.
  editor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1);
  editor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 1);
  return editor;
}

}  // namespace

// Holds every widget and every piece of remembered state. It is a QObject so that it can be the
// event filter of the editors and the receiver of their signals. The project is edited in place
// through ws.project; self is used to emit the widget's signals and to reach its public commands.
struct SetupWorkbench::Impl : public QObject {
  Impl(SetupWorkbench* self, Workspace& workspace) : self(self), ws(workspace) {}

  bool eventFilter(QObject* watched, QEvent* event) override;

  SetupWorkbench* self;
  Workspace& ws;
  TProject& project() { return ws.project; }
  // A non-empty delimiter list switches the whole area to token mode: the sample is shown split
  // into tokens in S2, and a field's Start is a 1-based token number rather than a column.
  bool token_mode() const { return !ws.project.Delimiters.empty(); }

  // Widgets.
  vexlode::TrapList* L = nullptr;
  // Trap and field list widgets; their rows are indices into ws.project.Traps and into the
  // selected trap's Fields.
  vexlode::FieldList* F = nullptr;
  QLabel* label1 = nullptr;  // heading of the trap line
  QLabel* label3 = nullptr;  // heading of the field list
  QLabel* label6 = nullptr;  // field position or token counts
  QLabel* label7 = nullptr;  // caret position in T
  QsciScintilla* T = nullptr;
  QsciScintilla* S = nullptr;
  QListWidget* S2 = nullptr;
  QStackedWidget* sample_stack = nullptr;
  QSpinBox* trap_line = nullptr;
  // Buttons are kept in the order of specs in Build, so TrapTick can enable the first five always
  // and the last two only in token mode.
  std::vector<QPushButton*> pattern_buttons;  // five pattern bytes, then "%" and ","
  QPushButton* grab = nullptr;

  // Commands.
  QAction *new_trap, *move_left, *move_right, *move_up, *move_down, *as_header, *as_detail,
      *as_footer, *mark_new_record, *mark_case, *mark_relative, *delete_trap, *trap_properties;
  QAction *new_field, *field_up, *field_down, *delete_field, *field_properties;
  std::vector<QAction*> trap_commands;
  // New field is left out on purpose: FieldTick enables it whenever a trap is selected, while
  // these four follow the field selection.
  std::vector<QAction*> field_commands;  // all but New

  // QPointer fields become null if their editor is destroyed. input and user_sample are the only
  // editors accepted as grab sources; current_source says which one a grab reads.
  QPointer<QsciScintilla> input;
  QPointer<QsciScintilla> user_sample;
  QPointer<QsciScintilla> current_source;

  QTimer trap_timer, scroll_timer, field_timer;
  // Tracks whether scroll_timer runs, so TrapTick starts it only once after each ShowNoTrap.
  bool scroll_running = false;

  // Remembered state.
  int shown_trap = -1;
  // Index of the field whose place is shown in the sample; -1 makes FieldTick show the selected
  // field's place again.
  int shown_field = -1;
  // Line currently marked in S, so RepaintMatch repaints only when the match moves.
  int match_line = -1;
  // The mode the views were last built for; a change reloads the same trap in the other layout.
  bool shown_token_mode = false;
  bool cleared = false;  // the "no trap" state is on show
  // Set when a field row is clicked, so clicking the field already shown puts its selection back
  // into the sample.
  bool reload_field = false;
  // A counter rather than a flag, so nested fills (LoadTrap inside a tick) only reattach change
  // handling when the outermost one ends.
  int loading = 0;  // > 0 while views are filled by the program
  // Name given to the next field made by the program or offered by the New field prompt. It starts
  // empty; NewTrap, PasteTrap and PasteField set it to "NewField".
  std::string default_field_name;

  // Helpers.
  int SelectedTrap() const {
    const int row = L->currentRow();
    return row >= 0 && row < std::clamp(ws.project.TrapCount, 0, kMaxTraps) ? row : -1;
  }
  // Returns -1 when no trap is selected, when no field row is selected, or when the row is past
  // the trap's FieldCount.
  int SelectedField() const {
    const int trap = SelectedTrap();
    const int row = F->currentRow();
    if (trap < 0 || row < 0) return -1;
    return row < ws.project.Traps[static_cast<size_t>(trap)].FieldCount ? row : -1;
  }
  TTrap& Trap(int index) { return ws.project.Traps[static_cast<size_t>(index)]; }

  // Every user edit passes through here: the project is marked unsaved and the widget's Edited
  // signal goes out.
  void Edited() {
    ws.project.Saved = false;
    emit self->Edited();
  }
  // Reports a refused command as an error message through the workspace's user interface.
  void Refuse(const std::string& text) { ws.ui->ShowMessage(MessageKind::kError, text); }

  void Build();
  void BuildCommands();
  QAction* Command(const char* name, const QString& caption, const QKeySequence& key,
                   void (Impl::*handler)());

  // Synchronisation.
  void TrapTick();
  void ScrollTick();
  void FieldTick();
  void ShowNoTrap();
  void LoadTrap(int index);
  void TrapLineChanged();
  void SampleChanged();
  void ShowFieldPlace(const TField& field);
  void AdjustWidth();
  size_t TrapLineWidth() const;
  void RepaintMatch(int line);
  void FillTokens(const std::string& sample);
  int SampleLineCount() const;

  // Commands.
  void CmdNewTrap() { self->NewTrap(true); }
  void CmdNewField() { self->NewField(true); }
  void CmdDeleteTrap() { self->DeleteSelectedTrap(); }
  void CmdDeleteField() { self->DeleteSelectedField(); }
  void CmdMoveLeft() { ShiftLevels(-1); }
  void CmdMoveRight() { ShiftLevels(+1); }
  void CmdMoveUp() { MoveTrapBy(-1); }
  void CmdMoveDown() { MoveTrapBy(+1); }
  void CmdFieldUp() { MoveFieldBy(-1); }
  void CmdFieldDown() { MoveFieldBy(+1); }
  void CmdAsHeader() { SetKind(kHeader); }
  void CmdAsDetail() { SetKind(kDetail); }
  void CmdAsFooter() { SetKind(kFooter); }
  void CmdNewRecord() { Toggle(&TTrap::NewRecord); }
  void CmdCaseCompare() { Toggle(&TTrap::CaseCompare); }
  void CmdRelativePos() { Toggle(&TTrap::RelativePos); }
  void CmdTrapProperties();
  void CmdFieldProperties();
  void ShiftLevels(int delta);
  void MoveTrapBy(int direction);
  void MoveFieldBy(int direction);
  void SetKind(int kind);
  void Toggle(bool TTrap::*option);
  void TrapChangedInPlace(int index);

  bool AskName(const QString& title, const QString& label, const QString& default_name,
               std::string& name);
  int InsertNewTrap(const std::string& name);
  int InsertNewField(const std::string& name);
  void WritePattern(const QString& character);
  bool MoveFocusOnTab(QWidget* editor, QKeyEvent* event);
  void ShowSourceStatus(QsciScintilla* editor);
  void AttachSource(QsciScintilla* editor);
};

// ---------------------------------------------------------------------------------------------
// Building the area

QAction* SetupWorkbench::Impl::Command(const char* name, const QString& caption,
                                       const QKeySequence& key, void (Impl::*handler)()) {
  // Insert, Delete, Return and Ctrl+Up/Down are given to both a trap command and a field command.
  // The widget shortcut context makes a key act only while a widget holding the action has focus.
  // The handler is a member pointer, called through the lambda.
  auto* action = new QAction(caption, self);
  action->setObjectName(name);
  action->setShortcut(key);
  action->setShortcutContext(Qt::WidgetShortcut);
  connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  return action;
}

// Builds the trap list's commands and menu, then the field list's. trap_commands gathers every
// trap command except New, which never depends on a selection.
void SetupWorkbench::Impl::BuildCommands() {
  new_trap = Command("NewTrap", "&New...", Qt::Key_Insert, &Impl::CmdNewTrap);
  move_left = Command("MoveLeft", "Move &left", Qt::CTRL | Qt::Key_Left, &Impl::CmdMoveLeft);
  move_right = Command("MoveRight", "Move &right", Qt::CTRL | Qt::Key_Right, &Impl::CmdMoveRight);
  move_up = Command("MoveUp", "Move &up", Qt::CTRL | Qt::Key_Up, &Impl::CmdMoveUp);
  move_down = Command("MoveDown", "Move &down", Qt::CTRL | Qt::Key_Down, &Impl::CmdMoveDown);
  as_header = Command("AsHeader", "As header", Qt::CTRL | Qt::Key_H, &Impl::CmdAsHeader);
  as_detail = Command("AsDetail", "As detail", Qt::CTRL | Qt::Key_D, &Impl::CmdAsDetail);
  as_footer = Command("AsFooter", "As footer", Qt::CTRL | Qt::Key_F, &Impl::CmdAsFooter);
  mark_new_record = Command("MarkNewRecord", "New record", Qt::CTRL | Qt::Key_R, &Impl::CmdNewRecord);
  mark_case = Command("MarkCaseCompare", "Case compare", Qt::CTRL | Qt::Key_A, &Impl::CmdCaseCompare);
  mark_relative =
      Command("MarkRelativePos", "Relative Position", Qt::CTRL | Qt::Key_P, &Impl::CmdRelativePos);
  delete_trap = Command("DeleteTrap", "&Delete", Qt::Key_Delete, &Impl::CmdDeleteTrap);
  trap_properties = Command("TrapProperties", "&Properties...", Qt::Key_Return,
                            &Impl::CmdTrapProperties);
  L->AddCommand(new_trap);
  L->AddCommand(nullptr);
  for (QAction* a : {move_left, move_right, move_up, move_down}) L->AddCommand(a);
  L->AddCommand(nullptr);
  L->BeginSubmenu("Mark");
  for (QAction* a : {as_header, as_detail, as_footer}) L->AddCommand(a);
  L->AddCommand(nullptr);
  for (QAction* a : {mark_new_record, mark_case, mark_relative}) L->AddCommand(a);
  L->EndSubmenu();
  L->AddCommand(nullptr);
  L->AddCommand(delete_trap);
  L->AddCommand(trap_properties);
  // The default command is Properties, also bound to Return.
  L->SetDefaultCommand(trap_properties);
  trap_commands = {move_left,      move_right, move_up,         move_down,
                   as_header,      as_detail,  as_footer,       mark_new_record,
                   mark_case,      mark_relative, delete_trap, trap_properties};

  // Same keys as the trap commands; the widget shortcut context keeps them apart by which list has
  // focus.
  new_field = Command("NewField", "&New...", Qt::Key_Insert, &Impl::CmdNewField);
  field_up = Command("FieldUp", "Move &up", Qt::CTRL | Qt::Key_Up, &Impl::CmdFieldUp);
  field_down = Command("FieldDown", "Move &down", Qt::CTRL | Qt::Key_Down, &Impl::CmdFieldDown);
  delete_field = Command("DeleteField", "&Delete", Qt::Key_Delete, &Impl::CmdDeleteField);
  field_properties = Command("FieldProperties", "&Properties...", Qt::Key_Return,
                             &Impl::CmdFieldProperties);
  F->AddCommand(new_field);
  F->AddCommand(nullptr);
  F->AddCommand(field_up);
  F->AddCommand(field_down);
  F->AddCommand(nullptr);
  F->AddCommand(delete_field);
  F->AddCommand(field_properties);
  F->SetDefaultCommand(field_properties);
  field_commands = {field_up, field_down, delete_field, field_properties};
}

void SetupWorkbench::Impl::Build() {
  L = new vexlode::TrapList(self);
  L->setObjectName("L");
  F = new vexlode::FieldList(self);
  F->setObjectName("F");
  label3 = new QLabel("Fields:", self);
  label3->setObjectName("Label3");
  label1 = new QLabel("Trap line:", self);
  label1->setObjectName("Label1");
  label6 = new QLabel(self);
  label6->setObjectName("Label6");
  label7 = new QLabel(self);
  label7->setObjectName("Label7");
  label7->setMinimumWidth(100);

  // Overwrite mode makes typing replace characters instead of shifting the rest of the pattern, so
  // each pattern character keeps its column above the sample.
  T = MakeEditor(self, "T");
  T->setOverwriteMode(true);
  T->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  T->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Room above the capitals for the accents of the pattern characters.
  T->SendScintilla(QsciScintillaBase::SCI_SETEXTRAASCENT, 2);
  // Height of exactly one text row (the extra ascent included), plus both frame edges and 4
  // pixels.
  T->setFixedHeight(static_cast<int>(T->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0)) +
                    2 * T->frameWidth() + 4);
  // Line feeds only; any line break that gets in is removed by TrapLineChanged anyway.
  T->setEolMode(QsciScintilla::EolUnix);
  // Filters go on both the editor and its viewport: key and focus events reach the editor, mouse
  // events the viewport.
  T->installEventFilter(this);
  T->viewport()->installEventFilter(this);

  S = MakeEditor(self, "S");
  S->installEventFilter(this);
  S->viewport()->installEventFilter(this);
  // The grey paper sets the sample apart from the white trap line above it.
  S->setPaper(QColor(224, 224, 224));
  // A background marker colours the whole matching line, not only its text.
  S->markerDefine(QsciScintilla::Background, kMatchMarker);
  S->setMarkerBackgroundColor(kMatchColour, kMatchMarker);
  S2 = new QListWidget(self);
  S2->setObjectName("S2");
  S2->setFont(FixedFont());
  // The stack shows S (text sample) or S2 (token list), chosen by token_mode in ShowNoTrap and
  // TrapTick.
  sample_stack = new QStackedWidget(self);
  sample_stack->addWidget(S);
  sample_stack->addWidget(S2);

  trap_line = new QSpinBox(self);
  trap_line->setObjectName("TrapLine");
  // The upper bound is 2^20 = 1048576.
  trap_line->setRange(0, 1 << 20);

  // Five pattern class bytes, then '%' and ','. A button with an empty hint is named "Percent" or
  // "Comma" from its byte.
  struct ButtonSpec {
    unsigned char byte;
    const char* hint;
  };
  const ButtonSpec specs[] = {{kAlphaChar, "Alpha"},   {kNumericChar, "Numeric"},
                              {kAlphaNumericChar, "AlphaNumeric"}, {kBlankChar, "Blank"},
                              {kNonBlankChar, "Non-Blank"}, {'%', ""}, {',', ""}};
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(2);
  for (const ButtonSpec& spec : specs) {
    const QString character = ToQt(std::string(1, static_cast<char>(spec.byte)));
    auto* button = new QPushButton(character, self);
    button->setObjectName(spec.hint[0] ? spec.hint : (spec.byte == '%' ? "Percent" : "Comma"));
    button->setToolTip(spec.hint);
    button->setFont(FixedFont());
    button->setFixedSize(26, 24);
    // No focus, so a click leaves the focus and caret in T, where WritePattern writes.
    button->setFocusPolicy(Qt::NoFocus);
    // The lambda holds the button's character by value, so each button writes its own
    // one-character string.
    connect(button, &QPushButton::clicked, this, [this, character] { WritePattern(character); });
    buttons->addWidget(button);
    pattern_buttons.push_back(button);
  }
  buttons->addSpacing(12);
  buttons->addWidget(new QLabel("Trap Line:", self));
  buttons->addWidget(trap_line);
  buttons->addSpacing(12);
  buttons->addWidget(label7);
  buttons->addStretch();

  grab = new QPushButton("Grad sample text", self);
  grab->setObjectName("GradSampleText");
  // The button grabs from current_source, the editor the window last named as current.
  connect(grab, &QPushButton::clicked, self, [this] { self->GrabSampleText(); });

  BuildCommands();

  auto* left = new QVBoxLayout;
  left->addWidget(L, 1);
  left->addSpacing(8);
  left->addWidget(label3);
  left->addSpacing(8);
  left->addWidget(F, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(label1);
  right->addWidget(T);
  right->addLayout(buttons);
  right->addWidget(sample_stack, 1);
  right->addSpacing(2);
  right->addWidget(label6);
  auto* grab_row = new QHBoxLayout;
  grab_row->addWidget(grab);
  grab_row->addStretch();
  right->addLayout(grab_row);
  auto* layout = new QHBoxLayout(self);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(left, 2);
  layout->addLayout(right, 5);

  // Change handling of the views; detached while the program fills them.
  connect(T, &QsciScintilla::textChanged, this, [this] {
    if (loading == 0) TrapLineChanged();
  });
  connect(T, &QsciScintilla::cursorPositionChanged, this,
          [this](int, int index) {
            // The index is 0-based, so it shows as a 1-based column. Only caret moves while T has
            // focus are shown.
            if (T->hasFocus()) label7->setText("Position: " + QString::number(index + 1));
          });
  connect(S, &QsciScintilla::textChanged, this, [this] {
    if (loading == 0) SampleChanged();
  });
  // Ignored while a trap is being loaded, with no trap selected, or when the value is the stored
  // one. Showing a trap therefore never marks the project unsaved.
  connect(trap_line, &QSpinBox::valueChanged, this, [this](int value) {
    const int trap = SelectedTrap();
    if (loading > 0 || trap < 0 || Trap(trap).TrapLine == value) return;
    Trap(trap).TrapLine = value;
    Edited();
  });
  // Runs the ticks at once on a menu press, rather than waiting for the next 10 ms round, so the
  // pressed trap and its enabled commands are in place.
  connect(L, &CommandList::PressedForMenu, this, [this] {
    TrapTick();
    ScrollTick();
  });
  connect(F, &CommandList::PressedForMenu, this, [this] { FieldTick(); });
  // Lets FieldTick redo the field's place even when the clicked field is the one already shown.
  connect(F, &QListWidget::itemClicked, this, [this] { reload_field = true; });

  // The scroll timer is only wired here. TrapTick starts it once a trap is selected, and
  // ShowNoTrap stops it.
  for (QTimer* timer : {&trap_timer, &scroll_timer, &field_timer}) timer->setInterval(10);
  connect(&trap_timer, &QTimer::timeout, this, &Impl::TrapTick);
  connect(&scroll_timer, &QTimer::timeout, this, &Impl::ScrollTick);
  connect(&field_timer, &QTimer::timeout, this, &Impl::FieldTick);
  trap_timer.start();
  field_timer.start();
  ShowNoTrap();
}

// ---------------------------------------------------------------------------------------------
// Synchronisation

void SetupWorkbench::Impl::ShowNoTrap() {
  // Resets the area to the "no trap" state: everything is disabled and emptied under loading, so
  // no clear counts as an edit. Setting cleared keeps TrapTick from repeating this on every tick
  // while nothing is selected.
  scroll_timer.stop();
  scroll_running = false;
  shown_trap = -1;
  shown_field = -1;
  match_line = -1;
  ++loading;
  for (QWidget* w : std::initializer_list<QWidget*>{T, trap_line, S, S2}) w->setEnabled(false);
  for (QPushButton* b : pattern_buttons) b->setEnabled(false);
  for (QAction* a : trap_commands) a->setEnabled(false);
  for (QAction* a : field_commands) a->setEnabled(false);
  new_field->setEnabled(false);
  // The cast gives both branches of the conditional one type.
  sample_stack->setCurrentWidget(token_mode() ? static_cast<QWidget*>(S2) : S);
  label1->setText(token_mode() ? "Trap token:" : "Trap line:");
  label3->setText("Fields:");
  label6->clear();
  label7->clear();
  F->clear();
  T->clear();
  S->clear();
  S->markerDeleteAll(kMatchMarker);
  S2->clear();
  --loading;
  shown_token_mode = token_mode();
  cleared = true;
}

// Width, in the project's text, of the longest sample line, using the same line split as the match
// search.
size_t SetupWorkbench::Impl::TrapLineWidth() const {
  std::string sample;
  FromQt(S->text(), sample);
  return LongestLine(LinesOf(sample));
}

// Fits the trap line to the sample's width by cutting it or padding it with blanks. For example,
// with a longest sample line of 12: "ABC" becomes "ABC" plus 9 blanks, and a 15-character line
// keeps its first 12. The caret column is kept, clamped to the new width.
void SetupWorkbench::Impl::AdjustWidth() {
  // A token-mode trap line is a list of token patterns, not a line above the sample: its length
  // has nothing to do with the sample's width, so it is left as typed.
  if (token_mode() || SelectedTrap() < 0) return;
  const QString text = T->text();
  const int width = static_cast<int>(TrapLineWidth());
  // Without sample lines there is no width to fit: the trap line is kept as it is, never cut
  // to nothing.
  if (text.size() == width || width == 0) return;
  int line = 0, index = 0;
  T->getCursorPosition(&line, &index);
  QString fitted = text.left(width);
  fitted += QString(width - fitted.size(), ' ');
  // setText would otherwise fire textChanged and re-enter TrapLineChanged.
  ++loading;
  T->setText(fitted);
  T->setCursorPosition(0, std::min<int>(index, width));
  --loading;
}

// Runs after every edit of T and after each load. It removes line breaks, fits the width, stores
// the pattern (reverting the keystroke if the project's text cannot hold it), then marks the first
// sample line that the trap now matches.
void SetupWorkbench::Impl::TrapLineChanged() {
  const int trap = SelectedTrap();
  if (trap < 0) return;
  QString text = T->text();
  if (text.contains('\n') || text.contains('\r')) {
    // One line only: a pasted line break goes.
    text.remove('\r');
    text.remove('\n');
    ++loading;
    T->setText(text);
    T->setCursorPosition(0, static_cast<int>(text.size()));
    --loading;
  }
  AdjustWidth();
  std::string pattern;
  // FromQt fails on a character the project's texts cannot hold; the last change to T is undone
  // instead.
  if (!FromQt(T->text(), pattern)) {
    QApplication::beep();
    ++loading;
    T->undo();
    --loading;
    return;
  }
  TTrap& t = Trap(trap);
  if (pattern != t.Pattern) {
    // Padding to the sample's width adds blanks that are no part of the pattern: stored, so that
    // a save writes what is shown, but it alone is no edit.
    const bool differs = PatternsDiffer(t.Pattern, pattern);
    t.Pattern = pattern;
    if (differs) Edited();
  }
  // In token mode there is no text sample to mark.
  if (token_mode()) return;
  std::string sample;
  FromQt(S->text(), sample);
  // FirstMatchingLine may return -1 for no match, and RepaintMatch then only clears the marker.
  RepaintMatch(FirstMatchingLine(ws, trap, LinesOf(sample)));
}

// Stores the sample edited in S, after the same conversion check as the trap line. It then
// refreshes the token list, the trap line's width and match, and the line count or field place
// label.
void SetupWorkbench::Impl::SampleChanged() {
  const int trap = SelectedTrap();
  if (trap < 0) return;
  std::string text;
  if (!FromQt(S->text(), text)) {
    QApplication::beep();  // a character the project's texts cannot hold
    ++loading;
    S->undo();
    --loading;
    return;
  }
  if (Trap(trap).SampleLines != text) {
    Trap(trap).SampleLines = text;
    Edited();
  }
  if (token_mode()) FillTokens(text);
  // A changed sample can change both the width the trap line is fitted to and the line it matches.
  TrapLineChanged();
  // The line count shows at once, not only when the field synchronisation next notices it.
  if (token_mode()) return;
  const int field = SelectedField();
  if (field < 0) {
    label6->setText("Lines: " + QString::number(SampleLineCount()));
  } else {
    ShowFieldPlace(Trap(trap).Fields[static_cast<size_t>(field)]);
  }
}

// Line and Start are shown as stored (0-based, as FieldTick sets them from the editor selection),
// next to the sample's total line count.
void SetupWorkbench::Impl::ShowFieldPlace(const TField& f) {
  label6->setText("Line: " + QString::number(f.Line) + ", Start: " + QString::number(f.Start) +
                  ", Length: " + QString::number(f.Length) +
                  ", Lines: " + QString::number(SampleLineCount()));
}

void SetupWorkbench::Impl::RepaintMatch(int line) {
  // Repaints only when the match moves.
  if (line == match_line) return;
  match_line = line;
  S->markerDeleteAll(kMatchMarker);
  if (line >= 0) S->markerAdd(line, kMatchMarker);
}

// Re-splits the sample into tokens with the project's delimiters and lists them numbered from 1.
// For example, the first token shows as "#1" left-justified in five places, then a blank, then the
// token. Items are added only after Split returns, so a decoding or splitting error leaves the
// list empty and its text goes out through Status.
void SetupWorkbench::Impl::FillTokens(const std::string& sample) {
  S2->clear();
  try {
    const std::string decoded = DecodeDelimiters(ws.project.Delimiters);
    TokenSplitter splitter(decoded);
    TokenList tokens;
    splitter.Split(sample, tokens);
    for (size_t i = 0; i < tokens.size(); ++i) {
      S2->addItem(QString::asprintf("#%-5d ", static_cast<int>(i + 1)) + ToQt(tokens[i]));
    }
  } catch (const VexlodeError& error) {
    emit self->Status(QString::fromStdString(error.what()));
  }
}

// Counted with the same split as the analyze run, so the "Lines:" label agrees with what
// extraction sees.
int SetupWorkbench::Impl::SampleLineCount() const {
  std::string sample;
  FromQt(S->text(), sample);
  return static_cast<int>(LinesOf(sample).size());
}

// Fills every view from the trap under loading, selecting its first field if it has one. It sets
// shown_trap and clears shown_field, so the next FieldTick shows that field's place. The closing
// TrapLineChanged runs outside loading, so it can store padding and mark the match; PatternsDiffer
// keeps padding alone from counting as an edit.
void SetupWorkbench::Impl::LoadTrap(int index) {
  const TTrap& trap = Trap(index);
  const QString name = "\"" + ToQt(trap.TrapName) + "\":";
  label1->setText((token_mode() ? "Trap token for " : "Trap line for ") + name);
  label3->setText("Fields for trap " + name);
  ++loading;
  F->Fill(trap, token_mode(), trap.FieldCount > 0 ? 0 : -1);
  T->setText(ToQt(trap.Pattern));
  S->setText(ToQt(trap.SampleLines));
  S->markerDeleteAll(kMatchMarker);
  match_line = -1;
  if (token_mode()) FillTokens(trap.SampleLines);
  trap_line->setValue(trap.TrapLine);
  --loading;
  shown_trap = index;
  shown_field = -1;
  F->ForgetLabelWidth();
  TrapLineChanged();
}

// Runs every 10 ms. It clears the views once when the trap selection goes away, loads a trap only
// when the selected index or the mode changed, and refreshes enabling each time, since the sample
// can be filled or emptied at any moment.
void SetupWorkbench::Impl::TrapTick() {
  const int trap = SelectedTrap();
  if (trap < 0) {
    // A mode change while nothing is selected still has to switch the stack and the heading.
    if (!cleared || shown_token_mode != token_mode()) ShowNoTrap();
    return;
  }
  cleared = false;
  if (!scroll_running) {
    scroll_timer.start();
    scroll_running = true;
  }
  const bool tokens = token_mode();
  if (trap != shown_trap || tokens != shown_token_mode) {
    shown_token_mode = tokens;
    sample_stack->setCurrentWidget(tokens ? static_cast<QWidget*>(S2) : S);
    LoadTrap(trap);
  }
  // Enabling follows the sample, which the user may fill or empty at any time.
  S->setEnabled(!tokens);
  S2->setEnabled(tokens);
  // With no sample there is nothing to build a trap line over, so T and the trap line spin box
  // stay disabled.
  const bool has_sample = tokens ? S2->count() > 0 : S->length() > 0;
  T->setEnabled(has_sample);
  trap_line->setEnabled(has_sample && !tokens);
  for (size_t i = 0; i < pattern_buttons.size(); ++i) {
    // The first five buttons are the pattern classes; '%' and ',' are offered only in token mode.
    pattern_buttons[i]->setEnabled(i < 5 || tokens);
  }
  for (QAction* a : trap_commands) a->setEnabled(true);
}

// In text mode, copies S's horizontal scroll offset to T, which has no scroll bars of its own, so
// the trap line scrolls with the sample column for column. In token mode, it shows the current
// token number and the token count instead.
void SetupWorkbench::Impl::ScrollTick() {
  if (SelectedTrap() < 0) return;
  if (!token_mode()) {
    if (T->isEnabled()) {
      const long offset = S->SendScintilla(QsciScintillaBase::SCI_GETXOFFSET);
      if (T->SendScintilla(QsciScintillaBase::SCI_GETXOFFSET) != offset) {
        T->SendScintilla(QsciScintillaBase::SCI_SETXOFFSET, offset);
      }
    }
    return;
  }
  const QString text = "Token: " + QString::number(S2->currentRow() + 1) + ", " +
                       "Tokens: " + QString::number(S2->count());
  if (label6->text() != text) label6->setText(text);
}

// Keeps the field selection and the sample in step, in both directions. A newly selected field
// selects its place in the sample. Afterwards, a selection the user makes in the sample, or a
// token picked in S2, is written back into the field as an edit.
void SetupWorkbench::Impl::FieldTick() {
  const int trap = SelectedTrap();
  if (trap < 0) return;
  new_field->setEnabled(true);
  const int field = SelectedField();
  if (field < 0) {
    // Leaving a field puts the sample's caret back at the start, once per change rather than on
    // every tick.
    if (shown_field != -1 || reload_field) {
      ++loading;
      S->setCursorPosition(0, 0);
      --loading;
      shown_field = -1;
      reload_field = false;
    }
    for (QAction* a : field_commands) a->setEnabled(false);
    if (!token_mode()) {
      const QString text = "Lines: " + QString::number(SampleLineCount());
      if (label6->text() != text) label6->setText(text);
    }
    // The label is cleared only when T is empty and the label still shows something.
    if (T->length() == 0 && !label7->text().isEmpty()) label7->clear();
    return;
  }
  for (QAction* a : field_commands) a->setEnabled(true);
  TField& f = Trap(trap).Fields[static_cast<size_t>(field)];
  if (field != shown_field || reload_field) {
    reload_field = false;
    ++loading;
    if (token_mode()) {
      // A token field's Start is a 1-based token number. A number outside the list, such as 0,
      // clears the list's current row.
      if (f.Start >= 1 && f.Start <= S2->count()) {
        S2->setCurrentRow(f.Start - 1);
      } else {
        S2->setCurrentRow(-1);
      }
    } else {
      // The field covers Length characters from column Start on line Line; the line is scrolled
      // into view.
      S->setSelection(f.Line, f.Start, f.Line, f.Start + f.Length);
      S->ensureLineVisible(f.Line);
      ShowFieldPlace(f);
    }
    label7->clear();
    --loading;
    shown_field = field;
    return;
  }
  // The selected field follows the selection in the sample.
  if (!token_mode() && S->hasFocus()) {
    int line_from = 0, index_from = 0, line_to = 0, index_to = 0;
    S->getSelection(&line_from, &index_from, &line_to, &index_to);
    // Only a selection marks the field: a click that merely places the caret (to read a
    // column, or to type in the sample) leaves the field where it was.
    const int length = line_from < 0 ? 0 : static_cast<int>(S->selectedText().size());
    if (length > 0 && (line_from != f.Line || index_from != f.Start || length != f.Length)) {
      f.Line = line_from;
      f.Start = index_from;
      f.Length = length;
      Edited();
      ShowFieldPlace(f);
    }
  } else if (token_mode() && S2->hasFocus()) {
    // Row 0 is token 1, so an empty current row (-1) gives token 0.
    const int token = S2->currentRow() + 1;
    if (token != f.Start) {
      f.Start = token;
      Edited();
      // The field row is redrawn with the new token number.
      F->UpdateRow(Trap(trap), true, field);
      F->viewport()->update();
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Trap line editor events and the pattern buttons

bool SetupWorkbench::Impl::eventFilter(QObject* watched, QEvent* event) {
  // T: focus changes and keys re-fit the width, Return is swallowed, Tab moves focus and Home goes
  // to column 1. S: only Tab is handled. The viewports of the two grab sources get caret placement
  // on a right press and a context menu with a grab entry.
  if (watched == T || watched == T->viewport()) {
    switch (event->type()) {
      case QEvent::FocusIn:
        AdjustWidth();
        break;
      case QEvent::FocusOut:
        AdjustWidth();
        label7->clear();
        break;
      case QEvent::KeyPress: {
        auto* key_event = static_cast<QKeyEvent*>(event);
        const int key = key_event->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;  // one line only
        if (MoveFocusOnTab(T, key_event)) return true;
        if (key == Qt::Key_Home && !(key_event->modifiers() & Qt::ControlModifier)) {
          // Column 1, also on a line of blanks (whose "first non-blank" is its end).
          const bool extend = key_event->modifiers() & Qt::ShiftModifier;
          T->SendScintilla(extend ? QsciScintillaBase::SCI_HOMEEXTEND
                                  : QsciScintillaBase::SCI_HOME);
          return true;
        }
        // Fitting before the key is processed means typing always meets a line as wide as the
        // sample.
        AdjustWidth();
        break;
      }
      default:
        break;
    }
    return false;
  }
  // Only S's key events are handled here; its viewport's mouse events pass on.
  if ((watched == S || watched == S->viewport()) && event->type() == QEvent::KeyPress) {
    return MoveFocusOnTab(S, static_cast<QKeyEvent*>(event));
  }
  // The source editors are filtered only through their viewports, whose parent is the editor
  // itself.
  auto* editor = qobject_cast<QsciScintilla*>(watched ? watched->parent() : nullptr);
  if (!editor || (editor != input && editor != user_sample)) return false;
  if (event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    // The caret goes where the menu was asked for, unless the press lies in the selection that
    // the menu's "Grad sample text" is about to take.
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    const long position =
        editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINT, at.x(), at.y());
    const long start = editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    const long end = editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND);
    // For example, with a selection from 10 to 20, a press at 15 keeps the selection while a press
    // at 25 moves the caret there. An empty selection always moves the caret.
    if (start == end || position < start || position > end) {
      editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, position);
    }
    return false;
  }
  if (event->type() == QEvent::ContextMenu) {
    // The standard menu gets a grab entry that first names this editor as the source. Returning
    // true keeps the editor from showing its own menu as well, and the menu is deleted once exec
    // returns.
    QMenu* menu = editor->createStandardContextMenu();
    if (!menu) return false;
    menu->addSeparator();
    QAction* grab_action = menu->addAction("Grad sample text");
    grab_action->setShortcut(Qt::CTRL | Qt::Key_G);
    connect(grab_action, &QAction::triggered, self, [this, editor] {
      current_source = editor;
      self->GrabSampleText();
    });
    menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
    delete menu;
    return true;
  }
  return false;
}

// Walks the focus chain in the Tab direction. It skips hidden, disabled and non-tab-focusable
// widgets, as well as the editor's focus proxy and its own children, such as its viewport. If the
// walk comes back to the editor, focus stays put, but the key is still consumed.
bool SetupWorkbench::Impl::MoveFocusOnTab(QWidget* editor, QKeyEvent* event) {
  // A tab is no data in the sample or the trap line: Tab and Shift+Tab go to the next or
  // previous control, as everywhere else in the window.
  const int key = event->key();
  if ((key != Qt::Key_Tab && key != Qt::Key_Backtab) ||
      (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    return false;
  }
  const bool forward = key == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
  QWidget* next = editor;
  do {
    next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
  } while (next != editor &&
           (!next->isVisible() || !next->isEnabled() || !(next->focusPolicy() & Qt::TabFocus) ||
            next == editor->focusProxy() || editor->isAncestorOf(next)));
  if (next != editor) next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

// Overwrites the character at the caret with the button's character and moves the caret one place
// on, so clicks write a pattern left to right. For example, with T "ABCD" and the caret at 1, a
// click replaces 'B' and leaves the caret at 2.
void SetupWorkbench::Impl::WritePattern(const QString& character) {
  if (!T->isEnabled()) return;
  int line = 0, index = 0;
  T->getCursorPosition(&line, &index);
  if (index >= T->text().size()) return;  // nothing to write over at the end
  T->setSelection(0, index, 0, index + 1);
  T->replaceSelectedText(character);
  T->setCursorPosition(0, index + 1);
  T->setFocus();
}

// ---------------------------------------------------------------------------------------------
// List commands

bool SetupWorkbench::Impl::AskName(const QString& title, const QString& label,
                                   const QString& default_name, std::string& name) {
  // The name is converted lossily, so any typed text is accepted; callers still pass it through
  // SanitizeName.
  QInputDialog dialog(self);
  dialog.setWindowTitle(title);
  dialog.setLabelText(label);
  dialog.setTextValue(default_name);
  if (dialog.exec() != QDialog::Accepted) return false;
  name = FromQtLossy(dialog.textValue());
  return true;
}

// Inserts the trap after the selected one, or at the end when none is selected, then reselects it
// and loads it at once through TrapTick. Returns the new index, or -1 when the project is full or
// InsertTrap refuses.
int SetupWorkbench::Impl::InsertNewTrap(const std::string& name) {
  TProject& p = project();
  if (p.TrapCount >= kMaxTraps) {
    Refuse("The project already has " + std::to_string(kMaxTraps) +
           " traps, the most it can hold; the trap was not added.");
    return -1;
  }
  const int selected = SelectedTrap();
  const int position = selected >= 0 ? selected + 1 : p.TrapCount;
  if (!InsertTrap(p, position, vexlode::NewTrap(p, position, name))) return -1;
  L->Fill(p, position);
  Edited();
  TrapTick();
  return position;
}

// Inserts the field after the selected one, or at the end, and selects it. shown_field is reset so
// FieldTick shows the new field's place. The trap's row is redrawn, since its own data changed.
// Returns the new index or -1.
int SetupWorkbench::Impl::InsertNewField(const std::string& name) {
  const int trap = SelectedTrap();
  if (trap < 0) return -1;
  TTrap& t = Trap(trap);
  if (t.FieldCount >= kMaxFields) {
    Refuse("The trap \"" + t.TrapName + "\" already has " + std::to_string(kMaxFields) +
           " fields, the most a trap can hold; the field was not added.");
    return -1;
  }
  const int selected = SelectedField();
  const int position = selected >= 0 ? selected + 1 : t.FieldCount;
  TField field;
  field.FieldName = name;
  if (!InsertField(project(), trap, position, field)) return -1;
  F->Fill(t, token_mode(), position);
  // Moving the caret to the start drops any sample selection, so FieldTick does not read it as the
  // new field's place.
  ++loading;
  S->setCursorPosition(0, 0);
  --loading;
  shown_field = -1;
  Edited();
  L->UpdateRow(project(), trap);
  return position;
}

// Every row from the trap to the end of the list is redrawn, since ShiftTrapLevels may change
// traps after it too.
void SetupWorkbench::Impl::ShiftLevels(int delta) {
  const int trap = SelectedTrap();
  if (trap < 0 || !ShiftTrapLevels(project(), trap, delta)) return;
  for (int i = trap; i < project().TrapCount; ++i) L->UpdateRow(project(), i);
  L->viewport()->update();
  Edited();
}

// The trap swaps with its neighbour: both rows are redrawn and the selection follows the moved
// trap.
void SetupWorkbench::Impl::MoveTrapBy(int direction) {
  const int trap = SelectedTrap();
  if (trap < 0 || !MoveTrap(project(), trap, direction)) return;
  L->UpdateRow(project(), trap);
  L->UpdateRow(project(), trap + direction);
  L->Select(trap + direction);
  Edited();
}

// Same as MoveTrapBy, for the fields of the selected trap.
void SetupWorkbench::Impl::MoveFieldBy(int direction) {
  const int trap = SelectedTrap();
  const int field = SelectedField();
  if (field < 0 || !MoveField(project(), trap, field, direction)) return;
  F->UpdateRow(Trap(trap), token_mode(), field);
  F->UpdateRow(Trap(trap), token_mode(), field + direction);
  F->Select(field + direction);
  Edited();
}

// A trap's own data changed without moving: only its row is redrawn.
void SetupWorkbench::Impl::TrapChangedInPlace(int index) {
  L->UpdateRow(project(), index);
  L->viewport()->update();
  Edited();
}

void SetupWorkbench::Impl::SetKind(int kind) {
  const int trap = SelectedTrap();
  if (trap < 0 || Trap(trap).Kind == kind) return;
  Trap(trap).Kind = kind;  // "New record" stays as it is; only the dialog clears it
  TrapChangedInPlace(trap);
}

// Flips the chosen flag through a pointer to member. Case compare and relative position change how
// the trap line matches, so the match is worked out again; New record does not.
void SetupWorkbench::Impl::Toggle(bool TTrap::*option) {
  const int trap = SelectedTrap();
  if (trap < 0) return;
  Trap(trap).*option = !(Trap(trap).*option);
  TrapChangedInPlace(trap);
  if (option != &TTrap::NewRecord) TrapLineChanged();  // the match may change
}

// Works on a copy in a modal dialog. The timers keep running while it is open, so the result is
// dropped if the selection moved meanwhile, or if nothing changed. The headings are refreshed
// because the name may have changed.
void SetupWorkbench::Impl::CmdTrapProperties() {
  const int trap = SelectedTrap();
  if (trap < 0) return;
  TrapDialog dialog(ws, Trap(trap), self);
  if (dialog.exec() != QDialog::Accepted) return;
  if (SelectedTrap() != trap || dialog.trap() == Trap(trap)) return;
  Trap(trap) = dialog.trap();
  TrapChangedInPlace(trap);
  const QString name = "\"" + ToQt(Trap(trap).TrapName) + "\":";
  label1->setText((token_mode() ? "Trap token for " : "Trap line for ") + name);
  label3->setText("Fields for trap " + name);
  TrapLineChanged();
}

// Same pattern as CmdTrapProperties: the dialog's field is written back only if the same field is
// still selected and it differs.
void SetupWorkbench::Impl::CmdFieldProperties() {
  const int trap = SelectedTrap();
  const int field = SelectedField();
  if (field < 0) return;
  FieldDialog dialog(ws, Trap(trap).Fields[static_cast<size_t>(field)], self);
  if (dialog.exec() != QDialog::Accepted) return;
  if (SelectedTrap() != trap || SelectedField() != field) return;
  TField& f = Trap(trap).Fields[static_cast<size_t>(field)];
  if (dialog.field() == f) return;
  f = dialog.field();
  F->UpdateRow(Trap(trap), token_mode(), field);
  F->viewport()->update();
  Edited();
}

// Reports the caret's 1-based column and line, and the byte code of the character under it in the
// project's text. At a line end, or when the character converts to nothing, the code is 0.
void SetupWorkbench::Impl::ShowSourceStatus(QsciScintilla* editor) {
  int line = 0, index = 0;
  editor->getCursorPosition(&line, &index);
  const QString text = editor->text(line);
  int code = 0;
  if (index < text.size() && text[index] != '\r' && text[index] != '\n') {
    const std::string byte = FromQtLossy(QString(text[index]));
    code = byte.empty() ? 0 : static_cast<unsigned char>(byte[0]);
  }
  const QString y = editor == input ? ", Y:" : ", Y: ";
  emit self->Status("X: " + QString::number(index + 1) + y + QString::number(line + 1) +
                    "  Ascii #" + QString::number(code));
}

// Makes an editor a grab source: caret status, right-press and context menu handling on its
// viewport, and a widget-scoped Ctrl+G that grabs from it. The property marks editors already
// attached.
void SetupWorkbench::Impl::AttachSource(QsciScintilla* editor) {
  // Attached once, however often the window names its sources.
  if (!editor || editor->property("vexlodeSampleSource").toBool()) return;
  editor->setProperty("vexlodeSampleSource", true);
  editor->viewport()->installEventFilter(this);
  connect(editor, &QsciScintilla::cursorPositionChanged, this,
          [this, editor] { ShowSourceStatus(editor); });
  connect(editor, &QsciScintilla::selectionChanged, this,
          [this, editor] { ShowSourceStatus(editor); });
  auto* grab_key = new QAction("Grad sample text", editor);
  grab_key->setShortcut(Qt::CTRL | Qt::Key_G);
  grab_key->setShortcutContext(Qt::WidgetShortcut);
  connect(grab_key, &QAction::triggered, self, [this, editor] {
    current_source = editor;
    self->GrabSampleText();
  });
  editor->addAction(grab_key);
}

// ---------------------------------------------------------------------------------------------
// The interface

SetupWorkbench::SetupWorkbench(Workspace& workspace, QWidget* parent)
    : QWidget(parent), impl_(new Impl(this, workspace)) {
  // Builds the widgets, the commands and the connections, then starts in the "no trap" state.
  impl_->Build();
}

SetupWorkbench::~SetupWorkbench() { delete impl_; }

// Called for a whole new project: the list is refilled with no selection, the views are cleared,
// and the first trap, if any, is selected and shown at once.
void SetupWorkbench::ProjectChanged() {
  Impl& d = *impl_;
  d.shown_trap = -1;
  d.cleared = false;
  d.L->Fill(d.ws.project, -1);
  d.ShowNoTrap();
  if (d.ws.project.TrapCount > 0) d.L->Select(0);
  Synchronize();
}

// Called when the project data is replaced but the same rows should stay selected. The old trap
// row is clamped into the new count: row 5 with 3 traps becomes row 2. The old field row is
// restored only if the same trap row survived and it still has that field.
void SetupWorkbench::ProjectRestored() {
  Impl& d = *impl_;
  const int trap = d.L->currentRow();
  const int field = d.F->currentRow();
  const int count = std::clamp(d.ws.project.TrapCount, 0, kMaxTraps);
  d.L->Fill(d.ws.project, count == 0 ? -1 : std::clamp(trap, 0, count - 1));
  d.shown_trap = -1;
  d.cleared = false;
  d.TrapTick();
  // shown_trap was reset, so the tick above has just reloaded the trap and selected its first
  // field.
  const int shown = d.SelectedTrap();
  if (shown >= 0 && shown == trap && field >= 0 && field < d.Trap(shown).FieldCount) {
    d.F->Select(field);
  }
  Synchronize();
}

// Both editors become grab sources; AttachSource ignores null and editors already attached.
void SetupWorkbench::SetSampleSources(QsciScintilla* input_buffer, QsciScintilla* user_sample) {
  impl_->input = input_buffer;
  impl_->user_sample = user_sample;
  impl_->AttachSource(input_buffer);
  impl_->AttachSource(user_sample);
}

void SetupWorkbench::SetCurrentSampleSource(QsciScintilla* current) {
  impl_->current_source = current;
}

QWidget* SetupWorkbench::TrapList() const { return impl_->L; }
QWidget* SetupWorkbench::FieldList() const { return impl_->F; }

// Copies out the selected trap; false when none is selected.
bool SetupWorkbench::CopySelectedTrap(TTrap& out) const {
  const int trap = impl_->SelectedTrap();
  if (trap < 0) return false;
  out = impl_->Trap(trap);
  return true;
}

// Copies out the selected field; false when no field is selected.
bool SetupWorkbench::CopySelectedField(TField& out) const {
  const int field = impl_->SelectedField();
  if (field < 0) return false;
  out = impl_->Trap(impl_->SelectedTrap()).Fields[static_cast<size_t>(field)];
  return true;
}

// After a deletion the trap now at the same index is selected, or the last one. With no traps
// left, the index is -1 and nothing is selected.
bool SetupWorkbench::DeleteSelectedTrap() {
  Impl& d = *impl_;
  const int trap = d.SelectedTrap();
  if (trap < 0 || !DeleteTrap(d.ws.project, trap)) return false;
  d.shown_trap = -1;
  d.L->Fill(d.ws.project, std::min(trap, d.ws.project.TrapCount - 1));
  d.Edited();
  Synchronize();
  return true;
}

// Selects the field now at the same index, or the last one, or none when the trap has no fields
// left.
bool SetupWorkbench::DeleteSelectedField() {
  Impl& d = *impl_;
  const int trap = d.SelectedTrap();
  const int field = d.SelectedField();
  if (field < 0 || !DeleteField(d.ws.project, trap, field)) return false;
  const TTrap& t = d.Trap(trap);
  d.F->Fill(t, d.token_mode(), std::min(field, t.FieldCount - 1));
  d.shown_field = -1;
  d.L->UpdateRow(d.ws.project, trap);
  d.Edited();
  return true;
}

// Inserts a placeholder through InsertNewTrap (which enforces the limit and the position), then
// overwrites it with the copied trap. Resetting shown_trap makes the next tick load the copy's own
// data.
bool SetupWorkbench::PasteTrap(const TTrap& trap) {
  Impl& d = *impl_;
  const int selected = d.SelectedTrap();
  const bool field_list_was_empty = selected < 0 || d.Trap(selected).FieldCount == 0;
  const int position = d.InsertNewTrap("NewTrap");
  if (position < 0) return false;
  // As a new trap would have had its automatic field, the next program-made field is "NewField".
  if (field_list_was_empty) d.default_field_name = "NewField";
  d.Trap(position) = trap;  // kept as copied: name, fields and all
  d.shown_trap = -1;
  d.L->UpdateRow(d.ws.project, position);
  Synchronize();
  return true;
}

// Same approach for a field: a "NewField" placeholder is inserted and then replaced by the copy.
bool SetupWorkbench::PasteField(const TField& field) {
  Impl& d = *impl_;
  const int trap = d.SelectedTrap();
  if (trap < 0) return false;
  d.default_field_name = "NewField";
  const int position = d.InsertNewField(d.default_field_name);
  if (position < 0) return false;
  d.Trap(trap).Fields[static_cast<size_t>(position)] = field;
  d.F->UpdateRow(d.Trap(trap), d.token_mode(), position);
  d.F->ForgetLabelWidth();
  d.F->viewport()->update();
  d.shown_field = -1;
  Synchronize();
  return true;
}

// Creates a trap, named from the prompt or "New Trap". When no trap was selected, or the selected
// one had no fields, the new trap also gets a first field named "NewField". At the limit,
// InsertNewTrap is called only for its refusal message.
bool SetupWorkbench::NewTrap(bool prompt) {
  Impl& d = *impl_;
  if (d.ws.project.TrapCount >= kMaxTraps) {
    d.InsertNewTrap("");  // refuses with the message
    return false;
  }
  std::string name = "New Trap";
  if (prompt && !d.AskName("New trap", "New trap name:", "New Trap", name)) return false;
  const int selected = d.SelectedTrap();
  const bool field_list_was_empty = selected < 0 || d.Trap(selected).FieldCount == 0;
  if (d.InsertNewTrap(SanitizeName(name)) < 0) return false;
  if (field_list_was_empty) {
    d.default_field_name = "NewField";
    NewField(false);
  }
  Synchronize();
  return true;
}

// Creates a field named from the prompt or default_field_name, then shows it at once through
// FieldTick.
bool SetupWorkbench::NewField(bool prompt) {
  Impl& d = *impl_;
  const int trap = d.SelectedTrap();
  if (trap < 0) return false;
  if (d.Trap(trap).FieldCount >= kMaxFields) {
    d.InsertNewField("");  // refuses with the message
    return false;
  }
  std::string name = d.default_field_name;
  if (prompt &&
      !d.AskName("New field", "New field name:", ToQt(d.default_field_name), name)) {
    return false;
  }
  if (d.InsertNewField(SanitizeName(name)) < 0) return false;
  d.FieldTick();
  return true;
}

// Copies the source editor's selection into the selected trap's sample, creating a trap first when
// none is selected. A rectangular selection gives one CRLF-separated line per row. The text passes
// through the project's lossy conversion before it is shown, then SampleChanged stores it and
// re-fits the trap line.
bool SetupWorkbench::GrabSampleText() {
  Impl& d = *impl_;
  if (d.SelectedTrap() < 0 && !NewTrap(false)) return false;
  QsciScintilla* source = d.current_source;
  if (!source || (source != d.input && source != d.user_sample)) return false;
  QString text;
  if (source->SendScintilla(QsciScintillaBase::SCI_SELECTIONISRECTANGLE)) {
    // A column selection: one line per row of the block.
    const long count = source->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONS);
    QStringList rows;
    for (long n = 0; n < count; ++n) {
      const long start = source->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONNSTART, n);
      const long end = source->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONNEND, n);
      rows << source->text(static_cast<int>(start), static_cast<int>(end));
    }
    text = rows.join("\r\n");
  } else {
    text = source->selectedText();
  }
  // Replacing the editor's text passes through an empty text on its way; the trap line must not
  // be cut to that width, so the new lines are stored once they are all in place.
  ++d.loading;
  d.S->setText(ToQt(FromQtLossy(text)));
  --d.loading;
  d.SampleChanged();
  Synchronize();
  return true;
}

// Runs the three ticks at once, in order: the trap is loaded before its field is shown and before
// the scroll offset is copied.
void SetupWorkbench::Synchronize() {
  impl_->TrapTick();
  impl_->FieldTick();
  impl_->ScrollTick();
}

}  // namespace vexlode
