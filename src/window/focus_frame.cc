#include "window/focus_frame.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace vexlode {
namespace {

class EmptyFocusFrame : public QObject {
 public:
  explicit EmptyFocusFrame(QAbstractItemView* view) : QObject(view), view_(view) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == view_ &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
      view_->viewport()->update();
    } else if (watched == view_->viewport() && event->type() == QEvent::Paint && Empty() &&
               view_->hasFocus()) {
      // Painted before the view's own painting, which has no entries to draw over it.
      QPainter painter(view_->viewport());
      QStyleOptionFocusRect option;
      option.initFrom(view_->viewport());
      option.rect = view_->viewport()->rect().adjusted(1, 1, -2, -2);
      option.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
      view_->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, view_);
    }
    return false;
  }

 private:
  bool Empty() const {
    return !view_->model() || view_->model()->rowCount(view_->rootIndex()) == 0;
  }

  QAbstractItemView* view_;
};

}  // namespace

void ShowFocusWhenEmpty(QAbstractItemView* view) {
  if (!view || view->property("vexlodeEmptyFocus").toBool()) return;
  view->setProperty("vexlodeEmptyFocus", true);
  auto* frame = new EmptyFocusFrame(view);
  view->installEventFilter(frame);
  view->viewport()->installEventFilter(frame);
}

}  // namespace vexlode
