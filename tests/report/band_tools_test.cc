/*
 * Exercises the helpers behind band editing: inserting a field token padded to the widest value in
 * its column, finding the token around a caret and reshaping it, marking the text between
 * brackets, and counting lines and caret coordinates. TokenInsertionText takes a project and a
 * data table, and FieldTokenCaptions takes a project. The other helpers take plain text.
 */
#include "report/band_tools.h"

#include <gtest/gtest.h>

#include "project/project.h"
#include "table/data_table.h"

namespace vexlode {
namespace {

TEST(BandToolsTest, FieldTokensArePaddedToTheWidestValue) {
  TProject project;
  project.TrapCount = 1;
  project.Traps[0].FieldCount = 2;
  project.Traps[0].Fields[0].FieldName = "Amount";
  project.Traps[0].Fields[1].FieldName = "Customer";
  DataTable table;
  table.AddColumn("Amount", 20);
  table.AddColumn("Customer", 20);
  size_t row = table.AppendRow();
  table.SetValue(row, 0, "1234.50");
  table.SetValue(row, 1, "Al");
  table.AppendRow();
  // Row 1 stays empty and is made current, so the padding must come from the widest value across
  // all rows. "1234.50" has 7 characters, one more than "Amount", which gives one blank before
  // ">". The check after the call shows the scan leaves the current row where it was.
  table.set_current_row(1);
  EXPECT_EQ(TokenInsertionText(project, table, "<Amount>"), "<Amount >");
  EXPECT_EQ(table.current_row(), 1u);
  EXPECT_EQ(TokenInsertionText(project, table, "<Customer>"), "<Customer>");  // never cut
  EXPECT_EQ(TokenInsertionText(project, table, "<%PageNo>"), "<%PageNo>");
  DataTable empty;
  // With no rows there is no width to match, so the token comes back as written.
  EXPECT_EQ(TokenInsertionText(project, empty, "<Amount>"), "<Amount>");
  EXPECT_EQ(FieldTokenCaptions(project), (std::vector<std::string>{"<Amount>", "<Customer>"}));
}

// The token runs from "<" at offset 2 through ">", 9 characters, leaving one spare blank beside
// "Amount". Shaping keeps that width and moves the blank: left of the name for kRight, right of it
// for kLeft, and also right for kCenter when the slack is odd. kSetSize sets the total width, so
// 12 gives four blanks, but it never goes below the bare token, so 5 and no size both give
// "<Amount>". In the last case a slack of 6 splits 3 and 3.
TEST(BandToolsTest, ShapingRepadsTheTokenAtTheCaret) {
  const std::string text = "x <Amount > y";
  std::optional<TokenSpan> token = TokenAtCaret(text, 5);
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(token->start, 2u);
  EXPECT_EQ(token->width, 9u);
  EXPECT_EQ(ShapeToken(*token, TokenShaping::kRight), "< Amount>");
  EXPECT_EQ(ShapeToken(*token, TokenShaping::kCenter), "<Amount >");
  EXPECT_EQ(ShapeToken(*token, TokenShaping::kLeft), "<Amount >");
  EXPECT_EQ(ShapeToken(*token, TokenShaping::kSetSize, 12), "<Amount    >");
  EXPECT_EQ(ShapeToken(*token, TokenShaping::kSetSize, 5), "<Amount>");
  EXPECT_EQ(ShapeToken(*token, TokenShaping::kSetSize, std::nullopt), "<Amount>");
  EXPECT_EQ(ShapeToken(*TokenAtCaret("<  ab    >", 3), TokenShaping::kCenter), "<   ab   >");
}

// A caret counts as inside only after at least one inner character and up to just before ">", as
// at 5 and 10. "<a" has no closing bracket and "a> b <c" has only a stray ">" before "<", so
// neither yields a token.
TEST(BandToolsTest, CaretOutsideATokenFindsNone) {
  const std::string text = "x <Amount > y";
  // Before the token, just after "<" (no inner character yet), just after ">", past the end.
  for (size_t caret : {0u, 1u, 2u, 3u, 11u, 13u, 14u}) {
    EXPECT_FALSE(TokenAtCaret(text, caret).has_value()) << caret;
  }
  EXPECT_TRUE(TokenAtCaret(text, 10).has_value());  // just before ">"
  EXPECT_FALSE(TokenAtCaret("<a", 2).has_value());
  EXPECT_FALSE(TokenAtCaret("a> b <c", 1).has_value());
}

// Each pair is the start and length of the text inside a bracket pair. "<%PageNo>" opens at 11, so
// its inner text starts at 12 and is 7 long. A second "<" before any ">" counts as inner text, and
// "<>" gives an empty range.
TEST(BandToolsTest, HighlightingCoversTheTextBetweenBrackets) {
  using Ranges = std::vector<std::pair<size_t, size_t>>;
  EXPECT_EQ(TokenHighlightRanges("<Name> and <%PageNo>"), (Ranges{{1, 4}, {12, 7}}));
  EXPECT_EQ(TokenHighlightRanges("a > b <c"), Ranges{});
  EXPECT_EQ(TokenHighlightRanges("<<a>"), (Ranges{{1, 2}}));
  EXPECT_EQ(TokenHighlightRanges("<>"), (Ranges{{1, 0}}));
}

// Lines split at CR LF or a lone LF, and a trailing break opens an empty last line, so "a\r\n"
// counts 2. Caret coordinates are 1-based: offset 6 in "ab\r\ncde" is 2 past the second line's
// start at 4, hence X 3, Y 2.
TEST(BandToolsTest, LineCountsAndCaretPositions) {
  EXPECT_EQ(BandLineCount(""), 1);
  EXPECT_EQ(BandLineCount("a"), 1);
  EXPECT_EQ(BandLineCount("a\r\n"), 2);
  EXPECT_EQ(BandLineCount("a\r\nb\nc"), 3);
  EXPECT_EQ(CaretPositionText("", 0), "X: 1, Y: 1");
  EXPECT_EQ(CaretPositionText("ab\r\ncde", 6), "X: 3, Y: 2");
  EXPECT_EQ(CaretPositionText("ab\r\n", 4), "X: 1, Y: 2");
}

}  // namespace
}  // namespace vexlode
