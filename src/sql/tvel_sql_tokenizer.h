// The tokenizer of the SQL engine: turns one line of statement or expression text into tokens.
//
// Every word of the language (statement keywords, operators, functions, constants) is decided
// here, so this file also fixes the reserved words. The tokenizer knows one separator, the space;
// words are ASCII letters followed by letters, digits, underscores and points (a.amount is one
// word). The in operator reads its value list at once and encodes it as "[a][b][c]"; a list that
// is a sub-select is handed to the installed sub-select handler.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sql/tvel_value.h"

namespace vexlode {

enum class TvelTokenKind : uint8_t { kKeyword, kOperator, kOperand, kOpen, kClose, kComma, kHash };

enum class TvelOperator : uint8_t {
  // Operands.
  kString,
  kNumber,
  kName,
  // Punctuation.
  kOpen,
  kClose,
  kComma,
  kHash,
  // Two-operand operators.
  kEqual,
  kNotEqual,
  kGreater,
  kGreaterEqual,
  kLess,
  kLessEqual,
  kSubtract,
  kAdd,
  kDivide,
  kMultiply,
  kAnd,
  kOr,
  kLike,
  // One-operand operators.
  kNot,
  kIn,
  // Functions.
  kSin,
  kCos,
  kSqr,
  kSqrt,
  kEaster,
  kWeekNumber,
  kYear,
  kMonth,
  kDay,
  kSoundex,
  kLower,
  kUpper,
  kTrim,
  kAsNumber,
  kDateAdd,
  kLeft,
  kRight,
  kMid,
  kSubstrAfter,
  kSubstrBefore,
  kFormat,
  kLength,
  kFix,
  kCeil,
  kFloor,
  kIsNumeric,
  kIsDate,
  kReplace,
  // Keywords.
  kSelect,
  kAs,
  kUpdate,
  kInsert,
  kInto,
  kDelete,
  kCommit,
  kFrom,
  kWhere,
  kAsc,
  kDesc,
  kSet,
  kValues,
  kCreate,
  kTable,
  kDrop,
  kAlter,
  kAdd_,  // the keyword ADD of ALTER TABLE (kAdd is the + operator)
  kColumn,
  kHaving,
  kSaveTable,
  kReleaseTable,
  kAssignTo,
  kConnectTo,
  kOrderBy,
  kGroupBy,
};

// Number of values an operator or function takes from the evaluation stack (0 for the rest).
int OperatorArity(TvelOperator op);

struct TToken {
  std::string name;  // as read; a string literal without its quotes
  TvelTokenKind kind = TvelTokenKind::kOperand;
  TvelOperator op = TvelOperator::kName;
  TvelValue value;  // number and string literals, the comma, date and time
  int precedence = 0;
  std::string list;  // in only: the encoded value list

  bool Is(TvelOperator o) const { return op == o; }
};

using TvelTokenList = std::vector<TToken>;

// Given the text of a sub-select, answers with the encoded list and true, or false.
using TvelSubQueryHandler = std::function<bool(const std::string& text, std::string& list)>;

class TvelSQLTokenizer {
 public:
  // Appends the tokens of `text` to `tokens`. Stops at the first token that cannot be read and
  // returns false; the tokens appended before it stay.
  bool Tokenize(std::string_view text, TvelTokenList& tokens);

  void SetSubQueryHandler(TvelSubQueryHandler handler) { handler_ = std::move(handler); }

 private:
  enum class Scan { kToken, kEnd, kFailed };
  Scan ScanToken(TToken& token);
  void ClassifyWord(TToken& token);
  bool ReadInList(TToken& token);

  std::string_view text_;
  size_t position_ = 0;  // 0-based index of the next character
  TvelSubQueryHandler handler_;
};

}  // namespace vexlode
