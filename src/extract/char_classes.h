// The five pattern characters and the character classes they stand for.
//
// Trap lines and string format masks use five bytes as placeholders: 0xC3 Alpha, 0xD1 Numeric,
// 0xA3 AlphaNumeric, 0xDF Blank and 0xD8 Non-Blank. Numeric and AlphaNumeric include the number
// separators, so the classes depend on them; the decimal separator becomes the point once the SQL
// engine exists, and the classes are then built again.
#pragma once

#include <cstdint>

namespace vexlode {

inline constexpr unsigned char kAlphaChar = 0xC3;
inline constexpr unsigned char kNumericChar = 0xD1;
inline constexpr unsigned char kAlphaNumericChar = 0xA3;
inline constexpr unsigned char kBlankChar = 0xDF;
inline constexpr unsigned char kNonBlankChar = 0xD8;

class CharClasses {
 public:
  CharClasses(char decimal_separator, char thousand_separator);

  // True when `c` is one of the five pattern characters.
  bool IsPlaceholder(unsigned char c) const { return class_of_[c] != 0; }
  // Whether the pattern character `placeholder` accepts `c` in a trap line.
  bool InPattern(unsigned char placeholder, unsigned char c) const {
    return (pattern_members_[c] & class_of_[placeholder]) != 0;
  }
  // Whether the pattern character `placeholder` takes `c` in a string format mask; the Numeric
  // class there also takes signs and exponent letters.
  bool InMask(unsigned char placeholder, unsigned char c) const {
    return (mask_members_[c] & class_of_[placeholder]) != 0;
  }

  char decimal_separator() const { return decimal_; }
  char thousand_separator() const { return thousand_; }

 private:
  uint8_t class_of_[256] = {};         // placeholder byte -> its class bit, 0 for other bytes
  uint8_t pattern_members_[256] = {};  // byte -> the class bits it belongs to in trap lines
  uint8_t mask_members_[256] = {};     // byte -> the class bits it belongs to in masks
  char decimal_;
  char thousand_;
};

// The classes for the current process-wide separators, built again whenever they change.
// The reference stays valid for the whole process.
const CharClasses& CurrentCharClasses();

}  // namespace vexlode
