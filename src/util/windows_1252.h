// Windows-1252: the one table through which the window shows the bytes of a project, a report or
// a layout, and through which what the user types goes back to bytes.
//
// Texts in the core are bytes. The five pattern bytes of a trap line show as the Windows-1252
// characters they are (Ã Ñ £ ß Ø), so the table must be the real code page, including the five
// positions (0x81, 0x8D, 0x8F, 0x90, 0x9D) that Windows-1252 leaves undefined: those map to the
// C1 control of the same number, so every byte survives a round trip.
#pragma once

#include <cstdint>

namespace vexlode {

// The Unicode code point that byte `b` shows as.
char32_t Windows1252ToUnicode(unsigned char b);

// The byte for code point `c`, or -1 when Windows-1252 cannot hold it (the caller refuses the
// character; it is never stored as "?").
int UnicodeToWindows1252(char32_t c);

}  // namespace vexlode
