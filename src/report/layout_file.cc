/*
 * Reads and writes a project's layout bands as a text file with one line per band, each band's
 * line breaks escaped so it fits on one line. Report and export files differ only in the band list
 * they use. The order of that list is the file's line order, so loading and saving must use the
 * same list.
 */
#include "report/layout_file.h"

#include <array>
#include <vector>

#include "project/project.h"
#include "util/error.h"
#include "util/file_utils.h"
#include "util/line_list.h"
#include "util/text_utils.h"

namespace vexlode {

namespace {

// These are pointers into the project; this order is the seven lines' order in a report layout
// file.
std::vector<std::string*> ReportBands(TProject& p) {
  return {&p.ReportHeader, &p.ReportPageHeader, &p.ReportGroupHeader, &p.ReportDetail,
          &p.ReportGroupFooter, &p.ReportPageFooter, &p.ReportFooter};
}

std::vector<std::string*> ExportBands(TProject& p) {
  return {&p.ExportHeader, &p.ExportGroupHeader, &p.ExportDetail, &p.ExportGroupFooter,
          &p.ExportFooter};
}

void Load(const std::vector<std::string*>& bands, const std::string& path) {
  LineList lines;
  lines.SetText(LoadTextFile(path));
  // Checked before any band is assigned, so a short file leaves every band as it was. Lines beyond
  // the band count are ignored.
  if (lines.size() < bands.size()) {
    throw VexlodeError("Layout file " + path + " has " + std::to_string(lines.size()) +
                       " lines; " + std::to_string(bands.size()) + " bands were expected.");
  }
  for (size_t i = 0; i < bands.size(); ++i) {
    *bands[i] = UnescapeLineBreaks(lines[i]);
  }
}

void Save(const std::vector<std::string*>& bands, const std::string& path) {
  std::string out;
  for (const std::string* band : bands) {
    out += EscapeLineBreaks(*band);
    out += "\r\n";
  }
  SaveTextFile(out, path);
}

}  // namespace

void LoadReportLayout(TProject& project, const std::string& path) {
  Load(ReportBands(project), path);
}

void LoadExportLayout(TProject& project, const std::string& path) {
  Load(ExportBands(project), path);
}

void SaveReportLayout(const TProject& project, const std::string& path) {
  // The const_cast lets the same pointer list serve both directions; Save only reads through it.
  Save(ReportBands(const_cast<TProject&>(project)), path);
}

void SaveExportLayout(const TProject& project, const std::string& path) {
  Save(ExportBands(const_cast<TProject&>(project)), path);
}

}  // namespace vexlode
