/*
 * Reads numbers written with the process-wide separators and formats numbers by a field's numeric
 * format. A format text is parsed into a FormatSpec once per thread and kept until a different
 * text comes. FormatNumberValue tries the floating conversions first and falls back to the number
 * truncated to an integer. Floating values are turned into their shortest round-trip decimal
 * digits, which are rounded as text. The digits are then grouped, joined with the decimal
 * separator or laid out in the locale's money style, and finally padded to the width with the
 * literal suffix after them.
 */
#include "extract/number_format.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>

#include "project/project.h"
#include "util/separators.h"

namespace vexlode {

namespace {

// Longest width or precision a numeric format may ask for; larger ones make it unusable.
constexpr int kMaxFormatNumber = 99999;
// Floating conversions never show more digits than a double can carry meaningfully.
constexpr int kMaxDigits = 18;

// A width or precision of -1 means the format gave none. A "." with no digits after it sets
// precision to 0.
struct FormatSpec {
  bool left_align = false;
  int width = -1;
  int precision = -1;
  char conversion = 0;  // lower case
  std::string suffix;   // literal text after the conversion, "%%" already made "%"
};

// Reads the digits at `i` into `number` and moves `i` past them. Returns false when there is no
// digit, or when the value exceeds kMaxFormatNumber; `i` then stops inside the number. For "123f"
// it leaves number 123 and `i` at the "f".
bool ReadNumber(std::string_view text, size_t& i, int& number) {
  const size_t begin = i;
  long long value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i] - '0');
    if (value > kMaxFormatNumber) return false;
    ++i;
  }
  number = static_cast<int>(value);
  return i > begin;
}

// Reads the parts in a fixed order: "-", width, "." and precision, the letter, then the suffix.
// "-8.2f kg" gives left_align, width 8, precision 2, conversion 'f' and suffix " kg". Any other
// character where the letter belongs makes the format unusable.
bool ParseSpec(std::string_view num_format, FormatSpec& spec) {
  size_t i = 0;
  if (i < num_format.size() && num_format[i] == '-') {
    spec.left_align = true;
    ++i;
  }
  int number = 0;
  if (i < num_format.size() && num_format[i] >= '0' && num_format[i] <= '9') {
    if (!ReadNumber(num_format, i, number)) return false;
    spec.width = number;
  }
  if (i < num_format.size() && num_format[i] == '.') {
    ++i;
    spec.precision = 0;
    if (i < num_format.size() && num_format[i] >= '0' && num_format[i] <= '9') {
      if (!ReadNumber(num_format, i, number)) return false;
      spec.precision = number;
    }
  }
  // An empty format, or one that ends before its letter ("8.2"), is unusable.
  if (i >= num_format.size()) return false;
  char letter = num_format[i++];
  // Folding to lower case means "8X" and "8x" both give conversion 'x'.
  if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
  switch (letter) {
    case 'f':
    case 'n':
    case 'm':
    case 'e':
    case 'g':
    case 'd':
    case 'x':
      spec.conversion = letter;
      break;
    default:
      return false;
  }
  for (; i < num_format.size(); ++i) {
    if (num_format[i] == '%') {
      // A second conversion would need a second number.
      if (i + 1 < num_format.size() && num_format[i + 1] == '%') {
        spec.suffix.push_back('%');
        ++i;
        continue;
      }
      return false;
    }
    spec.suffix.push_back(num_format[i]);
  }
  return true;
}

// A field's format is read once per value of a run; the last one read is kept, so that a run
// over millions of values parses each format once.
const FormatSpec* CachedSpec(std::string_view num_format) {
  struct Cache {
    std::string format;
    FormatSpec spec;
    bool usable = false;
    bool filled = false;
  };
  // Being thread-local, this cache lets readers on several threads each keep their own last format
  // without locking. `filled` makes the first call parse whatever text it gets. The returned
  // pointer points into this cache, so it is only valid until the same thread asks for a different
  // format.
  static thread_local Cache cache;
  if (!cache.filled || cache.format != num_format) {
    cache.format.assign(num_format);
    cache.spec = FormatSpec();
    cache.usable = ParseSpec(num_format, cache.spec);
    cache.filled = true;
  }
  return cache.usable ? &cache.spec : nullptr;
}

// Pads with spaces up to the width: on the right for "-", on the left otherwise. The suffix is
// appended after padding and is not counted in the width, so width 6 and "3.14" give "  3.14".
void ApplyWidth(const FormatSpec& spec, std::string& text) {
  if (spec.width > 0 && text.size() < static_cast<size_t>(spec.width)) {
    const size_t fill = static_cast<size_t>(spec.width) - text.size();
    if (spec.left_align) {
      text.append(fill, ' ');
    } else {
      text.insert(0, fill, ' ');
    }
  }
  text += spec.suffix;
}

// Rounds the decimal digit string `digits` (no point, no sign) to its first `keep` digits, halves
// away from zero. Returns true when a carry ran out of the front ("999" -> "1000").
bool RoundDigits(std::string& digits, size_t keep) {
  // Fewer digits than `keep` are padded with zeros, so "5" kept to 3 gives "500".
  if (digits.size() <= keep) {
    digits.append(keep - digits.size(), '0');
    return false;
  }
  // Only the first dropped digit decides: "2675" kept to 3 looks at "5" and gives "268". With
  // `keep` 0, a round-up carries out at once and gives "1".
  const bool up = digits[keep] >= '5';
  digits.resize(keep);
  if (!up) return false;
  for (size_t i = keep; i-- > 0;) {
    if (digits[i] == '9') {
      digits[i] = '0';
    } else {
      ++digits[i];
      return false;
    }
  }
  digits.insert(digits.begin(), '1');
  return true;
}

// The shortest decimal digits that read back as |x| (no leading zeros, "0" for zero) and the
// decimal exponent of the first digit. Rounding works on these digits, so a value is rounded
// as it is written ("2.675" gives 2.68 with two decimals), halves away from zero.
void ShortestDigits(double ax, std::string& digits, int& exponent) {
  char buffer[64];
  // With no precision given, the scientific form of to_chars is the shortest text that reads back
  // as the same double, such as "2.675e+00" or "1e-05".
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, ax, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
  const size_t e = text.find('e');
  digits.clear();
  for (size_t i = 0; i < e; ++i) {
    if (text[i] != '.') digits.push_back(text[i]);
  }
  exponent = 0;
  // from_chars does not accept a leading "+", so it is skipped. "2.675e+00" gives digits "2675"
  // and exponent 0.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  exponent);
}

constexpr uint64_t kPowersOfTen[] = {1ULL,
                                     10ULL,
                                     100ULL,
                                     1000ULL,
                                     10000ULL,
                                     100000ULL,
                                     1000000ULL,
                                     10000000ULL,
                                     100000000ULL,
                                     1000000000ULL,
                                     10000000000ULL,
                                     100000000000ULL,
                                     1000000000000ULL,
                                     10000000000000ULL,
                                     100000000000000ULL,
                                     1000000000000000ULL,
                                     10000000000000000ULL,
                                     100000000000000000ULL,
                                     1000000000000000000ULL};

void AppendUnsigned(std::string& text, uint64_t value, size_t min_digits) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  const size_t length = static_cast<size_t>(result.ptr - buffer);
  if (length < min_digits) text.append(min_digits - length, '0');
  text.append(buffer, length);
}

// The common case of FixedDigits in integer arithmetic: the shortest digits as one integer,
// scaled to `decimals` places with halves rounded away from zero. False when the number is too
// large for that.
bool FastFixedDigits(double ax, int decimals, std::string& integer_part, std::string& fraction) {
  // Below 1e15 and with at most 9 decimals, the scaled value stays far below 2^64. Larger cases
  // take the string route in FixedDigits.
  if (ax >= 1e15 || decimals > 9) return false;
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, ax, std::chars_format::scientific);
  uint64_t mantissa = 0;
  int digit_count = 0;
  const char* p = buffer;
  for (; p < result.ptr && *p != 'e'; ++p) {
    if (*p == '.') continue;
    mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
    ++digit_count;
  }
  int exponent = 0;
  std::from_chars(p + (p[1] == '+' ? 2 : 1), result.ptr, exponent);
  // ax = mantissa * 10^(exponent - digit_count + 1); scaled = ax * 10^decimals.
  const int shift = decimals + exponent - digit_count + 1;
  uint64_t scaled;
  if (shift >= 0) {
    if (shift > 18) return false;
    scaled = mantissa * kPowersOfTen[shift];  // exact: no digit is dropped
    if (mantissa != 0 && scaled / kPowersOfTen[shift] != mantissa) return false;
  } else if (-shift > 18) {
    // A divisor above 10^18 is more than twice any mantissa of at most 17 shortest digits, so the
    // value rounds to 0.
    scaled = 0;
  } else {
    const uint64_t divisor = kPowersOfTen[-shift];
    scaled = mantissa / divisor;
    // A remainder of at least half the divisor rounds up. Because the mantissa is a magnitude,
    // this rounds halves away from zero.
    if (mantissa % divisor >= divisor / 2) ++scaled;
  }
  const uint64_t unit = kPowersOfTen[decimals];
  integer_part.clear();
  AppendUnsigned(integer_part, scaled / unit, 1);
  fraction.clear();
  // The fraction is zero-padded to the full count: 0.05 with 2 decimals gives "0" and "05".
  if (decimals > 0) AppendUnsigned(fraction, scaled % unit, static_cast<size_t>(decimals));
  return true;
}

// |x| in fixed point with `decimals` digits after the point.
void FixedDigits(double ax, int decimals, std::string& integer_part, std::string& fraction) {
  if (FastFixedDigits(ax, decimals, integer_part, fraction)) return;
  std::string digits;
  int exponent = 0;
  ShortestDigits(ax, digits, exponent);
  // int_length is the number of digits before the point. For 0.00123, the digits are "123" and the
  // exponent is -3, so int_length is -2.
  int int_length = exponent + 1;
  if (int_length <= 0) {
    // Leading zeros put the point after the first digit: "123" becomes "000123" with int_length 1,
    // and 4 decimals then keep "00012".
    digits.insert(0, static_cast<size_t>(1 - int_length), '0');
    int_length = 1;
  } else if (static_cast<size_t>(int_length) > digits.size()) {
    // A value written with fewer digits than its integer part (1e20 as "1") gets zeros up to the
    // point.
    digits.append(static_cast<size_t>(int_length) - digits.size(), '0');
  }
  // A carry out of the front adds one integer digit: "9996" with int_length 1 and 2 decimals
  // becomes "1000", split into "10" and "00".
  if (RoundDigits(digits, static_cast<size_t>(int_length) + static_cast<size_t>(decimals))) {
    ++int_length;
  }
  integer_part.assign(digits, 0, static_cast<size_t>(int_length));
  fraction.assign(digits, static_cast<size_t>(int_length), std::string::npos);
}

// |x| as `significant` digits d0 d1 ... and the decimal exponent of d0.
void ScientificDigits(double ax, int significant, std::string& digits, int& exponent) {
  ShortestDigits(ax, digits, exponent);
  // A carry yields one digit too many ("9995" to 3 gives "1000"), so the last zero is dropped and
  // the exponent rises. Thus 9.995 gives "100" with exponent 1.
  if (RoundDigits(digits, static_cast<size_t>(significant))) {
    digits.pop_back();
    ++exponent;
  }
  if (ax == 0) exponent = 0;
}

bool AllZero(std::string_view digits) { return digits.find_first_not_of('0') == std::string::npos; }

// Puts the process thousand separator before each digit that has a multiple of three digits after
// it. With ",", "1234567" becomes "1,234,567".
void Group(std::string& integer_part) {
  const char separator = ThousandSeparator();
  std::string grouped;
  grouped.reserve(integer_part.size() + integer_part.size() / 3);
  const size_t n = integer_part.size();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) grouped.push_back(separator);
    grouped.push_back(integer_part[i]);
  }
  integer_part.swap(grouped);
}

std::string JoinFixed(const std::string& integer_part, const std::string& fraction) {
  std::string text = integer_part;
  if (!fraction.empty()) {
    text.push_back(DecimalSeparator());
    text += fraction;
  }
  return text;
}

// Always writes a sign and at least three digits: -5 gives "E-005" and 12 gives "E+012".
std::string Exponent(int exponent) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "E%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return buffer;
}

// The money conventions of LC_MONETARY, with the en-US ones where the locale defines none.
struct MoneyStyle {
  std::string symbol = "$";
  bool precedes = true;
  bool space = false;
  bool negative_precedes = true;
  bool negative_space = false;
  int negative_sign_position = 1;
  int digits = 2;
};

MoneyStyle CurrentMoneyStyle() {
  MoneyStyle style;
  const std::lconv* conv = std::localeconv();
  // Without a currency symbol, every default is kept, even fields the locale does set.
  if (conv == nullptr || conv->currency_symbol == nullptr || conv->currency_symbol[0] == '\0') {
    return style;
  }
  style.symbol = conv->currency_symbol;
  // CHAR_MAX in lconv means "not given", so the default stays for that field. The negative layout
  // starts as a copy of the positive one.
  if (conv->p_cs_precedes != CHAR_MAX) style.precedes = conv->p_cs_precedes == 1;
  if (conv->p_sep_by_space != CHAR_MAX) style.space = conv->p_sep_by_space == 1;
  style.negative_precedes = style.precedes;
  style.negative_space = style.space;
  if (conv->n_cs_precedes != CHAR_MAX) style.negative_precedes = conv->n_cs_precedes == 1;
  if (conv->n_sep_by_space != CHAR_MAX) style.negative_space = conv->n_sep_by_space == 1;
  if (conv->n_sign_posn != CHAR_MAX) style.negative_sign_position = conv->n_sign_posn;
  if (conv->frac_digits != CHAR_MAX) style.digits = conv->frac_digits;
  return style;
}

std::string Money(const std::string& quantity, bool negative, const MoneyStyle& style) {
  const bool precedes = negative ? style.negative_precedes : style.precedes;
  const std::string gap = (negative ? style.negative_space : style.space) ? " " : "";
  if (!negative) return precedes ? style.symbol + gap + quantity : quantity + gap + style.symbol;
  // The codes are those of lconv n_sign_posn: 0 parentheses, 1 sign first, 2 sign last, 3 sign
  // just before the symbol, 4 just after it; other codes act as 1. With "$" first and no space,
  // -1234.5 gives "($1,234.50)" for 0.
  switch (style.negative_sign_position) {
    case 0:
      return "(" + (precedes ? style.symbol + gap + quantity : quantity + gap + style.symbol) + ")";
    case 2:
      return (precedes ? style.symbol + gap + quantity : quantity + gap + style.symbol) + "-";
    case 3:
      return precedes ? "-" + style.symbol + gap + quantity : quantity + gap + "-" + style.symbol;
    case 4:
      return precedes ? style.symbol + "-" + gap + quantity : quantity + gap + style.symbol + "-";
    default:
      return "-" + (precedes ? style.symbol + gap + quantity : quantity + gap + style.symbol);
  }
}

// Rounds to `significant` digits and drops trailing zeros. It writes the scientific form when the
// exponent is at least `significant` or below -5, and the fixed form otherwise. 1234.5 gives
// "1234.5", 0.00001 gives "0.00001" and 0.000001 gives "1E-006".
std::string General(double ax, int significant) {
  std::string digits;
  int exponent = 0;
  ScientificDigits(ax, significant, digits, exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  if (ax == 0) return "0";
  if (exponent >= significant || exponent < -5) {
    std::string text(1, digits[0]);
    if (digits.size() > 1) {
      text.push_back(DecimalSeparator());
      text.append(digits, 1, std::string::npos);
    }
    return text + Exponent(exponent);
  }
  std::string integer_part;
  std::string fraction;
  if (exponent >= 0) {
    // A whole number with fewer digits than its integer part gets zeros: "12" with exponent 3
    // becomes "1200".
    if (digits.size() < static_cast<size_t>(exponent) + 1) {
      digits.append(static_cast<size_t>(exponent) + 1 - digits.size(), '0');
    }
    integer_part = digits.substr(0, static_cast<size_t>(exponent) + 1);
    fraction = digits.substr(static_cast<size_t>(exponent) + 1);
  } else {
    integer_part = "0";
    // Zeros after the point come first: "5" with exponent -2 gives "0.05".
    fraction = std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  }
  return JoinFixed(integer_part, fraction);
}

}  // namespace

// Builds a cleaned copy with "." as the point and no separators, so from_chars can read it
// whatever the separators are. Thousands separators are skipped anywhere, even among blanks and
// exponent digits. With "," and ".", " 1,234.50 " copies "1234.50": mantissa 123450 with 2
// fraction digits, giving 123450 / 100 = 1234.5.
bool ParseNumber(std::string_view text, double& value) {
  const char thousand = ThousandSeparator();
  const char decimal = DecimalSeparator();
  // The cleaned number is short in practice; a stack buffer keeps the common case allocation-free.
  char small[128];
  std::string large;
  char* out = small;
  size_t capacity = sizeof small;
  size_t length = 0;
  // Once the stack buffer is full, the text moves to `large`, which then doubles each time it
  // fills.
  auto put = [&](char c) {
    if (length == capacity) {
      if (out == small) large.assign(small, length);
      large.resize(capacity * 2);
      capacity = large.size();
      out = large.data();
    }
    out[length++] = c;
  };

  size_t i = 0;
  const size_t n = text.size();
  auto skip_thousands = [&] {
    while (i < n && text[i] == thousand) ++i;
  };
  // Control bytes and the space count as blanks, but a NUL byte does not, so a NUL makes the text
  // no number.
  auto is_blank = [](char c) { return static_cast<unsigned char>(c) <= ' ' && c != '\0'; };
  auto skip_blanks = [&] {
    for (;;) {
      skip_thousands();
      if (i < n && is_blank(text[i])) {
        ++i;
      } else {
        return;
      }
    }
  };
  skip_blanks();
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  size_t digits = 0;
  size_t fraction_digits = 0;
  uint64_t mantissa = 0;  // exact while digits <= 15
  for (;; ++i) {
    skip_thousands();
    if (i < n && text[i] >= '0' && text[i] <= '9') {
      put(text[i]);
      mantissa = mantissa * 10 + static_cast<uint64_t>(text[i] - '0');
      // Past 19 digits the mantissa could overflow. It is only used with 15 digits or fewer, so
      // its value no longer matters.
      if (++digits > 19) mantissa = 0;
    } else {
      break;
    }
  }
  if (i < n && text[i] == decimal) {
    put('.');
    for (++i;; ++i) {
      skip_thousands();
      if (i < n && text[i] >= '0' && text[i] <= '9') {
        put(text[i]);
        mantissa = mantissa * 10 + static_cast<uint64_t>(text[i] - '0');
        ++fraction_digits;
        if (++digits > 19) mantissa = 0;
      } else {
        break;
      }
    }
  }
  // Digits on either side of the separator count, so ".5" and "5." are numbers, while "-" or "."
  // alone are not.
  if (digits == 0) return false;
  bool has_exponent = false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    has_exponent = true;
    put('e');
    ++i;
    skip_thousands();
    if (i < n && (text[i] == '+' || text[i] == '-')) put(text[i++]);
    size_t exponent_digits = 0;
    for (;; ++i) {
      skip_thousands();
      if (i < n && text[i] >= '0' && text[i] <= '9') {
        put(text[i]);
        ++exponent_digits;
      } else {
        break;
      }
    }
    if (exponent_digits == 0) return false;
  }
  skip_blanks();
  // Any other character left over, as in "12 kg", makes the text no number.
  if (i != n) return false;
  if (!has_exponent && digits <= 15) {
    // Both the digits and the power of ten are exact doubles, so one division rounds correctly.
    static constexpr double kScale[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double exact = static_cast<double>(mantissa) / kScale[fraction_digits];
    value = negative ? -exact : exact;
    return true;
  }
  double parsed = 0;
  // Texts with an exponent or with more than 15 digits are read by from_chars. A value out of
  // range gives an error code, and the text is then rejected.
  auto result = std::from_chars(out, out + length, parsed, std::chars_format::general);
  if (result.ec != std::errc() || result.ptr != out + length) return false;
  value = negative ? -parsed : parsed;
  return true;
}

double TextToNumber(std::string_view text) {
  double value = 0;
  return ParseNumber(text, value) ? value : 0;
}

char NumberFormatConversion(std::string_view num_format) {
  const FormatSpec* spec = CachedSpec(num_format);
  return spec != nullptr ? spec->conversion : 0;
}

// With no precision, "f" expects two decimals, and precision 0 expects no separator at all. With
// "1.2f", "12.50" passes, "012.50" fails for its leading zero, "12.5" for its decimal count and
// "-0.00" for its sign.
bool IsFixedFormatResult(std::string_view num_format, std::string_view value) {
  const FormatSpec* spec = CachedSpec(num_format);
  if (spec == nullptr || spec->conversion != 'f' || !spec->suffix.empty()) return false;
  // The format pads a value shorter than the width, so such a value cannot have come from it.
  if (spec->width > 0 && value.size() < static_cast<size_t>(spec->width)) return false;
  const int decimals = std::min(spec->precision < 0 ? 2 : spec->precision, kMaxDigits);
  size_t i = 0;
  const bool negative = !value.empty() && value[0] == '-';
  if (negative) ++i;
  const size_t integer_begin = i;
  bool nonzero = false;
  while (i < value.size() && value[i] >= '0' && value[i] <= '9') nonzero |= value[i++] != '0';
  const size_t integer_digits = i - integer_begin;
  if (integer_digits == 0) return false;
  if (integer_digits > 1 && value[integer_begin] == '0') return false;  // no leading zeros
  size_t fraction_digits = 0;
  if (decimals > 0) {
    if (i >= value.size() || value[i] != DecimalSeparator()) return false;
    ++i;
    const size_t fraction_begin = i;
    while (i < value.size() && value[i] >= '0' && value[i] <= '9') nonzero |= value[i++] != '0';
    fraction_digits = i - fraction_begin;
    if (fraction_digits != static_cast<size_t>(decimals)) return false;
  }
  if (i != value.size()) return false;
  if (negative && !nonzero) return false;  // the format writes no "-" for a zero
  // Up to 15 digits a double keeps every decimal digit, so reading and writing gives them back.
  return integer_digits + fraction_digits <= 15;
}

// Rounds the digits from ShortestDigits, so halves go away from zero as the value is written:
// 2.675 with "1.2f" gives "2.68". `out` changes only on success, through the final swap.
bool FormatFloat(std::string_view num_format, double x, std::string& out) {
  const FormatSpec* cached = CachedSpec(num_format);
  if (cached == nullptr || !std::isfinite(x)) return false;
  const FormatSpec& spec = *cached;
  // signbit is also true for -0.0. The "-" is written only when the rounded digits are not all
  // zero, so -0.001 with "1.2f" gives "0.00".
  const bool negative = std::signbit(x);
  const double ax = std::fabs(x);
  std::string text;
  switch (spec.conversion) {
    case 'f':
    case 'n': {
      const int decimals = std::min(spec.precision < 0 ? 2 : spec.precision, kMaxDigits);
      std::string integer_part, fraction;
      FixedDigits(ax, decimals, integer_part, fraction);
      const bool zero = AllZero(integer_part) && AllZero(fraction);
      if (spec.conversion == 'n') Group(integer_part);
      if (negative && !zero) text.push_back('-');
      text += integer_part;
      if (!fraction.empty()) {
        text.push_back(DecimalSeparator());
        text += fraction;
      }
      break;
    }
    case 'm': {
      const MoneyStyle style = CurrentMoneyStyle();
      // Without a precision, the locale's frac_digits decide (2 by default). 'm' always groups.
      const int decimals = std::min(spec.precision < 0 ? style.digits : spec.precision, kMaxDigits);
      std::string integer_part, fraction;
      FixedDigits(ax, decimals, integer_part, fraction);
      const bool zero = AllZero(integer_part) && AllZero(fraction);
      Group(integer_part);
      text = Money(JoinFixed(integer_part, fraction), negative && !zero, style);
      break;
    }
    case 'e': {
      // Significant digits default to 15 and are kept between 1 and 18. 1234.5 with ".3e" keeps
      // "123", since the next digit 4 does not round up, and gives "1.23E+003".
      const int significant = std::clamp(spec.precision < 0 ? 15 : spec.precision, 1, kMaxDigits);
      std::string digits;
      int exponent = 0;
      ScientificDigits(ax, significant, digits, exponent);
      text = negative && !AllZero(digits) ? "-" : "";
      text.push_back(digits[0]);
      if (digits.size() > 1) {
        text.push_back(DecimalSeparator());
        text.append(digits, 1, std::string::npos);
      }
      text += Exponent(exponent);
      break;
    }
    case 'g': {
      const int significant = std::clamp(spec.precision < 0 ? 15 : spec.precision, 1, kMaxDigits);
      text = General(ax, significant);
      if (negative && text != "0") text.insert(0, "-");
      break;
    }
    default:
      return false;
  }
  ApplyWidth(spec, text);
  out.swap(text);
  return true;
}

// 'd' writes the magnitude, zero-pads it to the precision, then adds "-", so "5.3d" and -7 give "
// -007". Hex digits are upper case whichever letter case the format uses, so -1 gives
// "FFFFFFFFFFFFFFFF".
bool FormatInteger(std::string_view num_format, int64_t x, std::string& out) {
  const FormatSpec* cached = CachedSpec(num_format);
  if (cached == nullptr) return false;
  const FormatSpec& spec = *cached;
  char buffer[32];
  std::string text;
  if (spec.conversion == 'd') {
    // Computing -(x + 1) + 1 avoids negating INT64_MIN: it gives 2^63 as an unsigned value.
    const uint64_t magnitude =
        x < 0 ? static_cast<uint64_t>(-(x + 1)) + 1 : static_cast<uint64_t>(x);
    std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(magnitude));
    text = buffer;
  } else if (spec.conversion == 'x') {
    // Negative numbers show their 64-bit two's complement.
    std::snprintf(buffer, sizeof buffer, "%llX",
                  static_cast<unsigned long long>(static_cast<uint64_t>(x)));
    text = buffer;
  } else {
    return false;
  }
  if (spec.precision > 0 && text.size() < static_cast<size_t>(spec.precision)) {
    text.insert(0, static_cast<size_t>(spec.precision) - text.size(), '0');
  }
  if (spec.conversion == 'd' && x < 0) text.insert(0, "-");
  ApplyWidth(spec, text);
  out.swap(text);
  return true;
}

bool FormatNumberValue(std::string_view num_format, double x, std::string& out) {
  if (FormatFloat(num_format, x, out)) return true;
  // An integer conversion ("8X") takes no floating value; it gets the number cut to an integer.
  const double truncated = std::trunc(x);
  // The bounds are -2^63 and 2^63, so the cast to int64_t is defined; NaN and infinities fail both
  // tests and give false. "8X" with 255.9 truncates to 255 and gives "      FF".
  if (truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0) {
    return FormatInteger(num_format, static_cast<int64_t>(truncated), out);
  }
  return false;
}

void FormatNumberInPlace(std::string_view num_format, std::string& value) {
  // A value that is not a number is formatted as 0, so "abc" with "1.2f" gives "0.00". A format
  // that takes neither kind of value leaves the text as it was, because `out` is only swapped on
  // success.
  FormatNumberValue(num_format, TextToNumber(value), value);
}

std::string FormatNumber(const TField& field, std::string_view value) {
  std::string result(value);
  FormatNumberInPlace(field.NumFormat, result);
  return result;
}

}  // namespace vexlode
