// Field extraction: cutting a field's raw value from a trapped line and reformatting it.
//
// The cut takes characters by line and column in column mode and one token in token mode; it
// never reaches past the end of its line. ReformatValue then applies the field's options in a
// fixed order: numeric filter, case, removal, replacement, trimming, left and right parts,
// padding, the table formats (number format, string mask) and last the field's script.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vexlode {

struct TField;
struct TTrap;
struct Workspace;
class LineList;

// `length` characters of `line` from the 0-based column `start` on, fewer where the line ends;
// empty when `start` lies at or past the end. A negative start counts as column 0.
std::string_view CutColumns(std::string_view line, int64_t start, int64_t length);

// The raw value of `field` of `trap` for a match of the trap on line `match_line` at column
// `match_column` (the match result; 1 unless the trap is relative). Lines outside `lines` give
// an empty value.
std::string_view CutFieldValue(const LineList& lines, int64_t match_line, int match_column,
                               const TTrap& trap, const TField& field);

// The field's string format mask applied to `value`: placeholders take the next value character
// they accept (others are dropped), literals are copied; the result ends as soon as either the
// mask or the value runs out.
std::string ApplyMask(const TField& field, std::string_view value);
void ApplyMaskInPlace(std::string_view mask, std::string& value);

// Reformats `value` by the options of `field`, the field at position `field_index` of trap
// `trap` (positions are what the field script sees). The table formats are applied only when the
// project's TableReformat asks for them; the script, when the field names one, has the last word.
void ReformatValueInPlace(Workspace& workspace, const TField& field, std::string& value, int trap,
                          int field_index);
std::string ReformatValue(Workspace& workspace, const TField& field, std::string_view value,
                          int trap, int field_index);

}  // namespace vexlode
