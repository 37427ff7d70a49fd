/*
 * Shows each band of the report or export layout as a stack of plain-text editors on one scrolling
 * page, with a toolbar that reshapes the token at the caret and a row for the group fields. Band
 * texts live in the workspace's project: ShowBands copies them in (converting CR LF to "\n"),
 * OnTextChanged writes every edit back at once, marks the project unsaved and emits Edited. Each
 * editor resizes to its lines, highlights tokens and reports the caret on every change, cursor
 * move and focus. The focused editor is remembered as the target for tokens picked from the
 * context menu.
 */
#include "window/band_editor_page.h"

#include <QApplication>
#include <QEvent>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextOption>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "project/workspace.h"
#include "report/band_tools.h"
#include "report/layout_file.h"
#include "util/error.h"
#include "util/text_utils.h"
#include "window/editor_support.h"
#include "window/qt_text.h"

namespace vexlode {

namespace {

// A band's heading and the project member holding its text; the entry's index is the editor's
// index in `editors_` and the `index` that BandText and OnTextChanged take.
struct BandInfo {
  const char* caption;
  std::string TProject::*text;
};

// Built once per process; the export layout has no page header or footer, so it has five bands
// against the report's seven.
const std::vector<BandInfo>& Bands(BandEditorKind kind) {
  static const std::vector<BandInfo> report = {
      {"=== Header ===", &TProject::ReportHeader},
      {"=== Page Header ===", &TProject::ReportPageHeader},
      {"=== Group Header ====", &TProject::ReportGroupHeader},
      {"=== Detail ====", &TProject::ReportDetail},
      {"=== Group Footer ====", &TProject::ReportGroupFooter},
      {"=== Page Footer ===", &TProject::ReportPageFooter},
      {"=== Footer ===", &TProject::ReportFooter},
  };
  static const std::vector<BandInfo> exported = {
      {"=== Header ===", &TProject::ExportHeader},
      {"=== Group Header ====", &TProject::ExportGroupHeader},
      {"=== Detail ====", &TProject::ExportDetail},
      {"=== Group Footer ====", &TProject::ExportGroupFooter},
      {"=== Footer ===", &TProject::ExportFooter},
  };
  return kind == BandEditorKind::kReport ? report : exported;
}

// The editors hold a band with "\n" line ends; the project keeps CR LF.
QString ShownText(std::string text) {
  // The text is taken by value, so the project's copy keeps its CR LF.
  ReplaceAll(text, "\r\n", "\n");
  return ToQt(text);
}

std::string StoredText(const QString& shown) {
  // Runs after OnTextChanged has checked that FromQt accepts the text, so the lossy conversion
  // loses nothing there.
  std::string text = FromQtLossy(shown);
  ReplaceAll(text, "\n", "\r\n");
  return text;
}

// The editor's text with blanks kept as typed (toPlainText would turn a no-break space into a
// blank) and "\n" between lines.
QString PlainText(const QPlainTextEdit* editor) {
  QString text = editor->document()->toRawText();
  // A raw document separates its blocks by the paragraph separator, which would not match
  // ShownText's "\n" in ShowBands.
  text.replace(QChar::ParagraphSeparator, u'\n');
  text.replace(QChar::LineSeparator, u'\n');
  return text;
}

QFont BandFont() {
  QFont font("Courier New");
  font.setStyleHint(QFont::TypeWriter);
  font.setPixelSize(13);
  return font;
}

// The group names of a group setting ("a,b," gives a and b).
std::vector<std::string> GroupNames(const std::string& setting) {
  std::vector<std::string> names;
  std::string name;
  // The appended comma closes the last name; " , x" gives only "x", as names of blanks are
  // dropped.
  for (char ch : setting + ",") {
    if (ch != ',') {
      name.push_back(ch);
      continue;
    }
    const size_t first = name.find_first_not_of(' ');
    if (first != std::string::npos) names.push_back(name.substr(first, name.find_last_not_of(' ') + 1 - first));
    name.clear();
  }
  return names;
}

// Whether the query's ORDER BY starts with the group fields, in their order ("#" and the
// direction of a key do not matter): else the rows of one group need not follow each other, and
// a group shows more than once.
bool SortsByGroups(const std::string& sql, const std::vector<std::string>& groups) {
  std::string lower = sql;
  // Lowercasing makes the keywords and field names compare without case; the group names are
  // lowered the same way below.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (char& ch : lower) {
    if (ch == '\r' || ch == '\n' || ch == '\t') ch = ' ';
  }
  // The last ORDER BY counts, so one inside a subquery earlier in the text does not; the keyword
  // needs one blank after it.
  const size_t order = lower.rfind("order by ");
  if (order == std::string::npos) return false;
  std::vector<std::string> keys;
  for (const std::string& key : GroupNames(lower.substr(order + 9))) {
    // "ORDER BY #Region DESC, City" gives the keys "region" and "city", which sort by the groups
    // Region or Region, City.
    std::string name = key.substr(0, key.find_first_of(" +-"));
    if (!name.empty() && name[0] == '#') name.erase(0, 1);
    keys.push_back(name);
  }
  // Extra sort keys after the group fields are allowed.
  if (keys.size() < groups.size()) return false;
  for (size_t i = 0; i < groups.size(); ++i) {
    std::string group = groups[i];
    for (char& ch : group) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (keys[i] != group) return false;
  }
  return true;
}

}  // namespace

BandEditorPage::BandEditorPage(Workspace& workspace, BandEditorKind kind, QWidget* parent)
    : WorkspacePage(workspace, parent), kind_(kind) {
  auto* toolbar = new QToolBar(this);
  const char* hints[] = {"Left alignment", "Center", "Right alignment", "Set field size"};
  const char* texts[] = {"Left", "Center", "Right", "Set field size"};
  // The tag is the button's index and is cast to TokenShaping in ShapeToken, so the order of the
  // buttons follows that enumeration; tag 3 also asks for a size.
  for (int tag = 0; tag < 4; ++tag) {
    if (tag == 3) toolbar->addSeparator();
    auto* button = new QToolButton(toolbar);
    button->setText(texts[tag]);
    button->setToolTip(hints[tag]);
    // Clicking must not take the focus: the handler finds the band to act on through the focused
    // widget.
    button->setFocusPolicy(Qt::NoFocus);
    toolbar->addWidget(button);
    buttons_.push_back(button);
    connect(button, &QToolButton::clicked, this, [this, tag] {
      // Acts on the focused band editor only.
      auto* focused = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
      if (focused != nullptr &&
          std::find(editors_.begin(), editors_.end(), focused) != editors_.end()) {
        ShapeToken(focused, tag);
      }
    });
  }

  group_edit_ = new QLineEdit(this);
  group_edit_->setObjectName("GroupFields");
  group_edit_->setPlaceholderText("none: no group bands");
  group_edit_->setToolTip("The fields whose change starts a new group, separated by commas");
  group_warning_ = new QLabel(this);
  group_warning_->setObjectName("GroupWarning");
  group_warning_->setWordWrap(true);
  group_warning_->setStyleSheet("color: #a04000;");
  connect(group_edit_, &QLineEdit::editingFinished, this, &BandEditorPage::OnGroupEdited);
  auto* group_row = new QHBoxLayout;
  auto* group_label = new QLabel("&Group fields:", this);
  group_label->setBuddy(group_edit_);
  group_row->addWidget(group_label);
  group_row->addWidget(group_edit_, 1);
  group_row->addWidget(group_warning_, 2);

  auto* bands = new QWidget;
  auto* bands_layout = new QVBoxLayout(bands);
  bands_layout->setSpacing(2);
  const std::vector<BandInfo>& infos = Bands(kind);
  for (size_t i = 0; i < infos.size(); ++i) {
    auto* caption = new QLabel(infos[i].caption, bands);
    caption->setAlignment(Qt::AlignCenter);
    caption->setAutoFillBackground(true);
    caption->setStyleSheet("background: #d8d8d8; padding: 2px;");
    auto* editor = new QPlainTextEdit(bands);
    editor->setFont(BandFont());
    editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab types a tab into the band instead of moving on.
    editor->setTabChangesFocus(false);
    // The line ends show (as a pilcrow): a band whose last line has none joins the next band.
    QTextOption option = editor->document()->defaultTextOption();
    option.setFlags(option.flags() | QTextOption::ShowLineAndParagraphSeparators);
    editor->document()->setDefaultTextOption(option);
    // No vertical scroll bar: RefreshEditor gives each editor the height of all its lines, and the
    // outer scroll area scrolls the page.
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter records which editor had the focus last, for tokens inserted from the menu.
    editor->installEventFilter(this);
    const int index = static_cast<int>(i);
    connect(editor, &QPlainTextEdit::textChanged, this, [this, index] { OnTextChanged(index); });
    connect(editor, &QPlainTextEdit::cursorPositionChanged, this,
            [this, editor] { RefreshEditor(editor); });
    connect(editor, &QWidget::customContextMenuRequested, this,
            [this, editor](const QPoint& at) { ShowPopup(editor, at); });
    bands_layout->addWidget(caption);
    bands_layout->addWidget(editor);
    editors_.push_back(editor);
  }
  bands_layout->addStretch();
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setWidget(bands);
  // Wide bands scroll inside their own editor; the page only scrolls vertically.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  status_ = new QLabel(this);
  status_->setFrameShape(QFrame::StyledPanel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(toolbar);
  layout->addLayout(group_row);
  layout->addWidget(scroll, 1);
  layout->addWidget(status_);
  ShowBands();
}

std::string& BandEditorPage::BandText(int index) {
  // Picks the band's member through the pointer in Bands, so the reference is the project's own
  // string and writing to it edits the project.
  return workspace_.project.*(Bands(kind_)[static_cast<size_t>(index)].text);
}

int BandEditorPage::LineHeight() const {
  QFontMetrics metrics(BandFont());
  // The editor's own line spacing, so that every line shows whole.
  return std::max(metrics.height(), metrics.lineSpacing()) + 1;
}

void BandEditorPage::ShowBands() {
  for (int i = 0; i < BandCount(); ++i) {
    QPlainTextEdit* editor = editors_[static_cast<size_t>(i)];
    QString shown = ShownText(BandText(i));
    // An editor already showing the text is left alone, keeping its caret and undo history.
    if (PlainText(editor) != shown) {
      // Blocked so that loading the text does not run OnTextChanged, which would mark the project
      // unsaved.
      QSignalBlocker blocker(editor);
      editor->setPlainText(shown);
    }
    RefreshEditor(editor);
  }
}

void BandEditorPage::ProjectChanged() {
  ShowBands();
  ShowGroup();
}

void BandEditorPage::Enter() {
  ShowBands();
  ShowGroup();
}

void BandEditorPage::ShowGroup() {
  const TProject& p = workspace_.project;
  const bool report = kind_ == BandEditorKind::kReport;
  const std::vector<std::string> names = GroupNames(report ? p.ReportGroup : p.ExportGroup);
  QStringList shown;
  for (const std::string& name : names) shown << ToQt(name);
  // The field is not rewritten while it has the focus, so the user's typing is not replaced.
  if (!group_edit_->hasFocus()) group_edit_->setText(shown.join(", "));
  if (names.empty() || SortsByGroups(report ? p.ReportSQL : p.ExportSQL, names)) {
    group_warning_->clear();
    return;
  }
  group_warning_->setText(QString("Grouping is on, but the %1 query does not sort by %2 first "
                                  "(ORDER BY %3): a group may show more than once.")
                              .arg(report ? "report" : "export", shown.join(", "),
                                   shown.join(", ")));
}

void BandEditorPage::OnGroupEdited() {
  std::string setting;
  for (const std::string& name : GroupNames(FromQtLossy(group_edit_->text()))) {
    // Stored in the form "a,b,": "  Region , City" becomes "Region,City,".
    setting += name + ",";
  }
  std::string& stored =
      kind_ == BandEditorKind::kReport ? workspace_.project.ReportGroup : workspace_.project.ExportGroup;
  // An unchanged setting neither marks the project unsaved nor emits Edited.
  if (setting != stored) {
    stored = setting;
    workspace_.project.Saved = false;
    emit Edited();
  }
  ShowGroup();
}

void BandEditorPage::RefreshEditor(QPlainTextEdit* editor) {
  const std::string text = FromQtLossy(PlainText(editor));
  // Height: every line shows, the page scrolls instead of the editor.
  // One line more than the band holds: room to see where the band's last line ends and to
  // type the next one.
  const int inner = LineHeight() * (BandLineCount(text) + 1) + 4;
  const int margin = static_cast<int>(editor->document()->documentMargin());
  // The horizontal scroll bar, always shown, is added to the height, as are the document margin
  // and frame on both sides.
  editor->setFixedHeight(inner + 2 * margin + 2 * editor->frameWidth() +
                         editor->horizontalScrollBar()->sizeHint().height());

  QList<QTextEdit::ExtraSelection> selections;
  QTextCharFormat token;
  token.setForeground(Qt::red);
  token.setFontWeight(QFont::Bold);
  token.setFontUnderline(true);
  for (auto [start, length] : TokenHighlightRanges(text)) {
    // Empty ranges are skipped; the others are offsets into the editor's text, used as document
    // positions.
    if (length == 0) continue;
    QTextEdit::ExtraSelection selection;
    selection.cursor = QTextCursor(editor->document());
    selection.cursor.setPosition(static_cast<int>(start));
    selection.cursor.setPosition(static_cast<int>(start + length), QTextCursor::KeepAnchor);
    selection.format = token;
    selections.append(selection);
  }
  editor->setExtraSelections(selections);

  status_->setText(QString::fromStdString(
      CaretPositionText(text, static_cast<size_t>(editor->textCursor().position()))));
}

void BandEditorPage::OnTextChanged(int index) {
  QPlainTextEdit* editor = editors_[static_cast<size_t>(index)];
  std::string text;
  // The character just typed or pasted is checked by the strict conversion before anything is
  // stored.
  if (!FromQt(PlainText(editor), text)) {
    // A character the band texts cannot hold is refused.
    QApplication::beep();
    QSignalBlocker blocker(editor);
    // With signals blocked the undo does not run this method again, and the project keeps its
    // previous text.
    editor->undo();
    return;
  }
  // Every keystroke writes the whole band back, converting "\n" to CR LF.
  BandText(index) = StoredText(PlainText(editor));
  workspace_.project.Saved = false;
  RefreshEditor(editor);
  emit Edited();
}

bool BandEditorPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (auto* editor = qobject_cast<QPlainTextEdit*>(watched)) {
      target_ = editor;
      RefreshEditor(editor);
    }
  }
  // Focus is only observed; every event still goes on to the base class.
  return WorkspacePage::eventFilter(watched, event);
}

void BandEditorPage::ShowPopup(QPlainTextEdit* editor, const QPoint& at) {
  QMenu menu(this);
  for (const std::string& caption : FieldTokenCaptions(workspace_.project)) {
    // A "&" in a field caption is doubled so that the menu shows it instead of a shortcut; the
    // data keeps the caption as it is.
    menu.addAction(ToQt(caption).replace("&", "&&"))->setData(ToQt(caption));
  }
  menu.addSeparator();
  for (const std::string& caption : ReportTokenList()) {
    menu.addAction(ToQt(caption))->setData(ToQt(caption));
  }
  QAction* chosen = menu.exec(editor->mapToGlobal(at));
  if (chosen == nullptr) return;
  // Without a recorded focus the editor that opened the menu receives the token.
  if (target_ == nullptr) target_ = editor;
  InsertToken(FromQtLossy(chosen->data().toString()));
}

void BandEditorPage::InsertToken(const std::string& caption) {
  // With no editor focused yet, the first band receives the token.
  if (target_ == nullptr) target_ = editors_.front();
  target_->textCursor().insertText(
      ToQt(TokenInsertionText(workspace_.project, workspace_.table, caption)));
}

void BandEditorPage::ShapeToken(QPlainTextEdit* editor, int tag) {
  const std::string text = FromQtLossy(PlainText(editor));
  const int caret = editor->textCursor().position();
  // Without a token at the caret the buttons do nothing.
  std::optional<TokenSpan> token = TokenAtCaret(text, static_cast<size_t>(caret));
  if (!token) return;
  std::optional<int> new_size;
  if (tag == 3) {
    std::optional<QString> answer;
    // `size_prompt_`, when set, replaces the dialog; it gets the token's current width as the
    // suggestion.
    if (size_prompt_) {
      answer = size_prompt_(static_cast<int>(token->width));
    } else {
      bool ok = false;
      QString typed = QInputDialog::getText(this, "Set field size", "New size:", QLineEdit::Normal,
                                            QString::number(token->width), &ok);
      if (ok) answer = typed;
    }
    int32_t n = 0;
    // A cancelled dialog or a non-number leaves `new_size` empty.
    if (answer && ParseInt32(FromQtLossy(*answer), n)) new_size = n;
  }
  std::string shaped = vexlode::ShapeToken(*token, static_cast<TokenShaping>(tag), new_size);
  QTextCursor cursor = editor->textCursor();
  cursor.setPosition(static_cast<int>(token->start));
  cursor.setPosition(static_cast<int>(token->start + token->width), QTextCursor::KeepAnchor);
  cursor.insertText(ToQt(shaped));
  // The caret goes back where it was, bounded by the text's new length: characterCount counts the
  // final block end, so characterCount() - 1 is the last valid position.
  cursor.setPosition(std::min(caret, editor->document()->characterCount() - 1));
  editor->setTextCursor(cursor);
}

bool BandEditorPage::LoadLayoutFile(const std::string& path) {
  try {
    if (kind_ == BandEditorKind::kReport) {
      LoadReportLayout(workspace_.project, path);
    } else {
      LoadExportLayout(workspace_.project, path);
    }
  } catch (const VexlodeError& error) {
    // A failed load or save is reported to the user and yields false, with nothing else done.
    workspace_.ui->ShowMessage(MessageKind::kError, error.what());
    return false;
  }
  ShowBands();  // a load is not an edit: Saved stays as it was
  return true;
}

bool BandEditorPage::SaveLayoutFile(const std::string& path) {
  try {
    if (kind_ == BandEditorKind::kReport) {
      SaveReportLayout(workspace_.project, path);
    } else {
      SaveExportLayout(workspace_.project, path);
    }
  } catch (const VexlodeError& error) {
    workspace_.ui->ShowMessage(MessageKind::kError, error.what());
    return false;
  }
  return true;
}

void BandEditorPage::LoadLayout() {
  QString path =
      kind_ == BandEditorKind::kReport
          ? AskOpenFile(this, "Load layout", "Report layout files (*.rpl);;All files (*.*)", "rpl")
          : AskOpenFile(this, "Load layout", "Export layout files (*.epl);;All files (*.*)", "epl");
  // An empty path does nothing.
  if (!path.isEmpty()) LoadLayoutFile(PathBytes(path));
}

void BandEditorPage::SaveLayoutAs() {
  QString path = kind_ == BandEditorKind::kReport
                     ? AskSaveFile(this, "Save layout as",
                                   "Report layout files (*.rpl);;All files (*.*)", "rpl")
                     : AskSaveFile(this, "Save layout as",
                                   "Export layout files (*.epl);;All files (*.*)", "epl");
  if (!path.isEmpty()) SaveLayoutFile(PathBytes(path));
}

}  // namespace vexlode
