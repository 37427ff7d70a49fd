/*
 * Decides whether a line belongs to a trap in one of two ways: by comparing a pattern column by
 * column, or by splitting the line into tokens and testing each against one part of a
 * comma-separated pattern. TokenSplitter fills a reusable TokenList whose entries view either the
 * split text or, in bracket mode, the list's own storage. TrapMatcher prepares one trap's pattern
 * once and then runs Match for each line. DecodeDelimiters turns the Delimiters preference into
 * the splitter's characters, and MatchTokens ties the three together for a single line.
 */
#include "extract/trap_pattern.h"

#include <algorithm>

#include "project/project.h"
#include "util/error.h"
#include "util/text_utils.h"

namespace vexlode {

namespace {

inline unsigned char Lower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Compares pattern characters `lead` to `length` with `text` from `offset` on; the caller has
// made sure that the text holds them. The first `lead` pattern characters are blanks, which
// agree with anything.
inline bool AgreesAt(std::string_view pattern, size_t lead, size_t length, std::string_view text,
                     size_t offset, bool case_compare, const CharClasses& classes) {
  // Starting at `lead` skips the leading blanks, which would pass anyway.
  for (size_t k = lead; k < length; ++k) {
    const unsigned char p = static_cast<unsigned char>(pattern[k]);
    const unsigned char t = static_cast<unsigned char>(text[offset + k]);
    // A blank in the pattern, or the very same byte, passes before any class or case test.
    if (p == ' ' || p == t) continue;
    if (classes.IsPlaceholder(p)) {
      if (classes.InPattern(p, t)) continue;
      return false;
    }
    if (case_compare && Lower(p) == Lower(t)) continue;  // only letters fold, and p != t
    return false;
  }
  return true;
}

}  // namespace

size_t EffectivePatternLength(std::string_view pattern) {
  size_t n = pattern.size();
  while (n > 0 && pattern[n - 1] == ' ') --n;
  return n;
}

namespace {

// MatchPattern for a pattern of effective length `n` whose first `lead` characters are blanks.
int MatchPatternAfter(std::string_view pattern, size_t lead, size_t n, std::string_view text,
                      bool case_compare, bool relative_pos, const CharClasses& classes) {
  // This check also keeps text.size() - n below from wrapping around.
  if (text.size() < n) return 0;
  if (n == 0) return 1;
  // Without relative_pos only column 1 is tried; with it, every start where n characters fit. For
  // a 10-character line and n = 4 that is offsets 0 to 6, returned as columns 1 to 7.
  const size_t last_offset = relative_pos ? text.size() - n : 0;
  for (size_t offset = 0; offset <= last_offset; ++offset) {
    if (AgreesAt(pattern, lead, n, text, offset, case_compare, classes)) {
      return static_cast<int>(offset + 1);
    }
  }
  return 0;
}

size_t LeadingBlanks(std::string_view pattern) {
  size_t lead = 0;
  while (lead < pattern.size() && pattern[lead] == ' ') ++lead;
  return lead;
}

}  // namespace

int MatchPattern(std::string_view pattern, std::string_view text, bool case_compare,
                 bool relative_pos, const CharClasses& classes) {
  const size_t n = EffectivePatternLength(pattern);
  // Lead is capped at n because an all-blank pattern has more leading blanks than its effective
  // length of 0.
  return MatchPatternAfter(pattern, std::min(LeadingBlanks(pattern), n), n, text, case_compare,
                           relative_pos, classes);
}

int MatchPattern(std::string_view pattern, std::string_view text, bool case_compare,
                 bool relative_pos) {
  return MatchPattern(pattern, text, case_compare, relative_pos, CurrentCharClasses());
}

// Each "#" with its digits yields one byte: ",#9;" gives a comma, a tab and a semicolon, and
// "#300" gives code 44, since 300 modulo 256 is 44.
std::string DecodeDelimiters(std::string_view specification) {
  std::string decoded;
  decoded.reserve(specification.size());
  for (size_t i = 0; i < specification.size(); ++i) {
    if (specification[i] != '#') {
      decoded.push_back(specification[i]);
      continue;
    }
    size_t j = i + 1;
    unsigned code = 0;  // only the low byte counts, so the digits are summed modulo 256
    while (j < specification.size() && specification[j] >= '0' && specification[j] <= '9') {
      code = (code * 10 + static_cast<unsigned>(specification[j] - '0')) % 256;
      ++j;
    }
    if (j == i + 1) {
      throw VexlodeError("The preference \"Delimiters\" (\"" + std::string(specification) +
                         "\") is not valid: \"#\" must be followed by the decimal code of a "
                         "character, for example #9 for a tab");
    }
    decoded.push_back(static_cast<char>(code));
    // Leaves i on the last digit, so the loop's increment lands on the character after it.
    i = j - 1;
  }
  return decoded;
}

std::vector<std::string> TokenList::ToStrings() const {
  return std::vector<std::string>(tokens_.begin(), tokens_.end());
}

// The vectors and the storage string are emptied rather than freed, so a reused list keeps its
// allocations for the next line.
void TokenList::Clear() {
  tokens_.clear();
  starts_.clear();
  lengths_.clear();
  if (storage_) storage_->clear();
}

void TokenList::Add(std::string_view token, size_t start) {
  tokens_.push_back(token);
  starts_.push_back(static_cast<int>(start));
  lengths_.push_back(static_cast<int>(token.size()));
}

TokenSplitter::TokenSplitter(std::string_view decoded_delimiters) {
  if (decoded_delimiters.substr(0, 2) == "<>") {
    bracket_ = true;
    decoded_delimiters.remove_prefix(2);
  }
  for (char c : decoded_delimiters) delimiter_[static_cast<unsigned char>(c)] = true;
  // A double quote only ever opens and closes a quoted stretch.
  delimiter_[static_cast<unsigned char>('"')] = false;
}

// Starts are shifted by `offset`, which is the segment's column in the whole line when a
// bracket-mode segment is split. With delimiter ",", the text ,a,,"b,c",d gives a at 1, "b,c" with
// its quotes at 4, and d at 10.
void TokenSplitter::SplitDefault(std::string_view text, size_t offset, TokenList& tokens) const {
  const size_t first = tokens.size();
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    while (i < n && delimiter_[static_cast<unsigned char>(text[i])]) ++i;
    if (i >= n) break;
    const size_t begin = i;
    bool quoted = false;
    while (i < n) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (c == '"') {
        quoted = !quoted;
      } else if (!quoted && delimiter_[c]) {
        break;
      }
      ++i;
    }
    tokens.Add(text.substr(begin, i - begin), offset + begin);
    if (i < n) ++i;  // past the delimiter that ended the token
  }
  // A text that is empty or only delimiters, such as ",,", becomes one token of its own, so the
  // list always gains at least one entry.
  if (tokens.size() == first) tokens.Add(text, offset);
}

void TokenSplitter::Split(std::string_view text, TokenList& tokens) const {
  tokens.Clear();
  if (!bracket_) {
    SplitDefault(text, 0, tokens);
    return;
  }
  // Segments lose their line breaks, so they are collected in the list's own storage; reserving
  // the whole text up front keeps the views into it valid while it fills.
  if (!tokens.storage_) tokens.storage_ = std::make_unique<std::string>();
  std::string& storage = *tokens.storage_;
  storage.reserve(text.size());
  size_t segment_begin = 0;  // in storage_
  size_t segment_column = 0;
  const size_t n = text.size();
  size_t i = 0;
  // Splits the collected segment by the delimiters, or keeps it whole for the text after the last
  // bracket; either way the next segment starts at the storage's end.
  auto flush_segment = [&](bool split) {
    std::string_view segment = std::string_view(storage).substr(segment_begin, std::string::npos);
    if (!segment.empty()) {
      if (split) {
        SplitDefault(segment, segment_column, tokens);
      } else {
        tokens.Add(segment, segment_column);
      }
    }
    segment_begin = storage.size();
  };
  // With "<> " as delimiters, "ab <x> cd" gives "ab" at 0, "<x>" at 3 and " cd" at 6; the last
  // segment is left unsplit and keeps its blank.
  while (i < n) {
    const char c = text[i];
    if (c == '<') {
      flush_segment(true);
      size_t close = text.find('>', i + 1);
      // A "<" that is never closed takes the rest of the text as its token.
      size_t end = close == std::string_view::npos ? n : close + 1;
      tokens.Add(text.substr(i, end - i), i);
      i = end;
      segment_column = i;
      continue;
    }
    if (c != '\r' && c != '\n') {
      // A segment's first stored byte records its column in the text; line breaks dropped later do
      // not move it.
      if (storage.size() == segment_begin) segment_column = i;
      storage.push_back(c);
    }
    ++i;
  }
  flush_segment(false);
}

TokenList SplitTokens(std::string_view text, std::string_view specification) {
  TokenList tokens;
  TokenSplitter(DecodeDelimiters(specification)).Split(text, tokens);
  return tokens;
}

TrapMatcher::TrapMatcher(const TTrap& trap, bool token_mode)
    : pattern_(trap.Pattern),
      case_compare_(trap.CaseCompare),
      relative_pos_(trap.RelativePos),
      token_mode_(token_mode) {
  effective_length_ = EffectivePatternLength(pattern_);
  leading_blanks_ = std::min(LeadingBlanks(pattern_), effective_length_);
  // Token mode lowers the pattern, strips trailing bytes up to 32 and splits it at commas. The
  // split always gives at least one token, so front() has an entry even for an empty pattern.
  if (!token_mode_) return;
  std::string lowered = LowerCase(pattern_);
  while (!lowered.empty() && static_cast<unsigned char>(lowered.back()) <= 32) lowered.pop_back();
  TokenList tokens;
  TokenSplitter(",").Split(lowered, tokens);
  token_patterns_ = tokens.ToStrings();
  bracket_text_ = "<" + token_patterns_.front() + ">";
}

int TrapMatcher::Match(std::string_view line, const TokenList& tokens, bool bracket_mode,
                       const CharClasses& classes) const {
  if (!token_mode_) {
    return MatchPatternAfter(pattern_, leading_blanks_, effective_length_, line, case_compare_,
                             relative_pos_, classes);
  }
  // Both sides are lowered before they are compared, so every comparison here ignores the case
  // of ASCII letters: comparing with case folding on the unlowered line gives the same answer
  // without copying each token.
  int result;
  size_t first;
  if (bracket_mode) {
    // A line without any token has no bracket to test and cannot match.
    if (tokens.empty()) return 0;
    // The line's first token is used as the pattern and the bracket text as the text, compared at
    // column 1 with case folding.
    result = MatchPattern(tokens[0], bracket_text_, true, false, classes);
    if (result <= 0) return 0;
    first = 1;
  } else {
    // Outside bracket mode a match returns the number of token patterns, which is at least 1.
    result = static_cast<int>(token_patterns_.size());
    first = 0;
  }
  for (size_t j = first; j < token_patterns_.size(); ++j) {
    // A line with fewer tokens than patterns fails; tokens past the last pattern are ignored.
    if (tokens.size() <= j) return 0;
    const std::string& p = token_patterns_[j];
    const std::string_view t = tokens[j];
    const size_t wildcard = p.find('%');
    bool ok;
    // A lone "%" takes any token. A pattern without "%" is a prefix test, since only column 1 is
    // tried. A leading "%" compares the token's last characters, a trailing one its first, and a
    // "%" anywhere else accepts the token. For the token "ABCD", both "ab%" and "%cd" match.
    if (p == "%") {
      ok = true;
    } else if (wildcard == std::string::npos) {
      ok = MatchPattern(p, t, true, false, classes) > 0;
    } else if (wildcard == 0) {
      const size_t length = p.size() - 1;
      ok =
          t.size() >= length && MatchPattern(std::string_view(p).substr(1),
                                             t.substr(t.size() - length), true, false, classes) > 0;
    } else if (wildcard == p.size() - 1) {
      ok = MatchPattern(std::string_view(p).substr(0, p.size() - 1), t.substr(0, p.size() - 1),
                        true, false, classes) > 0;
    } else {
      ok = true;
    }
    if (!ok) return 0;
  }
  return result;
}

// Builds the splitter, the token list and the matcher for this one line.
int MatchTokens(const TProject& project, const TTrap& trap, std::string_view line) {
  TokenSplitter splitter(DecodeDelimiters(project.Delimiters));
  TokenList tokens;
  splitter.Split(line, tokens);
  return TrapMatcher(trap, true).Match(line, tokens, splitter.bracket_mode(), CurrentCharClasses());
}

}  // namespace vexlode
