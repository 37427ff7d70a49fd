#include "util/line_list.h"

namespace vexlode {

void LineList::SetText(std::string_view text) {
  Clear();
  data_.reserve(text.size());
  size_t begin = 0;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      Add(text.substr(begin, i - begin));
      if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
      begin = i + 1;
    }
    ++i;
  }
  if (begin < n) Add(text.substr(begin));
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
