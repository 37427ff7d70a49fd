// The layout reading of a PDF: lines as a person reads the page. Words whose baselines differ
// by a small fraction of their font size form one row; rows go top to bottom and words left to
// right within a row, whatever order the page draws them in; text turned on the page is read
// upright, each direction on its own after the page's main one; a word drawn twice over itself
// to look bold is read once.
//
// With an import delimiter a row's words are joined by it. Without one (column mode) the words
// are placed on a character grid whose pitch comes from the real advance widths of the
// document's glyphs, the way a fixed-pitch printout would have placed them: the same column
// starts at the same position on every row of every page. The pitch is narrowed where needed so
// that words seldom collide; a word that still would gets one blank after the word before it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "input/pdf_document.h"

namespace vexlode {

class LineList;

class PdfLayout {
 public:
  PdfLayout(std::string_view delimiter, LineList& lines) : delimiter_(delimiter), lines_(lines) {}

  // Takes the words of the next page, in the order the page draws them.
  void AddPage(const std::vector<PdfLayoutWord>& words);
  // Appends the lines of every page taken so far to the line list. Column mode needs every
  // page's glyph widths before it can place the first word, so the lines come at the end.
  void Finish();

  size_t words() const { return word_count_; }
  // The grid's pitch in points (column mode, after Finish).
  double pitch() const { return pitch_; }

 private:
  struct Word {
    std::string text;  // 8-bit, one byte a character
    float x = 0;
    float end = 0;
    float baseline = 0;
    float size = 0;
  };
  struct Row {
    std::vector<Word> words;
    int turn = 0;
  };

  double ChoosePitch() const;
  // The words of `row` pushed right because the word before was too long at `pitch`; with
  // `line`, also builds the row's text.
  size_t PlaceRow(const Row& row, double pitch, std::string* line) const;

  std::string_view delimiter_;
  LineList& lines_;
  std::vector<Row> rows_;
  size_t word_count_ = 0;
  double glyph_width_ = 0;  // the advance widths of every character taken
  double glyph_count_ = 0;
  float left_[4] = {0, 0, 0, 0};  // the leftmost start of each direction's words
  bool have_left_[4] = {false, false, false, false};
  double pitch_ = 0;
};

}  // namespace vexlode
