// Fills report and export band templates straight from the input (no layout file around them)
// over a result table that the input gives too, so that the fuzzer reaches the rendering of
// tokens, groups and pages, and the band editors' token tools on the same texts.
//
// Input: 4 bytes of settings, then parts separated by a 0x01 byte: the seven bands (report:
// header, page header, group header, detail, group footer, page footer, footer; export: the
// first five of them as header, group header, detail, group footer, footer), the numeric and
// the text format of the fields "Amount" and "Name", and the rows of the table (lines of values
// separated by tabs) under the columns Name, Amount and Day.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "report/band_tools.h"
#include "report/report_generator.h"
#include "table/data_table.h"
#include "util/error.h"

using namespace vexlode;

namespace {

// The band editors' tools over one band text, with a caret taken from the settings.
void UseBandTools(const std::string& text, size_t caret, uint8_t shaping) {
  (void)TokenHighlightRanges(text);
  (void)BandLineCount(text);
  caret = text.empty() ? 0 : caret % (text.size() + 1);
  (void)CaretPositionText(text, caret);
  if (std::optional<TokenSpan> token = TokenAtCaret(text, caret)) {
    std::optional<int> size;
    if (shaping & 4) size = static_cast<int>(shaping >> 3) - 4;
    (void)ShapeToken(*token, static_cast<TokenShaping>(shaping & 3), size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t mode = data[0];
  const uint8_t lines = data[1];
  const uint8_t field_mode = data[2];
  const uint8_t tools = data[3];
  std::string_view rest(reinterpret_cast<const char*>(data + 4), size - 4);

  static Workspace& workspace = *new Workspace;
  workspace.ui = &workspace.silent_ui;
  TProject& project = workspace.project;
  const bool report = (mode & 1) != 0;
  project.ExportLayout = (mode >> 1) & 1;
  project.ExportDelimiter = (mode & 4) ? ";" : ((mode & 8) ? "" : ",");
  // Short pages break often; 0 and 1 are the edge cases of the page arithmetic.
  project.LineCount = lines % 80;
  const char* groups[] = {"", "Name", "Name,Day", "Nosuch"};
  project.ReportGroup = groups[(mode >> 4) & 3];
  project.ExportGroup = groups[(mode >> 6) & 3];
  project.TableReformat = field_mode & 3;

  std::string bands[7];
  for (std::string& band : bands) band = std::string(fuzzing::TakePart(rest, '\x01'));
  std::string_view number_format = fuzzing::TakePart(rest, '\x01');
  std::string_view text_format = fuzzing::TakePart(rest, '\x01');
  std::string_view rows = rest;
  if (report) {
    project.ReportHeader = bands[0];
    project.ReportPageHeader = bands[1];
    project.ReportGroupHeader = bands[2];
    project.ReportDetail = bands[3];
    project.ReportGroupFooter = bands[4];
    project.ReportPageFooter = bands[5];
    project.ReportFooter = bands[6];
  } else {
    project.ExportHeader = bands[0];
    project.ExportGroupHeader = bands[2];
    project.ExportDetail = bands[3];
    project.ExportGroupFooter = bands[4];
    project.ExportFooter = bands[6];
  }

  // The fields that give the columns their report formatting.
  project.TrapCount = 1;
  TTrap& trap = project.Traps[0];
  trap.FieldCount = 2;
  TField& amount = trap.Fields[0];
  amount.FieldName = "Amount";
  amount.Numeric = (field_mode & 4) != 0;
  amount.NumFormat = std::string(number_format);
  amount.Fct = (field_mode >> 3) % 6;
  amount.Size = 1 + (field_mode >> 5) * 3;
  TField& name = trap.Fields[1];
  name.FieldName = "Name";
  name.StrFormat = std::string(text_format);
  name.Pad = tools % 3;
  name.PadChar = (tools & 4) ? '*' : ' ';
  name.Size = 1 + (tools >> 3);

  DataTable result;
  result.SetColumns({{"Name", 8}, {"Amount", 10}, {"Day", 10}});
  // A bounded number of rows keeps every case fast; the bands still repeat over groups and pages.
  for (int count = 0; !rows.empty() && count < 64; ++count) {
    std::string_view line = fuzzing::TakePart(rows, '\n');
    const size_t r = result.AppendRow();
    for (int c = 0; c < 3 && !line.empty(); ++c) {
      result.SetValue(r, c, std::string(fuzzing::TakePart(line, '\t')));
    }
  }

  for (const std::string& band : bands) UseBandTools(band, size, tools);
  size_t produced = 0;
  try {
    RenderOutput(workspace, report, result,
                 [&produced](std::string_view piece) { produced += piece.size(); });
  } catch (const VexlodeError&) {
  }
  (void)produced;
  return 0;
}
