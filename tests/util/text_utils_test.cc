/*
 * Checks the text helpers against tables of inputs and expected results: replacing in place with a
 * count, proper casing, padding, tokenizing outside quotes, finding delimiters, printable excerpts
 * and searching within a range. Each case runs on a fresh copy of its input, because the helpers
 * change their argument.
 */
#include "util/text_utils.h"

#include <gtest/gtest.h>

namespace vexlode {
namespace {

// Replacing resumes after the inserted text, so "aaa" with "aa" leaves the last "a", and the "a"s
// that replacing "a" with "aa" puts in "aba" are not found again; an empty search string changes
// nothing and counts 0.
TEST(ReplaceAllTest, DecisiveCases) {
  struct Case {
    std::string text, find, replacement, expected;
    int count;
  } cases[] = {
      {"aaaa", "aa", "b", "bb", 2},
      {"aaa", "aa", "b", "ba", 1},
      {"aba", "a", "aa", "aabaa", 2},
      {"abc", "", "x", "abc", 0},
      {"abc", "x", "y", "abc", 0},
      {"a\r\nb\r\n", "\r\n", "\x01", "a\x01" "b\x01", 2},
      {"abcabc", "b", "", "acac", 2},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(ReplaceAll(text, c.find, c.replacement), c.count) << c.text;
    EXPECT_EQ(text, c.expected) << c.text;
  }
}

// The cases raise a letter after a space, apostrophe, hyphen, period or slash, and lower it after
// a digit, underscore, letter or an upper-half byte, which is itself left as it is.
TEST(ProperCaseTest, CapitalisesAfterLowCharacters) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"JOHN O'BRIEN-SMITH", "John O'Brien-Smith"},
      {"abc_def 3RD", "Abc_def 3rd"},
      {"", ""},
      {"\xC9LAN x", "\xC9lan X"},
      {"a.b/c", "A.B/C"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    ProperCase(text);
    EXPECT_EQ(text, c.expected);
  }
}

// PadCenter puts the odd pad character on the right ("ab" to 5 gives one before, two after); a
// width at or below the length, or a negative one, changes nothing.
TEST(PadTest, LeftRightCenter) {
  std::string s = "ab";
  PadCenter(s, '*', 5);
  EXPECT_EQ(s, "*ab**");
  s = "ab";
  PadLeft(s, '0', 4);
  EXPECT_EQ(s, "00ab");
  s = "ab";
  PadRight(s, '.', 3);
  EXPECT_EQ(s, "ab.");
  s = "abcdef";
  PadLeft(s, '0', 4);
  PadRight(s, '0', 4);
  PadCenter(s, '0', 4);
  EXPECT_EQ(s, "abcdef");
  s = "x";
  PadLeft(s, '0', -3);
  EXPECT_EQ(s, "x");
}

// Positions are 1-based and start at 1; each call gives the next token, even an empty one, and
// sets position to 0 after the last one, which ends the loop.
std::vector<std::string> Tokens(const std::string& text, const std::string& set, bool skip) {
  std::vector<std::string> tokens;
  int position = 1;
  std::string token;
  do {
    if (skip) {
      NextTokenSkipEmpty(text, set, position, token);
    } else {
      NextToken(text, set, position, token);
    }
    tokens.push_back(token);
  } while (position != 0);
  return tokens;
}

TEST(TokenTest, SplitsOutsideQuotes) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Tokens("a,b,,", ",", false), (V{"a", "b", "", ""}));
  EXPECT_EQ(Tokens("a,\"b,c\",d", ",", false), (V{"a", "\"b,c\"", "d"}));
  EXPECT_EQ(Tokens(",,a,,b", ",", true), (V{"a", "b"}));
  EXPECT_EQ(Tokens(",,,", ",", true), (V{""}));
  EXPECT_EQ(Tokens("", ",", false), (V{""}));
  EXPECT_EQ(Tokens("a b;c", " ;", false), (V{"a", "b", "c"}));
}

// Positions are 1-based, with 0 for none; a comma inside double quotes is passed over, so the
// first one in "\"a,b\",c" is at 6.
TEST(FindDelimiterTest, Bounds) {
  EXPECT_EQ(FindDelimiter("a,b", ",", 1), 2);
  EXPECT_EQ(FindDelimiter("a,b", ",", 3), 0);
  EXPECT_EQ(FindDelimiter("a,b", ",", 4), 0);
  EXPECT_EQ(FindDelimiter("a,b", "", 1), 0);
  EXPECT_EQ(FindDelimiter("\"a,b\",c", ",", 1), 6);
  EXPECT_EQ(FindDelimiter("a,b", std::string(257, ','), 1), 0);
}

TEST(TextUtilsTest, MessageExcerptIsShortAndPrintable) {
  EXPECT_EQ(MessageExcerpt("plain\ttext"), "plain\ttext");
  EXPECT_EQ(MessageExcerpt(std::string("a\r\nb\0\x7F\xE9", 7)), "a\\x0D\\x0Ab\\x00\\x7F\xE9");
  EXPECT_EQ(MessageExcerpt(std::string(1000, 'x'), 5), "xxxxx... (1000 bytes)");
}

TEST(FindTextTest, RangeCaseAndBounds) {
  constexpr size_t kNone = std::string_view::npos;
  struct Case {
    const char* text;
    const char* what;
    size_t from, to;
    bool match_case;
    size_t expected;
  } cases[] = {
      {"ab ab", "ab", 0, 99, false, 0},
      {"ab ab", "ab", 1, 99, false, 3},  // from the character after a match
      {"ab ab", "ab", 4, 99, false, kNone},
      {"ab ab", "ab", 0, 4, false, 0},
      {"xx ab", "ab", 0, 4, false, kNone},  // must lie wholly inside the range
      {"AB ab", "ab", 0, 99, true, 3},
      {"AB ab", "aB", 0, 99, false, 0},
      {"\xC4 \xE4", "\xE4", 0, 99, false, 2},  // only ASCII letters fold
      {"ab", "", 0, 99, false, kNone},
      {"a", "ab", 0, 99, false, kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindText(c.text, c.what, c.from, c.to, c.match_case), c.expected)
        << c.text << " / " << c.what << " from " << c.from;
  }
}

}  // namespace
}  // namespace vexlode
