#include "input/pdf_layout.h"

#include <algorithm>
#include <cmath>

#include "util/line_list.h"
#include "util/text_utils.h"
#include "util/windows_1252.h"

namespace vexlode {

namespace {

// Words whose baselines lie closer than this fraction of the smaller font size share a row: cells
// of one table row that the producer set a fraction of a point apart, or a label beside a value
// in a larger font.
constexpr float kRowTolerance = 0.35f;
// A word drawn again over itself, less than this fraction of the font size to the right, is one.
constexpr float kOverprint = 0.2f;
// The share of words that may be pushed off their grid column before the pitch is narrowed.
constexpr double kCollisionShare = 0.005;
// How far the pitch narrows at most, as a share of the average advance width.
constexpr double kNarrowest = 0.45;
// Far beyond any page: text placed further right only comes from a damaged or hostile file, and
// would cost memory for nothing but blanks.
constexpr double kFarthestColumn = 4096;
// A word that follows the one before it closer than this fraction of its font size continues a
// phrase (the words of one cell, a sentence): it comes one blank after it, as typed, rather than
// on its own grid column, where the widths of the words before would move it from row to row.
constexpr float kPhraseGap = 0.8f;

}  // namespace

void PdfLayout::AddPage(const std::vector<PdfLayoutWord>& page) {
  // Each direction of text is laid out on its own; the page's main direction comes first.
  size_t characters[4] = {0, 0, 0, 0};
  for (const PdfLayoutWord& word : page) characters[word.turn & 3] += word.text.size();
  int order[4] = {0, 1, 2, 3};
  std::stable_sort(order, order + 4, [&](int a, int b) { return characters[a] > characters[b]; });
  std::vector<Word> words;
  for (int turn : order) {
    if (characters[turn] == 0) break;
    words.clear();
    for (const PdfLayoutWord& source : page) {
      if ((source.turn & 3) != turn || !(source.size > 0)) continue;  // size 0 shows nothing
      // A damaged or hostile file can place text nowhere; it has no place in a row either.
      if (!std::isfinite(source.x) || !std::isfinite(source.end) ||
          !std::isfinite(source.baseline) || !std::isfinite(source.size)) {
        continue;
      }
      Word word;
      word.text.reserve(source.text.size());
      for (char32_t c : source.text) {
        const int b = UnicodeToWindows1252(c);
        word.text.push_back(b < 0 ? '?' : static_cast<char>(b));
      }
      word.x = source.x;
      word.end = std::max(source.end, source.x);
      word.baseline = source.baseline;
      word.size = source.size;
      if (word.end > word.x) {
        glyph_width_ += word.end - word.x;
        glyph_count_ += static_cast<double>(word.text.size());
      }
      if (!have_left_[turn] || word.x < left_[turn]) left_[turn] = word.x;
      have_left_[turn] = true;
      words.push_back(std::move(word));
    }
    word_count_ += words.size();
    std::stable_sort(words.begin(), words.end(),
                     [](const Word& a, const Word& b) { return a.baseline < b.baseline; });
    size_t i = 0;
    while (i < words.size()) {
      Row row;
      row.turn = turn;
      const float baseline = words[i].baseline;
      float size = words[i].size;
      size_t j = i;
      while (j < words.size() &&
             words[j].baseline - baseline <= kRowTolerance * std::min(size, words[j].size)) {
        size = std::min(size, words[j].size);
        ++j;
      }
      row.words.assign(std::make_move_iterator(words.begin() + static_cast<ptrdiff_t>(i)),
                       std::make_move_iterator(words.begin() + static_cast<ptrdiff_t>(j)));
      std::stable_sort(row.words.begin(), row.words.end(),
                       [](const Word& a, const Word& b) { return a.x < b.x; });
      // Text drawn twice a little apart to look bold is read once.
      row.words.erase(std::unique(row.words.begin(), row.words.end(),
                                  [](const Word& a, const Word& b) {
                                    return a.text == b.text &&
                                           b.x - a.x < kOverprint * std::min(a.size, b.size);
                                  }),
                      row.words.end());
      rows_.push_back(std::move(row));
      i = j;
    }
  }
}

size_t PdfLayout::PlaceRow(const Row& row, double pitch, std::string* line) const {
  size_t pushed = 0;
  size_t length = 0;
  const Word* before = nullptr;
  for (const Word& word : row.words) {
    size_t at = 0;
    if (before != nullptr && word.x - before->end < kPhraseGap * std::min(word.size, before->size)) {
      at = length + 1;
    } else {
      const double column = std::nearbyint((word.x - left_[row.turn]) / pitch);
      at = column > 0 ? static_cast<size_t>(std::min(column, kFarthestColumn)) : 0;
      const size_t free = before == nullptr ? 0 : length + 1;
      if (at < free) {
        at = free;
        ++pushed;
      }
    }
    if (line != nullptr) {
      PadRight(*line, ' ', static_cast<int>(at));
      line->append(word.text);
    }
    length = at + word.text.size();
    before = &word;
  }
  return pushed;
}

double PdfLayout::ChoosePitch() const {
  if (glyph_count_ == 0) return 1;
  const double average = glyph_width_ / glyph_count_;
  double pitch = average;
  while (pitch > average * kNarrowest) {
    size_t pushed = 0;
    for (const Row& row : rows_) pushed += PlaceRow(row, pitch, nullptr);
    if (static_cast<double>(pushed) <= kCollisionShare * static_cast<double>(word_count_)) break;
    pitch *= 0.95;
  }
  return pitch;
}

void PdfLayout::Finish() {
  const bool column_mode = delimiter_.empty();
  if (column_mode) pitch_ = ChoosePitch();
  std::string line;
  for (const Row& row : rows_) {
    line.clear();
    if (column_mode) {
      PlaceRow(row, pitch_, &line);
    } else {
      for (size_t i = 0; i < row.words.size(); ++i) {
        if (i > 0) line.append(delimiter_);
        line.append(row.words[i].text);
      }
    }
    lines_.Add(line);
  }
  rows_.clear();
}

}  // namespace vexlode
