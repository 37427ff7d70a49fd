// Splits a script text into tokens for either syntax.
//
// Both languages ignore letter case in names and keywords, so every word carries its lower-case
// form for the parsers to compare. The Basic syntax is line-oriented: line ends (and ":") are
// tokens of their own there, and a "_" at the end of a line joins it with the next one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "script/program.h"

namespace vexlode {

struct Token {
  enum class Kind : uint8_t { kWord, kNumber, kString, kSymbol, kNewline, kEnd };
  Kind kind = Kind::kEnd;
  std::string text;   // the word as written, the symbol, or the string's content
  std::string lower;  // words and symbols in lower case
  Value number;
  int line = 1;
  int column = 1;
};

// A lexical error: the position and the message.
struct LexError {
  int line = 0;
  int column = 0;
  std::string message;
};

// Returns false and fills `error` when the text has a character or literal the syntax does not
// know; `tokens` then holds what was read so far (without the end token).
bool Tokenize(Syntax syntax, std::string_view source, std::vector<Token>& tokens, LexError& error);

}  // namespace vexlode
