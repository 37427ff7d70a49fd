// Reading the words of a PDF file through MuPDF: for each page in order, the words in the order
// the page's content shows them, each with where it starts, its baseline and its font size.
//
// MuPDF keeps the order of the content and gives every character its baseline origin, which is
// what the line builder needs; libraries that regroup the text into reading-order blocks would
// hand over a table column by column.
//
// This is the one place that knows MuPDF. It is built as a shared library of its own so that the
// large MuPDF archive is linked once, not into every program and test, and so nothing of it
// throws: outcomes come back as a status with the library's reason.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vexlode {

// One word: a run of characters between blanks, on one baseline. Positions are in points from
// the top left corner of the page as shown (crop box, page rotation applied).
struct PdfWord {
  std::u32string text;
  double x = 0;         // where the first character starts
  double baseline = 0;  // the first character's baseline, growing downwards
  double size = 0;      // the first character's font size as drawn on the page
};

enum class PdfStatus {
  kRead,           // every page was read (perhaps without a single word)
  kNotAPdf,        // the library cannot open the file as a PDF, or it has no pages
  kNeedsPassword,  // encrypted, and the empty password does not open it
  kDamagedPage,    // a page could not be read; the pages before it were handed over
};

struct PdfReadResult {
  PdfStatus status = PdfStatus::kRead;
  std::string reason;  // the library's own words, for kNotAPdf and kDamagedPage
  int pages = 0;       // pages in the document
  int damaged_page = 0;  // 1-based, for kDamagedPage
  bool repaired = false;  // the file's structure was broken and rebuilt by a scan of the file
};

// Reads `path` page by page: `page_start` is called with each 1-based page number, then `take`
// with each of the page's words. The callbacks may throw; the document is closed either way.
PdfReadResult ReadPdfWords(const std::string& path, const std::function<void(int)>& page_start,
                           const std::function<void(const PdfWord&)>& take);

// One word of a page as a person reads it: the characters that the page draws next to each other
// on one baseline, in one direction, with no blank between them and no gap wider than a fraction
// of the font size. Positions are in points in the frame of the word's own direction, turned
// upright: `x` grows along the text, `baseline` grows downwards across it.
struct PdfLayoutWord {
  std::u32string text;
  float x = 0;         // where the first character starts
  float end = 0;       // where the last character's advance ends
  float baseline = 0;  // the first character's baseline
  float size = 0;      // the first character's font size as drawn on the page
  int turn = 0;        // quarter turns clockwise from upright of the text as the page shows it
};

// Reads `path` for the layout reading: the pages are read on `threads` threads (each with a
// clone of the library's context and a document of its own), and `take_page` is called on the
// calling thread with each 1-based page number and the page's words in the order the page draws
// them, page after page in order. The callback may throw; the reading stops and every thread is
// joined either way.
PdfReadResult ReadPdfLayoutWords(
    const std::string& path, int threads,
    const std::function<void(int, std::vector<PdfLayoutWord>&)>& take_page);

}  // namespace vexlode
