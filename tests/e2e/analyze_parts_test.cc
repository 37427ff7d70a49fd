// The program reads a report in parts on several cores: whatever the number of parts
// (VEXLODE_ANALYZE_PARTS), the data file is the one the report read in one piece gives. The cases
// are those where a header field shares its column with a detail, footer or note field, or with a
// field of "For each following token" mode, with and without a header line before them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#include "project/project_file.h"
#include "project/workspace.h"
#include "support/param_name.h"
#include "support/project_builder.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace vexlode {
namespace {

using testing::AddField;
using testing::AddTrap;
using testing::RunVexlode;
using testing::TempFolder;

struct PartsCase {
  std::string name;
  std::function<void(TProject&)> project;
  // Line i of the report (i from 0 to 39).
  std::function<std::string(int)> line;
  // The Name column of the data file, one value a record, as a hand reading of the report says
  // (with or without the header line "H head" first).
  std::function<std::string(bool)> names;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const PartsCase& c, std::ostream* out) { *out << c.name; }

std::string Numbered(const std::string& prefix, int from, int to, const std::string& after = "") {
  std::string text;
  for (int i = from; i < to; ++i) text += prefix + std::to_string(1000 + i) + after;
  return text;
}

class AnalyzePartsBatchTest : public ::testing::TestWithParam<std::tuple<PartsCase, bool>> {};

TEST_P(AnalyzePartsBatchTest, EveryNumberOfPartsGivesTheTableReadInOnePiece) {
  const auto& [c, header_first] = GetParam();
  TempFolder folder;
  Workspace workspace;
  NewProject(workspace);
  workspace.project.TrapCount = 0;
  // Header "H" names the column Name, which another field fills too.
  AddField(AddTrap(workspace.project, "H", kHeader, false), "Name", 2, 6);
  c.project(workspace.project);
  WriteProject(workspace, folder / "p.vxj");
  std::string report = header_first ? "H head\n" : "";
  for (int i = 0; i < 40; ++i) report += c.line(i) + "\n";
  folder.Write("in.txt", report);

  std::string one_piece;
  for (const char* parts : {"1", "2", "3", "4"}) {
    SCOPED_TRACE(std::string("parts: ") + parts);
    ::setenv("VEXLODE_ANALYZE_PARTS", parts, 1);
    const auto result = RunVexlode({"p.vxj", "-i", "in.txt", "-o", "out.txt"}, folder.path());
    ::unsetenv("VEXLODE_ANALYZE_PARTS");
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string data = TempFolder::Read(folder / "out.txt");
    if (one_piece.empty()) {
      one_piece = data;
      // The hand reading: the Name column, the first of the table.
      std::string names;
      size_t start = data.find("\r\n") + 2;
      while (start < data.size()) {
        const size_t end = data.find("\r\n", start);
        names += data.substr(start, data.find('\t', start) - start).substr(0, end - start) + ";";
        start = end + 2;
      }
      EXPECT_EQ(names, c.names(header_first));
    } else {
      EXPECT_EQ(data, one_piece);
    }
  }
}

const PartsCase kCases[] = {
    {"detail",
     [](TProject& p) { AddField(AddTrap(p, "D", kDetail, true), "Name", 2, 6); },
     [](int i) { return "D " + std::to_string(1000 + i); },
     [](bool) { return Numbered("", 0, 40, ";"); }},
    {"footer",
     [](TProject& p) {
       AddField(AddTrap(p, "D", kDetail, true), "Item", 2, 6);
       AddField(AddTrap(p, "F", kFooter, false), "Name", 2, 6);
     },
     [](int i) { return (i % 2 == 0 ? "D " : "F ") + std::to_string(1000 + i); },
     [](bool) {
       std::string names;
       for (int i = 1; i < 40; i += 2) names += std::to_string(1000 + i) + ";";
       return names;
     }},
    {"note",
     [](TProject& p) {
       AddField(AddTrap(p, "D", kDetail, true), "Item", 2, 6);
       AddField(AddTrap(p, "N", kDetail, false), "Name", 2, 6);
     },
     [](int i) { return (i % 2 == 0 ? "D " : "N ") + std::to_string(1000 + i); },
     [](bool) {
       std::string names;
       for (int i = 1; i < 40; i += 2) names += std::to_string(1000 + i) + ";";
       return names;
     }},
    {"for each following token",
     [](TProject& p) {
       p.Delimiters = " ";
       p.Traps[0].Pattern = "h";
       p.Traps[0].Fields[0].Start = 2;
       TTrap& detail = AddTrap(p, "d", kDetail, true);
       AddField(detail, "Name", 2, 0);
       detail.Fields[0].NewRecord = 1;
     },
     [](int i) { return "d " + std::to_string(1000 + i) + " x" + std::to_string(i); },
     [](bool header_first) {
       // Each further token makes a record, and the line's last one starts a record more, which
       // has only the header value.
       std::string names;
       for (int i = 0; i < 40; ++i) {
         names += std::to_string(1000 + i) + ";x" + std::to_string(i) + ";" +
                  (header_first ? "head" : "") + ";";
       }
       return names;
     }},
};

INSTANTIATE_TEST_SUITE_P(
    SharedHeaderColumns, AnalyzePartsBatchTest,
    ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<PartsCase, bool>>& info) {
      return testing::ReadableName(std::get<0>(info.param).name +
                                       (std::get<1>(info.param) ? " after a header" : ""),
                                   info.index);
    });

}  // namespace
}  // namespace vexlode
