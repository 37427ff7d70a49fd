#include "input/pdf_input.h"

#include <algorithm>
#include <thread>

#include "input/pdf_document.h"
#include "input/pdf_layout.h"
#include "input/pdf_text.h"
#include "util/error.h"
#include "util/file_utils.h"
#include "util/line_list.h"
#include "util/windows_1252.h"

namespace vexlode {

namespace {

// Texts are 8-bit: a character that Windows-1252 cannot hold becomes "?", so that the rest of
// the word, and its width in column mode, survive.
void ToBytes(const std::u32string& text, std::string& bytes) {
  bytes.clear();
  for (char32_t c : text) {
    const int b = UnicodeToWindows1252(c);
    bytes.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
}

// The raw reader, for files the library cannot open. Returns false when it finds no line either.
bool ReadRaw(const std::string& path, std::string_view delimiter, LineList& lines) {
  const size_t before = lines.size();
  try {
    ExtractPdfText(LoadTextFile(path), delimiter, lines);
  } catch (const VexlodeError& error) {
    const std::string message = error.what();
    if (message.rfind("Error reading from ", 0) == 0) throw;
    throw VexlodeError("The text of the PDF file " + path + " cannot be extracted: " + message);
  }
  return lines.size() > before;
}

// The drawn reading: words in the order of the content through the line builder.
PdfReadResult ReadDrawn(const std::string& path, std::string_view delimiter, LineList& lines,
                        size_t& words) {
  PdfLineBuilder builder(delimiter, lines, /*keep_words_apart=*/true);
  std::string bytes;
  const PdfReadResult result = ReadPdfWords(
      path, [&](int) { builder.EndLine(); },  // a page's first line never continues the last one
      [&](const PdfWord& word) {
        if (!(word.size > 0)) return;  // drawn at size 0: nothing shows on the page
        ToBytes(word.text, bytes);
        const int64_t column = builder.column_mode() ? PdfColumn(word.x, word.size) : 0;
        builder.Add(bytes, word.baseline, column);
        ++words;
      });
  builder.EndLine();
  return result;
}

// The layout reading, its pages read on every core.
PdfReadResult ReadLayout(const std::string& path, std::string_view delimiter, LineList& lines,
                         size_t& words) {
  PdfLayout layout(delimiter, lines);
  // Each thread opens the document for itself; beyond a few the pages come no faster.
  constexpr unsigned kMostThreads = 8;
  const int threads =
      static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads));
  PdfReadResult result;
  try {
    result = ReadPdfLayoutWords(path, threads, [&](int, std::vector<PdfLayoutWord>& page) {
      layout.AddPage(page);
    });
  } catch (...) {
    layout.Finish();  // the pages read before the fault stay
    throw;
  }
  layout.Finish();
  words = layout.words();
  return result;
}

}  // namespace

void LoadPdfFile(const std::string& path, std::string_view delimiter, LineList& lines,
                 bool layout) {
  size_t words = 0;
  const PdfReadResult result = layout ? ReadLayout(path, delimiter, lines, words)
                                      : ReadDrawn(path, delimiter, lines, words);
  switch (result.status) {
    case PdfStatus::kRead:
      if (words > 0) return;
      // A file whose content the library draws as nothing but that the raw reader understands
      // keeps loading as it always did.
      try {
        if (ReadRaw(path, delimiter, lines)) return;
      } catch (const VexlodeError&) {
      }
      if (result.repaired) {
        throw VexlodeError("The PDF file " + path +
                           " is damaged: no text can be found in what is left of it");
      }
      throw VexlodeError("The PDF file " + path + " holds no text on its " +
                         std::to_string(result.pages) + (result.pages == 1 ? " page" : " pages") +
                         " (a scanned document has only images of its text): nothing to read");
    case PdfStatus::kNotAPdf:
      if (ReadRaw(path, delimiter, lines)) return;
      throw VexlodeError("The file " + path + " is damaged or is not a PDF file (" + result.reason +
                         ")");
    case PdfStatus::kNeedsPassword:
      throw VexlodeError("The PDF file " + path +
                         " is protected by a password; save it without one to load it");
    case PdfStatus::kDamagedPage:
      throw VexlodeError("The PDF file " + path + " is damaged: page " +
                         std::to_string(result.damaged_page) + " of " +
                         std::to_string(result.pages) + " cannot be read (" + result.reason + ")");
  }
}

}  // namespace vexlode
