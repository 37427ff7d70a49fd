#include "table/query_pipeline.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "project/workspace.h"
#include "support/temp_folder.h"
#include "table/summaries.h"

namespace vexlode {
namespace {

using testing::TempFolder;

class QueryPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws_.work_folder = folder_.path();
    ws_.table.SetColumns({{"Name", 20}, {"Amount", 10}});
    for (auto [name, amount] : {std::pair{"Ann", "10"}, {"Bob; Jr.", "5"}, {"Cy", "30"}}) {
      size_t row = ws_.table.AppendRow();
      ws_.table.SetValue(row, 0, name);
      ws_.table.SetValue(row, 1, amount);
    }
    TTrap& trap = ws_.project.Traps[0];
    ws_.project.TrapCount = 1;
    trap.FieldCount = 2;
    trap.Fields[0].FieldName = "Name";
    trap.Fields[0].Size = 20;
    trap.Fields[1].FieldName = "Amount";
    trap.Fields[1].Size = 10;
    trap.Fields[1].Numeric = true;
    ws_.ui = &ui_;
  }
  void Run(const std::string& sql) {
    RunQuery(ws_, "datatable", "CONNECT TO '" + folder_.path() + "';\r\n" + sql, ws_.table,
             ws_.table);
  }
  std::vector<std::string> Column(int c) {
    std::vector<std::string> values;
    for (size_t r = 0; r < ws_.table.RowCount(); ++r) values.emplace_back(ws_.table.Value(r, c));
    return values;
  }
  TempFolder folder_;
  Workspace ws_;
  SilentInterface ui_;
};

TEST_F(QueryPipelineTest, AUsersDatatableFileIsNeitherReadNorTouched) {
  const std::string mine = folder_.Write("datatable.txt", "Mine;Only\r\n1;2\r\n");
  Run("SELECT * FROM DataTable WHERE Amount > 6 ORDER BY #Amount desc");
  EXPECT_EQ(ui_.errors, 0) << ui_.last_message;
  EXPECT_EQ(Column(0), (std::vector<std::string>{"Cy", "Ann"}));
  EXPECT_EQ(TempFolder::Read(mine), "Mine;Only\r\n1;2\r\n");
}

TEST_F(QueryPipelineTest, ValuesHoldingSemicolonsArriveIntactAndNoFileIsLeft) {
  Run("SELECT Name, Amount FROM datatable WHERE Amount < 6");
  ASSERT_EQ(ws_.table.RowCount(), 1u);
  EXPECT_EQ(ws_.table.Value(0, 0), "Bob; Jr.");
  EXPECT_EQ(ws_.table.Value(0, 1), "5");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "datatable.txt"));
  EXPECT_EQ(ws_.table.ColumnWidth(0), 20);  // the width of the field of that name
}

TEST_F(QueryPipelineTest, ATrialRunLeavesTheTableAndNamesTheFailingStatement) {
  CalculateSummaries(ws_);
  const size_t rows = ws_.table.RowCount();
  ASSERT_EQ(rows, 5u);  // three records and the two summary rows
  QueryTrial trial = TryQuery(ws_, "SELECT Name, SUM(Amount) AS Total FROM datatable");
  ASSERT_TRUE(trial.ok) << trial.error;
  ASSERT_EQ(trial.result.RowCount(), 1u);
  EXPECT_EQ(trial.result.ColumnName(1), "Total");
  EXPECT_EQ(std::stod(std::string(trial.result.Value(0, 1))), 45.0);  // summaries left out
  EXPECT_EQ(ws_.table.RowCount(), rows);
  EXPECT_TRUE(ws_.summary_rows);
  EXPECT_EQ(ws_.table.Value(1, 0), "Bob; Jr.");
  EXPECT_GE(trial.seconds, 0.0);
  EXPECT_EQ(ui_.errors, 0);

  trial = TryQuery(ws_,
                   "SELECT * FROM datatable;\r\n"
                   "SELECT Name FROM nosuch WHERE Name = 'a';\r\n");
  EXPECT_FALSE(trial.ok);
  EXPECT_EQ(trial.error, "SELECT: can not find table nosuch");
  EXPECT_EQ(trial.statement, "SELECT Name FROM nosuch WHERE Name = 'a'");
  EXPECT_EQ(ws_.table.RowCount(), rows);
  EXPECT_EQ(ui_.errors, 0);  // nothing shown: the page shows it where the query is written
}

TEST_F(QueryPipelineTest, TwoSelectsGiveTheUnionOfTheirColumns) {
  Run("SELECT Name FROM datatable WHERE Amount > 20; SELECT Amount AS Total FROM datatable WHERE Amount < 6");
  ASSERT_EQ(ws_.table.ColumnCount(), 2);
  EXPECT_EQ(ws_.table.ColumnName(1), "Total");
  EXPECT_EQ(ws_.table.ColumnWidth(1), 1024);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"Cy", ""}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"", "5"}));
}

// A result that lies in a table file's text is handed to the table with the text instead of
// being copied: values must arrive cut to their widths, and two rows that share characters must
// stay apart when one of them is changed.
TEST_F(QueryPipelineTest, ResultsOfATableFileArriveAsTheEngineReadThem) {
  folder_.Write("f.txt", "Name;Amount;Note\r\nAnn;1;a\nBartholomew Longname Esq.;;b\r\n;7;\r\n");
  Run("SELECT * FROM f; SELECT * FROM f ORDER BY #Amount desc");
  EXPECT_EQ(ui_.errors, 0) << ui_.last_message;
  EXPECT_EQ(Column(0), (std::vector<std::string>{"Ann", "Bartholomew Longname", "", "", "Ann",
                                                  "Bartholomew Longname"}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"1", "", "7", "7", "1", ""}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{"a", "b", "", "", "a", "b"}));
  ws_.table.SetValue(0, 0, "Al");
  EXPECT_EQ(ws_.table.Value(0, 0), "Al");
  EXPECT_EQ(ws_.table.Value(4, 0), "Ann");

  // One sorted result: its own values become the table's rows, reordered where they lie.
  Run("SELECT * FROM f WHERE Note <> 'x' ORDER BY #Amount desc");
  EXPECT_EQ(Column(0), (std::vector<std::string>{"", "Ann", "Bartholomew Longname"}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"7", "1", ""}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{"", "a", "b"}));
  // The whole file sorted: the table keeps its lines, cut to the widths as they are read, until
  // it changes.
  Run("SELECT * FROM f ORDER BY #Amount desc");
  EXPECT_TRUE(ws_.table.KeptAsLines());
  EXPECT_EQ(Column(0), (std::vector<std::string>{"", "Ann", "Bartholomew Longname"}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{"", "a", "b"}));
  ws_.table.SetValue(2, 0, "Bart");
  EXPECT_FALSE(ws_.table.KeptAsLines());
  EXPECT_EQ(Column(0), (std::vector<std::string>{"", "Ann", "Bart"}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"7", "1", ""}));
  Run("SELECT * FROM f WHERE Note <> 'b'");  // fewer rows than the file holds
  EXPECT_EQ(Column(0), (std::vector<std::string>{"Ann", ""}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{"a", ""}));

  // A short record fails the query as before: the fallback structure, no rows.
  folder_.Write("short.txt", "Name;Amount\r\nAnn;1\r\nBob\r\n");
  Run("SELECT * FROM short");
  ASSERT_EQ(ws_.table.ColumnCount(), 1);
  EXPECT_EQ(ws_.table.ColumnName(0), "Field");
  EXPECT_EQ(ws_.table.RowCount(), 0u);
}

// A source that is dropped after the query gives the engine its values: the result must be the
// one a copy gives, a value two rows share must read in both, and the script must see the table
// as it was when it releases its changed copy and reads the table again.
TEST_F(QueryPipelineTest, ADroppedSourceGivesItsValuesAwayAndTheScriptSeesThemWhole) {
  ws_.table.ShareValue(2, 1, 0);  // Cy's amount is Ann's 10, shared
  const std::string connect = "CONNECT TO '" + folder_.path() + "';\r\n";
  auto output = [&](const std::string& sql, bool drop) {
    DataTable source = ws_.table;
    RunQuery(ws_, "datatable", connect + sql, ws_.import_table, source, drop);
    EXPECT_EQ(ui_.errors, 0) << ui_.last_message;
    EXPECT_EQ(source.ColumnCount(), drop ? 0 : 2);
    std::string rows;
    for (size_t r = 0; r < ws_.import_table.RowCount(); ++r) {
      for (int c = 0; c < ws_.import_table.ColumnCount(); ++c)
        rows += std::string(ws_.import_table.Value(r, c)) + ";";
      rows += "|";
    }
    return rows;
  };
  const struct {
    const char* sql;
    const char* rows;
  } cases[] = {
      {"SELECT * FROM datatable ORDER BY Name desc", "Cy;10;|Bob; Jr.;5;|Ann;10;|"},
      {"SELECT Amount, Name FROM datatable WHERE Amount > 6", "10;Ann;|10;Cy;|"},
      {"UPDATE datatable SET Amount = '0' WHERE Name = 'Cy'; RELEASE TABLE datatable; "
       "SELECT * FROM datatable WHERE Amount > 6",
       "Ann;10;|Cy;10;|"},
      {"SELECT Name, sum(Amount) FROM datatable GROUP BY Name ORDER BY #Amount", "Bob; Jr.;5;|Ann;10;|Cy;10;|"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(output(c.sql, false), c.rows) << c.sql;
    EXPECT_EQ(output(c.sql, true), c.rows) << c.sql;
  }
}

TEST_F(QueryPipelineTest, JoinsWithTheFolderTablesWork) {
  folder_.Write("rates.txt", "Who;Rate\r\nAnn;2\r\nCy;3\r\n");
  Run("SELECT d.Name, r.Rate FROM datatable d, rates r WHERE d.Name = r.Who");
  EXPECT_EQ(ui_.errors, 0) << ui_.last_message;
  EXPECT_GE(ws_.table.RowCount(), 2u);
}

TEST_F(QueryPipelineTest, ErrorsAndScriptsWithoutResult) {
  Run("SELECT * FROM nowhere");
  EXPECT_EQ(ui_.errors, 1);
  EXPECT_NE(ui_.last_message.find("SELECT: can not find table"), std::string::npos);
  ASSERT_EQ(ws_.table.ColumnCount(), 1);
  EXPECT_EQ(ws_.table.ColumnName(0), "Field");

  SetUp();
  Run("UPDATE datatable SET Amount = 1");
  EXPECT_EQ(ws_.table.ColumnCount(), 0);
  EXPECT_EQ(ws_.table.RowCount(), 0u);
}

TEST_F(QueryPipelineTest, TheDebugLogRecordsTheScriptAndTheRecordCount) {
  ws_.debug_log = {"Analyze started"};  // a run that collects its log
  Run("SELECT * FROM datatable");
  const auto& log = ws_.debug_log;
  ASSERT_GE(log.size(), 8u);
  EXPECT_EQ(log[1], "");
  EXPECT_EQ(log[2], std::string(200, '-'));
  EXPECT_EQ(log[3], "Executing SQL query:");
  EXPECT_EQ(log[5], "CONNECT TO '" + folder_.path() + "';\r\nSELECT * FROM datatable");
  EXPECT_EQ(log.back(), "3.00 records generated by query");
  // Without a log being collected nothing is added.
  ws_.debug_log.clear();
  Run("SELECT * FROM datatable");
  EXPECT_TRUE(ws_.debug_log.empty());
}

TEST_F(QueryPipelineTest, SummaryRowsAreRemovedBeforeTheQuery) {
  CalculateSummaries(ws_);
  ASSERT_EQ(ws_.table.RowCount(), 5u);
  Run("SELECT * FROM datatable");
  EXPECT_EQ(ws_.table.RowCount(), 3u);
  EXPECT_FALSE(ws_.summary_rows);
}

TEST_F(QueryPipelineTest, QueryStageFollowsSqlOrder) {
  ws_.project.Traps[0].Fields[1].Where = "> 6";
  ws_.project.UserSQL = "SELECT Name FROM datatable";
  struct Case {
    int order;
    size_t rows;
    int columns;
  } cases[] = {{0, 3, 2}, {1, 2, 2}, {2, 3, 1}, {3, 2, 1}};
  for (const Case& c : cases) {
    SetUp();
    ws_.project.Traps[0].Fields[1].Where = "> 6";
    ws_.project.UserSQL = "SELECT Name FROM datatable";
    ws_.project.SQLOrder = c.order;
    RunQueryStage(ws_);
    EXPECT_EQ(ws_.table.RowCount(), c.rows) << c.order;
    EXPECT_EQ(ws_.table.ColumnCount(), c.columns) << c.order;
  }
  // User first: the internal query then names a column the user's result no longer has.
  SetUp();
  ws_.project.Traps[0].Fields[1].Where = "> 6";
  ws_.project.UserSQL = "SELECT Name FROM datatable";
  ws_.project.SQLOrder = 4;
  RunQueryStage(ws_);
  EXPECT_EQ(ui_.errors, 1);
  // An empty user script runs nothing.
  SetUp();
  ws_.project.SQLOrder = 2;
  ws_.project.UserSQL.clear();
  RunQueryStage(ws_);
  EXPECT_EQ(ws_.table.RowCount(), 3u);
}

}  // namespace
}  // namespace vexlode
