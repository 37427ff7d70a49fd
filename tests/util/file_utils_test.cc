#include "util/file_utils.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "support/fifo_reader.h"
#include "support/temp_folder.h"
#include "util/error.h"
#include "util/line_list.h"

namespace vexlode {
namespace {

using testing::FifoReader;
using testing::TempFolder;

TEST(FileUtilsTest, SaveAndLoadKeepBytesUnchanged) {
  TempFolder folder;
  std::string bytes("a\r\nb\nc\rd\0e\xff", 11);
  SaveTextFile(bytes, folder / "f.txt");
  EXPECT_EQ(LoadTextFile(folder / "f.txt"), bytes);
  SaveTextFile("", folder / "f.txt");
  EXPECT_EQ(LoadTextFile(folder / "f.txt"), "");
  // A big file's buffer has its back half made ready on another core while the front is read.
  std::string big(9 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i * 7919 % 26);
  SaveTextFile(big, folder / "big.txt");
  EXPECT_TRUE(LoadTextFile(folder / "big.txt") == big);
}

TEST(FileUtilsTest, FailuresCarryTheirMessages) {
  TempFolder folder;
  try {
    SaveTextFile("x", folder / "no/such/f.txt");
    ADD_FAILURE();
  } catch (const VexlodeError& e) {
    EXPECT_EQ(std::string(e.what()), "Error writing to " + folder / "no/such/f.txt");
  }
  try {
    LoadTextFile(folder / "missing.txt");
    ADD_FAILURE();
  } catch (const VexlodeError& e) {
    EXPECT_EQ(std::string(e.what()), "Error reading from " + folder / "missing.txt");
  }
  EXPECT_THROW(LoadTextFile(folder.path()), VexlodeError);  // a folder is not a file
}

TEST(FileUtilsTest, AFailedSaveLeavesTheOldFileWhole) {
  TempFolder folder;
  SaveTextFile("old", folder / "f.txt");
  // A file name too long for the file system makes the temporary file fail.
  EXPECT_THROW(SaveTextFile("new", folder / (std::string(300, 'x'))), VexlodeError);
  EXPECT_EQ(LoadTextFile(folder / "f.txt"), "old");
  EXPECT_EQ(TempFolder::Read(folder / "f.txt"), "old");
}

// No "*.vxtmp-*" file is left in `folder`.
bool NoTemporaryLeft(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().find(".vxtmp-") != std::string::npos) return false;
  }
  return true;
}

TEST(FileWriteTest, ALinkIsFollowedAndItsTargetReplacedInItsOwnFolder) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "real");
  folder.Write("real/data.txt", "old");
  std::filesystem::create_symlink("real/data.txt", folder / "link.txt");
  std::filesystem::create_symlink("link.txt", folder / "chain.txt");
  SaveTextFile("new", folder / "chain.txt");
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.txt"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "chain.txt"));
  EXPECT_EQ(TempFolder::Read(folder / "real/data.txt"), "new");
  // A dangling link names the file to create.
  std::filesystem::create_symlink("real/fresh.txt", folder / "dangling.txt");
  SaveTextFile("made", folder / "dangling.txt");
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "dangling.txt"));
  EXPECT_EQ(TempFolder::Read(folder / "real/fresh.txt"), "made");
  // Links that go round in a circle are an error, not a replaced link.
  std::filesystem::create_symlink("loop2", folder / "loop1");
  std::filesystem::create_symlink("loop1", folder / "loop2");
  EXPECT_THROW(SaveTextFile("x", folder / "loop1"), VexlodeError);
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "loop1"));
  EXPECT_TRUE(NoTemporaryLeft(folder.path()));
  EXPECT_TRUE(NoTemporaryLeft(folder / "real"));
}

// A FIFO is written as the output comes, or, for a writer that needs a real file (a library's),
// gets the finished file at the end; either way it stays a FIFO.
TEST(FileWriteTest, AFifoIsWrittenInPlace) {
  TempFolder folder;
  for (bool real_file : {false, true}) {
    const std::string fifo = folder / (real_file ? "real" : "stream");
    FifoReader reader(fifo);
    ASSERT_TRUE(reader.ok());
    const std::string text(100000, 'x');
    {
      AtomicFileWriter writer(fifo, real_file ? RealFileOptions(".db") : FileWriteOptions());
      EXPECT_EQ(writer.in_place(), !real_file);
      if (real_file) {
        ASSERT_TRUE(writer.temporary_path().ends_with(".db"));
        ASSERT_EQ(writer.temporary_path().find(folder.path()), std::string::npos);
      }
      writer.Write(text);
      writer.Write("end");
      writer.Commit();
    }
    EXPECT_EQ(reader.Finish(), text + "end");
    struct stat info;
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
  }
  EXPECT_TRUE(NoTemporaryLeft(folder.path()));
}

TEST(FileWriteTest, DevicesAreWrittenInPlaceAndAFailedWriteIsAnError) {
  SaveTextFile("nothing", "/dev/null");
  struct stat info;
  ASSERT_EQ(::stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  if (::access("/dev/full", W_OK) == 0) {
    try {
      SaveTextFile("no room", "/dev/full");
      ADD_FAILURE() << "a write to /dev/full succeeded";
    } catch (const VexlodeError& e) {
      EXPECT_EQ(std::string(e.what()), "Error writing to /dev/full");
    }
  }
  TempFolder folder;
  EXPECT_THROW(SaveTextFile("x", folder.path()), VexlodeError);  // a folder is no file
}

// Runs `body` in a child process that cannot create files in a folder with permission bits
// 0555 (the superuser can: the child then runs as an ordinary user), with $TMPDIR set to
// `temporary_folder`. Returns the child's exit status.
template <typename Body>
int RunAsOrdinaryUser(const std::string& temporary_folder, Body body) {
  pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(2);
    ::setenv("TMPDIR", temporary_folder.c_str(), 1);
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A folder that takes no new file holds a file that may be written: the output is made
// elsewhere and copied over the file only when complete, so a write that stops half-way leaves
// the old file whole, never its start replaced by the new text.
TEST(FileWriteTest, AFileInAFolderThatTakesNoNewFileIsReplacedWholeOrNotAtAll) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "locked");
  std::filesystem::create_directory(folder / "tmp");
  const std::string path = folder.Write("locked/data.txt", "a longer old text");
  ::chmod(path.c_str(), 0666);
  ::chmod((folder / "tmp").c_str(), 0777);
  ::chmod((folder / "locked").c_str(), 0555);
  ::chmod(folder.path().c_str(), 0755);
  EXPECT_EQ(RunAsOrdinaryUser(folder / "tmp",
                              [&] {
                                AtomicFileWriter writer(path);
                                writer.Write("new");
                                return 0;  // stopped before Commit
                              }),
            0);
  EXPECT_EQ(TempFolder::Read(path), "a longer old text");
  EXPECT_EQ(RunAsOrdinaryUser(folder / "tmp",
                              [&] {
                                try {
                                  SaveTextFile("new", path);
                                } catch (const VexlodeError&) {
                                  return 1;
                                }
                                return 0;
                              }),
            0);
  EXPECT_EQ(TempFolder::Read(path), "new");
  EXPECT_TRUE(NoTemporaryLeft(folder / "locked"));
  EXPECT_TRUE(std::filesystem::is_empty(folder / "tmp"));
  ::chmod((folder / "locked").c_str(), 0755);
}

// A link is followed to whatever it names: a link to a descriptor of the program (what
// /dev/stdout is) writes to that descriptor, a pipe included.
TEST(FileWriteTest, ALinkToADescriptorWritesToIt) {
  TempFolder folder;
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::filesystem::create_symlink("/proc/self/fd/" + std::to_string(ends[1]), folder / "lnk.txt");
  std::filesystem::create_symlink("lnk.txt", folder / "chain.txt");
  SaveTextFile("through the link\n", folder / "chain.txt");
  // A writer that needs a real file gets one, copied into the pipe at the end.
  AtomicFileWriter writer(folder / "lnk.txt", RealFileOptions());
  ASSERT_FALSE(writer.temporary_path().empty());
  ASSERT_EQ(writer.temporary_path().find(folder.path()), std::string::npos);
  std::ofstream(writer.temporary_path(), std::ios::binary) << "made elsewhere";
  writer.Commit();
  ::close(ends[1]);
  std::string received;
  char buffer[256];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) received.append(buffer, n);
  ::close(ends[0]);
  EXPECT_EQ(received, "through the link\nmade elsewhere");
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "lnk.txt"));
  EXPECT_TRUE(NoTemporaryLeft(folder.path()));
}

TEST(FileWriteTest, AnInterruptedWriteLeavesNoTemporaryFile) {
  TempFolder folder;
  for (int signal_number : {SIGINT, SIGTERM}) {
    pid_t child = ::fork();
    if (child == 0) {
      InstallInterruptCleanup();
      AtomicFileWriter writer(folder / "out.txt");
      writer.Write("half of it");
      ::raise(signal_number);
      ::_exit(0);  // not reached: the signal ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    EXPECT_TRUE(NoTemporaryLeft(folder.path()));
    EXPECT_FALSE(std::filesystem::exists(folder / "out.txt"));
  }
}

TEST(FileUtilsTest, ResolveFileNameFallsBackToAnotherLetterCase) {
  TempFolder folder;
  folder.Write("DataTable.txt", "x");
  EXPECT_EQ(ResolveFileName(folder / "DataTable.txt"), folder / "DataTable.txt");
  EXPECT_EQ(ResolveFileName(folder / "datatable.TXT"), folder / "DataTable.txt");
  EXPECT_EQ(ResolveFileName(folder / "other.txt"), "");
  EXPECT_EQ(LowerExtension("/a/b.Tar.CSV"), ".csv");
  EXPECT_EQ(LowerExtension("/a.b/c"), "");
}

TEST(LineListTest, EveryLineEndingEndsALineAndAFinalBreakAddsNone) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"\r\n\r\n", {"", ""}},
      {"a\n\rb", {"a", "", "b"}},
      {std::string("x\0y", 3), {std::string("x\0y", 3)}},
  };
  for (const Case& c : cases) {
    // A copied text and a text handed over whole give the same lines.
    for (bool handed_over : {false, true}) {
      LineList list;
      if (handed_over) {
        list.SetText(std::string(c.text));
      } else {
        list.SetText(std::string_view(c.text));
      }
      ASSERT_EQ(list.size(), c.lines.size()) << c.text;
      for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(list[i], c.lines[i]);
      EXPECT_EQ(list[c.lines.size()], "");
      EXPECT_EQ(list.At(-1), "");
      list.Add("more");
      EXPECT_EQ(list[c.lines.size()], "more");
      // An added line keeps whatever it ends with.
      for (const std::string& added : {"", "x\r", "y\n", "z\r\n", "\n\r"}) {
        list.Add(added);
        EXPECT_EQ(list[list.size() - 1], added);
      }
      EXPECT_EQ(list[c.lines.size()], "more");
    }
  }
  LineList list;
  list.SetText("a\nb");
  EXPECT_EQ(list.Text(), "a\r\nb\r\n");
}

// The breaks are found sixteen bytes at a time: a break on either side of a block boundary, and a
// CR LF pair split by one, must split the text exactly as a byte-by-byte reading does.
TEST(LineListTest, BreaksAtEveryPositionOfABlock) {
  for (const std::string& ending : {"\r\n", "\n", "\r", "\n\r"}) {
    for (size_t at = 0; at < 40; ++at) {
      std::string text = std::string(at, 'a') + ending + std::string(37, 'b') + ending + "c";
      std::vector<std::string> expected = {std::string(at, 'a')};
      if (ending == "\n\r") expected.push_back("");
      expected.push_back(std::string(37, 'b'));
      if (ending == "\n\r") expected.push_back("");
      expected.push_back("c");
      LineList list;
      list.SetText(std::move(text));
      ASSERT_EQ(list.size(), expected.size()) << at;
      for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(list[i], expected[i]) << at;
    }
  }
}

}  // namespace
}  // namespace vexlode
