/*
 * Places printed text by calling a PrintSink in page order. LayoutPrintLines puts each preview
 * line on its own printed line. TableLayout first measures every column with the supplied
 * TextWidth, then writes headings, rows and page breaks. NextLine, NewPage and Headings share the
 * current line, the horizontal position and the page's line counter.
 */
#include "report/print_layout.h"

#include <algorithm>
#include <string>
#include <vector>

#include "table/data_table.h"

namespace vexlode {

int LayoutPrintLines(const LineList& lines, int line_count, PrintSink& sink) {
  int pages = 1;
  int counter = 1;
  int line = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The line > 0 guard keeps at least one line on each page even when line_count is 0 or less.
    // With line_count 2, five lines give 3 pages.
    if (line > 0 && counter > line_count) {
      sink.NewPage();
      ++pages;
      counter = 1;
      line = 0;
    }
    sink.Text(line, 0, lines[i]);
    ++line;
    ++counter;
  }
  return pages;
}

namespace {

class TableLayout {
 public:
  TableLayout(const DataTable& table, int line_count, double page_width, const TextWidth& width,
              PrintSink& sink)
      : table_(table), line_count_(line_count), page_width_(page_width), width_(width),
        sink_(sink) {}

  int Run() {
    const int columns = table_.ColumnCount();
    widths_.assign(static_cast<size_t>(columns), 0);
    for (int c = 0; c < columns; ++c) {
      // The heading sets each column's minimum width; the two blanks keep neighbouring columns
      // apart.
      widths_[static_cast<size_t>(c)] = width_(table_.ColumnName(c) + "  ");
    }
    std::string padded;
    for (size_t r = 0; r < table_.RowCount(); ++r) {
      for (int c = 0; c < columns; ++c) {
        padded.assign(table_.Value(r, c));
        padded.append("  ");
        double& w = widths_[static_cast<size_t>(c)];
        w = std::max(w, width_(padded));
      }
    }
    Headings();
    const size_t rows = table_.RowCount();
    for (size_t r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        std::string_view value = table_.Value(r, c);
        // Wraps only when not at the left edge, so a value wider than the page still prints at x
        // 0. A wrapped row can start a new page, which repeats the headings.
        if (x_ > 0 && x_ + width_(value) > page_width_) {
          NextLine();
          if (counter_ > line_count_) NewPage();
        }
        sink_.Text(line_, x_, value);
        x_ += widths_[static_cast<size_t>(c)];
      }
      NextLine();
      // No break follows the last row, so no page holds only headings.
      if (counter_ > line_count_ && r + 1 < rows) NewPage();
    }
    return pages_;
  }

 private:
  void NextLine() {
    ++line_;
    ++counter_;
    x_ = 0;
  }

  void NewPage() {
    sink_.NewPage();
    ++pages_;
    line_ = 0;
    counter_ = 1;
    x_ = 0;
    Headings();
  }

  void Headings() {
    for (int c = 0; c < table_.ColumnCount(); ++c) {
      const std::string& name = table_.ColumnName(c);
      if (x_ > 0 && x_ + width_(name) > page_width_) NextLine();
      sink_.Text(line_, x_, name);
      x_ += widths_[static_cast<size_t>(c)];
    }
    // The rule sits under the heading line, and the headings use two lines: the heading and the
    // rule.
    sink_.Rule(line_ + 1);
    line_ += 2;
    counter_ += 2;
    x_ = 0;
  }

  const DataTable& table_;
  const int line_count_;
  const double page_width_;
  const TextWidth& width_;
  PrintSink& sink_;
  std::vector<double> widths_;
  int pages_ = 1;
  int line_ = 0;
  int counter_ = 1;
  double x_ = 0;
};

}  // namespace

int LayoutPrintTable(const DataTable& table, int line_count, double page_width,
                     const TextWidth& width, PrintSink& sink) {
  return TableLayout(table, line_count, page_width, width, sink).Run();
}

}  // namespace vexlode
