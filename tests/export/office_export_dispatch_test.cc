// ExportDataTable hands ".xls", ".doc" and ".mdb" (in any letter case) to the office writers,
// which report their progress in the status bar as every writer does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "export/export_data_table.h"
#include "project/workspace.h"
#include "support/temp_folder.h"
#include "util/error.h"
#include "util/file_utils.h"

namespace vexlode {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

class StatusRecorder : public UserInterface {
 public:
  void ShowStatus(std::string_view text) override { statuses.emplace_back(text); }
  void ProcessEvents() override {}
  void ShowMessage(MessageKind, const std::string&) override {}
  Answer Ask(const std::string&) override { return Answer::kNo; }
  std::vector<std::string> statuses;
};

class OfficeExportDispatchTest : public ::testing::TestWithParam<const char*> {};

TEST_P(OfficeExportDispatchTest, WritesTheFormatWithProgress) {
  testing::TempFolder folder;
  Workspace ws;
  StatusRecorder recorder;
  ws.ui = &recorder;
  ws.table.SetColumns({{"Name", 20}});
  for (int i = 0; i < 200; ++i) ws.table.SetValue(ws.table.AppendRow(), 0, "n" + std::to_string(i));
  const std::string path = folder / (std::string("out") + GetParam());
  ExportDataTable(ws, path);

  const std::string bytes = LoadTextFile(path);
  const std::string extension = LowerExtension(path);
  if (extension == ".mdb") {
    EXPECT_EQ(bytes.substr(4, 15), "Standard Jet DB");
  } else {
    EXPECT_EQ(bytes.substr(0, 8), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");  // a compound file
  }
  EXPECT_EQ(recorder.statuses.front(), "Preparing export...");
  EXPECT_THAT(recorder.statuses, Contains("Exporting record 50 of 200,  25% done..."));
  EXPECT_THAT(recorder.statuses, Contains("Exporting record 200 of 200,  100% done..."));
  EXPECT_EQ(recorder.statuses.back(), "");
  // The preparing text, one text per percent from 0 to 100, and the clearing.
  EXPECT_EQ(recorder.statuses.size(), 1u + 101u + 1u);
}

// A write that fails part way (here: the file size limit is reached) leaves the old file as it
// was and no temporary file beside it, and the error names the file.
TEST_P(OfficeExportDispatchTest, FailedExportKeepsTheOldFile) {
  testing::TempFolder folder;
  Workspace ws;
  ws.table.SetColumns({{"Name", 100}});
  for (int i = 0; i < 2000; ++i) {
    ws.table.SetValue(ws.table.AppendRow(), 0, "a value of some length " + std::to_string(i));
  }
  const std::string path = folder.Write(std::string("out") + GetParam(), "old");
  struct rlimit saved;
  ::getrlimit(RLIMIT_FSIZE, &saved);
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 3000;
  ::setrlimit(RLIMIT_FSIZE, &small);
  std::string message;
  try {
    ExportDataTable(ws, path);
  } catch (const VexlodeError& error) {
    message = error.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_THAT(message, ::testing::HasSubstr(path));
  EXPECT_EQ(LoadTextFile(path), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator()),
            1);
}

INSTANTIATE_TEST_SUITE_P(Formats, OfficeExportDispatchTest,
                         ::testing::Values(".XLS", ".doc", ".Mdb"),
                         [](const auto& info) { return std::string(info.param + 1); });

}  // namespace
}  // namespace vexlode
