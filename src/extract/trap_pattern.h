// Trap patterns decide whether an input line belongs to a trap.
//
// In column mode a pattern is compared with the line column by column; five pattern bytes
// stand for classes of characters and a blank for any character. In token mode the line is
// split into tokens first (at the project's delimiters, or around "<...>" brackets in bracket
// mode) and each token pattern is a prefix, suffix or wildcard test.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "extract/char_classes.h"

namespace vexlode {

struct TProject;
struct TTrap;

// Returns the 1-based column at which `pattern` matches `text`, or 0 when it does not.
// Trailing blanks of the pattern are not part of it; an empty pattern matches at column 1.
// `case_compare` lets an ASCII letter match its other case. With `relative_pos` the leftmost
// column at which the whole pattern fits is returned.
int MatchPattern(std::string_view pattern, std::string_view text, bool case_compare,
                 bool relative_pos, const CharClasses& classes);
int MatchPattern(std::string_view pattern, std::string_view text, bool case_compare,
                 bool relative_pos);

// Length of `pattern` without its trailing blanks: the line must be at least this long.
size_t EffectivePatternLength(std::string_view pattern);

// The delimiter text of a `Delimiters` preference with its escapes applied: "#" followed by
// decimal digits is the one character with that code (low byte). Throws VexlodeError naming the
// preference when a "#" has no digits after it.
std::string DecodeDelimiters(std::string_view specification);

// The tokens of one text. Tokens view the split text (or the list's own storage), so the text
// must outlive the list; a list is meant to be reused from line to line.
class TokenList {
 public:
  TokenList() = default;
  // Tokens may view the list's own storage, so a list moves (the storage stays where it is) but
  // is not copied; ToStrings gives copies of the tokens.
  TokenList(const TokenList&) = delete;
  TokenList& operator=(const TokenList&) = delete;
  TokenList(TokenList&&) = default;
  TokenList& operator=(TokenList&&) = default;

  size_t size() const { return tokens_.size(); }
  bool empty() const { return tokens_.empty(); }
  // Token `index` (0-based); an index outside the list gives an empty token.
  std::string_view operator[](size_t index) const {
    return index < tokens_.size() ? tokens_[index] : std::string_view();
  }
  std::string_view At(int64_t index) const {
    return index < 0 ? std::string_view() : (*this)[static_cast<size_t>(index)];
  }
  // Where token `index` lies in the split text (0-based column and length), for highlighting.
  int Start(size_t index) const { return starts_[index]; }
  int Length(size_t index) const { return lengths_[index]; }
  std::vector<std::string> ToStrings() const;

 private:
  friend class TokenSplitter;
  void Clear();
  void Add(std::string_view token, size_t start);

  std::vector<std::string_view> tokens_;
  std::vector<int> starts_;
  std::vector<int> lengths_;
  // Bracket-mode segments with their line breaks dropped; on the heap, so that moving the list
  // does not move the characters its tokens view.
  std::unique_ptr<std::string> storage_;
};

// Splits texts by one decoded delimiter text. The default form skips runs of delimiters and
// never yields empty tokens (a text without any token is its own one token); a double quote
// turns delimiters off up to the next one. A decoded text beginning with "<>" selects the bracket
// form: "<...>" stretches are tokens of their own, the text between them is split by the
// characters after "<>", and the text after the last bracket is one token.
class TokenSplitter {
 public:
  explicit TokenSplitter(std::string_view decoded_delimiters);

  bool bracket_mode() const { return bracket_; }
  void Split(std::string_view text, TokenList& tokens) const;

 private:
  void SplitDefault(std::string_view text, size_t offset, TokenList& tokens) const;

  bool bracket_ = false;
  bool delimiter_[256] = {};
};

// Splits `text` with the `Delimiters` preference `specification` (decoded here).
TokenList SplitTokens(std::string_view text, std::string_view specification);

// One trap's pattern made ready for matching many lines: the effective length in column mode,
// the lowered token patterns in token mode.
class TrapMatcher {
 public:
  TrapMatcher(const TTrap& trap, bool token_mode);

  // The pattern test without the trap script: the column in column mode, any positive value for
  // a match in token mode, 0 for none. `tokens` are the line's tokens (token mode only).
  int Match(std::string_view line, const TokenList& tokens, bool bracket_mode,
            const CharClasses& classes) const;
  // Column mode: a line shorter than this cannot match, and the trap script is not asked.
  size_t effective_length() const { return effective_length_; }

 private:
  std::string pattern_;
  bool case_compare_;
  bool relative_pos_;
  bool token_mode_;
  size_t effective_length_ = 0;
  size_t leading_blanks_ = 0;  // blanks agree with anything: the test starts after them
  std::vector<std::string> token_patterns_;  // lowered
  std::string bracket_text_;                 // "<" + first token pattern + ">"
};

// The token-mode test of `trap` against `line`, the line split by the project's delimiters.
int MatchTokens(const TProject& project, const TTrap& trap, std::string_view line);

}  // namespace vexlode
