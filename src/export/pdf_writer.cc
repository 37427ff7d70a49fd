// The ".pdf" format: the table drawn through libharu in the base font Courier with the WinAnsi
// encoding (the Windows-1252 bytes of the table as they are), on as many pages as the rows need,
// the titles row repeated at the top of every page and every cell framed by grid lines.
//
// A PDF line has no room for more than it shows, so its limits are handled here. Each column is
// as wide as its longest value, between 1 and 60 characters; a longer value wraps onto further
// lines of its cell, a line break inside a value starts a further line of the cell, and a record
// taller than the rest of a page continues on the next one. The page is A4 high and as wide as the
// table needs (A4 at least, 14,400 points at most, the format's limit); a table wider than that is
// set in a smaller size. The titles, which head every page, show at most as many lines as fill
// half a page. Tabs and other control characters, which the font cannot show, are drawn
// as blanks.
#include <hpdf.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "export/export_writer.h"
#include "table/data_table.h"
#include "util/error.h"

namespace vexlode {

namespace {

constexpr double kMargin = 36;
constexpr double kPageHeight = 841.89;  // A4
constexpr double kMinPageWidth = 595.28;
constexpr double kMaxPageWidth = 14400;
constexpr double kFontSize = 9;
constexpr size_t kMaxColumnCharacters = 60;

void OnHaruError(HPDF_STATUS error, HPDF_STATUS detail, void* user_data) {
  auto* first = static_cast<HPDF_STATUS*>(user_data);
  if (*first == 0) *first = error;
}

// The lines of one cell: the value cut at its line breaks and wrapped at the column's width.
void CellLines(std::string_view value, size_t width, std::vector<std::string_view>& lines) {
  lines.clear();
  size_t start = 0;
  for (;;) {
    size_t end = value.find_first_of("\r\n", start);
    std::string_view line = value.substr(start, end == std::string_view::npos ? end : end - start);
    do {
      lines.push_back(line.substr(0, width));
      line.remove_prefix(std::min(width, line.size()));
    } while (!line.empty());
    if (end == std::string_view::npos) break;
    start = end + 1;
    if (value[end] == '\r' && start < value.size() && value[start] == '\n') ++start;
  }
}

class PdfTable {
 public:
  PdfTable(const DataTable& table, const std::string& target) : table_(table), target_(target) {
    doc_ = HPDF_New(OnHaruError, &error_);
    if (doc_ == nullptr) Fail();
    HPDF_SetCompressionMode(doc_, HPDF_COMP_ALL);
    font_ = HPDF_GetFont(doc_, "Courier", "WinAnsiEncoding");
    Check();
    Measure();
  }
  ~PdfTable() { HPDF_Free(doc_); }

  void Write(ExportProgress& progress, const std::string& file) {
    const int columns = table_.ColumnCount();
    const size_t rows = columns > 0 ? table_.RowCount() : 0;
    NewPage();
    if (columns > 0) {
      for (size_t row = 0; row < rows; ++row) {
        DrawRecord(row, false);
        progress.Record(row + 1);
      }
    }
    EndPage();
    if (HPDF_SaveToFile(doc_, file.c_str()) != HPDF_OK) Fail();
    Check();
  }

 private:
  [[noreturn]] void Fail() {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(error_));
    throw VexlodeError("Error writing to " + target_ + " (PDF error " + code + ")");
  }
  void Check() {
    if (error_ != 0) Fail();
  }

  // Column widths from the longest values; page width and font size from the columns.
  void Measure() {
    const int columns = table_.ColumnCount();
    const size_t rows = columns > 0 ? table_.RowCount() : 0;
    size_t characters = 0;
    for (int c = 0; c < columns; ++c) {
      size_t longest = table_.ColumnName(c).size();
      for (size_t row = 0; row < rows && longest < kMaxColumnCharacters; ++row) {
        longest = std::max(longest, table_.Value(row, c).size());
      }
      widths_.push_back(std::clamp<size_t>(longest, 1, kMaxColumnCharacters));
      characters += widths_.back() + 2;  // a blank on either side
    }

    font_size_ = kFontSize;
    double table_width = static_cast<double>(characters) * 0.6 * font_size_;
    if (table_width + 2 * kMargin > kMaxPageWidth) {
      font_size_ = (kMaxPageWidth - 2 * kMargin) / (static_cast<double>(characters) * 0.6);
      table_width = kMaxPageWidth - 2 * kMargin;
    }
    character_width_ = 0.6 * font_size_;
    leading_ = 1.25 * font_size_;
    page_width_ = std::max(kMinPageWidth, table_width + 2 * kMargin);
    table_width_ = table_width;
    line_.reserve(characters + 1);
    // The titles head every page, so they may take at most half of it; rows need the rest.
    const auto title_lines = static_cast<size_t>((kPageHeight - 2 * kMargin) / leading_ / 2);
    title_cells_.resize(widths_.size());
    for (size_t c = 0; c < widths_.size(); ++c) {
      CellLines(table_.ColumnName(static_cast<int>(c)), widths_[c], title_cells_[c]);
      if (title_cells_[c].size() > title_lines) title_cells_[c].resize(title_lines);
    }
  }

  void NewPage() {
    page_ = HPDF_AddPage(doc_);
    Check();
    HPDF_Page_SetWidth(page_, static_cast<HPDF_REAL>(page_width_));
    HPDF_Page_SetHeight(page_, static_cast<HPDF_REAL>(kPageHeight));
    HPDF_Page_BeginText(page_);
    HPDF_Page_SetFontAndSize(page_, font_, static_cast<HPDF_REAL>(font_size_));
    y_ = kPageHeight - kMargin;
    rules_.clear();
    rules_.push_back(y_);
    page_open_ = true;
    if (!widths_.empty()) DrawRecord(0, true);
    Check();
  }

  // Closes the text and draws the grid: the rules between records and the column lines.
  void EndPage() {
    if (!page_open_) return;
    HPDF_Page_EndText(page_);
    if (!widths_.empty()) {
      if (rules_.back() != y_) rules_.push_back(y_);
      HPDF_Page_SetLineWidth(page_, 0.5);
      const double left = kMargin;
      const double right = kMargin + table_width_;
      for (double y : rules_) {
        HPDF_Page_MoveTo(page_, static_cast<HPDF_REAL>(left), static_cast<HPDF_REAL>(y));
        HPDF_Page_LineTo(page_, static_cast<HPDF_REAL>(right), static_cast<HPDF_REAL>(y));
      }
      double x = left;
      const double top = rules_.front();
      for (size_t c = 0; c <= widths_.size(); ++c) {
        HPDF_Page_MoveTo(page_, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(top));
        HPDF_Page_LineTo(page_, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y_));
        if (c < widths_.size()) x += static_cast<double>(widths_[c] + 2) * character_width_;
      }
      HPDF_Page_Stroke(page_);
    }
    page_open_ = false;
    Check();
  }

  void DrawRecord(size_t row, bool titles) {
    if (titles) {
      DrawLines(title_cells_, true);
      return;
    }
    cells_.resize(widths_.size());
    for (size_t c = 0; c < widths_.size(); ++c) {
      CellLines(table_.Value(row, static_cast<int>(c)), widths_[c], cells_[c]);
    }
    DrawLines(cells_, false);
  }

  void DrawLines(const std::vector<std::vector<std::string_view>>& cells, bool titles) {
    const size_t columns = widths_.size();
    size_t height = 1;
    for (const auto& lines : cells) height = std::max(height, lines.size());
    for (size_t k = 0; k < height; ++k) {
      if (!titles && y_ - leading_ < kMargin) {
        EndPage();
        NewPage();
      }
      line_.clear();
      for (size_t c = 0; c < columns; ++c) {
        line_ += ' ';
        std::string_view piece = k < cells[c].size() ? cells[c][k] : std::string_view();
        for (char ch : piece) {
          const auto b = static_cast<unsigned char>(ch);
          line_ += (b < 0x20 || b == 0x7F) ? ' ' : ch;
        }
        line_.append(widths_[c] - piece.size() + 1, ' ');
      }
      HPDF_Page_TextOut(page_, static_cast<HPDF_REAL>(kMargin),
                        static_cast<HPDF_REAL>(y_ - font_size_), line_.c_str());
      y_ -= leading_;
    }
    rules_.push_back(y_);
  }

  const DataTable& table_;
  std::string target_;
  HPDF_STATUS error_ = 0;
  HPDF_Doc doc_ = nullptr;
  HPDF_Font font_ = nullptr;
  HPDF_Page page_ = nullptr;
  bool page_open_ = false;
  std::vector<size_t> widths_;
  std::vector<std::vector<std::string_view>> cells_;
  std::vector<std::vector<std::string_view>> title_cells_;
  std::vector<double> rules_;
  std::string line_;
  double font_size_ = kFontSize;
  double character_width_ = 0;
  double leading_ = 0;
  double page_width_ = kMinPageWidth;
  double table_width_ = 0;
  double y_ = 0;
};

}  // namespace

void WritePdfFile(const DataTable& table, const std::string& path, ExportProgress& progress) {
  LibraryOutputFile temporary(path, ".pdf");
  {
    PdfTable pdf(table, path);
    pdf.Write(progress, temporary.temporary());
  }
  temporary.Commit();
}

}  // namespace vexlode
