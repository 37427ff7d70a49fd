#include "extract/trap_workbench.h"

#include <algorithm>

namespace vexlode {

std::vector<std::string_view> SampleLineViews(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

size_t LongestLine(const std::vector<std::string_view>& lines) {
  size_t longest = 0;
  for (std::string_view line : lines) longest = std::max(longest, line.size());
  return longest;
}

void FitTrapLine(std::string& pattern, size_t width) { pattern.resize(width, ' '); }

namespace {
std::string_view WithoutTrailingBlanks(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}
}  // namespace

bool PatternsDiffer(std::string_view before, std::string_view after) {
  return WithoutTrailingBlanks(before) != WithoutTrailingBlanks(after);
}

}  // namespace vexlode
