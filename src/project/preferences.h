// The project preferences as the "Project preferences" dialog edits them: the group settings as
// lists, the fields available for grouping, the count edits' rule, and taking the dialog's values
// over into the project.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexlode {

struct TProject;

// A group setting ("City,Region,") as its names in grouping order, and back.
std::vector<std::string> SplitGroupSetting(std::string_view setting);
std::string JoinGroupSetting(const std::vector<std::string>& names);

// Sorts names alphabetically without regard to ASCII letter case (ties keep their order).
void SortFieldNames(std::vector<std::string>& names);
// Every field name of every trap, in project order, that `group` does not hold (names compared
// without regard to case), sorted; a name defined in several traps is listed once per definition.
std::vector<std::string> AvailableGroupFields(const TProject& project,
                                              const std::vector<std::string>& group);

// What a count edit shows after a change: an empty text or an integer stays, anything else
// becomes "0".
std::string CountEditText(std::string_view text);

// The dialog's values, as its controls hold them.
struct PreferenceValues {
  int32_t Pascal = 1;
  int32_t SQLOrder = 0;
  std::string HeaderLines, FooterLines, LineCount;  // the count edits' texts
  std::string Delimiters;
  std::vector<std::string> ReportGroup, ExportGroup;
  int32_t TableReformat = 0;
  std::string ImportDelimiter;
  int32_t ExportLayout = 0;
  std::string ExportDelimiter;
  std::string Init, Shut;
  bool savedata = false;
  int32_t Inputencoding = 0, outputencoding = 0;
  int32_t PdfReading = 0;  // kPdfDrawn or kPdfLayout
};

PreferenceValues ReadPreferences(const TProject& project);

// Takes the values over into the project, clearing Saved even when nothing changed. A count edit
// that does not hold an integer refuses the whole take-over: the project is left as it was and the
// message for the person is returned.
std::optional<std::string> ApplyPreferences(const PreferenceValues& values, TProject& project);

}  // namespace vexlode
