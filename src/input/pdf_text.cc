#include "input/pdf_text.h"

#include <cmath>
#include <string>

#include "util/error.h"
#include "util/line_list.h"
#include "util/text_utils.h"

namespace vexlode {

namespace {

// A line this long is already far beyond any page; a larger column can only come from a damaged
// or hostile file and would cost memory for nothing but blanks.
constexpr int64_t kMaxColumn = int64_t{1} << 20;

// Walks the words of `content` once, handing each to `take`.
template <typename Take>
void ForEachWord(std::string_view content, Take take) {
  const size_t n = content.size();
  size_t word_begin = 0;
  size_t word_length = 0;  // the current word is content[word_begin, word_begin + word_length)
  auto end_word = [&] {
    if (word_length > 0) take(content.substr(word_begin, word_length));
    word_length = 0;
  };
  size_t i = 0;
  while (i < n) {
    const char c = content[i];
    if (c == ' ' || c == '\r' || c == '\n') {
      end_word();
      ++i;
    } else if (c == '(') {
      word_length = 0;  // dropped
      size_t close = content.find(')', i + 1);
      if (close == std::string_view::npos) close = n;
      take(content.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (c == '<') {
      word_length = 0;
      size_t j = i;
      int depth = 0;
      for (; j < n; ++j) {
        if (content[j] == '<') {
          ++depth;
        } else if (content[j] == '>' && --depth == 0) {
          break;
        }
      }
      const size_t end = j < n ? j + 1 : n;
      take(content.substr(i, end - i));
      i = end;
    } else {
      // Words are contiguous runs of bytes, so the current word is a view that grows.
      if (word_length == 0) word_begin = i;
      ++word_length;
      ++i;
    }
  }
  end_word();
}

int64_t ReadInteger(std::string_view word, const char* what) {
  size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
  int64_t value = 0;
  bool digits = false;
  for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
    value = value * 10 + (word[i] - '0');
    digits = true;
    if (value > int64_t{2147483648}) break;
  }
  if (negative) value = -value;
  if (!digits || i != word.size() || value > 2147483647 || value < -2147483648LL) {
    throw VexlodeError(std::string("the ") + what + " \"" + std::string(word.substr(0, 40)) +
                       "\" is not an integer");
  }
  return value;
}

// The position as the file would write it: whole numbers without a fraction.
std::string FormatPosition(double x) {
  if (x == std::nearbyint(x) && std::fabs(x) < 1e15) return std::to_string(static_cast<int64_t>(x));
  return std::to_string(x);
}

}  // namespace

void PdfLineBuilder::Add(std::string_view text, double baseline, int64_t column) {
  // Baselines closer than this are one baseline: the library's positions carry rounding noise,
  // while the raw reader's whole-number positions differ by at least 1.
  constexpr double kSameBaseline = 0.5;
  if (!have_position_ || std::fabs(baseline - position_) >= kSameBaseline) {
    EndLine();
    have_position_ = true;
    position_ = baseline;
  }
  if (!delimiter_.empty()) {
    line_.append(text);
    line_.append(delimiter_);
    return;
  }
  if (column > 0) PadRight(line_, ' ', static_cast<int>(column));
  if (keep_words_apart_ && !line_.empty() && static_cast<int64_t>(line_.size()) >= column &&
      line_.back() != ' ') {
    line_.push_back(' ');
  }
  line_.append(text);
}

void PdfLineBuilder::EndLine() {
  if (!delimiter_.empty() && line_.size() >= delimiter_.size() &&
      std::string_view(line_).substr(line_.size() - delimiter_.size()) == delimiter_) {
    line_.resize(line_.size() - delimiter_.size());
  }
  if (have_position_) lines_.Add(line_);
  have_position_ = false;
  line_.clear();
}

int64_t PdfColumn(double x, double size) {
  if (size == 0) throw VexlodeError("the font size is 0");
  const double column = std::nearbyint(x / size);
  if (!(column <= static_cast<double>(kMaxColumn))) {
    throw VexlodeError("the horizontal position " + FormatPosition(x) +
                       " lies too far to the right");
  }
  return column < 0 ? 0 : static_cast<int64_t>(column);
}

void ExtractPdfText(std::string_view content, std::string_view delimiter, LineList& lines) {
  // The operators look back at most four words, so only the last five are kept: a large file
  // is walked without a list of all its words.
  constexpr size_t kKept = 5;
  std::string_view recent[kKept];
  size_t i = 0;  // index of the current word
  auto word = [&](size_t index) { return recent[index % kKept]; };
  int64_t font_size = 8;
  PdfLineBuilder builder(delimiter, lines);
  ForEachWord(content, [&](std::string_view current) {
    recent[i % kKept] = current;
    const size_t index = i++;
    if (current == "Tf") {
      font_size = ReadInteger(index >= 1 ? word(index - 1) : std::string_view(), "font size");
    } else if (current == "Tj") {
      if (index < 4) {
        throw VexlodeError("the text operator \"Tj\" has fewer than four words before it");
      }
      const int64_t v = ReadInteger(word(index - 3), "vertical position");
      int64_t column = 0;
      if (builder.column_mode()) {
        const int64_t x = ReadInteger(word(index - 4), "horizontal position");
        column = PdfColumn(static_cast<double>(x), static_cast<double>(font_size));
      }
      builder.Add(word(index - 1), static_cast<double>(v), column);
    }
  });
  builder.EndLine();
}

}  // namespace vexlode
