/*
 * Maps single bytes to code points through the 0x80..0x9F table and back, with every other byte
 * equal to its code point, so each byte has exactly one code point.
 */
#include "util/windows_1252.h"

namespace vexlode {

namespace {

// 0x80..0x9F; 0 marks the undefined positions, which pass through as C1 controls.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

char32_t Windows1252ToUnicode(unsigned char b) {
  if (b >= 0x80 && b < 0xA0 && kHigh[b - 0x80] != 0) return kHigh[b - 0x80];
  return b;
}

int UnicodeToWindows1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  // A C1 code point is taken only where its byte has no table entry: U+0080 gives -1, as byte 0x80
  // shows as the table's first entry.
  if (c >= 0x80 && c < 0xA0) return kHigh[c - 0x80] == 0 ? static_cast<int>(c) : -1;
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] != 0 && kHigh[i] == c) return 0x80 + i;
  }
  return -1;
}

}  // namespace vexlode
