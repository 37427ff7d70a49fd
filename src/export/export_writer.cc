#include "export/export_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "project/user_interface.h"
#include "util/error.h"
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
  next_ = ((percent + 1) * total_ + 99) / 100;
  if (next_ <= current) next_ = current + 1;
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
