// Reading a PDF report into input lines. The drawn reading hands the words that the PDF library
// finds, page by page in the order of the content, to the line builder (pdf_text.h); the layout
// reading lays each page out as a person reads it (pdf_layout.h), its pages read on every core.
// A file that the library cannot open as a PDF at all is read by the raw reader, as such files
// always were, whichever reading was asked for.
#pragma once

#include <string>
#include <string_view>

namespace vexlode {

class LineList;

// Appends the lines of the PDF file `path` to `lines`. Throws VexlodeError naming the file and
// the reason when it cannot be read, needs a password, is damaged or holds no text; the lines
// appended before a damaged page stay.
void LoadPdfFile(const std::string& path, std::string_view delimiter, LineList& lines,
                 bool layout = false);

}  // namespace vexlode
