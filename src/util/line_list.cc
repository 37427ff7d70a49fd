#include "util/line_list.h"

#include <algorithm>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "util/memory_advice.h"

namespace vexlode {

void LineList::SetText(std::string_view text) { SetText(std::string(text)); }

namespace {

// Calls `take(position)` for each CR and LF of `text` in order. A report is scanned sixteen bytes
// at a time: lines are long and breaks rare, so most blocks hold none.
template <typename Take>
void ForEachBreak(std::string_view text, Take take) {
  const char* data = text.data();
  const size_t n = text.size();
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i + 16 <= n; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf))));
    while (mask != 0) {
      take(i + static_cast<size_t>(__builtin_ctz(mask)));
      mask &= mask - 1;
    }
  }
#endif
  for (; i < n; ++i) {
    if (data[i] == '\r' || data[i] == '\n') take(i);
  }
}

}  // namespace

void LineList::SetText(std::string&& text) {
  Clear();
  data_ = std::move(text);
  const size_t n = data_.size();
  // Every line ends at a CR or an LF; counting them bounds the number of lines.
  size_t breaks = 0;
  ForEachBreak(data_, [&breaks](size_t) { ++breaks; });
  bounds_.reserve(breaks + 1);
  AdviseHugePages(bounds_.data(), bounds_.capacity() * sizeof(Bounds));
  size_t begin = 0;
  ForEachBreak(data_, [&](size_t i) {
    // The LF of a CR LF pair ends no line of its own.
    if (i < begin) return;
    bounds_.push_back({begin, i - begin});
    begin = i + 1;
    if (data_[i] == '\r' && begin < n && data_[begin] == '\n') ++begin;
  });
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
