/*
 * Text helpers for the trap line: finding its width from the sample lines, padding or cutting it
 * to that width, and comparing two trap lines as patterns.
 */
#include "extract/trap_workbench.h"

#include <algorithm>

#include "util/line_list.h"

namespace vexlode {

size_t LongestLine(const LineList& lines) {
  size_t longest = 0;
  for (size_t i = 0; i < lines.size(); ++i) longest = std::max(longest, lines[i].size());
  return longest;
}

void FitTrapLine(std::string& pattern, size_t width) { pattern.resize(width, ' '); }

namespace {
std::string_view WithoutTrailingBlanks(std::string_view text) {
  // An all-blank text has no last non-blank, so it compares as empty.
  const size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}
}  // namespace

bool PatternsDiffer(std::string_view before, std::string_view after) {
  return WithoutTrailingBlanks(before) != WithoutTrailingBlanks(after);
}

}  // namespace vexlode
