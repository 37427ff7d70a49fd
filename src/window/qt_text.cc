/*
 * Converts between byte strings and QString one character at a time through the Windows-1252
 * tables, so the byte count and the character count are equal in both directions.
 */
#include "window/qt_text.h"

#include "util/windows_1252.h"

namespace vexlode {

QString ToQt(std::string_view bytes) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (unsigned char b : bytes) text.append(QChar(static_cast<char16_t>(Windows1252ToUnicode(b))));
  return text;
}

bool FromQt(const QString& text, std::string& out) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.size()));
  for (QChar c : text) {
    int b = UnicodeToWindows1252(c.unicode());
    if (b < 0) return false;
    bytes.push_back(static_cast<char>(b));
  }
  // Assigned only after every character has converted, so a false return leaves the caller's
  // string as it was.
  out = std::move(bytes);
  return true;
}

std::string FromQtLossy(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.size()));
  for (QChar c : text) {
    int b = UnicodeToWindows1252(c.unicode());
    bytes.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return bytes;
}

}  // namespace vexlode
