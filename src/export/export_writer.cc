/*
 * Builds the status-bar progress text and decides when it is next due, reads a numeric column's
 * value into a typed cell value, writes the buffered export text to its file, and turns
 * Windows-1252 bytes into UTF-8. ExportProgress::Record calls Show only once `current` reaches
 * `next_`, and Show sets `next_` to the first record of the next whole percent.
 */
#include "export/export_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "extract/number_format.h"
#include "project/user_interface.h"
#include "util/error.h"
#include "util/separators.h"
#include "util/windows_1252.h"

namespace vexlode {

std::string ExportProgressText(size_t current, size_t total) {
  const size_t percent = total == 0 ? 100 : current * 100 / total;
  return "Exporting record " + std::to_string(current) + " of " + std::to_string(total) + ",  " +
         std::to_string(percent) + "% done...";
}

void ExportProgress::Show(size_t current) {
  ui_->ShowStatus(ExportProgressText(current, total_));
  // The next text is due at the next whole percent.
  const size_t percent = total_ == 0 ? 100 : current * 100 / total_;
  // For example, with 200 records and 50 written, percent is 25 and next_ = (26 * 200 + 99) / 100
  // = 52.
  next_ = ((percent + 1) * total_ + 99) / 100;
  // Keeps next_ past the current record, as with zero records, where next_ would otherwise be 0.
  if (next_ <= current) next_ = current + 1;
}

TypedValue ReadTypedValue(std::string_view value) {
  TypedValue typed;
  while (!value.empty() && static_cast<unsigned char>(value.front()) <= ' ') value.remove_prefix(1);
  while (!value.empty() && static_cast<unsigned char>(value.back()) <= ' ') value.remove_suffix(1);
  if (value.empty()) {
    typed.kind = TypedValue::kEmpty;
    return typed;
  }
  // A value ParseNumber rejects keeps the kind kText.
  if (!ParseNumber(value, typed.real)) return typed;
  // The digits that count: from the first one that is not 0.
  const char thousand = ThousandSeparator();
  const char decimal = DecimalSeparator();
  bool whole = true;
  size_t significant = 0;
  int64_t integer = 0;
  for (char c : value) {
    if (c == decimal || c == 'e' || c == 'E') whole = false;
    if (c == thousand || c < '0' || c > '9') continue;
    // Leading zeros do not count, so "007" has one significant digit.
    if (c == '0' && significant == 0) continue;
    ++significant;
    // Stopping at 18 digits keeps `integer` within int64_t.
    if (whole && significant <= 18) integer = integer * 10 + (c - '0');
  }
  typed.exact = significant <= 15;
  if (whole && significant <= 18) {
    typed.kind = TypedValue::kInteger;
    // The digit loop skips the minus sign, so the sign comes from the parsed real.
    typed.integer = typed.real < 0 ? -integer : integer;
  } else {
    typed.kind = TypedValue::kReal;
  }
  return typed;
}

void ExportTextFile::Flush() {
  writer_.Write(buffer_);
  buffer_.clear();
}

void ExportTextFile::Commit() {
  Flush();
  writer_.Commit();
}

void AppendUtf8(std::string& out, std::string_view text) {
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
      continue;
    }
    const char32_t c = Windows1252ToUnicode(b);
    // A character below U+0800 takes two UTF-8 bytes; any other takes three.
    if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

std::string ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  AppendUtf8(out, text);
  return out;
}

}  // namespace vexlode
