// The PDF text extractor over raw bytes, with and without an import delimiter.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "input/pdf_text.h"
#include "util/error.h"
#include "util/line_list.h"

using namespace vexlode;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view content(reinterpret_cast<const char*>(data), size);
  for (std::string_view delimiter : {";", ""}) {
    LineList lines;
    try {
      ExtractPdfText(content, delimiter, lines);
    } catch (const VexlodeError&) {
    }
  }
  return 0;
}
