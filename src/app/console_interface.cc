#include "app/console_interface.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "util/text_utils.h"

namespace vexlode {

namespace {

constexpr size_t kLineLimit = 500;
constexpr size_t kLinesShown = 60;

}  // namespace

std::string ConsoleText(std::string_view text) {
  // Messages may carry outside text (a script's source, a value): each line is cut and its
  // control bytes escaped, and a very long message shows its first lines only.
  std::vector<std::string_view> lines;
  for (size_t start = 0;;) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::string out;
  for (size_t i = 0; i < lines.size() && i < kLinesShown; ++i) {
    if (i > 0) out += '\n';
    out += MessageExcerpt(lines[i], kLineLimit);
  }
  if (lines.size() > kLinesShown) {
    out += "\n... (" + std::to_string(lines.size() - kLinesShown) + " more lines)";
  }
  return out;
}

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
  const std::string shown = ConsoleText(text);
  std::fprintf(stderr, "%s%s\n", kind == MessageKind::kError ? "Vexlode: " : "", shown.c_str());
  std::fflush(stderr);
}

Answer ConsoleInterface::Ask(const std::string& question) {
  std::fprintf(stderr, "%s (answered No: nobody to ask)\n", question.c_str());
  return Answer::kNo;
}

}  // namespace vexlode
