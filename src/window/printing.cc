/*
 * Paints a computed print layout onto a QPrinter. PainterSink opens a QPainter on the printer for
 * as long as it lives and turns the layout's line numbers into page positions, using the print
 * font's height and ascent. LayoutPrintLines and LayoutPrintTable decide the pagination and send
 * text, rules and page breaks to the sink. PrintTable also measures text widths with the same font
 * on the printer.
 */
#include "window/printing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "project/workspace.h"
#include "report/print_layout.h"
#include "table/data_table.h"
#include "util/error.h"
#include "util/line_list.h"
#include "window/qt_text.h"

namespace vexlode {

namespace {

QFont PrintFont() {
  // The monospace hint lets Qt fall back to another fixed-pitch font if Courier New is absent.
  QFont font("Courier New", 10);
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  return font;
}

// Paints the layout on the printer's pages, from the top-left corner of the printable area.
class PainterSink : public PrintSink {
 public:
  explicit PainterSink(QPrinter& printer) : printer_(printer) {
    if (!painter_.begin(&printer_)) {
      // When an output file is set, the error names the file; otherwise it names the printer.
      const QString target = printer_.outputFileName().isEmpty()
                                 ? printer_.printerName()
                                 : printer_.outputFileName();
      throw VexlodeError("Cannot print on " +
                         (target.isEmpty() ? std::string("the printer") : FromQtLossy(target)) +
                         ": the printer is not available.");
    }
    painter_.setFont(PrintFont());
    // Measured on the printer's device, so heights are in printer pixels.
    QFontMetricsF metrics(painter_.font(), painter_.device());
    line_height_ = metrics.height();
    ascent_ = metrics.ascent();
    page_width_ = printer_.pageLayout().paintRectPixels(printer_.resolution()).width();
  }
  // Ending the painter also ends painting when the layout throws part way.
  ~PainterSink() override { painter_.end(); }

  void NewPage() override {
    if (!printer_.newPage()) throw VexlodeError("The printer refused a new page.");
  }
  void Text(int line, double x, std::string_view text) override {
    if (!text.empty()) painter_.drawText(QPointF(x, line * line_height_ + ascent_), ToQt(text));
  }
  void Rule(int line) override {
    // The rule is drawn at the top of the line and across the full printable width.
    painter_.drawLine(QPointF(0, line * line_height_), QPointF(page_width_, line * line_height_));
  }

  double TextWidth(std::string_view text) const {
    return QFontMetricsF(painter_.font(), painter_.device()).horizontalAdvance(ToQt(text));
  }
  double page_width() const { return page_width_; }

 private:
  QPrinter& printer_;
  QPainter painter_;
  double line_height_ = 0;
  double ascent_ = 0;
  double page_width_ = 0;
};

}  // namespace

int PrintLines(QPrinter& printer, const LineList& lines, int line_count) {
  PainterSink sink(printer);
  return LayoutPrintLines(lines, line_count, sink);
}

int PrintTable(QPrinter& printer, const DataTable& table, int line_count) {
  PainterSink sink(printer);
  // Measures with the print font on the printer itself, so the widths match what is painted.
  const QFontMetricsF metrics(PrintFont(), &printer);
  return LayoutPrintTable(
      table, line_count, sink.page_width(),
      [&metrics](std::string_view text) { return metrics.horizontalAdvance(ToQt(text)); }, sink);
}

void PrintReportOnDefaultPrinter(const Workspace& workspace) {
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull()) {
    throw VexlodeError(
        "No printer is set up on this computer, so the report was not printed. Set up a default "
        "printer, or save the report to a file with -rf.");
  }
  QPrinter printer(info, QPrinter::HighResolution);
  printer.setDocName("Vexlode report");
  LineList lines;
  lines.SetText(workspace.preview);
  PrintLines(printer, lines, workspace.project.LineCount);
}

}  // namespace vexlode
