// String routines on 8-bit texts shared by every module.
//
// Positions are 1-based, as everywhere in the program. A character set is a text whose characters
// are the members. The double quote opens and closes a quoted stretch for the splitting routines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vexlode {

// Replaces every occurrence of `find` by `replacement`, left to right without overlaps; the
// replacement is never scanned again. Returns the number of replacements; empty `find` does nothing.
int ReplaceAll(std::string& text, std::string_view find, std::string_view replacement);

// Capitalises words: a letter after a character below "0" becomes a capital, any other letter
// small. Only the ASCII letters change.
void ProperCase(std::string& text);

void PadLeft(std::string& text, char fill, int width);
void PadRight(std::string& text, char fill, int width);
// An odd surplus goes to the right.
void PadCenter(std::string& text, char fill, int width);

// Position of the first character of `set` at or after `start` that lies outside double quotes,
// or 0.
int FindDelimiter(std::string_view text, std::string_view set, int start);

// Takes the token at `position` up to the next delimiter outside quotes. `position` becomes the
// position after that delimiter, or 0 when the token ran to the end (or nothing was left).
void NextToken(std::string_view text, std::string_view set, int& position, std::string& token);

// As NextToken, but runs of delimiters separate tokens without producing empty ones.
void NextTokenSkipEmpty(std::string_view text, std::string_view set, int& position,
                        std::string& token);

// A piece of outside text fit to quote in a message: control bytes but the tab are written as
// "\xNN" (line breaks too, so that the quote stays on one line) and a text longer than `limit` bytes is cut,
// with "..." and its whole length after it. Messages never carry megabytes of raw bytes.
std::string MessageExcerpt(std::string_view text, size_t limit = 300);

// Line-oriented files (projects, layouts) keep a multi-line text on one line: every line break
// (CR LF, or a lone CR or LF) becomes the byte 0x01, and 0x01 reads back as CR LF.
std::string EscapeLineBreaks(std::string_view text);
std::string UnescapeLineBreaks(std::string_view text);

// Reads a decimal 32-bit integer: blanks around it and a leading "+" or "-" are allowed; false
// for anything else or a number that does not fit.
bool ParseInt32(std::string_view text, int32_t& value);

// ASCII-only case folding, the program's rule for names and keywords.
std::string LowerCase(std::string_view text);
std::string UpperCase(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// Find in a text: the first occurrence of `what` that lies wholly within [from, to) of `text`
// (0-based offsets, `to` is cut to the text's size), or std::string_view::npos. Without
// `match_case` the ASCII letters of both texts compare without regard to case. An empty `what`
// is never found.
size_t FindText(std::string_view text, std::string_view what, size_t from, size_t to,
                bool match_case);

}  // namespace vexlode
