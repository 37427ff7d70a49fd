// The DOS code pages that older file formats store their texts in: 437 (the original PC set,
// in dBase files marked so) and 850 (the Western European set, which Lotus 1-2-3 uses for its
// one-byte characters).
#pragma once

#include <string>
#include <string_view>

namespace vexlode {

enum class DosCodePage { k437, k850 };

// The text as the program's 8-bit Windows-1252 text; a character without a byte there becomes
// "?".
std::string DosToAnsi(std::string_view text, DosCodePage page);

}  // namespace vexlode
