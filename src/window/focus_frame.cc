#include "window/focus_frame.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionFocusRect>

namespace vexlode {
namespace {

class EmptyFocusFrame : public QObject {
 public:
  explicit EmptyFocusFrame(QAbstractItemView* view)
      : QObject(view), view_(view), view_object_(view), viewport_(view->viewport()) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The view may send focus events while it is being destroyed, when it is no longer a view:
    // only the viewport, watched for its own lifetime, is reached then.
    if (watched == view_object_ &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
      if (viewport_) viewport_->update();
    } else if (viewport_ && watched == viewport_ && event->type() == QEvent::Paint && Empty() &&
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
  const QObject* view_object_;
  QPointer<QWidget> viewport_;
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
