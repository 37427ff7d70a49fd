// Every export format reaches its target the one way every output does: a symbolic link is
// followed and stays a link, a FIFO gets the file and stays a FIFO, and a file in a folder that
// takes no new file is replaced whole, with no temporary file left anywhere.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "export/export_data_table.h"
#include "project/workspace.h"
#include "support/fifo_reader.h"
#include "support/temp_folder.h"
#include "util/error.h"

namespace vexlode {
namespace {

using testing::FifoReader;
using testing::TempFolder;

bool NoTemporaryIn(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().find(".vxtmp-") != std::string::npos) return false;
  }
  return true;
}

class ExportTargetTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    ws_.table.AddColumn("Name", 20);
    ws_.table.AddColumn("Amount", 10);
    for (int i = 0; i < 50; ++i) {
      const size_t row = ws_.table.AppendRow();
      ws_.table.SetValue(row, 0, "name " + std::to_string(i));
      ws_.table.SetValue(row, 1, std::to_string(i * 7));
    }
    // The start of the format's file as it is written to a plain path: its signature.
    const std::string plain = folder_ / ("plain" + GetParam());
    ExportDataTable(ws_, plain);
    signature_ = TempFolder::Read(plain).substr(0, 4);
    ASSERT_EQ(signature_.size(), 4u);
    std::filesystem::remove(plain);
  }
  bool Signed(const std::string& bytes) const { return bytes.starts_with(signature_); }

  Workspace ws_;
  TempFolder folder_;
  std::string signature_;
};

TEST_P(ExportTargetTest, ALinkIsFollowedAndStaysALink) {
  std::filesystem::create_directory(folder_ / "real");
  folder_.Write("real/data" + GetParam(), "old");
  std::filesystem::create_symlink("real/data" + GetParam(), folder_ / ("link" + GetParam()));
  ExportDataTable(ws_, folder_ / ("link" + GetParam()));
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ / ("link" + GetParam())));
  EXPECT_TRUE(Signed(TempFolder::Read(folder_ / ("real/data" + GetParam()))));
  EXPECT_TRUE(NoTemporaryIn(folder_.path()));
  EXPECT_TRUE(NoTemporaryIn(folder_ / "real"));
}

TEST_P(ExportTargetTest, AFifoGetsTheWholeFileAndStaysAFifo) {
  // The FIFO's name has an extension of its own here; a name without one takes the format
  // before it on the command line.
  const std::string fifo = folder_ / ("pipe" + GetParam());
  FifoReader reader(fifo);
  ASSERT_TRUE(reader.ok());
  ExportDataTable(ws_, fifo);
  EXPECT_TRUE(Signed(reader.Finish()));
  struct stat info;
  ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_TRUE(NoTemporaryIn(folder_.path()));
}

// The folder's permission bits do not stop the superuser, so the export is then made as an
// ordinary user.
TEST_P(ExportTargetTest, AFileInAFolderThatTakesNoNewFileIsReplacedWhole) {
  std::filesystem::create_directory(folder_ / "locked");
  std::filesystem::create_directory(folder_ / "tmp");
  const std::string path = folder_.Write("locked/data" + GetParam(), "old");
  ::chmod(path.c_str(), 0666);
  ::chmod((folder_ / "tmp").c_str(), 0777);
  ::chmod((folder_ / "locked").c_str(), 0555);
  ::chmod(folder_.path().c_str(), 0755);
  pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(2);
    ::setenv("TMPDIR", (folder_ / "tmp").c_str(), 1);
    try {
      ExportDataTable(ws_, path);
    } catch (const VexlodeError&) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(Signed(TempFolder::Read(path)));
  EXPECT_TRUE(NoTemporaryIn(folder_ / "locked"));
  EXPECT_TRUE(std::filesystem::is_empty(folder_ / "tmp"));
  ::chmod((folder_ / "locked").c_str(), 0755);
}

INSTANTIATE_TEST_SUITE_P(Formats, ExportTargetTest,
                         ::testing::Values(".txt", ".csv", ".doc", ".xls", ".rtf", ".html", ".dif",
                                           ".dbf", ".xml", ".mdb", ".pdf", ".slk", ".wks", ".xlsx",
                                           ".sqlite"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param.substr(1);
                         });

}  // namespace
}  // namespace vexlode
