#include "util/line_list.h"

#include <algorithm>
#include <utility>

#include "util/memory_advice.h"

namespace vexlode {

void LineList::SetText(std::string_view text) { SetText(std::string(text)); }

void LineList::SetText(std::string&& text) {
  Clear();
  data_ = std::move(text);
  const size_t n = data_.size();
  // Every line ends at a CR or an LF; counting them bounds the number of lines.
  size_t breaks = static_cast<size_t>(std::count_if(
      data_.begin(), data_.end(), [](char c) { return c == '\r' || c == '\n'; }));
  bounds_.reserve(breaks + 1);
  AdviseHugePages(bounds_.data(), bounds_.capacity() * sizeof(Bounds));
  size_t begin = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = data_[i];
    if (c == '\r' || c == '\n') {
      bounds_.push_back({begin, i - begin});
      if (c == '\r' && i + 1 < n && data_[i + 1] == '\n') ++i;
      begin = i + 1;
    }
  }
  if (begin < n) bounds_.push_back({begin, n - begin});
}

std::string LineList::Text() const {
  std::string text;
  text.reserve(data_.size() + 2 * bounds_.size());
  for (size_t i = 0; i < bounds_.size(); ++i) {
    text.append((*this)[i]);
    text.append("\r\n");
  }
  return text;
}

void LineList::Clear() {
  data_.clear();
  bounds_.clear();
}

void LineList::Add(std::string_view line) {
  bounds_.push_back({data_.size(), line.size()});
  data_.append(line);
}

}  // namespace vexlode
