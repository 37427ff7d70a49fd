// The user interface of the window: message boxes titled "Vexlode", the main status bar, and
// letting pending events run at the analyze run's progress points and in between.
#pragma once

#include <QElapsedTimer>
#include <functional>

#include "project/user_interface.h"

class QWidget;
class QStatusBar;

namespace vexlode {

class QtInterface : public UserInterface {
 public:
  // `parent` owns the message boxes; `status` shows the status texts (either may be null).
  QtInterface(QWidget* parent, QStatusBar* status) : parent_(parent), status_(status) {}

  void ShowStatus(std::string_view text) override;
  void ProcessEvents() override;
  void KeepAnswering() override;
  void ShowMessage(MessageKind kind, const std::string& text) override;
  Answer Ask(const std::string& question) override;

 private:
  QWidget* parent_;
  QStatusBar* status_;
  QElapsedTimer since_events_;  // since pending events last ran
};

}  // namespace vexlode
