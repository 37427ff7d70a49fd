// Numbers in field values: reading a text as a number and formatting a number by a field's
// numeric format ("1.2f", "n", "m", "e", "8X" ...).
//
// Both follow the process-wide number separators, which change once the SQL engine exists.
// A numeric format is the text after a "%": optional "-" (left-align), optional width, optional
// "." and precision, one conversion letter (f n m e g d x, either case) and, after it, literal
// text in which "%%" stands for "%".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vexlode {

struct TField;

// Reads `text` as a decimal number after deleting every thousands separator: surrounding blanks,
// a sign, a fraction with the decimal separator and an exponent are allowed. Returns false (and
// leaves `value` alone) when the text is not such a number.
bool ParseNumber(std::string_view text, double& value);
// As ParseNumber, with 0 for a text that is not a number.
double TextToNumber(std::string_view text);

// Formats `x` with the floating conversions (f n m e g) of `num_format`; false when the format
// has another conversion or cannot be read. Rounds halves away from zero.
bool FormatFloat(std::string_view num_format, double x, std::string& out);
// Formats `x` with the integer conversions (d x) of `num_format`; false otherwise.
bool FormatInteger(std::string_view num_format, int64_t x, std::string& out);

// True when `value` is exactly what formatting it with `num_format` would give, told from its
// shape alone: a plain fixed-point format ("1.2f") and a value of at most 15 digits written the
// way that format writes. Lets a pass over millions of formatted values skip the round trip.
bool IsFixedFormatResult(std::string_view num_format, std::string_view value);

// The conversion letter of `num_format`, lower-cased, or 0 when the format cannot be read.
char NumberFormatConversion(std::string_view num_format);

// Formats the number `x` with `num_format` as a floating value or, when the format takes none,
// cut to an integer. False (and `out` unchanged) when the format takes neither.
bool FormatNumberValue(std::string_view num_format, double x, std::string& out);

// Formats `value` with `num_format`: the value is read with TextToNumber, formatted as a
// floating value, or, when the format takes none, truncated to an integer and formatted as
// that. A format that takes neither leaves the value unchanged.
void FormatNumberInPlace(std::string_view num_format, std::string& value);
// The same with the field's NumFormat.
std::string FormatNumber(const TField& field, std::string_view value);

}  // namespace vexlode
