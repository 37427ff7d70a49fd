// The child process that runs the readers resting on third-party libraries: rows and messages
// come through, a crash, a memory blow-up or a hang becomes a message, and this process lives on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "export/office_writers.h"
#include "input/import_sink.h"
#include "input/isolated_reader.h"
#include "input/load_input.h"
#include "project/workspace.h"
#include "support/temp_folder.h"
#include "table/data_table.h"
#include "util/error.h"

namespace vexlode {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::TempFolder;

struct Collect : ImportSink {
  void SetColumns(const std::vector<std::string>& names) override { columns = names; }
  void AddRow(const std::vector<std::string>& values) override { rows.push_back(values); }
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
};

std::string Message(const std::function<void(ImportSink&)>& read, Collect& sink,
                    size_t memory = size_t{1} << 30, unsigned seconds = 30) {
  try {
    ReadIsolated(read, sink, memory, seconds);
  } catch (const VexlodeError& error) {
    return error.what();
  }
  return "(no error)";
}

TEST(IsolatedReaderTest, RowsAndTheReadersMessageComeThrough) {
  Collect sink;
  const std::string big(100000, 'x');
  EXPECT_EQ(Message(
                [&](ImportSink& child) {
                  child.SetColumns({"A", ""});
                  for (int i = 0; i < 200; ++i) child.AddRow({std::to_string(i), big});
                  child.AddRow({std::string("a\0b", 3)});
                  throw VexlodeError("the file is damaged");
                },
                sink),
            "the file is damaged");
  EXPECT_THAT(sink.columns, ElementsAre("A", ""));
  ASSERT_EQ(sink.rows.size(), 201u);
  EXPECT_THAT(sink.rows[199], ElementsAre("199", big));
  EXPECT_THAT(sink.rows[200], ElementsAre(std::string("a\0b", 3)));
}

TEST(IsolatedReaderTest, CrashMemoryAndTimeLimitsBecomeMessages) {
  Collect sink;
  EXPECT_THAT(Message([](ImportSink& child) {
                child.AddRow({"before"});
                raise(SIGSEGV);
              }, sink),
              HasSubstr("crashed on it (Segmentation fault)"));
  EXPECT_EQ(sink.rows.size(), 1u);  // what came before the crash stays
  const auto blow_up = [](ImportSink&) {
    std::vector<char> huge(size_t{8} << 30, 'x');
    (void)huge;
  };
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer ends a process whose allocation fails instead of throwing std::bad_alloc:
  // the child's end is reported as its failure.
  EXPECT_THAT(Message(blow_up, sink, size_t{256} << 20), HasSubstr("failed"));
#else
  EXPECT_THROW(ReadIsolated(blow_up, sink, size_t{256} << 20, 30), std::bad_alloc);
#endif
  EXPECT_THAT(Message([](ImportSink&) { sleep(30); }, sink, size_t{1} << 30, 1),
              HasSubstr("took longer than 1 seconds"));
}

// An Access database read while the child is made to crash: the load fails with a message that
// names the file, and the next load of the same file works.
TEST(IsolatedReaderTest, CrashingDatabaseReaderIsReportedAndTheProgramGoesOn) {
  TempFolder folder;
  DataTable table;
  table.AddColumn("Name", 20);
  table.SetValue(table.AppendRow(), 0, "Alpha");
  const std::string path = folder / "orders.mdb";
  WriteMdb(table, nullptr, path);
  Workspace workspace;
  SetIsolatedReaderFaultForTesting(SIGSEGV);
  try {
    LoadInput(workspace, path);
    ADD_FAILURE() << "the crash was not reported";
  } catch (const VexlodeError& error) {
    EXPECT_THAT(error.what(), HasSubstr("Cannot import " + path + ": the reader crashed"));
  }
  SetIsolatedReaderFaultForTesting(0);
  EXPECT_TRUE(workspace.input_failed);
  LoadInput(workspace, path);
  EXPECT_EQ(workspace.input[0], "Alpha");
}

// "orders.mdb:Second" picks the table; a name it lacks lists the ones it has; a file whose own
// name holds the ":" is read as it is.
TEST(MdbTableChoiceTest, SuffixChoosesTheTable) {
  TempFolder folder;
  DataTable table;
  table.AddColumn("Name", 20);
  table.SetValue(table.AppendRow(), 0, "Alpha");
  const std::string path = folder / "orders.mdb";
  WriteMdb(table, nullptr, path);
  EXPECT_THAT(ListImportTables(path), ElementsAre("Table"));
  EXPECT_THAT(ListImportTables(folder / "none.txt"), ElementsAre());
  Workspace workspace;
  LoadInput(workspace, path + ":table");  // names compare without regard to case
  EXPECT_EQ(workspace.input[0], "Alpha");
  try {
    LoadInput(workspace, path + ":Missing");
    ADD_FAILURE() << "a missing table was read";
  } catch (const VexlodeError& error) {
    EXPECT_THAT(error.what(), HasSubstr("Cannot import " + path + ":Missing: the database holds "
                                        "no table named \"Missing\" (its tables: \"Table\")"));
  }
  std::filesystem::copy_file(path, folder / "a:b.mdb");
  LoadInput(workspace, folder / "a:b.mdb");
  EXPECT_EQ(workspace.input[0], "Alpha");
}

}  // namespace
}  // namespace vexlode
