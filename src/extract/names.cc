/*
 * Makes a typed trap or field name usable as a column name in SQL text. Each byte is replaced,
 * dropped or kept, and a result that matches a reserved word in any letter case gets "My" in
 * front.
 */
#include "extract/names.h"

#include <array>

#include "util/text_utils.h"

namespace vexlode {
namespace {

// Keywords and function names of the SQL engine: a column so named would be read as one of them.
constexpr std::array<std::string_view, 47> kReservedWords = {
    "connect", "to",      "commit", "create",     "table",        "drop",          "select",
    "insert",  "from",    "where",  "update",     "delete",       "alter",         "group",
    "by",      "having",  "order",  "assign",     "to",           "release",       "save",
    "format",  "year",    "month",  "day",        "weeknumber",   "easter",        "dateadd",
    "date",    "time",    "soundex", "lower",     "upper",        "trim",          "left",
    "right",   "mid",     "length", "replace",    "substr_after", "substr_before", "sqr",
    "sqrt",    "sin",     "cos",    "ceil",       "floor"};

// Drops the space, all punctuation except "_", and every byte above 122, which includes non-ASCII
// bytes. Control bytes below 32 are kept.
bool Dropped(unsigned char c) {
  return (c >= 32 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 94) || c == 96 ||
         c >= 123;
}

}  // namespace

std::string SanitizeName(std::string_view name) {
  std::string result;
  result.reserve(name.size());
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    // These three are tested before Dropped, which would otherwise remove them: "Net #" gives
    // "NetNo".
    if (c == '#') {
      result += "No";
    } else if (c == '%') {
      result += "Pct";
    } else if (c == '$') {
      result += "Amt";
    } else if (!Dropped(c)) {
      result += ch;
    }
  }
  std::string lowered = result;
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (std::string_view word : kReservedWords) {
    // The cleaned text is what gets compared, so "Date!" also counts as "date".
    if (lowered == word) {
      ProperCase(result);
      return "My" + result;
    }
  }
  return result;
}

}  // namespace vexlode
