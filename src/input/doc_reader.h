// Word 97-2003 documents (".doc"): the text of the main document, read from the compound file
// with libgsf. Each paragraph outside a table becomes a row of one value; each table row becomes
// a row whose values are the texts of its cells. Field codes are left out, their results kept.
#pragma once

#include <string_view>

namespace vexlode {

class ImportSink;

// Reads the document in `data` into `sink`, row by row as they are found. Throws VexlodeError
// with the reason for a file that is not a Word 97-2003 document, an older Word document, an
// encrypted one or a damaged one; the rows found before the fault have reached the sink.
void ReadDocData(std::string_view data, ImportSink& sink);

}  // namespace vexlode
