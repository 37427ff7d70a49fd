/*
 * Tests the trap pattern functions: column-mode MatchPattern, DecodeDelimiters, SplitTokens in its
 * default and bracket forms, and token-mode MatchTokens. The cases depend on the current decimal
 * and thousand separators, so every fixture that needs them derives from SeparatorsTest, which
 * sets those separators before and after each test. A column match gives 1, or with relative on
 * the 1-based position where the pattern starts, and 0 when there is no match.
 */
#include "extract/trap_pattern.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "project/project.h"
#include "util/error.h"
#include "util/separators.h"

namespace vexlode {
namespace {

using ::testing::ElementsAre;

// Single-byte class markers. The cases show what each accepts: kNum takes digits and the current
// separators, kAlpha letters, kAlNum letters, digits and '.', kBlank a blank, and kNonBlank any
// other byte.
const std::string kAlpha(1, '\xC3');
const std::string kNum(1, '\xD1');
const std::string kAlNum(1, '\xA3');
const std::string kBlank(1, '\xDF');
const std::string kNonBlank(1, '\xD8');

// Both separators are reset before and after each test, so a test that changes them, as
// ClassesFollowTheDecimalSeparator does, leaves its settings to no later test.
class SeparatorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDecimalSeparator('.');
    SetThousandSeparator(',');
  }
  void TearDown() override {
    SetDecimalSeparator('.');
    SetThousandSeparator(',');
  }
};

using MatchPatternTest = SeparatorsTest;

// Without relative, the pattern is laid over column 0 and its blanks accept any byte, so "
// TOTAL" matches "xyzTOTAL". With relative, the result is the 1-based start: TOTAL begins at
// offset 8 of "  Grand TOTAL 12", which gives 9. With case_compare set, ASCII letters compare
// without regard to case.
TEST_F(MatchPatternTest, ColumnModeCases) {
  struct Case {
    std::string pattern;
    std::string text;
    bool case_compare;
    bool relative;
    int expected;
  } cases[] = {
      {"INV" + kNum + kNum, "INV42 X", false, false, 1},
      {"INV" + kNum + kNum, "inv42", false, false, 0},
      {"INV" + kNum + kNum, "inv42", true, false, 1},
      {"INV" + kNum + kNum, "INV4", true, false, 0},  // shorter than the pattern
      {"   TOTAL", "xyzTOTAL 12", false, false, 1},
      {"   TOTAL", "xyzTOTAx", false, false, 0},
      {"TOTAL", "  Grand TOTAL 12", false, true, 9},
      {"TOTAL", "  Grand TOTAL 12", false, false, 0},
      {"TOTAL", "TOTA", false, true, 0},
      {"", "anything", false, false, 1},
      {"    ", "", false, false, 1},
      {"AB   ", "AB", false, false, 1},  // trailing blanks are not part of the pattern
      {kNum + kNum + kNum, "5,.", false, false, 1},
      {kNum, "-", false, false, 0},
      {kAlpha + kAlpha, "aZ", false, false, 1},
      {kAlpha, "1", false, false, 0},
      {kAlNum + kAlNum + kAlNum, "a1.", false, false, 1},
      {kAlNum, "-", false, false, 0},
      {kBlank, " ", false, false, 1},
      {kBlank, "x", false, false, 0},
      {kNonBlank, "x", false, false, 1},
      {kNonBlank, " ", false, false, 0},
      {"\xE9", "\xC9", true, false, 0},  // only ASCII letters fold
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchPattern(c.pattern, c.text, c.case_compare, c.relative), c.expected)
        << "pattern \"" << c.pattern << "\" text \"" << c.text << "\"";
  }
}

// The length argument keeps the embedded NUL in the string. The relative match of NUL in "x\0" is
// found at offset 1, which gives 2.
TEST_F(MatchPatternTest, NulAndHighBytesAreOrdinaryCharacters) {
  const std::string text("A\0B\xFF", 4);
  EXPECT_EQ(MatchPattern("A" + kNonBlank + "B" + kNonBlank, text, false, false), 1);
  EXPECT_EQ(MatchPattern(std::string("\0", 1), std::string("x\0", 2), false, true), 2);
}

// The class follows the separators as currently set, not fixed characters: '.' stops matching once
// it is no longer a separator, and '\'' matches once it becomes one.
TEST_F(MatchPatternTest, ClassesFollowTheDecimalSeparator) {
  SetDecimalSeparator(',');
  SetThousandSeparator('.');
  EXPECT_EQ(MatchPattern(kNum + kNum + kNum, "1,5", false, false), 1);
  EXPECT_EQ(MatchPattern(kNum, "'", false, false), 0);
  SetThousandSeparator('\'');
  EXPECT_EQ(MatchPattern(kNum, "'", false, false), 1);
  EXPECT_EQ(MatchPattern(kNum, ".", false, false), 0);
}

// A "#" followed by decimal digits becomes one byte, and the digits stop at the first non-digit,
// so "#59;" gives two semicolons. 300 wraps to 300 % 256 = 44. A "#" with no digits throws an
// error that names the "Delimiters" setting.
TEST(DecodeDelimitersTest, EscapesAndErrors) {
  EXPECT_EQ(DecodeDelimiters("#9"), "\t");
  EXPECT_EQ(DecodeDelimiters("a#32b"), "a b");
  EXPECT_EQ(DecodeDelimiters("#59;"), ";;");
  EXPECT_EQ(DecodeDelimiters("#300"), std::string(1, static_cast<char>(300 % 256)));
  EXPECT_EQ(DecodeDelimiters("#0"), std::string(1, '\0'));
  EXPECT_EQ(DecodeDelimiters("<>#32"), "<> ");
  try {
    DecodeDelimiters("ab#x");
    FAIL() << "a \"#\" without digits must be refused";
  } catch (const VexlodeError& error) {
    EXPECT_THAT(error.what(), ::testing::HasSubstr("\"Delimiters\""));
  }
  EXPECT_THROW(DecodeDelimiters("#"), VexlodeError);
}

std::vector<std::string> Split(const std::string& text, const std::string& spec) {
  return SplitTokens(text, spec).ToStrings();
}

// Runs of delimiters count as one, and a trailing delimiter adds no token. Quoted text stays one
// token with its quotes. Empty text gives a single empty token, and text of blanks only gives
// itself back whole.
TEST(SplitTokensTest, DefaultForm) {
  EXPECT_THAT(Split("  a  b c", " "), ElementsAre("a", "b", "c"));
  EXPECT_THAT(Split("a \"b c\" d", " "), ElementsAre("a", "\"b c\"", "d"));
  EXPECT_THAT(Split("", " "), ElementsAre(""));
  EXPECT_THAT(Split("   ", " "), ElementsAre("   "));
  EXPECT_THAT(Split("x;y", "#59"), ElementsAre("x", "y"));
  EXPECT_THAT(Split("a,b,", ","), ElementsAre("a", "b"));
  EXPECT_THAT(Split("a,b,c", ",;"), ElementsAre("a", "b", "c"));
  EXPECT_THAT(Split("a\t\tb", "#9"), ElementsAre("a", "b"));
  EXPECT_THAT(Split("\"open a b", " "), ElementsAre("\"open a b"));  // quote never closed
}

// Start is a 0-based offset: in "  ab  c", ab starts at 2 and c at 6. Out-of-range indexes give an
// empty string rather than failing.
TEST(SplitTokensTest, PositionsCoverTheTokens) {
  TokenList tokens = SplitTokens("  ab  c", " ");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens.Start(0), 2);
  EXPECT_EQ(tokens.Length(0), 2);
  EXPECT_EQ(tokens.Start(1), 6);
  EXPECT_EQ(tokens.At(-1), "");
  EXPECT_EQ(tokens.At(2), "");
}

// With "<>" in the spec, each tag is a token and the text between tags is split on the other
// delimiters. Line breaks are dropped, as in "xy". Empty text gives no tokens at all, unlike the
// default form.
TEST(SplitTokensTest, BracketForm) {
  EXPECT_THAT(Split("<A>x y<B>tail end", "<> "), ElementsAre("<A>", "x", "y", "<B>", "tail end"));
  EXPECT_THAT(Split("<a><b>", "<>"), ElementsAre("<a>", "<b>"));
  EXPECT_THAT(Split("<open", "<>"), ElementsAre("<open"));
  EXPECT_THAT(Split("x\r\ny<b>", "<> "), ElementsAre("xy", "<b>"));
  EXPECT_TRUE(SplitTokens("", "<>").empty());
}

// Only Pattern and CaseCompare are set; every other field keeps its default.
TTrap TokenTrap(const std::string& pattern, bool case_compare = true) {
  TTrap trap;
  trap.Pattern = pattern;
  trap.CaseCompare = case_compare;
  return trap;
}

class MatchTokensTest : public SeparatorsTest {
 protected:
  // MatchTokens reads its delimiters from the project, so each call stores them there first.
  int Match(const std::string& pattern, const std::string& line, const std::string& delimiters) {
    project_.Delimiters = delimiters;
    return MatchTokens(project_, TokenTrap(pattern), line);
  }
  TProject project_;
};

// Comma-separated parts test successive tokens: a leading % asks for a suffix, a trailing % for a
// prefix, and a % in the middle accepts any token. In these cases a match returns one per part, 3
// here, and any failed part gives 0.
TEST_F(MatchTokensTest, PrefixSuffixAndWildcards) {
  EXPECT_EQ(Match("%,abc%,%xyz", "q abcdef 12xyz", " "), 3);
  EXPECT_EQ(Match("%,abc%,%xyz", "q ab", " "), 0);
  EXPECT_EQ(Match("%,abc%,%xyz", "q abcdef 12xy", " "), 0);
  EXPECT_EQ(Match("%,abc%,%xyz", "q abcdef xy", " "), 0);  // token shorter than the suffix
  EXPECT_EQ(Match("INV", "invoice 12", " "), 1);           // letter case never counts
  EXPECT_EQ(Match("INV", "in 12", " "), 0);
  EXPECT_EQ(Match("a%b", "zzz", " "), 1);  // "%" inside: any token
  EXPECT_EQ(Match("id," + kNum + kNum, "ID 42x", " "), 2);
  EXPECT_EQ(Match("id," + kNum + kNum, "ID x2", " "), 0);
  EXPECT_EQ(Match("", "anything", " "), 1);
  EXPECT_EQ(Match("total  \t", "Total 5", " "), 1);  // trailing blanks of the pattern go
}

// In bracket form, the first part is compared with the name of the leading tag, without regard to
// case.
TEST_F(MatchTokensTest, BracketModeTestsTheLeadingTag) {
  EXPECT_GT(Match("item,%", "<Item>x", "<>"), 0);
  EXPECT_EQ(Match("item", "<other>x", "<>"), 0);
  EXPECT_EQ(Match("item,abc", "<item>xyz", "<>"), 0);
  // An empty line has no tag at all and must not match every trap.
  EXPECT_EQ(Match("item", "", "<>"), 0);
}

}  // namespace
}  // namespace vexlode
