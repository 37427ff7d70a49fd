/*
 * Builds, for one pair of decimal and thousand separators, a per-byte table of character-class
 * bits that pattern and mask matching consult. The constructor fills both tables from the same
 * rules, and the mask table adds a few extra numeric members. CurrentCharClasses hands out the
 * table for the separators now in effect, building each pair only once.
 */
#include "extract/char_classes.h"

#include <memory>
#include <vector>

#include "util/separators.h"

namespace vexlode {

namespace {

enum ClassBit : uint8_t {
  kAlphaBit = 1,
  kNumericBit = 2,
  kAlphaNumericBit = 4,
  kBlankBit = 8,
  kNonBlankBit = 16,
};

bool IsAsciiLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

CharClasses::CharClasses(char decimal_separator, char thousand_separator)
    : decimal_(decimal_separator), thousand_(thousand_separator) {
  // Each class marker character maps to the single bit that a member byte must carry for that
  // class.
  class_of_[kAlphaChar] = kAlphaBit;
  class_of_[kNumericChar] = kNumericBit;
  class_of_[kAlphaNumericChar] = kAlphaNumericBit;
  class_of_[kBlankChar] = kBlankBit;
  class_of_[kNonBlankChar] = kNonBlankBit;

  const unsigned char decimal = static_cast<unsigned char>(decimal_separator);
  const unsigned char thousand = static_cast<unsigned char>(thousand_separator);
  for (int c = 0; c < 256; ++c) {
    const bool separator = c == decimal || c == thousand;
    uint8_t bits = 0;
    if (IsAsciiLetter(c)) bits |= kAlphaBit;
    // Both separators count as numeric and alphanumeric: with ',' as decimal, ',' gets 2|4|16 =
    // 22.
    if (IsDigit(c) || separator) bits |= kNumericBit;
    if (IsDigit(c) || IsAsciiLetter(c) || separator) bits |= kAlphaNumericBit;
    if (c == ' ') {
      bits |= kBlankBit;
    } else {
      bits |= kNonBlankBit;
    }
    pattern_members_[c] = bits;
    mask_members_[c] = bits;
    // Only masks accept sign and exponent characters as numeric; patterns do not.
    if (c == '+' || c == '-' || c == 'E' || c == 'e') mask_members_[c] |= kNumericBit;
  }
}

const CharClasses& CurrentCharClasses() {
  // One program thread does all matching. Built tables are kept for good, so that a reference
  // taken before a separator change never dangles; a process sees two or three pairs at most.
  static std::vector<std::unique_ptr<CharClasses>> built;
  static const CharClasses* current = nullptr;
  const char decimal = DecimalSeparator();
  const char thousand = ThousandSeparator();
  // When the separators are unchanged, the cached table is returned; otherwise a built table with
  // that pair is reused before a new one is made.
  if (current != nullptr && current->decimal_separator() == decimal &&
      current->thousand_separator() == thousand) {
    return *current;
  }
  for (const auto& classes : built) {
    if (classes->decimal_separator() == decimal && classes->thousand_separator() == thousand) {
      current = classes.get();
      return *current;
    }
  }
  built.push_back(std::make_unique<CharClasses>(decimal, thousand));
  current = built.back().get();
  return *current;
}

}  // namespace vexlode
