// The PDF line builder, and the raw reader that feeds it from uncompressed content.
//
// The builder takes words, each shown on a baseline: a word on another baseline than the one
// before starts a new line; a line's words are joined by the import delimiter or, without one,
// each is placed at the column that its horizontal position divided by its font size gives.
//
// The raw reader is a small reader of its own that pulls the text shown with "Tj" out of the
// uncompressed content of a file: words are cut from the raw bytes ("(...)" literals and "<...>"
// brackets are words of their own), "Tf" sets the font size, and each "Tj" shows the word before
// it at the position two and three words before that. It reads the files that the PDF library
// cannot open at all (pdf_input.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vexlode {

class LineList;

class PdfLineBuilder {
 public:
  // `keep_words_apart`: in column mode, a word whose column is already taken by the words before
  // it on its line still gets one blank before it. Words that are blank-separated on the page
  // then never run together; the raw reader's words are whole shown strings, placed as they come.
  PdfLineBuilder(std::string_view delimiter, LineList& lines, bool keep_words_apart = false)
      : delimiter_(delimiter), lines_(lines), keep_words_apart_(keep_words_apart) {}

  bool column_mode() const { return delimiter_.empty(); }

  // Adds `text` shown on `baseline`; `column` places it in column mode and is ignored otherwise.
  void Add(std::string_view text, double baseline, int64_t column);
  // Ends the current line, if one was started: the last word of a page, and the end of input.
  void EndLine();

 private:
  std::string_view delimiter_;
  LineList& lines_;
  bool keep_words_apart_;
  bool have_position_ = false;
  double position_ = 0;
  std::string line_;
};

// The column of a word that starts at `x` in a font of `size`: x / size rounded to the nearest
// whole number, halves to the even one. Throws VexlodeError when size is 0 or the column lies
// absurdly far to the right.
int64_t PdfColumn(double x, double size);

// Appends the lines found in `content` to `lines`, each as soon as it is complete. Throws
// VexlodeError (with a message to show after the file's name) when a font size or position is not
// an integer, when the first "Tj" has fewer than four words before it, or when a position lies
// absurdly far to the right; the lines appended so far stay.
void ExtractPdfText(std::string_view content, std::string_view delimiter, LineList& lines);

}  // namespace vexlode
