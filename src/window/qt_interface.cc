#include "window/qt_interface.h"

#include <QApplication>
#include <QMessageBox>
#include <QStatusBar>

#include "window/qt_text.h"

namespace vexlode {

void QtInterface::ShowStatus(std::string_view text) {
  if (status_ == nullptr) return;
  status_->showMessage(ToQt(text));
  // Long work runs on this thread: the text must show now, not when the work is over.
  status_->repaint();
}

void QtInterface::ProcessEvents() {
  QApplication::processEvents();
  since_events_.start();
}

void QtInterface::KeepAnswering() {
  // A click waits at most this long besides the step of work under way.
  constexpr qint64 kAnswerEveryMs = 40;
  if (!since_events_.isValid() || since_events_.elapsed() >= kAnswerEveryMs) ProcessEvents();
}

void QtInterface::ShowMessage(MessageKind kind, const std::string& text) {
  QMessageBox box(kind == MessageKind::kError ? QMessageBox::Critical : QMessageBox::Information,
                  QApplication::applicationName(), ToQt(text), QMessageBox::Ok, parent_);
  box.exec();
}

Answer QtInterface::Ask(const std::string& question) {
  QMessageBox box(QMessageBox::Question, QApplication::applicationName(), ToQt(question),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent_);
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return Answer::kYes;
    case QMessageBox::No:
      return Answer::kNo;
    default:
      return Answer::kCancel;
  }
}

}  // namespace vexlode
