// Report layout (.rpl, seven bands) and export layout (.epl, five bands) files: one line per band,
// the band's line breaks stored as the byte 0x01, each line ending with CR LF.
#pragma once

#include <string>

namespace vexlode {

struct TProject;

// Loading reads the whole file first: a file that cannot be read or has fewer lines than bands
// throws VexlodeError and leaves the project's bands as they were. Saved is not changed.
void LoadReportLayout(TProject& project, const std::string& path);
void LoadExportLayout(TProject& project, const std::string& path);
// Writing replaces the file only when the new one is complete; failures throw VexlodeError.
void SaveReportLayout(const TProject& project, const std::string& path);
void SaveExportLayout(const TProject& project, const std::string& path);

}  // namespace vexlode
