#include "util/line_file.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "util/file_utils.h"
#include "util/mapped_file.h"

namespace vexlode {

namespace {

// Lines are written a quarter of a megabyte at a time: few system calls, little memory held.
constexpr size_t kFlushBytes = size_t{256} << 10;

}  // namespace

LineFileWriter::LineFileWriter() : fd_(OpenScratchFile()) {}

LineFileWriter::~LineFileWriter() {
  if (fd_ >= 0) ::close(fd_);
}

void LineFileWriter::Add(std::string_view line) {
  if (fd_ < 0) {
    held_.Add(line);
    return;
  }
  starts_.Add(written_ + buffer_.size());
  buffer_.append(line);
  buffer_ += "\r\n";
  if (buffer_.size() >= kFlushBytes) Flush();
}

void LineFileWriter::Flush() {
  // Lines follow one another in the file: a write that fails leaves the file good up to
  // `written_`, and the buffer still holds the rest.
  if (!WriteAll(fd_, buffer_)) {
    ToMemory();
    return;
  }
  written_ += buffer_.size();
  buffer_.clear();
}

void LineFileWriter::ToMemory() {
  std::string text(written_, '\0');
  size_t done = 0;
  while (done < written_) {
    const ssize_t n = ::pread(fd_, text.data() + done, written_ - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // The file cannot give back what was written to it: its lines read as empty rather than as
    // another file's bytes.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  text += buffer_;
  held_.Clear();
  for (size_t i = 0; i < starts_.size(); ++i) {
    const size_t begin = starts_[i];
    const size_t end = i + 1 < starts_.size() ? starts_[i + 1] : text.size();
    held_.Add(std::string_view(text).substr(begin, end - begin - 2));  // less its CR LF
  }
  LetFileGo();
}

void LineFileWriter::Finish(LineList& lines) {
  if (fd_ >= 0) Flush();
  if (fd_ >= 0) {
    std::unique_ptr<MappedFile> mapped = MappedFile::Map(fd_, written_);
    if (mapped || written_ == 0) {
      lines.SetText(std::move(mapped), std::move(starts_));
      LetFileGo();
      return;
    }
    ToMemory();
  }
  lines = std::move(held_);
  held_ = LineList();
}

void LineFileWriter::LetFileGo() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_ = std::string();
  written_ = 0;
  starts_ = LineStarts();
}

}  // namespace vexlode
