// The tools of the band editors: which tokens the popup offers and how wide a field token is
// inserted, the alignment and size buttons that re-pad the token at the caret, the ranges the
// editors highlight, their heights in lines and the caret position they show.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexlode {

struct TProject;
class DataTable;

// The report tokens the popup offers after the field tokens, from "<%PageNo>" to "<%count>".
const std::vector<std::string>& ReportTokenList();
// One "<name>" caption per field of every trap, in project order (repeated names repeat).
std::vector<std::string> FieldTokenCaptions(const TProject& project);

// The text a chosen popup caption inserts. A project field's name is padded with blanks to the
// longest value of its column in `table` (to the name's own length when the column is missing or
// holds only empty values) and wrapped in "<" and ">"; any other caption is inserted as it reads.
std::string TokenInsertionText(const TProject& project, const DataTable& table,
                               std::string_view caption);

// The token around the caret: the caret stands after at least one character of its inner text
// and before its ">".
struct TokenSpan {
  size_t start = 0;   // position of "<"
  size_t width = 0;   // characters from "<" to ">" inclusive
  std::string inner;  // the text between the brackets, trimmed of blanks
};
std::optional<TokenSpan> TokenAtCaret(std::string_view text, size_t caret);

enum class TokenShaping { kLeft = 0, kCenter = 1, kRight = 2, kSetSize = 3 };
// The re-padded token, brackets included. The alignments keep the token's width; kSetSize pads
// the name to `new_size` - 2 when it is shorter, and leaves it trimmed otherwise (also when
// `new_size` is missing because the size box was cancelled or held no number).
std::string ShapeToken(const TokenSpan& token, TokenShaping shaping,
                       std::optional<int> new_size = std::nullopt);

// The ranges (start, length) between each "<" and the next ">", brackets excluded.
std::vector<std::pair<size_t, size_t>> TokenHighlightRanges(std::string_view text);

// The lines a band editor shows: the text's lines (CR LF, CR or LF ending each), one more when the
// text ends with a line break, and one for an empty text.
int BandLineCount(std::string_view text);

// "X: column, Y: line" for the caret at `caret`, both counted from 1.
std::string CaretPositionText(std::string_view text, size_t caret);

}  // namespace vexlode
