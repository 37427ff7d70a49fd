/*
 * Checks TvelSQLTokenizer by rendering each token list it produces into a compact string and
 * comparing that string, along with the flag Tokenize returns, against expected text. A table of
 * cases covers operators with their precedences, keywords (some of two words), strings, numbers,
 * in-lists and inputs that stop tokenizing early. For those early stops, the tokens gathered
 * before the failure are still compared. Further tests check the values given to named constants,
 * and check that a sub-select inside in(...) is passed to the handler set with SetSubQueryHandler,
 * whose list then becomes the in token's list.
 */
#include <gtest/gtest.h>

#include <string>

#include "sql/tvel_sql_tokenizer.h"

namespace vexlode {
namespace {

// Renders tokens compactly: K keyword, O operator (with precedence), N name, S string, D number,
// ( ) , #; in shows its list.
std::string Render(const TvelTokenList& tokens) {
  std::string out;
  for (const TToken& t : tokens) {
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case TvelTokenKind::kKeyword:
        out += "K:" + t.name;
        break;
      case TvelTokenKind::kOperator:
        out += "O" + std::to_string(t.precedence) + ":" + t.name;
        // Only an in operator carries a list, appended right after its name, so "name in
        // ('a','b')" renders as "O7:in[a][b]".
        if (t.op == TvelOperator::kIn) out += t.list;
        break;
      case TvelTokenKind::kOperand:
        // Operands are told apart by op alone: string, then number, and anything else renders as a
        // name.
        out += t.op == TvelOperator::kString ? "S:" : t.op == TvelOperator::kNumber ? "D:" : "N:";
        out += t.name;
        break;
      // Punctuation such as "(", ")", "," and "#" renders as its bare name.
      default:
        out += t.name;
        break;
    }
  }
  return out;
}

struct Case {
  const char* text;
  bool ok;
  const char* tokens;
};

TEST(TvelSQLTokenizerTest, TokenizesTheLanguage) {
  // An empty expected string means nothing at all was tokenized. "x in 1" and "x in (1" show that
  // in without a closed parenthesized list stays a plain name.
  const Case cases[] = {
      {"a<=b", true, "N:a O3:<= N:b"},
      {"a<>b", true, "N:a O3:<> N:b"},
      {"a>=b and c>d", true, "N:a O3:>= N:b O0:and N:c O3:> N:d"},
      {"x <", false, "N:x"},
      {"x < 1", true, "N:x O3:< D:1"},
      {"x >", false, "N:x"},
      {"a + b - c * d / e", true, "N:a O4:+ N:b O3:- N:c O6:* N:d O5:/ N:e"},
      {"SELECT order FROM t", true, "K:SELECT N:order K:FROM N:t"},
      {"ORDER  BY x", true, "K:ORDER BY N:x"},
      {"ORDER BYx", true, "N:ORDER N:BYx"},
      {"order by(x)", true, "N:order N:by ( N:x )"},
      {"group by a", true, "K:group by N:a"},
      {"SAVE TABLE t; x", false, "K:SAVE TABLE N:t"},
      {"save tables", true, "N:save N:tables"},
      {"'ab''cd'", true, "S:ab S:cd"},
      {"'a'+'b'", true, "S:a O4:+ S:b"},
      {"'open", false, ""},
      {"12.5.1", false, ""},
      {"12abc", true, "D:12 N:abc"},
      {"Select select SELECT", true, "K:Select K:select K:SELECT"},
      {"LEFT(a, 3)", true, "O7:LEFT ( N:a , D:3 )"},
      {"name in ('a','b')", true, "N:name O7:in[a][b]"},
      {"x in (1 , 2)", true, "N:x O7:in[1][2]"},
      {"x in (1, 2.50, 'ab')", true, "N:x O7:in[1][2.50][ab]"},
      {"x in 1", true, "N:x N:in D:1"},
      {"x in (1", true, "N:x N:in ( D:1"},
      {"a\tb", false, "N:a"},
      {"a.amount # , ( )", true, "N:a.amount # , ( )"},
      {"not x like y", true, "O7:not N:x O7:like N:y"},
      {"a OR b", true, "N:a O0:OR N:b"},
      {"a ; b", false, "N:a"},
      {"caf\xe9", false, "N:caf"},
      {"trunc(x) fix(y)", true, "O7:trunc ( N:x ) O7:fix ( N:y )"},
  };
  for (const Case& c : cases) {
    TvelTokenList tokens;
    // A fresh tokenizer for each case keeps state from carrying over between cases.
    TvelSQLTokenizer tokenizer;
    EXPECT_EQ(tokenizer.Tokenize(c.text, tokens), c.ok) << c.text;
    EXPECT_EQ(Render(tokens), c.tokens) << c.text;
  }
}

TEST(TvelSQLTokenizerTest, ConstantsAndOperators) {
  TvelTokenList tokens;
  TvelSQLTokenizer tokenizer;
  ASSERT_TRUE(tokenizer.Tokenize("pi date time trunc", tokens));
  ASSERT_EQ(tokens.size(), 4u);
  EXPECT_EQ(tokens[0].op, TvelOperator::kNumber);
  EXPECT_DOUBLE_EQ(tokens[0].value.AsDouble(), 3.1415926535897932385);
  EXPECT_EQ(tokens[1].op, TvelOperator::kString);
  // Only the shape of the date and time strings is checked, not their values: 10 characters with
  // '-' at index 4, and 8 characters with ':' at index 2.
  EXPECT_EQ(tokens[1].value.TextView().size(), 10u);
  EXPECT_EQ(tokens[1].value.TextView()[4], '-');
  EXPECT_EQ(tokens[2].value.TextView().size(), 8u);
  EXPECT_EQ(tokens[2].value.TextView()[2], ':');
  EXPECT_EQ(tokens[3].op, TvelOperator::kFix);
}

TEST(TvelSQLTokenizerTest, SubSelectGoesToTheHandler) {
  std::string seen;
  TvelSQLTokenizer tokenizer;
  // The handler gets the text between the parentheses without the surrounding blanks and fills
  // `list`. Returning true makes the tokenizer use that list.
  tokenizer.SetSubQueryHandler([&](const std::string& text, std::string& list) {
    seen = text;
    list = "[1][2]";
    return true;
  });
  TvelTokenList tokens;
  ASSERT_TRUE(tokenizer.Tokenize("id in ( select id from t where f(x) ) and y", tokens));
  EXPECT_EQ(seen, "select id from t where f(x)");
  EXPECT_EQ(Render(tokens), "N:id O7:in[1][2] O0:and N:y");

  // Without a handler, or when it fails, in is a plain name.
  TvelSQLTokenizer bare;
  TvelTokenList plain;
  // With no handler set, the parentheses and the sub-select's own words are tokenized as ordinary
  // tokens.
  ASSERT_TRUE(bare.Tokenize("id in (select 1)", plain));
  EXPECT_EQ(Render(plain), "N:id N:in ( K:select D:1 )");
}

}  // namespace
}  // namespace vexlode
