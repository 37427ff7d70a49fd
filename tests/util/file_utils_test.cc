#include "util/file_utils.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "util/error.h"
#include "util/line_list.h"

namespace vexlode {
namespace {

using testing::TempFolder;

TEST(FileUtilsTest, SaveAndLoadKeepBytesUnchanged) {
  TempFolder folder;
  std::string bytes("a\r\nb\nc\rd\0e\xff", 11);
  SaveTextFile(bytes, folder / "f.txt");
  EXPECT_EQ(LoadTextFile(folder / "f.txt"), bytes);
  SaveTextFile("", folder / "f.txt");
  EXPECT_EQ(LoadTextFile(folder / "f.txt"), "");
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
    }
  }
  LineList list;
  list.SetText("a\nb");
  EXPECT_EQ(list.Text(), "a\r\nb\r\n");
}

}  // namespace
}  // namespace vexlode
