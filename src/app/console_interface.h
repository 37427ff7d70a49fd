// The user interface of a run without a window: messages go to standard error, questions are
// answered No without waiting, and progress is shown only when standard error is a terminal.
#pragma once

#include <string>
#include <string_view>

#include "project/user_interface.h"

namespace vexlode {

// A message as the console shows it: at most 60 lines of at most 500 bytes, control bytes escaped.
std::string ConsoleText(std::string_view text);

class ConsoleInterface : public UserInterface {
 public:
  ConsoleInterface();
  void ShowStatus(std::string_view text) override;
  void ProcessEvents() override {}
  void ShowMessage(MessageKind kind, const std::string& text) override;
  Answer Ask(const std::string& question) override;

  // Error messages shown so far: a batch run exits 1 when there was one.
  int errors() const { return errors_; }

 private:
  bool terminal_;
  bool status_shown_ = false;
  int errors_ = 0;
};

}  // namespace vexlode
