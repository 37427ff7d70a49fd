#include "report/file_text.h"

#include <cstring>
#include <utility>

namespace vexlode {

namespace {

// Pieces at least this long go to the sink as they are; shorter ones are gathered first.
constexpr size_t kDirectPiece = 16 * 1024;
constexpr size_t kBufferSize = 256 * 1024;

// The first CR or LF at or after `from`, or `size` when there is none.
size_t NextBreak(const char* data, size_t from, size_t size) {
  const void* lf = std::memchr(data + from, '\n', size - from);
  const size_t limit =
      lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - data) : size;
  const void* cr = std::memchr(data + from, '\r', limit - from);
  return cr != nullptr ? static_cast<size_t>(static_cast<const char*>(cr) - data) : limit;
}

}  // namespace

FileTextBuilder::FileTextBuilder(Sink sink, std::string trailing)
    : sink_(std::move(sink)), trailing_(std::move(trailing)) {}

void FileTextBuilder::Emit(std::string_view text) {
  if (text.empty()) return;
  if (text.size() >= kDirectPiece) {
    Flush();
    sink_(text);
    return;
  }
  buffer_.append(text);
  if (buffer_.size() >= kBufferSize) Flush();
}

void FileTextBuilder::Flush() {
  if (buffer_.empty()) return;
  sink_(buffer_);
  buffer_.clear();
}

void FileTextBuilder::Add(std::string_view piece) {
  const char* p = piece.data();
  const size_t n = piece.size();
  size_t i = 0;
  if (skip_lf_ && n > 0) {
    skip_lf_ = false;
    if (p[0] == '\n') i = 1;
  }
  // [run, i) is text already in file form that has not been passed on yet.
  size_t run = i;
  while (i < n) {
    const size_t b = NextBreak(p, i, n);
    if (b == n) break;
    const bool crlf = p[b] == '\r' && b + 1 < n && p[b + 1] == '\n';
    if (p[b] == '\r' && b + 1 == n) skip_lf_ = true;
    const size_t next = b + (crlf ? 2 : 1);
    if (!carry_.empty()) {
      // The line began in an earlier piece.
      carry_.append(p + i, b - i);
      if (!trailing_.empty() && carry_.ends_with(trailing_)) {
        carry_.resize(carry_.size() - trailing_.size());
      }
      Emit(carry_);
      Emit("\r\n");
      carry_.clear();
      run = next;
    } else {
      const std::string_view line(p + i, b - i);
      const bool strip = !trailing_.empty() && line.ends_with(trailing_);
      if (strip || !crlf) {
        Emit(std::string_view(p + run, b - run - (strip ? trailing_.size() : 0)));
        Emit("\r\n");
        run = next;
      }
    }
    open_line_ = false;
    i = next;
  }
  Emit(std::string_view(p + run, i - run));
  if (i < n) {
    // An unfinished line: kept whole while its end may still lose the trailing text.
    if (trailing_.empty()) {
      Emit(std::string_view(p + i, n - i));
      open_line_ = true;
    } else {
      carry_.append(p + i, n - i);
    }
  }
}

void FileTextBuilder::Finish() {
  if (!carry_.empty()) {
    if (carry_.ends_with(trailing_)) carry_.resize(carry_.size() - trailing_.size());
    Emit(carry_);
    Emit("\r\n");
    carry_.clear();
  } else if (open_line_) {
    Emit("\r\n");
  }
  open_line_ = false;
  Flush();
}

std::string FileText(std::string_view text, const std::string& trailing) {
  std::string out;
  out.reserve(text.size() + 2);
  FileTextBuilder builder([&out](std::string_view piece) { out.append(piece); }, trailing);
  builder.Add(text);
  builder.Finish();
  return out;
}

}  // namespace vexlode
