/*
 * Works out the text that band editors insert, find, re-pad and measure, using plain character
 * scans. The popup's captions come from the fixed report token list and from each trap's fields. A
 * chosen field caption is padded using the data table's values. TokenAtCaret returns a span whose
 * width and trimmed inner text ShapeToken uses to rebuild the same token. The other functions find
 * bracket pairs, count lines with CR LF taken as one break, and turn a caret offset into a column
 * and line.
 */
#include "report/band_tools.h"

#include <algorithm>

#include "project/project.h"
#include "table/data_table.h"
#include "util/text_utils.h"

namespace vexlode {

const std::vector<std::string>& ReportTokenList() {
  // Built on the first call only, so the returned reference stays valid for the rest of the
  // program.
  static const std::vector<std::string> list = {
      "<%PageNo>",         "<%Date>",           "<%Time>",  "<%DateTime>",
      "<%ReportName>",     "<%Filename>",       "<%RecNo>", "<%RecCount>",
      "<%sum(fieldname)>", "<%avg(fieldname)>", "<%count>",
  };
  return list;
}

std::vector<std::string> FieldTokenCaptions(const TProject& project) {
  std::vector<std::string> captions;
  for (int t = 0; t < project.TrapCount; ++t) {
    const TTrap& trap = project.Traps[static_cast<size_t>(t)];
    for (int f = 0; f < trap.FieldCount; ++f) {
      captions.push_back("<" + trap.Fields[static_cast<size_t>(f)].FieldName + ">");
    }
  }
  return captions;
}

std::string TokenInsertionText(const TProject& project, const DataTable& table,
                               std::string_view caption) {
  std::string name(caption);
  if (!name.empty() && name[0] == '<')
    name = name.size() >= 2 ? name.substr(1, name.size() - 2) : "";
  // A caption that names no project field, such as "<%PageNo>", is inserted as it reads.
  if (FindField(project, name) == nullptr) return std::string(caption);
  size_t width = 0;
  if (int column = table.FindColumn(name); column >= 0) {
    for (size_t row = 0; row < table.RowCount(); ++row) {
      width = std::max(width, table.Value(row, column).size());
    }
  }
  // Example: column values "ab" and "abcdef" give width 6, so "Name" becomes "<Name  >".
  if (width == 0) width = name.size();
  PadRight(name, ' ', static_cast<int>(width));
  return "<" + name + ">";
}

std::optional<TokenSpan> TokenAtCaret(std::string_view text, size_t caret) {
  if (caret == 0 || caret > text.size()) return std::nullopt;
  size_t open = std::string_view::npos;
  // Scans backwards from the character just before the caret; a ">" met first means the caret is
  // outside any token.
  for (size_t i = caret; i-- > 0;) {
    if (text[i] == '>') return std::nullopt;
    if (text[i] == '<') {
      open = i;
      break;
    }
  }
  if (open == std::string_view::npos) return std::nullopt;
  size_t close = std::string_view::npos;
  // Starts at caret - 1, which is the "<" itself when the caret stands right after it, so that
  // case yields nothing. In "<ab>", carets 2 and 3 give start 0 and width 4; carets 1 and 4 give
  // none.
  for (size_t i = caret - 1; i < text.size(); ++i) {
    if (text[i] == '<') return std::nullopt;
    if (text[i] == '>') {
      close = i;
      break;
    }
  }
  if (close == std::string_view::npos) return std::nullopt;
  TokenSpan token;
  token.start = open;
  token.width = close - open + 1;
  std::string_view inner = text.substr(open + 1, close - open - 1);
  size_t first = inner.find_first_not_of(' ');
  token.inner = first == std::string_view::npos
                    ? std::string()
                    : std::string(inner.substr(first, inner.find_last_not_of(' ') - first + 1));
  return token;
}

std::string ShapeToken(const TokenSpan& token, TokenShaping shaping, std::optional<int> new_size) {
  std::string inner = token.inner;
  // The room is the width minus the two brackets, so the alignments keep the token's width: "<
  // ab>" has room 4, and kRight gives "<  ab>" again.
  const int room = static_cast<int>(token.width) - 2;
  switch (shaping) {
    case TokenShaping::kLeft:
      PadRight(inner, ' ', room);
      break;
    case TokenShaping::kCenter:
      PadCenter(inner, ' ', room);
      break;
    case TokenShaping::kRight:
      PadLeft(inner, ' ', room);
      break;
    case TokenShaping::kSetSize:
      // new_size counts the brackets too, so 10 pads the name to 8 characters.
      if (new_size && static_cast<int>(inner.size()) < *new_size - 2) {
        PadRight(inner, ' ', *new_size - 2);
      }
      break;
  }
  return "<" + inner + ">";
}

std::vector<std::pair<size_t, size_t>> TokenHighlightRanges(std::string_view text) {
  std::vector<std::pair<size_t, size_t>> ranges;
  size_t position = 0;
  while (true) {
    size_t open = text.find('<', position);
    if (open == std::string_view::npos) break;
    size_t close = text.find('>', open + 1);
    if (close == std::string_view::npos) break;
    // The scan resumes after the ">", and a "<" inside a pair is part of it: "<a<b>" gives the
    // single range (1, 3).
    ranges.emplace_back(open + 1, close - open - 1);
    position = close + 1;
  }
  return ranges;
}

int BandLineCount(std::string_view text) {
  if (text.empty()) return 1;
  int lines = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR followed by LF is skipped to its LF, so the pair counts as one break: "a\r\nb" gives 2
    // and "a\n" also gives 2.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (text[i] == '\r' || text[i] == '\n') ++lines;
  }
  return lines;
}

std::string CaretPositionText(std::string_view text, size_t caret) {
  caret = std::min(caret, text.size());
  int line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < caret; ++i) {
    // A CR LF merges only when both lie before the caret. A caret between them already reports the
    // next line at column 1.
    if (text[i] == '\r' && i + 1 < caret && text[i + 1] == '\n') ++i;
    if (text[i] == '\r' || text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  // Example: "ab\ncd" with caret 4 has line_start 3, so the result is "X: 2, Y: 2".
  return "X: " + std::to_string(caret - line_start + 1) + ", Y: " + std::to_string(line);
}

}  // namespace vexlode
