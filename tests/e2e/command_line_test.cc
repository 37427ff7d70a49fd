// The command line, run end to end on the real executable.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/run_program.h"
#include "support/temp_folder.h"

namespace vexlode {
namespace {

using testing::RunVexlode;
using testing::TempFolder;

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"invoices.vxj", "invoices.txt"}) {
      // copy_file throws if the target already exists, so this relies on folder_ being a fresh,
      // empty folder for each test.
      std::filesystem::copy_file(std::string(VEXLODE_EXAMPLES) + "/" + name, folder_ / name);
    }
    // The query read by "-s query.sql" in the test that gives options but no output.
    folder_.Write("query.sql", "SELECT * FROM datatable");
  }
  TempFolder folder_;
};

TEST_F(CommandLineTest, ErrorsStopTheRunWithStatusOne) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"missing.vxj"}, "File missing.vxj not found!"},
      {{"invoices.vxj", "-i", "nope.txt"}, "File nope.txt not found!"},
      {{"invoices.vxj", "-s", "nope.sql", "-o", "out.txt"}, "File nope.sql not found!"},
      {{"invoices.vxj", "-RS", "nope.sql"}, "File nope.sql not found!"},
      {{"invoices.vxj", "-es"}, "File  not found!"},  // a value missing at the end is empty
      {{"invoices.vxj", "-so", "two", "-o", "out.txt"}, "'two' is not a valid integer value"},
      {{"invoices.vxj", "-rl", "none.rpl", "-o", "out.txt"}, "Error reading from"},
      {{"broken.vxj"}, "Cannot read project file"},
      {{"invoices.vxj", "-o"}, "The option -o needs a value after it."},
      {{"invoices.vxj", "-rf", "", "-o", "out.txt"}, "The option -rf needs a value after it."},
      {{"invoices.vxj", "-E"}, "The option -E needs a value after it."},
      {{"invoices.vxj", "-i"}, "The option -i needs a value after it."},
      {{"sub"}, "sub is a folder, not a project file."},
  };
  // The {"sub"} case needs a real folder here, so the run finds a folder where it expects a
  // project file.
  std::filesystem::create_directory(folder_ / "sub");
  // A version line and one more line only, which the run cannot read as a project.
  folder_.Write("broken.vxj", "1.2\r\nreport.txt\r\n");
  for (const Case& c : cases) {
    // The last argument labels a failing case, so several cases share the label "out.txt".
    SCOPED_TRACE(c.args.back());
    auto result = RunVexlode(c.args, folder_.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // Processing stopped: no batch run took place.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "out.txt"));
  }
}

// Inputs and a query are given but no "-o": the run ends with status 0 and a notice on standard
// error. Even "-unknown ignored" is passed over rather than refused.
TEST_F(CommandLineTest, OptionsWithoutOutputsNeitherRunNorWriteTheProject) {
  const std::string before = TempFolder::Read(folder_ / "invoices.vxj");
  auto result = RunVexlode({"invoices.vxj", "-I", "invoices.txt", "-s", "query.sql", "-so", "3",
                            "-unknown", "ignored"},
                           folder_.path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("no output was asked for"), std::string::npos);
  // The project must stay identical byte for byte, so giving options does not save them into it.
  EXPECT_EQ(TempFolder::Read(folder_ / "invoices.vxj"), before);
}

// "--help" wins even after "-o out.txt", prints the usage on standard output with status 0, and
// runs nothing; the check below confirms that. With no arguments at all, the usage goes to
// standard error with status 1.
TEST_F(CommandLineTest, HelpAndVersionWhereverTheyStandAndNoArguments) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"invoices.vxj", "-o", "out.txt", "--help"}}) {
    auto help = RunVexlode(args, folder_.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: vexlode PROJECT.vxj"), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out.txt"));
  auto version = RunVexlode({"invoices.vxj", "--version"}, folder_.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "Vexlode 1.2\n");
  auto bare = RunVexlode({}, folder_.path());
  EXPECT_EQ(bare.status, 1);
  EXPECT_NE(bare.err.find("Usage"), std::string::npos);
}

// "-i <(command)" hands the program a pipe: it is read as a stream, to its end.
TEST_F(CommandLineTest, AnInputReadFromAPipeGivesWhatTheFileGives) {
  auto direct = RunVexlode({"invoices.vxj", "-o", "direct.txt"}, folder_.path());
  ASSERT_EQ(direct.status, 0) << direct.err;
  const std::string fifo = folder_ / "report.pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string report = TempFolder::Read(folder_ / "invoices.txt");
  // Opening a FIFO for writing with O_NONBLOCK fails while no reader has it open. Polling every 10
  // ms waits for the program without hanging inside open().
  std::thread writer([&] {
    // Waits for the reader without blocking for ever when none comes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int fd = -1;
    while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
      fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // If no reader came within 60 seconds, nothing is written and the piped output will not match
    // the direct one.
    if (fd < 0) return;
    ::fcntl(fd, F_SETFL, 0);
    for (size_t done = 0; done < report.size();) {
      ssize_t n = ::write(fd, report.data() + done, std::min<size_t>(100, report.size() - done));
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fd);
  });
  auto piped = RunVexlode({"invoices.vxj", "-i", "report.pipe", "-o", "piped.txt"}, folder_.path());
  // Joining first ensures the writer has closed its end, so the reader has reached end of stream
  // before the outputs are compared.
  writer.join();
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(TempFolder::Read(folder_ / "piped.txt"), TempFolder::Read(folder_ / "direct.txt"));
}

TEST_F(CommandLineTest, AByteOrderMarkBeforeTheVersionLineIsSkipped) {
  // The three bytes are the UTF-8 byte order mark put before the project's first line.
  folder_.Write("bom.vxj", "\xEF\xBB\xBF" + TempFolder::Read(folder_ / "invoices.vxj"));
  auto plain = RunVexlode({"invoices.vxj", "-o", "plain.txt"}, folder_.path());
  auto bom = RunVexlode({"bom.vxj", "-o", "bom.txt"}, folder_.path());
  EXPECT_EQ(bom.status, 0) << bom.err;
  EXPECT_EQ(TempFolder::Read(folder_ / "bom.txt"), TempFolder::Read(folder_ / "plain.txt"));
}

// A statement of a megabyte of raw bytes is quoted in its error by its first few hundred
// characters, with the unprintable ones escaped.
TEST_F(CommandLineTest, ErrorsQuoteAShortPrintableExcerpt) {
  std::string garbage = "SELECT ";
  // Every seventh byte, starting at i = 0, is 0x01, and the rest are '@'. The statement therefore
  // begins "SELECT \x01@@@@@@\x01", which the excerpt must show with the bytes escaped. This gives
  // 1 << 20 = 1048576 such bytes.
  for (int i = 0; i < (1 << 20); ++i) garbage += static_cast<char>(i % 7 == 0 ? 1 : '@');
  folder_.Write("garbage.sql", garbage);
  auto result = RunVexlode({"invoices.vxj", "-s", "garbage.sql", "-so", "2", "-o", "out.txt"},
                           folder_.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("Could not tokenize: SELECT \\x01@@@@@@\\x01"), std::string::npos)
      << result.err.substr(0, 1000);
  // Both checks keep the whole error short and free of raw 0x01 bytes.
  EXPECT_LT(result.err.size(), 1500u);
  EXPECT_EQ(result.err.find('\x01'), std::string::npos);
}

TEST_F(CommandLineTest, PrintingWithoutAPrinterIsAnErrorAndTheOtherOutputsAreWritten) {
  // No print server to ask: no printer at all.
  ::setenv("CUPS_SERVER", (folder_ / "no-cups-here.sock").c_str(), 1);
  auto result = RunVexlode({"invoices.vxj", "-r", "-rf", "report.txt"}, folder_.path());
  ::unsetenv("CUPS_SERVER");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("No printer is set up"), std::string::npos) << result.err;
  // The "-rf" file is still written even though printing failed.
  EXPECT_FALSE(TempFolder::Read(folder_ / "report.txt").empty());
}

// The format libraries and Qt are modules the program loads when it needs them. A copy of the
// program without its modules still runs a text job, and a job that needs a module it cannot
// find fails with a message that names the module, writing nothing.
TEST_F(CommandLineTest, AJobThatNeedsAMissingModuleSaysSoAndWritesNothing) {
  // A copy of the binary alone in the temporary folder, with the display variables removed so that
  // no display is available.
  std::filesystem::copy_file(VEXLODE_BINARY, folder_ / "vexlode");
  // (folder_ / "") gives the folder with a trailing separator, quoted for the shell.
  const std::string run = "cd '" + (folder_ / "") +
                          "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ./vexlode "
                          "invoices.vxj -o ";
  // The text job succeeds with no modules; the ".xls" job below must fail and name the module.
  EXPECT_EQ(std::system((run + "out.txt >/dev/null 2>err.txt").c_str()), 0);
  EXPECT_FALSE(TempFolder::Read(folder_ / "out.txt").empty());
  EXPECT_NE(std::system((run + "out.xls >/dev/null 2>err.txt").c_str()), 0);
  EXPECT_NE(TempFolder::Read(folder_ / "err.txt")
                .find("Cannot load the program's module libvexlode_formats.so"),
            std::string::npos)
      << TempFolder::Read(folder_ / "err.txt");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out.xls"));
}

}  // namespace
}  // namespace vexlode
