/*
 * Builds the trap and field lists: each row's text comes from a trap or field, and item delegates
 * paint a kind or type icon, the text and small coloured option icons beside it. CommandList, the
 * common base, keeps an ordered list of commands that it shows as a context menu and runs from
 * matching key presses while it has the focus, plus a default command for Enter and double-click.
 * Fill resizes a list to the clamped count and rewrites every row through UpdateRow, which stores
 * the text, role data and accessible text that the delegates read back when painting. The field
 * delegate caches the widest label, and FieldList clears that cache when labels change.
 */
#include "window/entry_lists.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include "window/qt_text.h"

namespace vexlode {
namespace {

// Rows are 18 pixels high; each icon is 14 pixels wide and takes an 18-pixel step, leaving a
// 4-pixel gap; each trap level indents 10 pixels.
constexpr int kRowHeight = 18;
constexpr int kIconStep = 18;
constexpr int kIconSize = 14;
constexpr int kLevelIndent = 10;

// A small picture per key: a coloured tile with a one- or two-letter mark. Distinct by colour and
// mark, drawn once.
const QPixmap& Icon(const QString& key) {
  struct Look {
    const char* mark;
    QColor colour;
  };
  static const QHash<QString, Look> looks = {
      {"header", {"H", QColor(40, 90, 200)}},      {"detail", {"D", QColor(30, 140, 60)}},
      {"footer", {"F", QColor(200, 110, 20)}},     {"script", {"S", QColor(130, 60, 160)}},
      {"newrecord", {"N", QColor(30, 140, 60)}},   {"case", {"Aa", QColor(90, 90, 90)}},
      {"relative", {"\u2194", QColor(0, 120, 140)}}, {"numeric", {"9", QColor(40, 90, 200)}},
      {"text", {"A", QColor(120, 120, 120)}},      {"shown", {"\u25C9", QColor(30, 140, 60)}},
      {"ascending", {"\u2191", QColor(40, 90, 200)}}, {"descending", {"\u2193", QColor(40, 90, 200)}},
      {"group", {"G", QColor(160, 100, 20)}},      {"calculation", {"\u03A3", QColor(170, 40, 40)}},
      {"where", {"W", QColor(0, 120, 140)}},       {"tokenrecord", {"+", QColor(30, 140, 60)}},
      {"casing", {"Cc", QColor(90, 90, 90)}},      {"trim", {"\u2702", QColor(90, 90, 90)}},
      {"replace", {"R", QColor(120, 80, 40)}},     {"remove", {"X", QColor(170, 40, 40)}},
      {"numformat", {"f", QColor(40, 90, 200)}},   {"strformat", {"M", QColor(130, 60, 160)}},
  };
  // Each key's pixmap is drawn on its first request only; later calls return the cached pixmap.
  static QHash<QString, QPixmap> cache;
  auto found = cache.find(key);
  if (found != cache.end()) return *found;
  // A key missing from the table still gets a tile: a black one marked "?".
  const Look look = looks.value(key, Look{"?", Qt::black});
  QPixmap pixmap(kIconSize, kIconSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(look.colour);
  painter.setPen(Qt::NoPen);
  // Inset by half a pixel and one pixel smaller, so the antialiased rounded tile lies within the
  // 14-pixel pixmap.
  painter.drawRoundedRect(QRectF(0.5, 0.5, kIconSize - 1, kIconSize - 1), 3, 3);
  QFont font("DejaVu Sans");
  // Two-letter marks such as "Aa" or "Cc" get 8-pixel text so they fit the tile; single marks such
  // as "H" get 10.
  font.setPixelSize(strlen(look.mark) > 1 && look.mark[0] < 0x7F ? 8 : 10);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(0, 0, kIconSize, kIconSize), Qt::AlignCenter, QString::fromUtf8(look.mark));
  painter.end();
  // insert returns an iterator to the stored copy, which is what the caller gets back.
  return *cache.insert(key, pixmap);
}

// Any kind other than header or footer maps to the detail icon.
QString KindKey(int kind) {
  return kind == kHeader ? "header" : kind == kFooter ? "footer" : "detail";
}

// The order of the keys is the painting order, left to right after the name.
QStringList TrapIcons(const TTrap& trap) {
  QStringList icons;
  if (!trap.Script.empty()) icons << "script";
  if (trap.NewRecord) icons << "newrecord";
  if (trap.CaseCompare) icons << "case";
  if (trap.RelativePos) icons << "relative";
  return icons;
}

// Sort 1 adds "ascending" and 2 adds "descending"; any other Sort value adds neither. "shown" is
// added when the field is not hidden.
QStringList FieldIcons(const TField& field) {
  QStringList icons;
  if (!field.Hidden) icons << "shown";
  if (field.Sort == 1) icons << "ascending";
  if (field.Sort == 2) icons << "descending";
  if (field.Group != 0) icons << "group";
  if (!field.Script.empty()) icons << "script";
  if (field.Fct != 0) icons << "calculation";
  if (!field.Where.empty()) icons << "where";
  if (field.NewRecord != 0) icons << "tokenrecord";
  if (field.Casing != 0) icons << "casing";
  if (field.Trim != 0) icons << "trim";
  if (!field.Replace.empty()) icons << "replace";
  if (!field.Remove.empty()) icons << "remove";
  if (!field.NumFormat.empty()) icons << "numformat";
  if (!field.StrFormat.empty()) icons << "strformat";
  return icons;
}

// Index 0 is empty because 0 means the option is off, and the callers look up non-zero values
// only.
const char* const kTrimNames[] = {"", "left trim", "right trim", "left and right trim"};
const char* const kCasingNames[] = {"", "uppercase", "lowercase", "propercase"};
const char* const kFctNames[] = {"", "sum", "count", "average", "min", "max"};
const char* const kTokenRecordNames[] = {"", "new record for each following token",
                                         "append each following token to field"};

// Out-of-range indexes give an empty name: Named(kFctNames, 6, 2) is "count", Named(kFctNames, 6,
// 7) is "".
const char* Named(const char* const* names, int count, int index) {
  return index >= 0 && index < count ? names[index] : "";
}

// A selected row gets a fixed grey instead of the palette's highlight; any other row gets the
// palette's base colour.
void PaintRowBackground(QPainter* painter, const QStyleOptionViewItem& option) {
  painter->fillRect(option.rect, (option.state & QStyle::State_Selected) ? QColor(192, 192, 192)
                                                                          : option.palette.base());
}

// Icons go at x, x+18, x+36, ...; vertically centred, so in an 18-pixel row each one starts 2
// pixels below the top.
void PaintIcons(QPainter* painter, const QStringList& icons, int x, const QRect& row) {
  const int y = row.top() + (row.height() - kIconSize) / 2;
  for (const QString& key : icons) {
    painter->drawPixmap(x, y, Icon(key));
    x += kIconStep;
  }
}

// Paints a trap row: the kind icon indented by level, the bold name, then the option icons right
// after the name.
class TrapDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    painter->save();
    PaintRowBackground(painter, option);
    const QRect row = option.rect;
    // A negative level counts as 0; level 2 starts the kind icon at left + 2 + 20 = left + 22.
    int x = row.left() + 2 + kLevelIndent * std::max(0, index.data(kLevelRole).toInt());
    painter->drawPixmap(x, row.top() + (row.height() - kIconSize) / 2,
                        Icon(KindKey(index.data(kKindRole).toInt())));
    x += kIconStep + 2;
    QFont font = option.font;
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(option.palette.color(QPalette::Text));
    const QString name = index.data(Qt::DisplayRole).toString();
    painter->drawText(QRect(x, row.top(), row.right() - x, row.height()),
                      Qt::AlignVCenter | Qt::AlignLeft, name);
    // The option icons start 6 pixels after this row's own name, measured in the bold font, so
    // they follow each name rather than a common column.
    x += QFontMetrics(font).horizontalAdvance(name) + 6;
    PaintIcons(painter, index.data(kIconsRole).toStringList(), x, row);
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QFont font = option.font;
    font.setBold(true);
    // Sums the same steps as paint's x positions, so the width covers the indent, kind icon, name
    // and every option icon.
    const int width = 2 + kLevelIndent * index.data(kLevelRole).toInt() + kIconStep + 2 +
                      QFontMetrics(font).horizontalAdvance(index.data().toString()) + 6 +
                      kIconStep * static_cast<int>(index.data(kIconsRole).toStringList().size());
    return QSize(width, kRowHeight);
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// CommandList

CommandList::CommandList(QWidget* parent) : QListWidget(parent) {
  // One row at a time; uniform item sizes lets the view treat every row as the same size.
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);
}

// The entry records the submenu open at this call; a null action becomes a separator at the top
// level but adds nothing inside a submenu.
void CommandList::AddCommand(QAction* action) {
  // The menu shows each command's key next to its text.
  if (action) action->setShortcutVisibleInContextMenu(true);
  menu_.push_back({action, open_submenu_});
}

// BeginSubmenu and EndSubmenu bracket the AddCommand calls whose commands go in that submenu.
void CommandList::BeginSubmenu(const QString& title) { open_submenu_ = title; }
void CommandList::EndSubmenu() { open_submenu_.clear(); }

// Any row outside the list, -1 included, leaves no current row and no selection; otherwise the row
// becomes current and is scrolled into view.
void CommandList::Select(int row) {
  if (row < 0 || row >= count()) {
    setCurrentRow(-1);
    clearSelection();
    return;
  }
  setCurrentRow(row);
  scrollToItem(item(row));
}

// The first command in menu order whose non-empty shortcut matches exactly; a disabled command
// still matches here.
QAction* CommandList::ActionForKey(const QKeyEvent& key) const {
  const QKeySequence pressed(key.keyCombination());
  for (const MenuEntry& entry : menu_) {
    if (entry.action && !entry.action->shortcut().isEmpty() &&
        entry.action->shortcut().matches(pressed) == QKeySequence::ExactMatch) {
      return entry.action;
    }
  }
  return nullptr;
}

bool CommandList::event(QEvent* event) {
  // A list command's key wins over a window shortcut (Ctrl+A, Ctrl+F, ...) while the list has
  // the focus: claim it so that it arrives as a key press.
  if (event->type() == QEvent::ShortcutOverride) {
    // A ShortcutOverride event is a QKeyEvent, so the cast holds.
    auto* key = static_cast<QKeyEvent*>(event);
    // Return and Enter are claimed whatever the modifiers, while keyPressEvent runs the default
    // command only when no modifier is held.
    if (ActionForKey(*key) ||
        (default_command_ && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))) {
      event->accept();
      return true;
    }
  }
  return QListWidget::event(event);
}

void CommandList::keyPressEvent(QKeyEvent* event) {
  // A matching disabled command still consumes the key, so it never reaches the list's own key
  // handling.
  if (QAction* action = ActionForKey(*event)) {
    if (action->isEnabled()) action->trigger();
    event->accept();
    return;
  }
  if (default_command_ && event->modifiers() == Qt::NoModifier &&
      (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    if (default_command_->isEnabled()) default_command_->trigger();
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

// The base handler is skipped for the right button: the row under the pointer becomes current (a
// press on empty space keeps the old one) and the owner hears of it before the context menu opens.
void CommandList::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    setFocus(Qt::MouseFocusReason);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) setCurrentRow(index.row());
    emit PressedForMenu();
    event->accept();
    return;
  }
  QListWidget::mousePressEvent(event);
}

// The base handler runs first so that the clicked row becomes current before the default command
// reads it.
void CommandList::mouseDoubleClickEvent(QMouseEvent* event) {
  QListWidget::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid() &&
      currentRow() >= 0 && default_command_ && default_command_->isEnabled()) {
    default_command_->trigger();
  }
}

// The menu is rebuilt from menu_ on each request; it adds the actions without taking them over.
void CommandList::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QMenu* submenu = nullptr;
  QString submenu_title;
  for (const MenuEntry& entry : menu_) {
    if (entry.submenu.isEmpty()) {
      if (entry.action) {
        menu.addAction(entry.action);
      } else {
        menu.addSeparator();
      }
      continue;
    }
    // A new submenu starts only when the title differs from the last submenu's: entries A, B in
    // "Sort", C at the top, D in "Sort" give A, Sort{B, D}, C.
    if (!submenu || submenu_title != entry.submenu) {
      submenu = menu.addMenu(entry.submenu);
      submenu_title = entry.submenu;
    }
    if (entry.action) submenu->addAction(entry.action);
  }
  menu.exec(event->globalPos());
}

// ---------------------------------------------------------------------------------------------
// TrapList

TrapList::TrapList(QWidget* parent) : CommandList(parent) {
  // The delegate is parented to the list, which deletes it.
  setItemDelegate(new TrapDelegate(this));
  setAccessibleName("Traps");
}

// For example "Totals, footer trap, level 1, new record".
QString TrapAccessibleText(const TTrap& trap) {
  QString text = ToQt(trap.TrapName);
  text += trap.Kind == kHeader   ? ", header trap"
          : trap.Kind == kFooter ? ", footer trap"
                                 : ", detail trap";
  text += ", level " + QString::number(trap.Level);
  if (!trap.Script.empty()) text += ", script " + ToQt(trap.Script);
  if (trap.NewRecord) text += ", new record";
  if (trap.CaseCompare) text += ", case compare";
  if (trap.RelativePos) text += ", relative position";
  return text;
}

// An index beyond TrapCount or without a row leaves the list unchanged.
void TrapList::UpdateRow(const TProject& project, int index) {
  QListWidgetItem* row = item(index);
  if (!row || index >= project.TrapCount) return;
  const TTrap& trap = project.Traps[static_cast<size_t>(index)];
  row->setText(ToQt(trap.TrapName));
  row->setData(kLevelRole, trap.Level);
  row->setData(kKindRole, trap.Kind);
  row->setData(kIconsRole, TrapIcons(trap));
  row->setData(Qt::AccessibleTextRole, TrapAccessibleText(trap));
  // Fixed 18-pixel height; -1 leaves the width to the view.
  row->setSizeHint(QSize(-1, kRowHeight));
}

// Signals are blocked so that adding, removing and selecting rows tell the owner nothing; existing
// rows are reused and any surplus is deleted from the end.
void TrapList::Fill(const TProject& project, int selected) {
  const QSignalBlocker blocker(this);
  const int count = std::clamp(project.TrapCount, 0, kMaxTraps);
  while (this->count() > count) delete takeItem(this->count() - 1);
  while (this->count() < count) addItem(new QListWidgetItem);
  for (int i = 0; i < count; ++i) UpdateRow(project, i);
  // A selection outside the new count clears the selection.
  Select(selected);
  viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// FieldList

class FieldList::Delegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Paints a field row: a numeric or text icon, the label, then the option icons at a column
  // shared by all rows.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    painter->save();
    PaintRowBackground(painter, option);
    const QRect row = option.rect;
    int x = row.left() + 2;
    painter->drawPixmap(x, row.top() + (row.height() - kIconSize) / 2,
                        Icon(index.data(kNumericRole).toBool() ? "numeric" : "text"));
    x += kIconStep + 2;
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(QRect(x, row.top(), row.right() - x, row.height()),
                      Qt::AlignVCenter | Qt::AlignLeft, index.data().toString());
    // With the widest label 120 pixels wide, every row's icons start at left + 2 + 18 + 2 + 120 +
    // 8 = left + 150.
    PaintIcons(painter, index.data(kIconsRole).toStringList(), x + LabelWidth(option, index) + 8,
               row);
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QSize(2 + kIconStep + 2 + LabelWidth(option, index) + 8 +
                     kIconStep * static_cast<int>(index.data(kIconsRole).toStringList().size()),
                 kRowHeight);
  }

  // The widest label of the whole list, measured once until forgotten.
  int LabelWidth(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Zero means not measured; every row of the model is measured in the option's font, and a
    // result of 0 is stored as 1 so it is not measured again on each call.
    if (label_width_ == 0) {
      const QFontMetrics metrics(option.font);
      const QAbstractItemModel* model = index.model();
      for (int r = 0; r < model->rowCount(); ++r) {
        label_width_ =
            std::max(label_width_, metrics.horizontalAdvance(model->index(r, 0).data().toString()));
      }
      if (label_width_ == 0) label_width_ = 1;
    }
    return label_width_;
  }

  // Mutable because paint and sizeHint are const; FieldList resets it to 0 to have it measured
  // again.
  mutable int label_width_ = 0;
};

// The delegate is kept so that FieldList can reach its label-width cache.
FieldList::FieldList(QWidget* parent) : CommandList(parent), delegate_(new Delegate(this)) {
  setItemDelegate(delegate_);
  setAccessibleName("Fields");
}

void FieldList::ForgetLabelWidth() { delegate_->label_width_ = 0; }
// 0 until the next paint or size request measures it again.
int FieldList::label_width() const { return delegate_->label_width_; }

QString FieldLabel(const TField& field, bool token_mode) {
  // In token mode the start position leads: Start 3 and name "Amount" give "#3 Amount".
  if (token_mode) return "#" + QString::number(field.Start) + " " + ToQt(field.FieldName);
  return ToQt(field.FieldName);
}

// The same facts as the icons, in words: Fct 2 adds ", count", and an out-of-range value adds a
// bare ", ".
QString FieldAccessibleText(const TField& field, bool token_mode) {
  QString text = FieldLabel(field, token_mode);
  text += field.Numeric ? ", numeric" : ", text";
  if (field.Hidden) text += ", hidden";
  if (field.Sort == 1) text += ", ascending";
  if (field.Sort == 2) text += ", descending";
  if (field.Group != 0) text += ", grouped";
  if (!field.Script.empty()) text += ", script " + ToQt(field.Script);
  // The counts 6, 3, 4 and 4 are the sizes of the name tables.
  if (field.Fct != 0) text += QString(", ") + Named(kFctNames, 6, field.Fct);
  if (!field.Where.empty()) text += ", where " + ToQt(field.Where);
  if (field.NewRecord != 0) text += QString(", ") + Named(kTokenRecordNames, 3, field.NewRecord);
  if (field.Casing != 0) text += QString(", ") + Named(kCasingNames, 4, field.Casing);
  if (field.Trim != 0) text += QString(", ") + Named(kTrimNames, 4, field.Trim);
  if (!field.Replace.empty()) text += ", characters to replace";
  if (!field.Remove.empty()) text += ", characters to remove";
  if (!field.NumFormat.empty()) text += ", format " + ToQt(field.NumFormat);
  if (!field.StrFormat.empty()) text += ", string format";
  return text;
}

void FieldList::UpdateRow(const TTrap& trap, bool token_mode, int index) {
  QListWidgetItem* row = item(index);
  if (!row || index >= trap.FieldCount) return;
  const TField& field = trap.Fields[static_cast<size_t>(index)];
  const QString label = FieldLabel(field, token_mode);
  // The width is forgotten only when the label really changes, so an update of options alone keeps
  // the shared column.
  if (row->text() != label) ForgetLabelWidth();
  row->setText(label);
  row->setData(kNumericRole, field.Numeric);
  row->setData(kIconsRole, FieldIcons(field));
  row->setData(Qt::AccessibleTextRole, FieldAccessibleText(field, token_mode));
  row->setSizeHint(QSize(-1, kRowHeight));
}

// The width is always forgotten here because the whole set of labels may change.
void FieldList::Fill(const TTrap& trap, bool token_mode, int selected) {
  const QSignalBlocker blocker(this);
  ForgetLabelWidth();
  const int count = std::clamp(trap.FieldCount, 0, kMaxFields);
  while (this->count() > count) delete takeItem(this->count() - 1);
  while (this->count() < count) addItem(new QListWidgetItem);
  for (int i = 0; i < count; ++i) UpdateRow(trap, token_mode, i);
  Select(selected);
  viewport()->update();
}

}  // namespace vexlode
