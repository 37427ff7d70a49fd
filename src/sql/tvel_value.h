// The dynamic value of the SQL engine and the number conversions the engine shares.
//
// A value is Null, a truth value, a 32-bit integer, a double or a text. Column values are texts
// that the value only refers to (no copy is made while a row is evaluated); computed texts live in
// the value's own buffer, whose capacity is kept from one evaluation to the next so that
// evaluating a row does not allocate once the buffers have grown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vexlode {

enum class TvelValueKind : uint8_t { kNull, kBool, kInt, kDouble, kText };

class TvelValue {
 public:
  TvelValue() = default;
  TvelValue(const TvelValue& other) { *this = other; }
  TvelValue& operator=(const TvelValue& other);

  static TvelValue Text(std::string_view text) {
    TvelValue value;
    value.SetText(text);
    return value;
  }
  static TvelValue Number(double number) {
    TvelValue value;
    value.SetDouble(number);
    return value;
  }

  TvelValueKind kind() const { return kind_; }
  bool IsNull() const { return kind_ == TvelValueKind::kNull; }
  bool IsText() const { return kind_ == TvelValueKind::kText; }
  bool IsNumber() const { return kind_ == TvelValueKind::kInt || kind_ == TvelValueKind::kDouble; }

  bool AsBool() const { return bool_; }
  int32_t AsInt() const { return int_; }
  double AsDouble() const { return kind_ == TvelValueKind::kInt ? int_ : double_; }
  // The text of a kText value (whatever it refers to, or its own copy).
  std::string_view TextView() const { return text_; }

  void SetNull() { kind_ = TvelValueKind::kNull; }
  void SetBool(bool b) {
    kind_ = TvelValueKind::kBool;
    bool_ = b;
  }
  void SetInt(int32_t i) {
    kind_ = TvelValueKind::kInt;
    int_ = i;
  }
  void SetDouble(double d) {
    kind_ = TvelValueKind::kDouble;
    double_ = d;
  }
  // Copies the text into the value's own buffer.
  void SetText(std::string_view text);
  // Refers to text owned elsewhere; the caller keeps it alive while the value is used.
  void SetTextRef(std::string_view text) {
    kind_ = TvelValueKind::kText;
    text_ = text;
  }
  // Takes `buffer`'s content as the value's text by swapping buffers, so both keep capacity.
  void SwapInText(std::string& buffer);

 private:
  TvelValueKind kind_ = TvelValueKind::kNull;
  bool bool_ = false;
  int32_t int_ = 0;
  double double_ = 0;
  std::string_view text_;
  std::string own_;
};

// Texts of truth values when they end up in a column.
inline constexpr std::string_view kTrueText = "True";
inline constexpr std::string_view kFalseText = "False";

// Reads a number the way operators do: the process's decimal separator, thousands separators
// allowed in the integer part, blanks around, optional sign and exponent.
bool ParseRegionalNumber(std::string_view text, double& number);
// Reads a number with the point as decimal separator and no thousands separators: the explicit
// conversions and the number literals.
bool ParsePointNumber(std::string_view text, double& number);
// ParsePointNumber, or 0 when the text is not a number (sorting and aggregates).
double PointNumberOrZero(std::string_view text);
// Reads the usual number text (blanks around, a sign, at most fifteen digits with at most one
// point among them) as ParsePointNumber does, and as ParseRegionalNumber does where the decimal
// separator is the point (neither uses the thousands separator on such a text): a number read once
// serves both. False for any other text, which those two read their own ways.
bool ParseShortPointNumber(std::string_view text, double& number);
// Reads an integer (optional sign, blanks around); false when the text is not one or out of range.
bool ParseInteger(std::string_view text, int64_t& number);

// Shortest general form, at most 15 significant digits, with the process's decimal separator.
void AppendDouble(double number, std::string& out);
// As AppendDouble but always with the point (aggregates, which read back with the point).
void AppendDoublePoint(double number, std::string& out);

// The text form of any value but Null (false for Null, which has none). `scratch` receives the
// text of non-text values; the returned view is valid while `value` and `scratch` are.
bool ValueText(const TvelValue& value, std::string& scratch, std::string_view& text);

// The value as a number (texts read the regional way); false when it cannot become one.
bool ValueNumber(const TvelValue& value, double& number, bool& is_int, int32_t& integer);

// The value as a truth value: truth values, numbers (non-zero is true), the texts True and False
// in any case and numeric texts. False when it is none of them (Null included).
bool ValueTruth(const TvelValue& value, bool& truth);

// Upper-case folding of the ANSI Latin-1 letters, for the case-insensitive text operations.
unsigned char FoldLatin1(unsigned char c);
bool EqualsFolded(std::string_view a, std::string_view b);
// Position of `needle` in `haystack` ignoring case (Latin-1), or npos. An empty needle is at 0.
size_t FindFolded(std::string_view haystack, std::string_view needle);

}  // namespace vexlode
