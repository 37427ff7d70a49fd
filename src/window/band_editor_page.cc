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
#include <QTextBlock>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "project/workspace.h"
#include "report/band_tools.h"
#include "report/layout_file.h"
#include "util/error.h"
#include "util/text_utils.h"
#include "window/editor_support.h"
#include "window/qt_text.h"

namespace vexlode {

namespace {

struct BandInfo {
  const char* caption;
  std::string TProject::*text;
};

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
  ReplaceAll(text, "\r\n", "\n");
  return ToQt(text);
}

std::string StoredText(const QString& shown) {
  std::string text = FromQtLossy(shown);
  ReplaceAll(text, "\n", "\r\n");
  return text;
}

// The editor's text with blanks kept as typed (toPlainText would turn a no-break space into a
// blank) and "\n" between lines.
QString PlainText(const QPlainTextEdit* editor) {
  QString text = editor->document()->toRawText();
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

}  // namespace

BandEditorPage::BandEditorPage(Workspace& workspace, BandEditorKind kind, QWidget* parent)
    : WorkspacePage(workspace, parent), kind_(kind) {
  auto* toolbar = new QToolBar(this);
  const char* hints[] = {"Left alignment", "Center", "Right alignment", "Set field size"};
  const char* texts[] = {"Left", "Center", "Right", "Set field size"};
  for (int tag = 0; tag < 4; ++tag) {
    if (tag == 3) toolbar->addSeparator();
    auto* button = new QToolButton(toolbar);
    button->setText(texts[tag]);
    button->setToolTip(hints[tag]);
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
    editor->setTabChangesFocus(false);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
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
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  status_ = new QLabel(this);
  status_->setFrameShape(QFrame::StyledPanel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(toolbar);
  layout->addWidget(scroll, 1);
  layout->addWidget(status_);
  ShowBands();
}

std::string& BandEditorPage::BandText(int index) {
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
    if (PlainText(editor) != shown) {
      QSignalBlocker blocker(editor);
      editor->setPlainText(shown);
    }
    RefreshEditor(editor);
  }
}

void BandEditorPage::ProjectChanged() { ShowBands(); }

void BandEditorPage::Enter() { ShowBands(); }

void BandEditorPage::RefreshEditor(QPlainTextEdit* editor) {
  const std::string text = FromQtLossy(PlainText(editor));
  // Height: every line shows, the page scrolls instead of the editor.
  const int inner = LineHeight() * BandLineCount(text) + 4;
  const int margin = static_cast<int>(editor->document()->documentMargin());
  editor->setFixedHeight(inner + 2 * margin + 2 * editor->frameWidth() +
                         editor->horizontalScrollBar()->sizeHint().height());

  QList<QTextEdit::ExtraSelection> selections;
  QTextCharFormat token;
  token.setForeground(Qt::red);
  token.setFontWeight(QFont::Bold);
  token.setFontUnderline(true);
  for (auto [start, length] : TokenHighlightRanges(text)) {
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
  if (!FromQt(PlainText(editor), text)) {
    // A character the band texts cannot hold is refused.
    QApplication::beep();
    QSignalBlocker blocker(editor);
    editor->undo();
    return;
  }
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
  return WorkspacePage::eventFilter(watched, event);
}

void BandEditorPage::ShowPopup(QPlainTextEdit* editor, const QPoint& at) {
  QMenu menu(this);
  for (const std::string& caption : FieldTokenCaptions(workspace_.project)) {
    menu.addAction(ToQt(caption).replace("&", "&&"))->setData(ToQt(caption));
  }
  menu.addSeparator();
  for (const std::string& caption : ReportTokenList()) {
    menu.addAction(ToQt(caption))->setData(ToQt(caption));
  }
  QAction* chosen = menu.exec(editor->mapToGlobal(at));
  if (chosen == nullptr) return;
  if (target_ == nullptr) target_ = editor;
  InsertToken(FromQtLossy(chosen->data().toString()));
}

void BandEditorPage::InsertToken(const std::string& caption) {
  if (target_ == nullptr) target_ = editors_.front();
  target_->textCursor().insertText(
      ToQt(TokenInsertionText(workspace_.project, workspace_.table, caption)));
}

void BandEditorPage::ShapeToken(QPlainTextEdit* editor, int tag) {
  const std::string text = FromQtLossy(PlainText(editor));
  const int caret = editor->textCursor().position();
  std::optional<TokenSpan> token = TokenAtCaret(text, static_cast<size_t>(caret));
  if (!token) return;
  std::optional<int> new_size;
  if (tag == 3) {
    std::optional<QString> answer;
    if (size_prompt_) {
      answer = size_prompt_(static_cast<int>(token->width));
    } else {
      bool ok = false;
      QString typed = QInputDialog::getText(this, "Set field size", "New size:", QLineEdit::Normal,
                                            QString::number(token->width), &ok);
      if (ok) answer = typed;
    }
    int32_t n = 0;
    if (answer && ParseInt32(FromQtLossy(*answer), n)) new_size = n;
  }
  std::string shaped = vexlode::ShapeToken(*token, static_cast<TokenShaping>(tag), new_size);
  QTextCursor cursor = editor->textCursor();
  cursor.setPosition(static_cast<int>(token->start));
  cursor.setPosition(static_cast<int>(token->start + token->width), QTextCursor::KeepAnchor);
  cursor.insertText(ToQt(shaped));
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
