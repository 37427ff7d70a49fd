/*
 * Tests how LoadInput reads plain text, XML and PDF reports into the workspace's input buffer, and
 * also tests the PDF text extractor and ReportNameFor. The fixture gives each test its own
 * temporary folder; Write fills it with raw bytes, and TearDown removes it. Lines copies a
 * LineList into a vector so that gmock matchers can compare all loaded lines at once. Several
 * cases check that a failed load keeps the lines read before the failure and names the file in its
 * message.
 */
#include "input/load_input.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "input/pdf_text.h"
#include "project/workspace.h"
#include "util/error.h"
#include "util/file_utils.h"

namespace vexlode {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each line is copied into an owned string so that ElementsAre compares whole contents, including
// embedded NUL bytes.
std::vector<std::string> Lines(const LineList& list) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < list.size(); ++i) lines.emplace_back(list[i]);
  return lines;
}

class LoadInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the process id and the test name, so neither concurrent test processes
    // nor separate tests share a folder.
    folder_ = std::filesystem::temp_directory_path() /
              ("vexlode_input_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Write(const std::string& name, const std::string& content) {
    std::string path = (folder_ / name).string();
    // Binary mode writes the bytes exactly, so CR, LF and NUL reach the loader unchanged.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  Workspace ws_;
  std::filesystem::path folder_;
};

TEST_F(LoadInputTest, TextLineEndings) {
  LoadInput(ws_, Write("crlf.txt", "a\r\nb\r\n"));
  EXPECT_THAT(Lines(ws_.input), ElementsAre("a", "b"));
  LoadInput(ws_, Write("lf.rpt", "a\nb\n"));
  EXPECT_THAT(Lines(ws_.input), ElementsAre("a", "b"));
  // A lone CR ends a line, "\r\r" yields an empty line, and a final line with no terminator is
  // still kept.
  LoadInput(ws_, Write("cr", "a\rb\r\rc"));
  EXPECT_THAT(Lines(ws_.input), ElementsAre("a", "b", "", "c"));
  LoadInput(ws_, Write("binary.txt", std::string("x\0y\n", 4)));
  EXPECT_EQ(ws_.input[0], std::string_view("x\0y", 3));
  LoadInput(ws_, Write("empty.txt", ""));
  EXPECT_TRUE(ws_.input.empty());
}

TEST_F(LoadInputTest, MissingFileLeavesTheBufferEmptyWithoutError) {
  // Earlier content must be discarded when the file does not exist.
  ws_.input.SetText("old");
  LoadInput(ws_, (folder_ / "none.txt").string());
  EXPECT_TRUE(ws_.input.empty());
}

TEST_F(LoadInputTest, XmlGetsOneLinePerTag) {
  LoadInput(ws_, Write("doc.XML", "<root><a/><b/></root>"));
  EXPECT_THAT(Lines(ws_.input), ElementsAre("<root>", "<a/>", "<b/>", "</root>"));
}

// Two words on one baseline and one on a lower one, in the form the extractor reads.
const char kPdf[] =
    "%PDF-1.4\n1 0 obj\nstream\nBT /F1 10 Tf\n"
    "100 700 Td (Hello) Tj\n300 700 Td (World) Tj\n105 680 Td (Next) Tj\nET\nendstream\n";

TEST_F(LoadInputTest, PdfWordsWithTheImportDelimiter) {
  LoadInput(ws_, Write("doc.pdf", kPdf));
  EXPECT_THAT(Lines(ws_.input), ElementsAre("Hello;World", "Next"));
}

TEST_F(LoadInputTest, PdfWordsAtTheirColumns) {
  ws_.project.ImportDelimiter = "";
  LoadInput(ws_, Write("doc.pdf", kPdf));
  // 100 / 10 = column 10, 300 / 10 = 30, 105 / 10 = 10.5, which rounds to the even 10.
  EXPECT_THAT(Lines(ws_.input),
              ElementsAre(std::string(10, ' ') + "Hello" + std::string(15, ' ') + "World",
                          std::string(10, ' ') + "Next"));
}

TEST(PdfTextTest, WordsBracketsAndLiterals) {
  LineList lines;
  // "<<" dictionaries nest; an empty literal is still a word.
  ExtractPdfText("<< /A <x> >> 1 2 Td () Tj 5 2 Td (a b) Tj", ";", lines);
  EXPECT_THAT(Lines(lines), ElementsAre(";a b"));
}

TEST(PdfTextTest, FailuresKeepTheLinesFoundSoFar) {
  LineList lines;
  EXPECT_THROW(ExtractPdfText("a b (x) Tj", ";", lines), VexlodeError);  // Tj too early
  try {
    // The third Td's 20.5 is rejected and quoted in the message, while the line holding "one"
    // stays in lines.
    ExtractPdfText("1 10 Td (one) Tj 1 20 Td (two) Tj 1 20.5 Td (three) Tj", ";", lines);
    FAIL();
  } catch (const VexlodeError& error) {
    EXPECT_THAT(error.what(), HasSubstr("\"20.5\""));
  }
  EXPECT_THAT(Lines(lines), ElementsAre("one"));
  // The lines are cleared so that the failures below start from an empty list.
  lines.Clear();
  // The three cases are a font size that is not a number, a zero size while columns are derived
  // from x / size, and an x position too large to become a column.
  EXPECT_THROW(ExtractPdfText("x Tf 1 2 Td (a) Tj", ";", lines), VexlodeError);
  EXPECT_THROW(ExtractPdfText("0 Tf 1 2 Td (a) Tj", "", lines), VexlodeError);
  EXPECT_THROW(ExtractPdfText("1 Tf 2000000000 2 Td (a) Tj", "", lines), VexlodeError);
}

TEST_F(LoadInputTest, PdfFailureNamesTheFile) {
  const std::string path = Write("bad.pdf", "1 10 Td (one) Tj 1 20 Td (two) Tj 1 x Td (3) Tj");
  try {
    LoadInput(ws_, path);
    FAIL();
  } catch (const VexlodeError& error) {
    EXPECT_THAT(error.what(), HasSubstr(path));
  }
  EXPECT_THAT(Lines(ws_.input), ElementsAre("one"));
}

// A report that another program keeps locked is a failed load with a message, not an empty report.
TEST_F(LoadInputTest, AnInputKeptLockedIsAnError) {
  const std::string path = Write("locked.txt", "a\r\nb\r\n");
  const int holder = ::open(path.c_str(), O_RDONLY);
  // The exclusive lock is held on a separate descriptor, and the 200 ms wait makes LoadInput give
  // up quickly instead of blocking.
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  SetLockWait(std::chrono::milliseconds(200));
  try {
    LoadInput(ws_, path);
    ADD_FAILURE() << "a locked input loaded";
  } catch (const VexlodeError& e) {
    EXPECT_THAT(e.what(), HasSubstr(path));
    EXPECT_THAT(e.what(), HasSubstr("locked"));
  }
  ::flock(holder, LOCK_UN);
  ::close(holder);
  // Once the lock is released, the same file loads normally, and the wait goes back to 15 seconds
  // for later tests.
  LoadInput(ws_, path);
  SetLockWait(std::chrono::seconds(15));
  EXPECT_THAT(Lines(ws_.input), ElementsAre("a", "b"));
}

TEST(ReportNameForTest, BareNameBesideTheProjectElseTheFullPath) {
  // The directories differ only in case ("Jobs" vs "jobs"), yet the bare name is still returned.
  EXPECT_EQ(ReportNameFor("/data/Jobs/in.txt", "/data/jobs/p.vxj"), "in.txt");
  EXPECT_EQ(ReportNameFor("/data/other/in.txt", "/data/jobs/p.vxj"), "/data/other/in.txt");
  // With no project path there is nothing to sit beside, so the full path is kept.
  EXPECT_EQ(ReportNameFor("/data/jobs/in.txt", ""), "/data/jobs/in.txt");
}

}  // namespace
}  // namespace vexlode
