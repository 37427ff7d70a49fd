// The batch run of the example job, end to end on the real executable.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/run_program.h"
#include "support/temp_folder.h"

namespace vexlode {
namespace {

using testing::RunVexlode;
using testing::TempFolder;

class BatchRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"invoices.vxj", "invoices.txt"}) {
      std::filesystem::copy_file(std::string(VEXLODE_EXAMPLES) + "/" + name, folder_ / name);
    }
  }
  std::string Read(const std::string& name) { return TempFolder::Read(folder_ / name); }
  // `text` with its line `index` (0-based, CR LF endings) replaced by `line`.
  static std::string WithLine(const std::string& text, size_t index, const std::string& line) {
    size_t start = 0;
    for (size_t i = 0; i < index; ++i) start = text.find("\r\n", start) + 2;
    size_t end = text.find("\r\n", start);
    return text.substr(0, start) + line + text.substr(end);
  }
  TempFolder folder_;
};

TEST_F(BatchRunTest, OneAnalyzeWritesReportDataFileAndExport) {
  auto result = RunVexlode(
      {"invoices.vxj", "-rf", "rep.txt", "-o", "out.csv", "-e", "exp.txt", "-O", "data.txt"},
      folder_.path());
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");

  const std::string data = Read("data.txt");
  EXPECT_TRUE(data.starts_with(
      "CustNo\tCustName\tCustTotal\tItem\tDescription\tQty\tPrice\tAmount\r\n"
      "C1001\tNorthwind Traders\t\tA-110\tWidget, small\t26\t4.75\t123.50\r\n"))
      << data;
  EXPECT_NE(data.find("C1001\tNorthwind Traders\t946.40\tC-300\tBracket, steel\t4\t15.00\t60.00\r\n"),
            std::string::npos);
  EXPECT_EQ(std::count(data.begin(), data.end(), '\n'), 19);  // titles and 18 records
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out.csv"));  // the last -o wins

  const std::string report = Read("rep.txt");
  EXPECT_NE(report.find("Customer total              946.40"), std::string::npos) << report;
  EXPECT_NE(report.find("Page 2"), std::string::npos);
  EXPECT_NE(report.find("4182.05"), std::string::npos);

  const std::string exported = Read("exp.txt");
  EXPECT_TRUE(exported.starts_with("CustNo;Customer;Item;Description;Qty;Price;Amount\r\n"
                                   "C1001;Northwind Traders;A-110;Widget, small;26;4.75;123.50\r\n"))
      << exported;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "datatable.txt"));
}

TEST_F(BatchRunTest, UserQueryAndOrderFromTheCommandLine) {
  folder_.Write("big.sql", "SELECT CustNo, sum(Amount) FROM datatable GROUP BY CustNo ORDER BY #Amount desc");
  auto result = RunVexlode({"invoices.vxj", "-s", "big.sql", "-so", "2", "-o", "sums.csv"},
                           folder_.path());
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Read("sums.csv"),
            "\"CustNo\",\"Amount\"\r\n\"C1003\",\"1931.30\"\r\n\"C1001\",\"946.40\"\r\n"
            "\"C1002\",\"781.70\"\r\n\"C1004\",\"522.65\"\r\n");
}

// A failed analyze run (an SQL error in its query stage, a script error, an input that does not
// load or is not there) writes none of the outputs: the previous ones stay as they were.
TEST_F(BatchRunTest, AFailedRunKeepsEveryPreviousOutput) {
  folder_.Write("bad.sql", "SELECT * FROM nowhere");
  // The same project naming a report that is not there.
  folder_.Write("lost.vxj", WithLine(Read("invoices.vxj"), 1, "gone.txt"));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"SqlError", {"invoices.vxj", "-s", "bad.sql", "-so", "2"}, "SELECT: can not find table"},
      {"MissingInput", {"lost.vxj"}, "The input report gone.txt was found neither"},
      {"InputThatFailsToLoad", {"badpdf.vxj"}, "bad.pdf"},
  };
  folder_.Write("bad.pdf", "BT (a) Tf 1 2 3 (x) Tj ET");  // a font size that is no number
  folder_.Write("badpdf.vxj", WithLine(Read("invoices.vxj"), 1, "bad.pdf"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"data.txt", "rep.txt", "exp.txt"}) folder_.Write(name, "good");
    std::vector<std::string> args = c.args;
    for (const char* extra : {"-o", "data.txt", "-rf", "rep.txt", "-e", "exp.txt"}) {
      args.push_back(extra);
    }
    auto result = RunVexlode(args, folder_.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("No output was written"), std::string::npos) << result.err;
    for (const char* name : {"data.txt", "rep.txt", "exp.txt"}) EXPECT_EQ(Read(name), "good");
  }
}

TEST_F(BatchRunTest, AScriptErrorInTheAnalyzeRunWritesNothing) {
  // The initialization routine (line 22) of a script (line 24) that does not compile.
  std::string project = WithLine(WithLine(Read("invoices.vxj"), 21, "Start"), 23,
                                 "procedure Start; begin x := ; end;");
  folder_.Write("script.vxj", project);
  folder_.Write("data.txt", "good");
  auto result = RunVexlode({"script.vxj", "-o", "data.txt"}, folder_.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("Error at character"), std::string::npos) << result.err;
  EXPECT_EQ(Read("data.txt"), "good");
}

TEST_F(BatchRunTest, AReportWhoseOwnQueryFailsIsNotWrittenTheOtherOutputsAre) {
  folder_.Write("bad.sql", "SELECT * FROM nowhere");
  folder_.Write("rep.txt", "good");
  auto result = RunVexlode({"invoices.vxj", "-rs", "bad.sql", "-rf", "rep.txt", "-o", "data.txt"},
                           folder_.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("rep.txt was not written"), std::string::npos) << result.err;
  EXPECT_EQ(Read("rep.txt"), "good");
  EXPECT_TRUE(Read("data.txt").starts_with("CustNo\t"));
}

// A project that names no input report is a job of its own: its queries read the work folder's
// table files.
TEST_F(BatchRunTest, AProjectWithoutAnInputReportStillRuns) {
  folder_.Write("noinput.vxj", WithLine(Read("invoices.vxj"), 1, ""));
  folder_.Write("people.txt", "Name;Age\r\nAnn;30\r\n");
  folder_.Write("q.sql", "SELECT Name FROM people");
  auto result = RunVexlode({"noinput.vxj", "-s", "q.sql", "-so", "2", "-o", "names.txt"},
                           folder_.path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Read("names.txt"), "Name\r\nAnn\r\n");
}

TEST_F(BatchRunTest, AWriteFailureLeavesNoFileAndExitsOne) {
  auto result = RunVexlode({"invoices.vxj", "-o", "missing/data.txt", "-rf", "rep.txt"},
                           folder_.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("Error writing to " + folder_ / "missing/data.txt"), std::string::npos)
      << result.err;
  EXPECT_TRUE(std::filesystem::exists(folder_ / "rep.txt"));  // the other outputs still run
}

// Outputs respect what their paths are: a link is followed, standard output and devices are
// written in place, and a device that takes nothing is an error.
TEST_F(BatchRunTest, OutputPathsThatAreLinksOrDevices) {
  std::filesystem::create_directory(folder_ / "real");
  folder_.Write("real/rep.txt", "old");
  std::filesystem::create_symlink("real/rep.txt", folder_ / "rep.txt");
  auto result = RunVexlode({"invoices.vxj", "-rf", "rep.txt", "-e", "/dev/stdout"}, folder_.path());
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "rep.txt"));
  EXPECT_NE(Read("real/rep.txt").find("Customer total"), std::string::npos);
  EXPECT_TRUE(result.out.starts_with("CustNo;Customer;Item;")) << result.out.substr(0, 200);

  if (std::filesystem::exists("/dev/full")) {
    auto full = RunVexlode({"invoices.vxj", "-rf", "/dev/full"}, folder_.path());
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("Error writing to /dev/full"), std::string::npos) << full.err;
  }
}

// Runs the program with `args` in `folder` as a shell pipeline does: its standard output is a
// pipe, read whole into `out`. Returns the exit status.
int RunIntoPipe(const std::string& args, const std::string& folder, std::string& out) {
  const std::string command = "cd '" + folder +
                              "' && exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                              VEXLODE_BINARY + "' " + args + " 2>err.txt";
  FILE* pipe = ::popen(command.c_str(), "r");
  out.clear();
  char buffer[65536];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A link is followed to whatever it names: a link to the program's standard output writes to
// the pipe it is, as /dev/stdout does.
TEST_F(BatchRunTest, ALinkToStandardOutputWritesToThePipe) {
  std::filesystem::create_symlink("/proc/self/fd/1", folder_ / "lnk.txt");
  std::string out;
  ASSERT_EQ(RunIntoPipe("invoices.vxj -e lnk.txt", folder_.path(), out), 0) << Read("err.txt");
  EXPECT_TRUE(out.starts_with("CustNo;Customer;Item;")) << out.substr(0, 200);
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "lnk.txt"));
}

// A target whose name has no extension (a pipe such as "-o >(gzip >data.csv.gz)" gives) takes
// the format named before it; a file that exists under the whole name is still that file.
TEST_F(BatchRunTest, TheFormatOfTheDataFileCanBeNamedBeforeIt) {
  std::string out;
  ASSERT_EQ(RunIntoPipe("invoices.vxj -o csv:/proc/self/fd/1", folder_.path(), out), 0)
      << Read("err.txt");
  EXPECT_TRUE(out.starts_with("\"CustNo\",\"CustName\",")) << out.substr(0, 200);
  ASSERT_EQ(RunIntoPipe("invoices.vxj -o XLSX:/dev/stdout", folder_.path(), out), 0)
      << Read("err.txt");
  EXPECT_TRUE(out.starts_with("PK")) << out.substr(0, 20);
  ASSERT_EQ(RunIntoPipe("invoices.vxj -o txt:named.csv", folder_.path(), out), 0)
      << Read("err.txt");
  EXPECT_TRUE(Read("named.csv").starts_with("CustNo\tCustName\t"));

  folder_.Write("csv:taken.txt", "old");
  ASSERT_EQ(RunIntoPipe("invoices.vxj -o csv:taken.txt", folder_.path(), out), 0)
      << Read("err.txt");
  EXPECT_TRUE(Read("csv:taken.txt").starts_with("CustNo\tCustName\t"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "taken.txt"));

  // Only a format's name is taken: any other prefix is part of the name.
  EXPECT_EQ(RunIntoPipe("invoices.vxj -o nope:/dev/stdout", folder_.path(), out), 1);
  EXPECT_NE(Read("err.txt").find("the file name has no extension"), std::string::npos)
      << Read("err.txt");
  EXPECT_EQ(out, "");
}

// The .sqlite export is made by a library in a file of its own; a run stopped while it is
// written leaves neither that file nor the output behind.
TEST_F(BatchRunTest, AStoppedExportLeavesNoTemporaryFile) {
  // Enough invoices for the export to take a moment.
  const std::string report = Read("invoices.txt");
  {
    std::ofstream big(folder_ / "big.txt", std::ios::binary);
    for (int i = 0; i < 1000; ++i) big << report;
  }
  auto temporary_left = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
      if (entry.path().filename().string().find(".vxtmp-") != std::string::npos) return true;
    }
    return false;
  };
  for (int signal_number : {SIGTERM, SIGINT}) {
    pid_t child = ::fork();
    if (child == 0) {
      if (::chdir(folder_.path().c_str()) != 0) ::_exit(127);
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
      ::unsetenv("QT_QPA_PLATFORM");
      ::execl(VEXLODE_BINARY, VEXLODE_BINARY, "invoices.vxj", "-i", "big.txt", "-o", "out.sqlite",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    bool seen = false;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
      if (temporary_left()) {
        seen = true;
        ::kill(child, signal_number);
        break;
      }
      if (::waitpid(child, &status, WNOHANG) == child) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!seen) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      FAIL() << "the export ended before it could be stopped";
    }
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    EXPECT_FALSE(temporary_left());
    EXPECT_FALSE(std::filesystem::exists(folder_ / "out.sqlite"));
  }
}

}  // namespace
}  // namespace vexlode
