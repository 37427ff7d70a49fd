/*
 * Implements the shared string routines on 8-bit text with ASCII-only case rules. The in-place
 * routines rewrite the caller's string, and the tokenizers NextToken and NextTokenSkipEmpty build
 * on FindDelimiter, which turns a 1-based position into a scan that skips double-quoted stretches.
 * None keeps state between calls: a text is split by calling NextToken again with the same
 * `position` until it becomes 0.
 */
#include "util/text_utils.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace vexlode {

int ReplaceAll(std::string& text, std::string_view find, std::string_view replacement) {
  if (find.empty()) return 0;
  // Collect the matches first so that the result is built in one pass: whole files go through.
  std::vector<size_t> matches;
  size_t position = text.find(find);
  while (position != std::string::npos) {
    matches.push_back(position);
    // The search resumes after the whole match, so "aaa" with "aa" gives one match, at 0.
    position = text.find(find, position + find.size());
  }
  if (matches.empty()) return 0;
  std::string result;
  // Exact size: "aXbX" with "X" to "yy" reserves 4 + 2*2 - 2 = 6, the length of "ayybyy".
  result.reserve(text.size() + matches.size() * replacement.size() -
                 std::min(text.size(), matches.size() * find.size()));
  size_t from = 0;
  for (size_t match : matches) {
    result.append(text, from, match - from);
    result.append(replacement);
    from = match + find.size();
  }
  result.append(text, from, std::string::npos);
  text.swap(result);
  return static_cast<int>(matches.size());
}

void ProperCase(std::string& text) {
  // `previous` holds the byte already converted; bytes from 0x80 and digits are not below "0", so
  // "o'neil 2nd" becomes "O'Neil 2nd".
  unsigned char previous = ' ';
  for (char& c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (previous < '0') {
      if (u >= 'a' && u <= 'z') u = static_cast<unsigned char>(u - 'a' + 'A');
    } else {
      if (u >= 'A' && u <= 'Z') u = static_cast<unsigned char>(u - 'A' + 'a');
    }
    c = static_cast<char>(u);
    previous = u;
  }
}

void PadLeft(std::string& text, char fill, int width) {
  if (width > 0 && text.size() < static_cast<size_t>(width)) {
    text.insert(0, static_cast<size_t>(width) - text.size(), fill);
  }
}

void PadRight(std::string& text, char fill, int width) {
  if (width > 0 && text.size() < static_cast<size_t>(width)) {
    text.append(static_cast<size_t>(width) - text.size(), fill);
  }
}

void PadCenter(std::string& text, char fill, int width) {
  if (width > 0 && text.size() < static_cast<size_t>(width)) {
    // "ab" to width 7: 5 to fill, 2 in front, and PadRight adds the other 3.
    size_t front = (static_cast<size_t>(width) - text.size()) / 2;
    text.insert(0, front, fill);
    PadRight(text, fill, width);
  }
}

int FindDelimiter(std::string_view text, std::string_view set, int start) {
  // `start` is 1-based, so it must lie within 1..size.
  if (text.empty() || set.empty() || set.size() > 256 || start < 1 ||
      static_cast<size_t>(start) > text.size()) {
    return 0;
  }
  // Membership is looked up by byte value, one flag per byte.
  bool members[256] = {};
  for (char c : set) members[static_cast<unsigned char>(c)] = true;
  bool quoted = false;
  // The quote state starts off at `start`: quotes before it are not counted.
  for (size_t i = static_cast<size_t>(start) - 1; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"') {
      quoted = !quoted;
      // A quote that is itself a member of the set still only toggles the quoted stretch.
      continue;
    }
    if (!quoted && members[c]) return static_cast<int>(i) + 1;
  }
  return 0;
}

void NextToken(std::string_view text, std::string_view set, int& position, std::string& token) {
  if (position < 1 || static_cast<size_t>(position) > text.size() || set.empty()) {
    position = 0;
    token.clear();
    return;
  }
  int d = FindDelimiter(text, set, position);
  size_t begin = static_cast<size_t>(position) - 1;
  if (d == 0) {
    token.assign(text.substr(begin));
    position = 0;
  } else {
    // "a,b" from position 1: the delimiter is at 2, the token is "a" and position becomes 3; the
    // next call finds no delimiter, takes "b" and sets position to 0.
    token.assign(text.substr(begin, static_cast<size_t>(d) - 1 - begin));
    position = d + 1;
  }
}

void NextTokenSkipEmpty(std::string_view text, std::string_view set, int& position,
                        std::string& token) {
  if (position >= 1 && !set.empty()) {
    // A delimiter at the current position means an empty token; "a,,b" from position 3 moves to 4
    // and yields "b".
    while (static_cast<size_t>(position) <= text.size() &&
           FindDelimiter(text, set, position) == position) {
      ++position;
    }
  }
  NextToken(text, set, position, token);
}

std::string EscapeLineBreaks(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      result += '\x01';
      // CR LF counts as one break; a lone CR or LF also comes back as CR LF, so the round trip
      // turns every break into CR LF.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      result += '\x01';
    } else {
      result += c;
    }
  }
  return result;
}

std::string UnescapeLineBreaks(std::string_view text) {
  std::string result(text);
  ReplaceAll(result, "\x01", "\r\n");
  return result;
}

bool ParseInt32(std::string_view text, int32_t& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // from_chars accepts a "-" but not a "+", so the plus is dropped here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole trimmed text must be consumed: "12x" fails, and a number beyond 32 bits fails
  // through result_out_of_range.
  return error == std::errc() && end == text.data() + text.size();
}

std::string LowerCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string MessageExcerpt(std::string_view text, size_t limit) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  const std::string_view shown = text.substr(0, limit);
  out.reserve(shown.size() + 16);
  for (char c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 pass unchanged; a line feed becomes "\x0A".
    if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  // The total given is the whole input length, not the excerpt's.
  if (text.size() > limit) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

size_t FindText(std::string_view text, std::string_view what, size_t from, size_t to,
                bool match_case) {
  to = std::min(to, text.size());
  // An empty `what`, an empty range or a range shorter than `what` finds nothing.
  if (what.empty() || from >= to || to - from < what.size()) return std::string_view::npos;
  auto fold = [match_case](char c) {
    return match_case || c < 'A' || c > 'Z' ? c : static_cast<char>(c - 'A' + 'a');
  };
  const char first = fold(what[0]);
  // The last start tried is `to - what.size()`, so a match never reaches past `to`.
  for (size_t at = from; at + what.size() <= to; ++at) {
    if (fold(text[at]) != first) continue;
    size_t k = 1;
    while (k < what.size() && fold(text[at + k]) == fold(what[k])) ++k;
    if (k == what.size()) return at;
  }
  return std::string_view::npos;
}

}  // namespace vexlode
