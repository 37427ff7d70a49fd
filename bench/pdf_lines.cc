// Prints the input lines that vexlode reads from a PDF file, one a line, for the comparison of
// the PDF readings with other programs (bench/pdf_compare.py).
//   pdf_lines [-layout|-drawn] [-d DELIMITER] FILE.pdf
#include <cstdio>
#include <string>

#include "input/pdf_input.h"
#include "util/error.h"
#include "util/line_list.h"

int main(int argc, char** argv) {
  bool layout = true;
  std::string delimiter;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-layout") {
      layout = true;
    } else if (arg == "-drawn") {
      layout = false;
    } else if (arg == "-d" && i + 1 < argc) {
      delimiter = argv[++i];
    } else {
      path = arg;
    }
  }
  if (path.empty()) {
    std::fputs("Usage: pdf_lines [-layout|-drawn] [-d DELIMITER] FILE.pdf\n", stderr);
    return 2;
  }
  vexlode::LineList lines;
  try {
    vexlode::LoadPdfFile(path, delimiter, lines, layout);
  } catch (const vexlode::VexlodeError& error) {
    std::fprintf(stderr, "pdf_lines: %s\n", error.what());
    return 1;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }
  return 0;
}
