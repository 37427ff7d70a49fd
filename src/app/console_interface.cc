#include "app/console_interface.h"

#include <unistd.h>

#include <cstdio>

namespace vexlode {

ConsoleInterface::ConsoleInterface() : terminal_(::isatty(STDERR_FILENO) == 1) {}

void ConsoleInterface::ShowStatus(std::string_view text) {
  if (!terminal_) return;
  // One status line, rewritten in place and erased when cleared.
  std::fprintf(stderr, "\r%.*s\x1b[K", static_cast<int>(text.size()), text.data());
  status_shown_ = !text.empty();
  std::fflush(stderr);
}

void ConsoleInterface::ShowMessage(MessageKind kind, const std::string& text) {
  if (status_shown_) ShowStatus("");
  if (kind == MessageKind::kError) ++errors_;
  std::fprintf(stderr, "%s%s\n", kind == MessageKind::kError ? "Vexlode: " : "", text.c_str());
  std::fflush(stderr);
}

Answer ConsoleInterface::Ask(const std::string& question) {
  std::fprintf(stderr, "%s (answered No: nobody to ask)\n", question.c_str());
  return Answer::kNo;
}

}  // namespace vexlode
