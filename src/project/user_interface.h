// How the core speaks to the person: the one interface between the core and the window or the
// batch run. The window implements it with Qt; the batch run writes to standard error and never
// waits for an answer.
#pragma once

#include <string>
#include <string_view>

namespace vexlode {

enum class MessageKind { kError, kInformation };
enum class Answer { kYes, kNo, kCancel };

class UserInterface {
 public:
  virtual ~UserInterface() = default;
  // Shows a text in the status bar; an empty text clears it.
  virtual void ShowStatus(std::string_view text) = 0;
  // Lets pending events run; this is how a stop request reaches a long operation.
  virtual void ProcessEvents() = 0;
  // Called often (every thousand lines or so) by long work on the window's thread, between its
  // progress points: lets pending events run when the window has not answered for a while, so
  // that it never stops answering for long. A stop request still waits for a progress point.
  virtual void KeepAnswering() {}
  virtual void ShowMessage(MessageKind kind, const std::string& text) = 0;
  // A Yes / No / Cancel confirmation.
  virtual Answer Ask(const std::string& question) = 0;
};

// A user interface that shows nothing and answers No: for tests and library use.
class SilentInterface : public UserInterface {
 public:
  void ShowStatus(std::string_view) override {}
  void ProcessEvents() override {}
  void ShowMessage(MessageKind kind, const std::string& text) override {
    if (kind == MessageKind::kError) ++errors;
    last_message = text;
  }
  Answer Ask(const std::string&) override { return Answer::kNo; }

  int errors = 0;
  std::string last_message;
};

}  // namespace vexlode
