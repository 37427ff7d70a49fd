/*
 * Reads and writes the text and numeric forms of a TvelValue and compares texts without regard to
 * case. A value holds its text as a view that, for text it set itself, points into its own buffer;
 * assignment and SetText keep that view pointing at storage the value holds. ParseNumber tries a
 * fast path for plain decimals first. Any other text is normalised into the point form that
 * from_chars reads, which is how regional decimal and grouping separators are accepted. ValueText,
 * ValueNumber and ValueTruth turn any value kind into a text, a number or a truth for the
 * expression code, and the fold table gives case-insensitive equality and search.
 */
#include "sql/tvel_value.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "util/separators.h"

namespace vexlode {

// Every scalar field is copied whatever the kind, so a value's unused fields follow the source as
// well.
TvelValue& TvelValue::operator=(const TvelValue& other) {
  if (this == &other) return *this;
  kind_ = other.kind_;
  bool_ = other.bool_;
  int_ = other.int_;
  double_ = other.double_;
  // A text held in the other value's own buffer must be copied, or it would dangle with it.
  if (other.kind_ == TvelValueKind::kText && other.text_.data() == other.own_.data() &&
      !other.own_.empty()) {
    own_ = other.own_;
    text_ = own_;
  } else {
    // A text viewing storage outside the other value is shared as it is and stays valid only as
    // long as that storage does; own_ keeps its previous contents.
    text_ = other.text_;
  }
  return *this;
}

// The text is always copied into own_.
void TvelValue::SetText(std::string_view text) {
  kind_ = TvelValueKind::kText;
  // When the source lies inside own_ (a part of the value's own text), it is copied out first and
  // then swapped in, so it is not read from own_ while own_ is being rewritten.
  if (text.data() >= own_.data() && text.data() < own_.data() + own_.size()) {
    std::string copy(text);
    own_.swap(copy);
  } else {
    own_.assign(text.data(), text.size());
  }
  text_ = own_;
}

// Takes the buffer's contents without copying; the caller gets the previous own_ contents back in
// `buffer`.
void TvelValue::SwapInText(std::string& buffer) {
  kind_ = TvelValueKind::kText;
  own_.swap(buffer);
  text_ = own_;
}

namespace {

// Trims spaces only; a tab stays and makes the number parsers fail.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Copies a number text into `buffer` in the form from_chars reads (point, no grouping), checking
// its shape on the way. Returns the length, or 0 when the text is not a number.
size_t NormaliseNumber(std::string_view text, char decimal, char grouping, char* buffer,
                       size_t capacity) {
  size_t n = 0;
  size_t i = 0;
  // The last byte of the buffer is never written, so the output holds at most capacity-1
  // characters.
  auto put = [&](char c) {
    if (n + 1 >= capacity) return false;
    buffer[n++] = c;
    return true;
  };
  // A '-' is kept and a '+' is dropped, because from_chars does not accept a leading '+'.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-' && !put('-')) return 0;
    ++i;
  }
  size_t digits = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      if (!put(c)) return 0;
      ++digits;
    } else if (grouping != 0 && c == grouping && digits > 0) {
      continue;
    } else {
      break;
    }
  }
  // The regional decimal separator is written as '.', and no grouping character is allowed after
  // it.
  if (i < text.size() && text[i] == decimal) {
    if (!put('.')) return 0;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      if (!put(text[i])) return 0;
      ++digits;
    }
  }
  // At least one digit before or after the separator: ".5" passes, while "-" or "," alone does
  // not.
  if (digits == 0) return 0;
  // An exponent needs at least one digit, and 'E' is written as 'e'.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    if (!put('e')) return 0;
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      if (!put(text[i])) return 0;
      ++i;
    }
    size_t exponent_digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      if (!put(text[i])) return 0;
      ++exponent_digits;
    }
    if (exponent_digits == 0) return 0;
  }
  // Anything left over, such as letters, a second separator or an inner blank, means the text is
  // no number.
  if (i != text.size()) return 0;
  return n;
}

// The usual number text, digits with at most one decimal separator among them and a sign
// before, fifteen digits at most: the digits make an integer that a double holds exactly, and
// dividing it by a power of ten a double holds exactly rounds once, to the number's nearest
// double, as from_chars reads it. False for any other text.
bool ParseShortNumber(std::string_view text, char decimal, double& number) {
  // Indexed by the number of decimals, 0 through 15.
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const size_t size = text.size();
  size_t i = 0;
  bool negative = false;
  // The text must not be empty; every caller trims it and checks this first.
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    ++i;
  }
  // More than fifteen digits wrap `digits` around, and are refused below.
  uint64_t digits = 0;
  const size_t whole_from = i;
  for (; i < size && static_cast<unsigned>(text[i] - '0') < 10; ++i)
    digits = digits * 10 + static_cast<uint64_t>(text[i] - '0');
  const size_t whole = i - whole_from;  // digits before the separator
  size_t decimals = 0;
  if (i < size && text[i] == decimal) {
    const size_t from = ++i;
    for (; i < size && static_cast<unsigned>(text[i] - '0') < 10; ++i)
      digits = digits * 10 + static_cast<uint64_t>(text[i] - '0');
    decimals = i - from;
    // A digit on each side of the separator.
    if (decimals == 0) return false;
  }
  // Requiring whole digits sends ".5" to the slower path, which accepts it; more than fifteen
  // digits, an exponent or a grouping character also go there.
  if (i != size || whole == 0 || whole + decimals > 15) return false;
  // "-12.50": digits becomes 1250 and decimals 2, so 1250 / 100 gives 12.5, then -12.5.
  number = static_cast<double>(digits) / kPowers[decimals];
  if (negative) number = -number;
  return true;
}

// A plain decimal is read by the fast path. Anything else is normalised and read by from_chars,
// which must consume it all and give a finite value; "1e999" is out of range and fails.
bool ParseNumber(std::string_view text, char decimal, char grouping, double& number) {
  text = TrimBlanks(text);
  if (text.empty()) return false;
  if (ParseShortNumber(text, decimal, number)) return true;
  char small[128];
  size_t n = NormaliseNumber(text, decimal, grouping, small, sizeof small);
  if (n == 0) {
    // A normalised text is never longer than its input, so a failure on a text under 127
    // characters comes from its shape and not from the buffer filling up.
    if (text.size() < sizeof small - 1) return false;
    // A very long number text: normalise it on the heap, rare enough not to matter.
    std::string big(text.size() + 2, '\0');
    n = NormaliseNumber(text, decimal, grouping, big.data(), big.size());
    if (n == 0) return false;
    auto result = std::from_chars(big.data(), big.data() + n, number);
    return result.ec == std::errc() && result.ptr == big.data() + n && std::isfinite(number);
  }
  auto result = std::from_chars(small, small + n, number);
  return result.ec == std::errc() && result.ptr == small + n && std::isfinite(number);
}

// Uses the shorter of fixed and scientific form with 15 significant digits: 0.1 + 0.2 gives "0.3"
// and 1e20 gives "1e+20". Only the point in the newly appended part is replaced; earlier text in
// `out` stays as it was.
void AppendDoubleWith(double number, char decimal, std::string& out) {
  char buffer[64];
  auto result =
      std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 15);
  size_t start = out.size();
  out.append(buffer, result.ptr);
  if (decimal != '.') {
    for (size_t i = start; i < out.size(); ++i) {
      if (out[i] == '.') out[i] = decimal;
    }
  }
}

// Every byte starts out mapping to itself, and only the entries set below are rewritten. Built
// once at static initialisation and only read after that.
struct FoldTable {
  unsigned char map[256];
  FoldTable() {
    for (int c = 0; c < 256; ++c) map[c] = static_cast<unsigned char>(c);
    // ASCII lower-case letters map to their upper-case letters.
    for (int c = 'a'; c <= 'z'; ++c) map[c] = static_cast<unsigned char>(c - 32);
    for (int c = 0xE0; c <= 0xFE; ++c) {
      if (c != 0xF7) map[c] = static_cast<unsigned char>(c - 32);
    }
    map[0x9A] = 0x8A;
    map[0x9C] = 0x8C;
    map[0x9E] = 0x8E;
    map[0xFF] = 0x9F;
  }
};
const FoldTable kFold;

}  // namespace

// The separators come from the regional settings. When both are the same character, grouping is
// turned off and the character is read as the decimal separator.
bool ParseRegionalNumber(std::string_view text, double& number) {
  char decimal = DecimalSeparator();
  char grouping = ThousandSeparator();
  if (grouping == decimal) grouping = 0;
  return ParseNumber(text, decimal, grouping, number);
}

// A point decimal with no grouping, so "1,000" is no number here.
bool ParsePointNumber(std::string_view text, double& number) {
  return ParseNumber(text, '.', 0, number);
}

// Fast path only: no exponent and no grouping, with a digit on each side of any point.
bool ParseShortPointNumber(std::string_view text, double& number) {
  text = TrimBlanks(text);
  return !text.empty() && ParseShortNumber(text, '.', number);
}

// An unreadable text gives 0, the same result as "0".
double PointNumberOrZero(std::string_view text) {
  double number;
  return ParsePointNumber(text, number) ? number : 0.0;
}

// The '+' is removed because from_chars does not accept it. Only values that fit 32 bits pass,
// although the result is 64 bits wide, and "3.0" fails because from_chars stops at the point.
bool ParseInteger(std::string_view text, int64_t& number) {
  text = TrimBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto result = std::from_chars(text.data(), text.data() + text.size(), number);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() &&
         number >= INT32_MIN && number <= INT32_MAX;
}

void AppendDouble(double number, std::string& out) {
  AppendDoubleWith(number, DecimalSeparator(), out);
}

void AppendDoublePoint(double number, std::string& out) { AppendDoubleWith(number, '.', out); }

// The view may point into `scratch` or into the value, so it is valid only until either one
// changes. Null gives no text; a double is written with the regional separator.
bool ValueText(const TvelValue& value, std::string& scratch, std::string_view& text) {
  switch (value.kind()) {
    case TvelValueKind::kNull:
      return false;
    case TvelValueKind::kText:
      text = value.TextView();
      return true;
    case TvelValueKind::kBool:
      text = value.AsBool() ? kTrueText : kFalseText;
      return true;
    case TvelValueKind::kInt: {
      char buffer[16];
      auto result = std::to_chars(buffer, buffer + sizeof buffer, value.AsInt());
      scratch.assign(buffer, result.ptr);
      text = scratch;
      return true;
    }
    case TvelValueKind::kDouble:
      scratch.clear();
      AppendDouble(value.AsDouble(), scratch);
      text = scratch;
      return true;
  }
  return false;
}

// `is_int` and `integer` are set only for bools and ints. A text is read the regional way and
// leaves `integer` untouched, with `is_int` false even for "12".
bool ValueNumber(const TvelValue& value, double& number, bool& is_int, int32_t& integer) {
  switch (value.kind()) {
    case TvelValueKind::kNull:
      return false;
    case TvelValueKind::kBool:
      // A true value is all bits set, which is what makes not and the bitwise operators agree.
      is_int = true;
      integer = value.AsBool() ? -1 : 0;
      number = integer;
      return true;
    case TvelValueKind::kInt:
      is_int = true;
      integer = value.AsInt();
      number = integer;
      return true;
    case TvelValueKind::kDouble:
      is_int = false;
      number = value.AsDouble();
      return true;
    case TvelValueKind::kText:
      is_int = false;
      return ParseRegionalNumber(value.TextView(), number);
  }
  return false;
}

// A text is trimmed, compared to the true and false texts without regard to case, then read as a
// number where any non-zero value is true: " 0 " is false, "2" is true and "yes" has no truth.
bool ValueTruth(const TvelValue& value, bool& truth) {
  switch (value.kind()) {
    case TvelValueKind::kNull:
      return false;
    case TvelValueKind::kBool:
      truth = value.AsBool();
      return true;
    case TvelValueKind::kInt:
      truth = value.AsInt() != 0;
      return true;
    case TvelValueKind::kDouble:
      truth = value.AsDouble() != 0;
      return true;
    case TvelValueKind::kText: {
      std::string_view text = TrimBlanks(value.TextView());
      if (EqualsFolded(text, kTrueText)) {
        truth = true;
        return true;
      }
      if (EqualsFolded(text, kFalseText)) {
        truth = false;
        return true;
      }
      double number;
      if (!ParseRegionalNumber(text, number)) return false;
      truth = number != 0;
      return true;
    }
  }
  return false;
}

unsigned char FoldLatin1(unsigned char c) { return kFold.map[c]; }

// Lengths must match first, since folding maps each byte to exactly one byte.
bool EqualsFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (kFold.map[static_cast<unsigned char>(a[i])] != kFold.map[static_cast<unsigned char>(b[i])])
      return false;
  }
  return true;
}

// An empty needle is found at 0 and a needle longer than the haystack is never found. The folded
// first byte filters the candidate positions before the full comparison.
size_t FindFolded(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return 0;
  if (needle.size() > haystack.size()) return std::string_view::npos;
  const unsigned char first = kFold.map[static_cast<unsigned char>(needle[0])];
  for (size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
    if (kFold.map[static_cast<unsigned char>(haystack[i])] != first) continue;
    if (EqualsFolded(haystack.substr(i, needle.size()), needle)) return i;
  }
  return std::string_view::npos;
}

}  // namespace vexlode
