// The report and export generator: fills band templates from the rows of a query result.
//
// The report has seven bands with groups, pages and a page counter and goes to the report
// preview; the export text has five bands with groups but no pages, as fixed-length columns or
// delimited values, and goes to the export preview or straight to a file. Tokens in angle
// brackets stand for column values, totals, page numbers, dates and literal pieces; a token is
// laid out by its own width in the template.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vexlode {

struct Workspace;
class DataTable;

enum class OutputTarget { kReportPreview, kExportPreview, kExportFile };

// Generates from an already filled result table: the report or the export text (delimited lines
// not yet stripped of their trailing delimiter). Throws VexlodeError when a group field is not a
// column of the result.
std::string RenderOutput(Workspace& workspace, bool report, const DataTable& result);

// Receives generated text piece by piece, in order.
using OutputSink = std::function<void(std::string_view)>;

// As above, handing the text to `sink` in pieces as it is generated instead of returning it, so
// that it is never held whole.
void RenderOutput(Workspace& workspace, bool report, const DataTable& result,
                  const OutputSink& sink);

// The one entry point: runs the report or export query into the second table, generates, and
// puts the text into the preview or, for kExportFile, also writes it to `path` (whole or not at
// all). Errors are thrown as VexlodeError; an SQL error has been shown by the query pipeline and
// the generation goes on with no rows.
void GenerateOutput(Workspace& workspace, OutputTarget target, const std::string& path = "");

// The preview's lines, each followed by CR LF: what "Save report as" writes.
std::string PreviewFileText(const std::string& preview);

// Saves the report preview to `path` (whole or not at all).
void SaveReport(Workspace& workspace, const std::string& path);

// Runs the report (`report`) or export query and generates the text straight into the file
// `path`, in the form that saving the preview gives, without holding it in memory: for
// unattended runs, where the preview is not shown. The preview is left empty. The file is
// replaced only when `keep` still says yes once the text is complete; otherwise `path` stays
// as it was and false is returned. Errors are thrown as VexlodeError; an SQL error has been
// shown by the query pipeline and the generation goes on with no rows. With `last_use` nothing
// reads the data table afterwards: the query takes its values instead of a copy and leaves it
// empty.
bool WriteOutputFile(Workspace& workspace, bool report, const std::string& path,
                     const std::function<bool()>& keep, bool last_use = false);

}  // namespace vexlode
