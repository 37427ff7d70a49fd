// Runs over many reports, end to end on the real executable: each report's outputs equal those of
// a run of its own, a failed report spoils no other, the log and the summary say what happened.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <thread>

#include "support/run_program.h"
#include "support/temp_folder.h"

namespace vexlode {
namespace {

using testing::RunVexlode;
using testing::TempFolder;

class ManyReportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"invoices.vxj", "invoices.txt"}) {
      std::filesystem::copy_file(std::string(VEXLODE_EXAMPLES) + "/" + name, folder_ / name);
    }
    std::filesystem::create_directory(folder_ / "in");
    std::filesystem::create_directory(folder_ / "out");
    // Three reports that differ: the example with some customers' blocks left out.
    const std::string report = Read("invoices.txt");
    folder_.Write("in/a.txt", report);
    folder_.Write("in/b.txt", report.substr(0, report.find("Customer: C1002")));
    folder_.Write("in/c.txt", report.substr(0, report.find("Customer: C1003")));
  }
  std::string Read(const std::string& name) { return TempFolder::Read(folder_ / name); }
  // Starts vexlode on the example project with `args` in the test's folder, standard error to
  // "err" and temporary files in "tmp/", and returns at once.
  pid_t Start(const std::vector<std::string>& args) {
    std::filesystem::create_directory(folder_ / "tmp");
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int err = ::open((folder_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(err, 2);
      if (::chdir(folder_.path().c_str()) != 0) ::_exit(127);
      for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(name);
      ::setenv("TMPDIR", (folder_ / "tmp").c_str(), 1);
      std::vector<std::string> all = {VEXLODE_BINARY, "invoices.vxj"};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& arg : all) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(VEXLODE_BINARY, argv.data());
      ::_exit(127);
    }
    return pid;
  }
  bool WaitForLog(size_t lines) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Lines(Read("run.jsonl")) < lines && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Lines(Read("run.jsonl")) == lines;
  }
  static size_t Lines(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  }
  TempFolder folder_;
};

TEST_F(ManyReportsTest, EachReportGetsTheOutputsOfARunOfItsOwn) {
  folder_.Write("in/broken.pdf", "BT (a) Tf 1 2 3 (x) Tj ET");  // a PDF that does not read
  folder_.Write("out/broken.csv", "kept");
  auto result = RunVexlode({"invoices.vxj", "-each", "in", "-j", "2", "-o", "out/{stem}.csv", "-rf",
                            "out/{n}-{name}.rep", "-log", "run.jsonl"},
                           folder_.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("3 of 4 reports read, 1 failed: in/broken.pdf"), std::string::npos)
      << result.err;
  EXPECT_EQ(Read("out/broken.csv"), "kept");  // a failed report's outputs stay as they were

  // In name order: a.txt, b.txt, broken.pdf, c.txt.
  for (const auto& [stem, n] : {std::pair<const char*, int>{"a", 1}, {"b", 2}, {"c", 4}}) {
    SCOPED_TRACE(stem);
    const std::string name = std::string(stem) + ".txt";
    auto single = RunVexlode(
        {"invoices.vxj", "-i", "in/" + name, "-o", "one.csv", "-rf", "one.rep"}, folder_.path());
    ASSERT_EQ(single.status, 0) << single.err;
    EXPECT_EQ(Read("out/" + std::string(stem) + ".csv"), Read("one.csv"));
    EXPECT_EQ(Read("out/" + std::to_string(n) + "-" + name + ".rep"), Read("one.rep"));
  }
  EXPECT_LT(Lines(Read("out/c.csv")), Lines(Read("out/b.csv")) + 6);

  const std::string log = Read("run.jsonl");
  EXPECT_EQ(Lines(log), 4u) << log;
  EXPECT_NE(log.find("{\"input\":\"in/a.txt\",\"outputs\":[\"" + folder_ / "out/a.csv\",\"" +
                     folder_ / "out/1-a.txt.rep\"],\"records\":18,"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\"input\":\"in/broken.pdf\""), std::string::npos);
  EXPECT_NE(log.find("\"status\":\"failed\",\"message\":\""), std::string::npos);
}

TEST_F(ManyReportsTest, SkipDoneReadsOnlyWhatChanged) {
  std::vector<std::string> args = {"invoices.vxj",   "-each",      "in/*.txt", "-o",
                                   "out/{stem}.txt", "-skip-done", "-log",     "run.jsonl"};
  ASSERT_EQ(RunVexlode(args, folder_.path()).status, 0);
  // A report written after its output is read again; the others are skipped.
  std::filesystem::last_write_time(
      folder_ / "in/b.txt",
      std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
  auto again = RunVexlode(args, folder_.path());
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("1 of 3 reports read, 0 failed, 2 skipped as done"), std::string::npos)
      << again.err;
  const std::string log = Read("run.jsonl");
  EXPECT_EQ(Lines(log), 6u);  // the second run adds to the log of the first
  EXPECT_NE(
      log.find(
          "\"input\":\"in/a.txt\",\"outputs\":[\"" +
          folder_ /
              "out/a.txt\"],\"records\":0,\"lines\":0,\"seconds\":0.000,\"status\":\"skipped\""),
      std::string::npos)
      << log;
}

TEST_F(ManyReportsTest, OneOutputForAllWithTheSourceColumn) {
  folder_.Write("list", "in/c.txt\nin/a.txt\n");
  auto result =
      RunVexlode({"invoices.vxj", "-each", "@list", "-source-column", "File", "-o", "all.txt"},
                 folder_.path());
  ASSERT_EQ(result.status, 0) << result.err;
  ASSERT_EQ(RunVexlode({"invoices.vxj", "-i", "in/c.txt", "-o", "c.txt"}, folder_.path()).status,
            0);
  ASSERT_EQ(RunVexlode({"invoices.vxj", "-i", "in/a.txt", "-o", "a.txt"}, folder_.path()).status,
            0);
  // The rows of each report in list order, the source report in the last column.
  auto with_source = [](const std::string& text, const std::string& source, bool titles) {
    std::istringstream in(text);
    std::string out, line;
    bool first = true;
    while (std::getline(in, line)) {
      line.pop_back();  // CR
      if (!first || titles) out += line + "\t" + (first ? std::string("File") : source) + "\r\n";
      first = false;
    }
    return out;
  };
  EXPECT_EQ(Read("all.txt"), with_source(Read("c.txt"), "in/c.txt", true) +
                                 with_source(Read("a.txt"), "in/a.txt", false));

  // Queries run over every report's records at once.
  folder_.Write("q.sql", "SELECT File, count(*) AS N FROM datatable GROUP BY File ORDER BY File");
  result = RunVexlode({"invoices.vxj", "-each", "@list", "-source-column", "File", "-s", "q.sql",
                       "-so", "2", "-o", "counts.csv"},
                      folder_.path());
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Read("counts.csv"), "\"File\",\"N\"\r\n\"in/a.txt\",\"18\"\r\n\"in/c.txt\",\"9\"\r\n");
}

TEST_F(ManyReportsTest, ShardsTogetherReadEveryReportOnce) {
  for (const char* shard : {"1/2", "2/2"}) {
    auto result = RunVexlode({"invoices.vxj", "-each", "in", "-shard", shard, "-o", "out/{n}.txt"},
                             folder_.path());
    ASSERT_EQ(result.status, 0) << result.err;
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_ / "out")) {
    names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"1.txt", "2.txt", "3.txt"}));
}

// A worker that dies on a report (here: killed while it waits on a pipe nobody writes to) fails
// that report alone; the run goes on, its log holds a whole line for every report, and the exit
// status says a report failed.
TEST_F(ManyReportsTest, AWorkerThatDiesFailsItsReportAlone) {
  ASSERT_EQ(::mkfifo((folder_ / "stuck.txt").c_str(), 0600), 0);
  const pid_t pid = Start({"-each", "stuck.txt", "-each", "in", "-j", "2", "-o", "out/{stem}.csv",
                           "-log", "run.jsonl"});
  // Once the other three reports are logged, the one worker left is the one that waits.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  ASSERT_TRUE(WaitForLog(3)) << Read("err");
  const std::string children =
      "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  auto workers_left = [&] {
    std::istringstream in(TempFolder::Read(children));
    return std::distance(std::istream_iterator<pid_t>(in), std::istream_iterator<pid_t>());
  };
  while (workers_left() > 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the idle worker ends
  }
  std::istringstream workers(TempFolder::Read(children));
  int killed = 0;
  for (pid_t worker; workers >> worker; ++killed) ::kill(worker, SIGKILL);
  EXPECT_EQ(killed, 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string err = Read("err");
  EXPECT_NE(err.find("stuck.txt: the worker reading it ended by signal 9"), std::string::npos)
      << err;
  EXPECT_NE(err.find("3 of 4 reports read, 1 failed: stuck.txt"), std::string::npos) << err;
  const std::string log = Read("run.jsonl");
  EXPECT_EQ(Lines(log), 4u);
  EXPECT_NE(log.find("{\"input\":\"stuck.txt\""), std::string::npos) << log;
  for (const char* stem : {"a", "b", "c"}) {
    EXPECT_TRUE(std::filesystem::exists(folder_ / ("out/" + std::string(stem) + ".csv")));
  }
}

// Stopped (Ctrl-C, a scheduler's cancel) with one output for all: the workers end, the rows they
// handed over go, nothing is written, and the program ends by the signal.
TEST_F(ManyReportsTest, AStoppedRunLeavesNothingBehind) {
  ASSERT_EQ(::mkfifo((folder_ / "stuck.txt").c_str(), 0600), 0);
  const pid_t pid = Start({"-each", "in", "-each", "stuck.txt", "-j", "2", "-source-column", "F",
                           "-o", "all.csv", "-log", "run.jsonl"});
  ASSERT_TRUE(WaitForLog(3)) << Read("err");
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << Read("err");
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "all.csv"));
  EXPECT_TRUE(std::filesystem::is_empty(folder_ / "tmp"));
  EXPECT_EQ(Lines(Read("run.jsonl")), 4u);
}

TEST_F(ManyReportsTest, OptionsThatCannotWorkTogetherAreRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"-each", "in", "-o", "out/all.csv"}, "would be written over by every report"},
      {{"-each", "in", "-i", "in/a.txt", "-o", "out/{n}.csv"}, "give one or the other"},
      {{"-each", "in", "-source-column", "F", "-o", "out/{n}.csv"}, "takes no {name}"},
      {{"-each", "in", "-source-column", "F", "-o", "all.csv", "-skip-done"}, "-skip-done needs"},
      {{"-each", "nowhere", "-o", "out/{n}.csv"}, "File nowhere not found!"},
      {{"-each", "in"}, "no output was asked for"},
      {{"-each", "in", "-o", "postgresql://u:pw@host/db?table=t"}, "must not hold a password"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"invoices.vxj"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto result = RunVexlode(args, folder_.path());
    EXPECT_EQ(result.status, 1) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder_ / "out"));
}

}  // namespace
}  // namespace vexlode
