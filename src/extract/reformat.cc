/*
 * Turns a trapped line into a field value and reshapes it. CutFieldValue finds the field relative
 * to where its trap matched and cuts it with CutColumns. ReformatValueInPlace then runs the
 * field's options over one string in a fixed order, each step working on the previous step's
 * output. The Replace step is held to DataTable::kMaxValueLength through ReplaceBounded and
 * TooLong, and the field script, when the workspace has scripts, runs last on the finished text.
 */
#include "extract/reformat.h"

#include <algorithm>
#include <cstdint>

#include "extract/char_classes.h"
#include "extract/number_format.h"
#include "project/workspace.h"
#include "table/data_table.h"
#include "util/error.h"
#include "util/line_list.h"
#include "util/text_utils.h"

namespace vexlode {

namespace {

// Only ASCII letters change; bytes above 127 stay as they are.
void UpperCaseInPlace(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

void LowerCaseInPlace(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

// Every pair of a Replace list may make the value longer; a list whose pairs each double it would
// reach gigabytes, so the length is worked out before each pass and bounded like a table value.
[[noreturn]] void TooLong(const TField& field) {
  throw VexlodeError("The value of field " + field.FieldName + " would grow beyond " +
                     std::to_string(DataTable::kMaxValueLength) +
                     " characters while its Replace list is applied");
}

// Works out the grown length before replacing, so an oversized string is never built. Hits are
// counted without overlap, each search stepping past the last one: a 10-character value holding
// "ab" three times, with part "abcd", would become 10 + 3 * 2 = 16 characters. A part no longer
// than the search cannot grow the value, so the count is skipped.
void ReplaceBounded(const TField& field, std::string& value, std::string_view search,
                    std::string_view part) {
  if (part.size() > search.size()) {
    size_t count = 0;
    for (size_t p = value.find(search); p != std::string::npos;
         p = value.find(search, p + search.size())) {
      ++count;
    }
    if (count > 0 && value.size() + count * (part.size() - search.size()) >
                         DataTable::kMaxValueLength) {
      TooLong(field);
    }
  }
  ReplaceAll(value, search, part);
}

void ReplaceParts(const TField& field, std::string& value, std::string_view replace) {
  // Parts are split at every "|"; the first non-empty part is searched for and each later part
  // replaces it in turn. A double quote has no special meaning here, so quotes can be replaced.
  if (replace.find('|') == std::string_view::npos) return;
  std::string_view search;
  bool have_search = false;
  size_t begin = 0;
  for (;;) {
    const size_t bar = replace.find('|', begin);
    const std::string_view part =
        replace.substr(begin, bar == std::string_view::npos ? std::string_view::npos : bar - begin);
    // Empty parts before the first non-empty one are skipped, so "|a|b" searches for "a" and puts
    // "b" in its place; an empty part after the search deletes it, as in "a|".
    if (!have_search) {
      if (!part.empty()) {
        search = part;
        have_search = true;
      }
    } else {
      ReplaceBounded(field, value, search, part);
    }
    if (bar == std::string_view::npos) break;
    begin = bar + 1;
  }
}

}  // namespace

// The substring clamps the length at the line's end: for "abcdef", start 4 and length 5 give "ef".
std::string_view CutColumns(std::string_view line, int64_t start, int64_t length) {
  if (start < 0) start = 0;
  if (length <= 0 || static_cast<uint64_t>(start) >= line.size()) return std::string_view();
  return line.substr(static_cast<size_t>(start), static_cast<size_t>(length));
}

std::string_view CutFieldValue(const LineList& lines, int64_t match_line, int match_column,
                               const TTrap& trap, const TField& field) {
  const int64_t line = match_line + (int64_t{field.Line} - trap.TrapLine);
  return CutColumns(lines.At(line), int64_t{field.Start} + (int64_t{match_column} - 1),
                    field.Length);
}

void ApplyMaskInPlace(std::string_view mask, std::string& value) {
  const CharClasses& classes = CurrentCharClasses();
  std::string result;
  result.reserve(mask.size());
  size_t i = 0;
  size_t j = 0;
  // A '%', or a placeholder the value byte fits, uses up both. A placeholder the byte does not fit
  // drops that byte and tries the next one against the same placeholder, and a literal is copied
  // without using a value byte. With the mask "%%-%%" and "1234" the result is "12-34", but "%%-"
  // with "12" gives "12", because the value runs out before the literal.
  while (i < mask.size() && j < value.size()) {
    const unsigned char m = static_cast<unsigned char>(mask[i]);
    const unsigned char v = static_cast<unsigned char>(value[j]);
    if (m == '%' || classes.IsPlaceholder(m)) {
      if (m == '%' || classes.InMask(m, v)) {
        result.push_back(static_cast<char>(v));
        ++i;
      }
      ++j;
    } else {
      result.push_back(static_cast<char>(m));
      ++i;
    }
  }
  value.swap(result);
}

std::string ApplyMask(const TField& field, std::string_view value) {
  std::string result(value);
  ApplyMaskInPlace(field.StrFormat, result);
  return result;
}

void ReformatValueInPlace(Workspace& workspace, const TField& field, std::string& value, int trap,
                          int field_index) {
  // Drops every byte outside the numeric class before any other step, so casing, trimming and
  // padding see only what survives.
  if (field.Numeric) {
    const CharClasses& classes = CurrentCharClasses();
    value.erase(
        std::remove_if(
            value.begin(), value.end(),
            [&](char c) { return !classes.InMask(kNumericChar, static_cast<unsigned char>(c)); }),
        value.end());
  }
  // Casing 1 is upper case, 2 lower case and 3 ProperCase; any other value leaves the case alone.
  switch (field.Casing) {
    case 1:
      UpperCaseInPlace(value);
      break;
    case 2:
      LowerCaseInPlace(value);
      break;
    case 3:
      ProperCase(value);
      break;
    default:
      break;
  }
  if (!field.Remove.empty()) {
    bool removed[256] = {};
    for (char c : field.Remove) removed[static_cast<unsigned char>(c)] = true;
    value.erase(std::remove_if(value.begin(), value.end(),
                               [&](char c) { return removed[static_cast<unsigned char>(c)]; }),
                value.end());
  }
  if (!field.Replace.empty()) ReplaceParts(field, value, field.Replace);
  // Trim 1 strips the front, 2 the end and 3 both; every byte up to 32, control characters as well
  // as the blank, counts as white space.
  if (field.Trim == 1 || field.Trim == 3) {
    size_t front = 0;
    while (front < value.size() && static_cast<unsigned char>(value[front]) <= 32) ++front;
    value.erase(0, front);
  }
  if (field.Trim == 2 || field.Trim == 3) {
    size_t end = value.size();
    while (end > 0 && static_cast<unsigned char>(value[end - 1]) <= 32) --end;
    value.resize(end);
  }
  if (!field.LPart.empty()) value.insert(0, field.LPart);
  if (!field.RPart.empty()) value.append(field.RPart);
  // The table cuts a value to its column's width, which is at most the longest value it holds.
  const int pad_width = static_cast<int>(
      std::min<int64_t>(field.Size, static_cast<int64_t>(DataTable::kMaxValueLength)));
  if (field.Pad == 1) {
    PadLeft(value, static_cast<char>(field.PadChar), pad_width);
  } else if (field.Pad == 2) {
    PadRight(value, static_cast<char>(field.PadChar), pad_width);
  }
  // Only TableReformat 1 and 3 apply the number format, and then the mask over its result.
  const int reformat = workspace.project.TableReformat;
  if (reformat == 1 || reformat == 3) {
    if (!field.NumFormat.empty()) FormatNumberInPlace(field.NumFormat, value);
    if (!field.StrFormat.empty()) ApplyMaskInPlace(field.StrFormat, value);
  }
  if (!field.Script.empty() && workspace.scripts) {
    workspace.scripts->RunScriptRoutineInPlace(field.Script, value, field_index, trap);
  }
}

std::string ReformatValue(Workspace& workspace, const TField& field, std::string_view value,
                          int trap, int field_index) {
  std::string result(value);
  ReformatValueInPlace(workspace, field, result, trap, field_index);
  return result;
}

}  // namespace vexlode
