// Expressions of the SQL engine: conditions, computed output columns and assignments.
//
// An expression converts its tokens once into postfix order, using the language's own precedence
// numbers (subtract below add, divide below multiply, and/or lowest and equal), and is then
// evaluated once per row. Column names are resolved through a field handler that the engine
// installs, so the expression knows nothing of tables. Any evaluation error (a text that is not a
// number, a division by zero, a Null where a value is needed) makes the whole value Null.
//
// A name is bound to a column once and the binding is reused for every row until the handler
// reports that bindings changed (another current table, another phase of the statement), so a
// row costs one pass over the postfix list with a fixed stack and no allocation.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sql/tvel_sql_tokenizer.h"
#include "sql/tvel_value.h"

namespace vexlode {

// Resolves column names for expressions. Errors thrown by FetchField (a short record) end the
// statement and pass through Evaluate.
class TvelFieldHandler {
 public:
  virtual ~TvelFieldHandler() = default;
  // Changes whenever a name may resolve differently than before.
  virtual uint64_t BindingEpoch() const = 0;
  // A handle >= 0 for a name that is a column, or -1.
  virtual int BindField(std::string_view name) = 0;
  // The bound column's value in the current row.
  virtual void FetchField(int handle, TvelValue& value) = 0;
};

// A field handler made of one callable that answers by name, for simple uses and tests: it is
// asked again for every row.
class TvelFunctionFieldHandler : public TvelFieldHandler {
 public:
  using Lookup = std::function<bool(std::string_view name, TvelValue& value)>;
  explicit TvelFunctionFieldHandler(Lookup lookup) : lookup_(std::move(lookup)) {}
  uint64_t BindingEpoch() const override { return 0; }
  int BindField(std::string_view name) override;
  void FetchField(int handle, TvelValue& value) override;

 private:
  Lookup lookup_;
  std::vector<std::string> names_;
};

class TvelSQLExpression2 {
 public:
  // Values an expression may hold pending at once; a deeper expression is refused.
  static constexpr int kStackSize = 101;

  TvelSQLExpression2() = default;
  TvelSQLExpression2(const TvelSQLExpression2&) = delete;
  TvelSQLExpression2& operator=(const TvelSQLExpression2&) = delete;

  // Tokenizes `text` (no sub-selects here) and converts it. False when the text does not
  // tokenize, a parenthesis is unbalanced or too many values would be pending; what was converted
  // up to a parenthesis fault is still evaluated.
  bool SetExpression(std::string_view text);
  // Copies tokens[first..last] (inclusive) and converts them; in lists stay as read.
  bool SetTokens(const TvelTokenList& tokens, int first, int last);
  void SetFieldHandler(TvelFieldHandler* handler) { handler_ = handler; }
  void Clear();

  // True when the expression was refused because it would keep more than kStackSize values
  // pending; such an expression evaluates to Null.
  bool TooDeep() const { return too_deep_; }
  const std::string& Text() const { return text_; }
  bool Empty() const { return postfix_.empty(); }

  // The value for the current rows; valid until the next call.
  const TvelValue& Evaluate();
  // For an expression that is one name of a column: the column's text for the current rows,
  // fetched as Evaluate fetches it, without running the expression. False for any other
  // expression, or a value that is no text.
  bool ColumnText(std::string_view& text);
  // True when the expression is one name alone (what ColumnText fetches when it names a column).
  bool OneName(std::string_view& name) const;

  // For an expression that is exactly a name compared with a number literal ("amount > 10", or
  // the number first): the name, the comparison read with the name first, and the number. The
  // expression's value for a row is then the comparison of the name's number (read the regional
  // way) with that number, or Null when the name's text is no number.
  bool NameAgainstNumber(std::string_view& name, TvelOperator& op, double& number) const;

  // --- Parts of a condition, for planning a join ---
  // A run of postfix steps that computes one operand of the "and"s at the top of the expression.
  struct Part {
    int first;
    int last;
  };
  // The operands of the "and"s at the top, in order (the whole expression when it is no "and").
  // Empty when the expression is no complete tree: an operator short of operands, values left
  // over, or a step that takes nothing.
  std::vector<Part> AndParts() const;
  // The column names the part reads (every operand that is neither a number nor a text).
  std::vector<std::string_view> PartNames(Part part) const;
  // True when the part is exactly two names compared with "=".
  bool NameEquality(Part part, std::string_view& left, std::string_view& right) const;
  // Evaluates the part alone for the current rows. True when it gives a value that "and" can take
  // without failing (a truth value, or a number or numeric text that fits 32 bits): a part that
  // is false for a row then makes the whole "and" false for it, whatever the other parts give.
  bool PartAndsCleanly(Part part);

 private:
  struct Step {
    const TToken* token;
    TvelOperator op;
    int binding = -1;
    uint64_t epoch = UINT64_MAX;
  };

  bool Convert();
  bool Run(int first, int last);
  bool Push(int& top);
  bool Binary(TvelOperator op, TvelValue& left, const TvelValue& right);
  bool Function(TvelOperator op, TvelValue* args, const TToken& token);

  std::string text_;
  TvelTokenList tokens_;
  std::vector<Step> postfix_;
  bool too_deep_ = false;
  TvelFieldHandler* handler_ = nullptr;
  // Sized by Convert to what the expression needs: a select list of many columns holds one
  // expression per column, and a fixed stack of kStackSize values made each cost kilobytes.
  std::vector<TvelValue> stack_;
  int count_ = 0;
  TvelValue null_;
  std::string scratch_[4];
};

// Compares two values the way the comparison operators do; false when they cannot be compared
// (a text that is not a number against a number). `order` is <0, 0 or >0.
bool CompareValues(const TvelValue& left, const TvelValue& right, int& order);

}  // namespace vexlode
