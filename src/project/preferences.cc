/*
 * Moves preference values between a project and the form the preferences dialog edits. Group
 * settings become name lists and are joined back into comma-terminated strings; counts become
 * texts and are parsed back into integers. ReadPreferences fills the dialog values.
 * ApplyPreferences parses the count texts first and only then writes every value back and clears
 * Saved. AvailableGroupFields lists the trap field names not yet grouped, ordered by
 * SortFieldNames.
 */
#include "project/preferences.h"

#include <algorithm>

#include "project/project.h"
#include "util/text_utils.h"

namespace vexlode {

std::vector<std::string> SplitGroupSetting(std::string_view setting) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start < setting.size()) {
    size_t comma = setting.find(',', start);
    if (comma == std::string_view::npos) comma = setting.size();
    // Empty pieces are skipped, so "City,,Region," gives {"City", "Region"} and the trailing comma
    // adds no empty name.
    if (comma > start) names.emplace_back(setting.substr(start, comma - start));
    start = comma + 1;
  }
  return names;
}

std::string JoinGroupSetting(const std::vector<std::string>& names) {
  std::string setting;
  // Each name gets a comma after it: {"City", "Region"} gives "City,Region,", and an empty list
  // gives an empty string.
  for (const std::string& name : names) setting += name + ",";
  return setting;
}

void SortFieldNames(std::vector<std::string>& names) {
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    // Names that are equal after lowercasing, such as "id" and "ID", are neither less than the
    // other, so stable_sort keeps their incoming order.
    return LowerCase(a) < LowerCase(b);
  });
}

std::vector<std::string> AvailableGroupFields(const TProject& project,
                                              const std::vector<std::string>& group) {
  std::vector<std::string> names;
  for (int t = 0; t < project.TrapCount; ++t) {
    const TTrap& trap = project.Traps[static_cast<size_t>(t)];
    for (int f = 0; f < trap.FieldCount; ++f) {
      const std::string& name = trap.Fields[static_cast<size_t>(f)].FieldName;
      // A field is left out when any group entry matches it ignoring case.
      bool grouped = std::any_of(group.begin(), group.end(),
                                 [&](const std::string& g) { return EqualsIgnoreCase(g, name); });
      if (!grouped) names.push_back(name);
    }
  }
  SortFieldNames(names);
  return names;
}

std::string CountEditText(std::string_view text) {
  int32_t value = 0;
  // ParseInt32 is only tried on a non-empty text: "12" stays "12", and "12a" becomes "0".
  if (text.empty() || ParseInt32(text, value)) return std::string(text);
  return "0";
}

PreferenceValues ReadPreferences(const TProject& project) {
  PreferenceValues values;
  // Any non-zero syntax setting is shown as 1.
  values.Pascal = project.Pascal != 0 ? 1 : 0;
  values.SQLOrder = project.SQLOrder;
  values.HeaderLines = std::to_string(project.HeaderLines);
  values.FooterLines = std::to_string(project.FooterLines);
  values.LineCount = std::to_string(project.LineCount);
  values.Delimiters = project.Delimiters;
  values.ReportGroup = SplitGroupSetting(project.ReportGroup);
  values.ExportGroup = SplitGroupSetting(project.ExportGroup);
  values.TableReformat = project.TableReformat;
  values.ImportDelimiter = project.ImportDelimiter;
  values.ExportLayout = project.ExportLayout;
  values.ExportDelimiter = project.ExportDelimiter;
  values.Init = project.Init;
  values.Shut = project.Shut;
  values.savedata = project.savedata;
  values.Inputencoding = project.Inputencoding;
  values.outputencoding = project.outputencoding;
  values.PdfReading = project.PdfReading;
  return values;
}

std::optional<std::string> ApplyPreferences(const PreferenceValues& values, TProject& project) {
  int32_t header_lines = 0, footer_lines = 0, line_count = 0;
  for (auto [text, out] :
       {std::pair{&values.HeaderLines, &header_lines},
        std::pair{&values.FooterLines, &footer_lines}, std::pair{&values.LineCount, &line_count}}) {
    // All three texts are parsed into locals before the project is touched, so a bad one returns
    // its message with the project unchanged. The first bad text, in the order header, footer,
    // line count, is the one named.
    if (!ParseInt32(*text, *out)) return "'" + *text + "' is not a valid integer value";
  }
  project.Pascal = values.Pascal;
  project.SQLOrder = values.SQLOrder;
  project.HeaderLines = header_lines;
  project.FooterLines = footer_lines;
  project.LineCount = line_count;
  project.Delimiters = values.Delimiters;
  project.ReportGroup = JoinGroupSetting(values.ReportGroup);
  project.ExportGroup = JoinGroupSetting(values.ExportGroup);
  project.TableReformat = values.TableReformat;
  project.ImportDelimiter = values.ImportDelimiter;
  project.ExportLayout = values.ExportLayout;
  project.ExportDelimiter = values.ExportDelimiter;
  project.Init = values.Init;
  project.Shut = values.Shut;
  project.savedata = values.savedata;
  project.Inputencoding = values.Inputencoding;
  project.outputencoding = values.outputencoding;
  project.PdfReading = values.PdfReading;
  project.Saved = false;
  return std::nullopt;
}

}  // namespace vexlode
