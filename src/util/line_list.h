// A list of text lines held in one buffer: the input report, previews and layout texts.
//
// Millions of report lines must not cost one heap block each, so the lines live back to back in
// one string and the list keeps where each begins. Follows the usual line-list rule: CR LF, a lone
// LF and a lone CR each end a line, a final line break does not start another line, and an empty
// text has no lines.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vexlode {

class MappedFile;

// Where each line of a text begins: 4 bytes a line, or 8 once the text passes 4 GB.
class LineStarts {
 public:
  void Add(size_t start);
  void Reserve(size_t more);
  void Clear();
  size_t size() const { return wide_ ? wide_starts_.size() : starts_.size(); }
  size_t operator[](size_t index) const { return wide_ ? wide_starts_[index] : starts_[index]; }

 private:
  friend class LineList;  // splitting a text fills the starts directly
  std::vector<uint32_t> starts_;
  std::vector<size_t> wide_starts_;  // instead, once the text passes 4 GB
  bool wide_ = false;
};

class LineList {
 public:
  LineList() = default;

  // Replaces the content with the lines of `text`.
  void SetText(std::string_view text);
  // The same, keeping the lines inside `text` itself: a whole report is not copied again.
  void SetText(std::string&& text);
  void SetText(const char* text) { SetText(std::string_view(text)); }
  void SetText(const std::string& text) { SetText(std::string_view(text)); }
  // The same, reading the lines where the mapped file has them.
  void SetText(std::unique_ptr<MappedFile> file);
  // The lines of a mapped file already laid out as Add lays them out (each followed by CR LF),
  // `starts` saying where each begins: no byte of the file is read, so its pages take no memory
  // until a line is.
  void SetText(std::unique_ptr<MappedFile> file, LineStarts starts);
  // Whether the mapped file the lines are read from was cut short by another program meanwhile.
  bool Changed() const;
  // Says that the lines from `first` up to `last` (not included) will not be read again soon:
  // lines read where a mapped file has them give back the memory of their pages (they stay
  // readable, from the system's file cache). Does nothing for lines held in memory.
  void LetGo(size_t first, size_t last) const;
  // The lines joined, each followed by CR LF.
  std::string Text() const;

  void Clear();
  void Add(std::string_view line);
  // Makes room for `lines` further lines of `bytes` characters in all (line breaks included), so
  // that adding them copies nothing: a list grown by doubling would hold its text twice while it
  // moves. Room not used costs no memory until it is written.
  void Reserve(size_t lines, size_t bytes);

  size_t size() const { return starts_.size(); }
  bool empty() const { return size() == 0; }
  // The line at `index`; an index outside the list gives an empty line.
  std::string_view operator[](size_t index) const {
    const size_t count = size();
    if (index >= count) return std::string_view();
    const char* data = mapped_ ? mapped_text_.data() : data_.data();
    const size_t begin = StartOf(index);
    size_t end = index + 1 < count ? StartOf(index + 1)
                 : mapped_         ? mapped_text_.size()
                                   : data_.size();
    // A line runs to the next one's start less its line break: LF, CR or CR LF (a line holds
    // no CR or LF of its own, so the last bytes say which).
    if (end > begin && data[end - 1] == '\n') --end;
    if (end > begin && data[end - 1] == '\r') --end;
    return std::string_view(data + begin, end - begin);
  }
  // As operator[], for any signed index (scripts and field lines count from a moving position).
  std::string_view At(int64_t index) const {
    return index < 0 ? std::string_view() : (*this)[static_cast<size_t>(index)];
  }

 private:
  // The lines back to back, each followed by its line break but perhaps the last; a line's
  // start is all that is kept of it: 4 bytes a line, or 8 in a text of more than 4 GB.
  void Split(std::string_view text);
  template <typename Start>
  void SplitText(std::string_view text, std::vector<Start>& starts);
  size_t StartOf(size_t index) const { return starts_[index]; }

  std::string data_;
  // Or the lines are in a mapped file, which copies of the list share.
  std::shared_ptr<const MappedFile> mapped_;
  std::string_view mapped_text_;
  LineStarts starts_;
};

}  // namespace vexlode
