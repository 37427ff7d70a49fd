// The PDF text extractor: a small reader of its own that pulls the text shown with "Tj" out of
// the uncompressed content of a PDF file and lays it out as lines.
//
// Words are cut from the raw bytes ("(...)" literals and "<...>" brackets are words of their own);
// "Tf" sets the font size, and each "Tj" places its text on the line of its vertical position,
// either followed by the import delimiter or, without one, at the column that its horizontal
// position divided by the font size gives.
#pragma once

#include <string_view>

namespace vexlode {

class LineList;

// Appends the lines found in `content` to `lines`, each as soon as it is complete. Throws
// VexlodeError (with a message to show after the file's name) when a font size or position is not
// an integer, when the first "Tj" has fewer than four words before it, or when a position lies
// absurdly far to the right; the lines appended so far stay.
void ExtractPdfText(std::string_view content, std::string_view delimiter, LineList& lines);

}  // namespace vexlode
