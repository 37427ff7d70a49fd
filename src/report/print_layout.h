// Where printed text goes on the pages: the preview's lines and the data table, paginated by the
// project's LineCount. The layout speaks in lines and horizontal positions; the window's printer
// turns them into points with the print font, whose text widths it lends through `TextWidth`.
#pragma once

#include <functional>
#include <string_view>

#include "util/line_list.h"

namespace vexlode {

class DataTable;

// Receives the layout, page by page. Lines count from 0 at the top of each page.
class PrintSink {
 public:
  virtual ~PrintSink() = default;
  // Called before anything of the second and every later page.
  virtual void NewPage() = 0;
  virtual void Text(int line, double x, std::string_view text) = 0;
  // A horizontal rule across the page at the top of `line`.
  virtual void Rule(int line) = 0;
};

using TextWidth = std::function<double(std::string_view)>;

// Each line at the left edge, `line_count` lines a page (one line a page when it is 0 or less).
// A page is begun only for a line that follows, so no empty page ends the printout. Returns the
// number of pages (at least 1).
int LayoutPrintLines(const LineList& lines, int line_count, PrintSink& sink);

// The data table in columns as wide as their widest text plus two blanks, headings and a rule on
// every page; a value that would end beyond `page_width` starts the next line at the left edge.
// Returns the number of pages.
int LayoutPrintTable(const DataTable& table, int line_count, double page_width,
                     const TextWidth& width, PrintSink& sink);

}  // namespace vexlode
