// Text rules of the trap line workbench that hold without a window: the sample lines of a trap
// as lines, and the width of the trap line above them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexlode {

// The lines of a multi-line text (CR LF, a lone CR or a lone LF end a line; a final line break
// starts no further line; an empty text has no lines). The views point into `text`.
std::vector<std::string_view> SampleLineViews(std::string_view text);

// Length of the longest of `lines`.
size_t LongestLine(const std::vector<std::string_view>& lines);

// The trap line made exactly `width` characters long: blanks added at its end, or cut.
// Trailing blanks are not part of a pattern, so padding never changes what the trap matches.
void FitTrapLine(std::string& pattern, size_t width);

// True when `before` and `after` differ in more than trailing blanks, i.e. as patterns.
bool PatternsDiffer(std::string_view before, std::string_view after);

}  // namespace vexlode
