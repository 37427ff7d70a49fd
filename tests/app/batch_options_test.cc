#include "app/batch_options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "app/batch_many.h"
#include "export/postgresql_output.h"
#include "support/temp_folder.h"
#include "table/data_table.h"
#include "util/error.h"

namespace vexlode {
namespace {

using testing::TempFolder;

TEST(ManyReportsOptionsTest, OptionsFollowTheDescribedStyle) {
  ManyReportsOptions options;
  EXPECT_EQ(ReadManyReportsOptions(
                {"p.vxj", "-EACH", "in", "-each", "@list", "-J", "3", "-Skip-Done", "-shard", "2/4",
                 "-source-column", "File", "-o", "out/{stem}.csv", "-o", "last/{n}.txt"},
                options),
            "");
  EXPECT_EQ(options.sources, (std::vector<std::string>{"in", "@list"}));
  EXPECT_EQ(options.jobs, 3);
  EXPECT_TRUE(options.skip_done);
  EXPECT_EQ(options.shard, "2/4");
  EXPECT_EQ(options.source_column, "File");
  EXPECT_EQ(options.data_template, "last/{n}.txt");  // the last one wins

  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"p.vxj", "-j", "0"},
        {"p.vxj", "-j", "two"},
        {"p.vxj", "-each"},
        {"p.vxj", "-log", ""},
        {"p.vxj", "-i", "r.txt", "-shard", "1/2", "-o", "x.csv"}}) {
    ManyReportsOptions refused;
    EXPECT_NE(ReadManyReportsOptions(bad, refused), "") << bad[1];
  }
}

TEST(ManyReportsOptionsTest, ReportsFromFoldersPatternsAndLists) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "in");
  for (const char* name : {"b.txt", "a.txt", "C.txt", ".hidden"})
    folder.Write(std::string("in/") + name, "x");
  std::filesystem::create_directory(folder / "in/sub");
  folder.Write("other.lst", "x");
  folder.Write("list",
               "# reports\n" + folder / "other.lst" + "\r\n\n" + folder / "in/a.txt" + "\n");
  const auto reports = ListReports({folder / "in", folder / "in/*.txt", "@" + folder / "list"});
  std::vector<std::string> paths;
  for (const ListedReport& report : reports) paths.push_back(report.path);
  // Name order is byte order; a report named twice is read once; the list's own order holds.
  EXPECT_EQ(paths, (std::vector<std::string>{folder / "in/C.txt", folder / "in/a.txt",
                                             folder / "in/b.txt", folder / "other.lst"}));
  EXPECT_EQ(reports.back().number, 4);
  EXPECT_THROW(ListReports({folder / "in/*.pdf"}), VexlodeError);
  EXPECT_THROW(ListReports({folder / "missing"}), VexlodeError);
  EXPECT_THROW(ListReports({"@" + folder / "no-list"}), VexlodeError);
}

TEST(ManyReportsOptionsTest, ShardsAreDisjointAndCoverTheList) {
  std::vector<ListedReport> reports;
  for (int i = 1; i <= 10; ++i) reports.push_back({"r" + std::to_string(i), i});
  std::set<std::string> seen;
  for (int k = 1; k <= 3; ++k) {
    for (const ListedReport& report : ShardOf(reports, ReadShard(std::to_string(k) + "/3"))) {
      EXPECT_TRUE(seen.insert(report.path).second) << report.path;
    }
  }
  EXPECT_EQ(seen.size(), 10u);
  EXPECT_EQ(ShardOf(reports, {2, 3}).front().path, "r2");
  for (const char* bad : {"0/3", "4/3", "1/0", "1-3", "x/3", "auto"}) {
    EXPECT_THROW(ReadShard(bad), VexlodeError) << bad;
  }
}

TEST(ManyReportsOptionsTest, ShardAutoReadsTheSchedulersEnvironment) {
  ::setenv("SLURM_ARRAY_TASK_ID", "7", 1);
  ::setenv("SLURM_ARRAY_TASK_MIN", "5", 1);
  ::setenv("SLURM_ARRAY_TASK_COUNT", "4", 1);
  Shard slurm = ReadShard("AUTO");
  EXPECT_EQ(slurm.index, 3);
  EXPECT_EQ(slurm.count, 4);
  for (const char* name :
       {"SLURM_ARRAY_TASK_ID", "SLURM_ARRAY_TASK_MIN", "SLURM_ARRAY_TASK_COUNT"}) {
    ::unsetenv(name);
  }
  ::setenv("JOB_COMPLETION_INDEX", "0", 1);
  EXPECT_THROW(ReadShard("auto"), VexlodeError);  // the count is not in a Job's environment
  ::setenv("VEXLODE_SHARD_COUNT", "2", 1);
  Shard kubernetes = ReadShard("auto");
  EXPECT_EQ(kubernetes.index, 1);
  EXPECT_EQ(kubernetes.count, 2);
  ::unsetenv("JOB_COMPLETION_INDEX");
  ::unsetenv("VEXLODE_SHARD_COUNT");
}

TEST(ManyReportsOptionsTest, OutputTemplates) {
  const ListedReport report{"/data/may/branch-07.rep.txt", 12};
  EXPECT_EQ(ExpandOutputTemplate("/out/{stem}.csv", report), "/out/branch-07.rep.csv");
  EXPECT_EQ(ExpandOutputTemplate("{dir}/{name}.{n}", report), "/data/may/branch-07.rep.txt.12");
  EXPECT_EQ(ExpandOutputTemplate("/o/{stem", report), "/o/{stem");
  EXPECT_TRUE(IsOutputTemplate("out/{n}.txt"));
  EXPECT_FALSE(IsOutputTemplate("out/{x}.txt"));
}

TEST(ManyReportsOptionsTest, SourceColumnKeepsEveryRow) {
  DataTable table;
  table.SetColumns({{"A", 5}, {"B", 5}});
  for (int row = 0; row < 3; ++row) {
    table.AppendRow();
    table.SetValue(static_cast<size_t>(row), 0, "a" + std::to_string(row));
    table.SetValue(static_cast<size_t>(row), 1, "b" + std::to_string(row));
  }
  AddSourceColumn(table, "File", 8, "in/x.txt");
  ASSERT_EQ(table.ColumnCount(), 3);
  ASSERT_EQ(table.RowCount(), 3u);
  EXPECT_EQ(table.Value(2, 0), "a2");
  EXPECT_EQ(table.Value(2, 1), "b2");
  EXPECT_EQ(table.Value(0, 2), "in/x.txt");
  EXPECT_THROW(AddSourceColumn(table, "file", 8, "again"), VexlodeError);
}

TEST(ManyReportsOptionsTest, JsonStrings) {
  EXPECT_EQ(JsonString("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\u000a\\u0001\"");
  EXPECT_EQ(JsonString("caf\xC3\xA9"), "\"caf\xC3\xA9\"");  // UTF-8 stays
  EXPECT_EQ(JsonString("caf\xE9"), "\"caf\\u00e9\"");       // a Windows-1252 byte
}

TEST(PostgresqlAddressTest, TableAndConnection) {
  PostgresqlTarget target = ParsePostgresqlAddress("postgresql://db.example/sales?table=rows");
  EXPECT_EQ(target.connection, "postgresql://db.example/sales");
  EXPECT_EQ(target.table, "rows");
  target =
      ParsePostgresqlAddress("postgres://me@/sales?host=%2Ftmp%2Fs&table=acct.My%20Rows&port=5");
  EXPECT_EQ(target.connection, "postgres://me@/sales?host=%2Ftmp%2Fs&port=5");
  EXPECT_EQ(target.schema, "acct");
  EXPECT_EQ(target.table, "My Rows");
  EXPECT_TRUE(IsPostgresqlAddress("PostgreSQL://x/y"));
  EXPECT_FALSE(IsPostgresqlAddress("out.csv"));
}

TEST(PostgresqlAddressTest, APasswordOrNoTableIsRefused) {
  for (const char* address :
       {"postgresql://me:secret@host/db?table=t", "postgresql://host/db?table=t&password=secret",
        "postgresql://host/db?PassWord=x&table=t", "postgresql://host/db"}) {
    EXPECT_THROW(ParsePostgresqlAddress(address), VexlodeError) << address;
  }
}

}  // namespace
}  // namespace vexlode
