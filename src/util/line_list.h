// A list of text lines held in one buffer: the input report, previews and layout texts.
//
// Millions of report lines must not cost one heap block each, so the lines live back to back in
// one string and the list keeps where each begins. Follows the usual line-list rule: CR LF, a lone
// LF and a lone CR each end a line, a final line break does not start another line, and an empty
// text has no lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexlode {

class LineList {
 public:
  LineList() = default;

  // Replaces the content with the lines of `text`.
  void SetText(std::string_view text);
  // The same, keeping the lines inside `text` itself: a whole report is not copied again.
  void SetText(std::string&& text);
  void SetText(const char* text) { SetText(std::string_view(text)); }
  void SetText(const std::string& text) { SetText(std::string_view(text)); }
  // The lines joined, each followed by CR LF.
  std::string Text() const;

  void Clear();
  void Add(std::string_view line);

  size_t size() const { return bounds_.size(); }
  bool empty() const { return bounds_.empty(); }
  // The line at `index`; an index outside the list gives an empty line.
  std::string_view operator[](size_t index) const {
    if (index >= bounds_.size()) return std::string_view();
    return std::string_view(data_.data() + bounds_[index].offset, bounds_[index].length);
  }
  // As operator[], for any signed index (scripts and field lines count from a moving position).
  std::string_view At(int64_t index) const {
    return index < 0 ? std::string_view() : (*this)[static_cast<size_t>(index)];
  }

 private:
  struct Bounds {
    size_t offset;
    size_t length;
  };
  std::string data_;
  std::vector<Bounds> bounds_;
};

}  // namespace vexlode
