// Text rules of the trap line workbench that hold without a window: the width of the trap line
// above a trap's sample lines.
#pragma once

#include <string>
#include <string_view>

namespace vexlode {

class LineList;

// Length of the longest of `lines`.
size_t LongestLine(const LineList& lines);

// The trap line made exactly `width` characters long: blanks added at its end, or cut.
// Trailing blanks are not part of a pattern, so padding never changes what the trap matches.
void FitTrapLine(std::string& pattern, size_t width);

// True when `before` and `after` differ in more than trailing blanks, i.e. as patterns.
bool PatternsDiffer(std::string_view before, std::string_view after);

}  // namespace vexlode
