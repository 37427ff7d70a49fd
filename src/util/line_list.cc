#include "util/line_list.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <thread>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "util/mapped_file.h"
#include "util/memory_advice.h"

namespace vexlode {

void LineList::SetText(std::string_view text) { SetText(std::string(text)); }

namespace {

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

#if defined(__SSE2__)
// The CRs and LFs among the sixteen bytes at `at`, each as a byte of all ones.
__m128i BreaksIn(const char* at) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  return _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\r')),
                      _mm_cmpeq_epi8(block, _mm_set1_epi8('\n')));
}
#endif

// Calls `take(position)` for each CR and LF of `text` in order. A report is scanned sixteen
// bytes at a time: lines are long and breaks rare, so most blocks hold none.
template <typename Take>
void ForEachBreak(std::string_view text, Take take) {
  const char* data = text.data();
  const size_t n = text.size();
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(BreaksIn(data + i))); mask != 0;
         mask &= mask - 1) {
      take(i + static_cast<size_t>(__builtin_ctz(mask)));
    }
  }
#endif
  for (; i < n; ++i) {
    if (IsBreak(data[i])) take(i);
  }
}

// The number of CRs and LFs in `text`. Each block's matches (a byte of -1 each) are added up in
// bytes for up to 255 blocks before the bytes are summed, so the count costs no more than the scan.
size_t CountBreaks(std::string_view text) {
  const char* data = text.data();
  const size_t n = text.size();
  size_t count = 0;
  size_t i = 0;
#if defined(__SSE2__)
  while (i + 16 <= n) {
    __m128i sums = _mm_setzero_si128();
    for (int k = 0; k < 255 && i + 16 <= n; ++k, i += 16) {
      sums = _mm_sub_epi8(sums, BreaksIn(data + i));
    }
    const __m128i total = _mm_sad_epu8(sums, _mm_setzero_si128());
    count += static_cast<size_t>(_mm_cvtsi128_si32(total)) +
             static_cast<size_t>(_mm_extract_epi16(total, 4));
  }
#endif
  for (; i < n; ++i) count += IsBreak(data[i]);
  return count;
}

}  // namespace

void LineList::SetText(std::string&& text) {
  Clear();
  data_ = std::move(text);
  Split(data_);
}

void LineList::SetText(std::unique_ptr<MappedFile> file) {
  Clear();
  if (!file) return;
  mapped_text_ = file->text();
  mapped_ = std::move(file);
  Split(mapped_text_);
}

void LineList::SetText(std::unique_ptr<MappedFile> file, LineStarts starts) {
  Clear();
  if (!file) return;
  mapped_text_ = file->text();
  mapped_ = std::move(file);
  starts_ = std::move(starts);
}

bool LineList::Changed() const { return mapped_ && mapped_->Changed(); }

void LineList::LetGo(size_t first, size_t last) const {
  if (!mapped_ || first >= last || last > size()) return;
  mapped_->LetGo(StartOf(first), StartOf(last));
}

namespace {

// The starts of the lines of `text`, each shifted by `shift`, appended to `starts`.
template <typename Start>
void SplitInto(std::string_view text, size_t shift, std::vector<Start>& starts) {
  const size_t n = text.size();
  // Every line ends at a CR or an LF; counting them bounds the number of lines.
  const size_t breaks = CountBreaks(text);
  starts.reserve(starts.size() + breaks + 1);
  AdviseHugePages(starts.data(), starts.capacity() * sizeof(Start));
  size_t begin = 0;
  ForEachBreak(text, [&](size_t i) {
    // The LF of a CR LF pair ends no line of its own.
    if (i < begin) return;
    starts.push_back(static_cast<Start>(shift + begin));
    begin = i + 1;
    if (text[i] == '\r' && begin < n && text[begin] == '\n') ++begin;
  });
  if (begin < n) starts.push_back(static_cast<Start>(shift + begin));
}

// Where a big text is cut in two for splitting on two cores: just after the first line break at
// or after its middle (a CR LF pair kept whole); 0 when the text is small or has no such break.
size_t HalfwayLineStart(std::string_view text) {
  constexpr size_t kWorthTwoCores = size_t{8} << 20;
  if (text.size() < kWorthTwoCores) return 0;
  const size_t at = text.find_first_of("\r\n", text.size() / 2);
  if (at == std::string_view::npos || at + 1 >= text.size()) return 0;
  return text[at] == '\r' && text[at + 1] == '\n' ? at + 2 : at + 1;
}

}  // namespace

void LineList::Split(std::string_view text) {
  starts_.wide_ = text.size() > UINT32_MAX;
  if (starts_.wide_) {
    SplitText(text, starts_.wide_starts_);
  } else {
    SplitText(text, starts_.starts_);
  }
}

template <typename Start>
void LineList::SplitText(std::string_view text, std::vector<Start>& starts) {
  const size_t half = HalfwayLineStart(text);
  if (half == 0 || std::thread::hardware_concurrency() < 2) {
    SplitInto(text, 0, starts);
    return;
  }
  // The second half is split on another core meanwhile; its starts follow the first half's.
  std::vector<Start> second;
  std::exception_ptr failure;
  std::thread helper([&] {
    try {
      SplitInto(text.substr(half), half, second);
    } catch (...) {
      failure = std::current_exception();
    }
  });
  try {
    SplitInto(text.substr(0, half), 0, starts);
  } catch (...) {
    helper.join();
    throw;
  }
  helper.join();
  if (failure) std::rethrow_exception(failure);
  starts.insert(starts.end(), second.begin(), second.end());
}

void LineStarts::Add(size_t start) {
  if (!wide_ && start > UINT32_MAX) {
    // The text has grown to 4 GB: the starts take 8 bytes from here on.
    wide_starts_.assign(starts_.begin(), starts_.end());
    starts_ = std::vector<uint32_t>();
    wide_ = true;
  }
  if (wide_) {
    wide_starts_.push_back(start);
  } else {
    starts_.push_back(static_cast<uint32_t>(start));
  }
}

void LineStarts::Reserve(size_t more) {
  if (wide_) {
    wide_starts_.reserve(wide_starts_.size() + more);
  } else {
    starts_.reserve(starts_.size() + more);
  }
}

void LineStarts::Clear() {
  starts_.clear();
  wide_starts_.clear();
  wide_ = false;
}

std::string LineList::Text() const {
  std::string text;
  text.reserve((mapped_ ? mapped_text_.size() : data_.size()) + 2 * size());
  for (size_t i = 0; i < size(); ++i) {
    text.append((*this)[i]);
    text.append("\r\n");
  }
  return text;
}

void LineList::Clear() {
  data_.clear();
  mapped_.reset();
  mapped_text_ = std::string_view();
  starts_.Clear();
}

void LineList::Reserve(size_t lines, size_t bytes) {
  if (mapped_) return;  // the first added line copies the mapped text anyway
  data_.reserve(data_.size() + bytes + 1);
  starts_.Reserve(lines);
}

void LineList::Add(std::string_view line) {
  if (mapped_) {
    // Lines added to a mapped file's lines make the list hold its own text.
    data_.assign(mapped_text_);
    mapped_.reset();
    mapped_text_ = std::string_view();
  }
  // The last line of a loaded text may have no line break: it gets one before the next line.
  if (!data_.empty() && data_.back() != '\n' && data_.back() != '\r') data_ += '\n';
  starts_.Add(data_.size());
  data_.append(line);
  // Always CR LF: reading a line back strips exactly these two bytes, so a line added with a CR
  // or LF at its end keeps it.
  data_ += "\r\n";
}

}  // namespace vexlode
