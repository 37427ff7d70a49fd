#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "sql/tvel_sql.h"
#include "util/separators.h"

namespace vexlode {
namespace {

namespace fs = std::filesystem;

class SqlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vexlode-sql-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    Write("datatable", "name;amount\r\nbob;150.00\r\nann;9\r\nbob;10\r\ncid;100\r\n");
  }
  void TearDown() override { fs::remove_all(folder_); }

  void Write(const std::string& table, const std::string& text) {
    std::ofstream(folder_ + "/" + table + ".txt", std::ios::binary) << text;
  }
  std::string Read(const std::string& table) {
    std::ifstream in(folder_ + "/" + table + ".txt", std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }
  bool Exists(const std::string& table) { return fs::exists(folder_ + "/" + table + ".txt"); }

  int Run(const std::string& script) {
    return engine_.Execute("CONNECT TO '" + folder_ + "'; " + script);
  }
  // The set as "columns|record|record", values joined by ";".
  std::string Dump(int position) {
    TvelRecordSet* set = engine_.RecordSet(position);
    if (set == nullptr) return "none";
    std::string out = set->ColumnNamesText();
    for (int r = 0; r < set->RecordCount(); ++r) out += "|" + set->RecordText(r);
    return out;
  }
  std::string Select(const std::string& script) {
    int result = Run(script);
    if (result <= 0) return "error " + std::to_string(result) + ": " + TvelSQL::ErrorText();
    return Dump(result);
  }

  std::string folder_;
  TvelSQL engine_;
};

struct Case {
  const char* script;
  const char* result;
};

TEST_F(SqlTest, SelectResults) {
  const Case cases[] = {
      {"SELECT name FROM datatable", "name|bob|ann|bob|cid"},
      {"SELECT * FROM datatable WHERE amount > 100", "name;amount|bob;150.00"},
      {"SELECT * FROM datatable ORDER BY #amount desc",
       "name;amount|bob;150.00|cid;100|bob;10|ann;9"},
      {"SELECT * FROM datatable ORDER BY amount", "name;amount|bob;10|cid;100|bob;150.00|ann;9"},
      {"SELECT * FROM datatable ORDER BY name, #amount desc",
       "name;amount|ann;9|bob;150.00|bob;10|cid;100"},
      {"SELECT * FROM datatable ORDER BY nosuch, name",
       "name;amount|bob;150.00|ann;9|bob;10|cid;100"},
      {"SELECT name, sum(amount) FROM datatable GROUP BY name",
       "name;amount|bob;160|ann;9|cid;100"},
      {"SELECT name, sum(amount) AS total, count(name) AS n FROM datatable GROUP BY name "
       "ORDER BY #total",
       "name;total;n|ann;9;1|cid;100;1|bob;160;2"},
      {"SELECT name FROM datatable GROUP BY name", "name|bob|ann|bob|cid"},
      {"SELECT count(name) FROM datatable WHERE name = 'ann'", "name|1"},
      {"SELECT count(*) AS n, sum(amount) AS s, avg(amount) AS a FROM datatable",
       "n;s;a|4;269;67.25"},
      {"SELECT max(amount) AS hi, min(amount) AS lo FROM datatable", "hi;lo|150.00;9"},
      {"SELECT stddev(amount) AS sd FROM datatable WHERE name = 'bob'", "sd|70"},
      {"SELECT stddev(amount) AS sd FROM datatable WHERE name = 'ann'", "sd|0"},
      {"SELECT name, sum(amount) FROM datatable GROUP BY nosuch",
       "name;amount|bob;150.00|ann;9|bob;10|cid;100"},
      {"SELECT name, sum(amount) AS s FROM datatable GROUP BY name HAVING s > 50",
       "name;s|bob;160|cid;100"},
      {"SELECT name, count(name) AS n FROM datatable GROUP BY name HAVING name in ('ann', 'cid')",
       "name;n|ann;1|cid;1"},
      {"SELECT upper(name) AS u, amount * 2 AS twice FROM datatable WHERE name like 'a%'",
       "u;twice|ANN;18"},
      {"SELECT name, amount = 9 FROM datatable WHERE name = 'ann'", "name;amount=9|ann;True"},
      {"SELECT max(length(name)) AS m FROM datatable", "m|3"},
      {"SELECT name FROM datatable WHERE name in (SELECT name FROM datatable WHERE amount < 50)",
       "name|bob|ann|bob"},
      {"SELECT name FROM datatable WHERE amount > 100 ORDER BY name desc", "name|bob"},
  };
  for (const Case& c : cases) {
    TvelSQL engine;
    EXPECT_EQ(Select(c.script), c.result) << c.script;
  }
}

TEST_F(SqlTest, ResultPositionsFollowTheOpeningOrder) {
  EXPECT_EQ(Run("SELECT name FROM datatable"), 2);
  EXPECT_EQ(engine_.RecordSet(1)->Name(), "datatable");
  EXPECT_EQ(Run("SELECT name FROM datatable; SELECT amount FROM datatable"), 4);
  EXPECT_EQ(engine_.RecordSetCount(), 4);
  EXPECT_EQ(Run("SELECT name FROM datatable; COMMIT"), -1);
  EXPECT_TRUE(engine_.ReleaseRecordSet(2));
  EXPECT_FALSE(engine_.ReleaseRecordSet(9));
  EXPECT_EQ(engine_.RecordSet(0), nullptr);
}

TEST_F(SqlTest, ErrorTexts) {
  Write("empty", "a;b");
  Write("short", "a;b;c\r\n1;2\r\n");
  const Case cases[] = {
      {"SELECT * FROM datatable WHERE a\tb",
       "Could not tokenize: SELECT * FROM datatable WHERE a\tb"},
      {"FROM datatable", "Unknown SQL command"},
      {"SELECT name", "SELECT: Need at least 4 token"},
      {"SELECT name x y", "SELECT: missing FROM"},
      {"SELECT FROM datatable x", "SELECT: missing selected field list"},
      {"SELECT x FROM datatable d", "SELECT: can not find table datatable|d"},
      {"SELECT x FROM nosuch", "SELECT: can not find table nosuch"},
      {"SELECT x FROM empty", "SELECT FROM: no records"},
      {"SELECT x FROM datatable WHERE x", "SELECT: missing expression after WHERE"},
      {"SELECT * FROM datatable a, nosuch b", "SELECT: can not find table nosuch"},
      {"SELECT * FROM datatable a, empty b", "SELECT: table empty has no records"},
      {"SELECT c FROM short", "fieldcount:2"},
      {"SELECT a FROM short WHERE c = 1", "fieldcount:2"},
      {"ASSIGN TO x", "SELECT: Need at least 4 token"},
      {"ASSIGN TO x UPDATE y", "SELECT: missing SELECT"},
      {"ASSIGN TO datatable SELECT name FROM datatable",
       "SELECT INTO: table datatable allready exists."},
      {"INSERT INTO datatable VALUES ()", "SQLInsert: no values after VALUES"},
      {"INSERT INTO datatable VALUES 1 2", "SQLInsert: missing ( after VALUES"},
      {"INSERT INTO datatable VALUES ( 1", "SQLInsert: missing ) after VALUES"},
      {"INSERT INTO datatable x ( 1 )", "SQLInsert: missing VALUES"},
      {"INSERT INTO nosuch VALUES ('a')", "Table nosuch not open"},
      {"INSERT INTO datatable (name) VALUES ('a', 'b')",
       "INSERT INTO: number of columns and values is different"},
      {"INSERT INTO datatable (nosuch) VALUES ('a')",
       "INSERT INTO: number of columns and values is different"},
      {"INSERT INTO datatable VALUES ('a' 'b')", "INSERT INTO parsing values:missing ,"},
      {"INSERT INTO datatable VALUES ('a', 'b', 'c')", "fieldcount:2"},
      {"INSERT INTO nosuch SELECT * FROM datatable", "INSERT INTO: can not find table nosuch"},
      {"INSERT INTO empty SELECT name FROM datatable", "INSERT INTO..SELECT: no mathing fields"},
      {"INSERT INTO empty SELECT name FROM datatable WHERE name = 'x'", "No result records"},
      {"UPDATE nosuch SET a = 1", "UPDATE: cannot find table nosuch"},
      {"UPDATE datatable SET nosuch = 1", "SELECT dev: can not set output fields"},
      {"UPDATE datatable SET name 1 2", "UPDATE: can not parse updatelist"},
      {"UPDATE datatable SET name = 1 WHERE amount", "SELECT dev: can not set output fields"},
      {"DELETE FROM datatable", "DELETE: the statement must read DELETE FROM table WHERE condition"},
      {"DELETE datatable WHERE name = 'x'",
       "DELETE: the statement must read DELETE FROM table WHERE condition"},
      {"DELETE FROM nosuch WHERE a = 1", "DELETE: cannot find table nosuch"},
      {"DELETE FROM empty WHERE a = 1", "DELETE: table empty has no records"},
      {"DROP TABLE", "DROP TABLE: table name missing"},
      {"SAVE TABLE", "SAVE TABLE: missing tablename"},
      {"SAVE TABLE nosuch", "SAVE TABLE: unknown table name nosuch"},
      {"RELEASE TABLE nosuch", "RELEASE TABLE: unknown table name nosuch"},
      {"RELEASE TABLE", "RELEASE TABLE: table name missing"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.script), 0) << c.script;
    EXPECT_EQ(TvelSQL::ErrorText(), c.result) << c.script;
  }
  EXPECT_EQ(engine_.Execute("CONNECT TO '/no/such/folder'"), 0);
  EXPECT_EQ(TvelSQL::ErrorText(), "Catalog /no/such/folder does not exist");
  EXPECT_EQ(engine_.Execute("CONNECT TO"), 0);
  EXPECT_EQ(TvelSQL::ErrorText(), "Expected 2 statement parts");
  EXPECT_EQ(engine_.Execute(""), 0);
  EXPECT_EQ(TvelSQL::ErrorText(), "Empty SQL statement");
  EXPECT_EQ(engine_.Execute(" ; ; "), 0);
  EXPECT_EQ(TvelSQL::ErrorText(), "Empty SQL statement");
}

// The shortest DELETE has an "in" test for its condition, which is few tokens.
TEST_F(SqlTest, DeleteWithAnInListCondition) {
  EXPECT_EQ(Run("DELETE FROM datatable WHERE name in ('bob','cid'); SELECT * FROM datatable"), 2)
      << TvelSQL::ErrorText();
  EXPECT_EQ(Dump(2), "name;amount|ann;9");
}

// Every sub-select runs once, so deep nesting costs time in proportion to its depth; beyond the
// nesting limit the statement fails with a message of its own.
TEST_F(SqlTest, NestedSubSelectsRunOnceEach) {
  auto nested = [](int depth) {
    std::string sql = "SELECT name FROM datatable WHERE name = 'bob'";
    for (int i = 0; i < depth; ++i) {
      sql = "SELECT name FROM datatable WHERE name in (" + sql + ")";
    }
    return sql;
  };
  ASSERT_EQ(Run(nested(60)), 2) << TvelSQL::ErrorText();
  EXPECT_EQ(Dump(2), "name|bob|bob");
  EXPECT_EQ(Run(nested(70)), 0);
  EXPECT_EQ(TvelSQL::ErrorText(), "SELECT: sub-selects nested deeper than 64 levels");
}

// A sub-select that fails is not answered: its "in" becomes a name, the words of the sub-select
// are read on as the condition's own, and the script goes on. A zero-byte table file cannot be
// opened.
TEST_F(SqlTest, FailedSubSelectLeavesInAsAWord) {
  Write("e", "");
  // in x e 'in' = : the text e is not 'in', so no record is selected.
  ASSERT_EQ(Run("SELECT name FROM datatable WHERE in (SELECT x FROM e) = 'in'; "
                "SELECT name FROM datatable WHERE name = 'ann'"),
            4)
      << TvelSQL::ErrorText();
  EXPECT_EQ(Dump(3), "name");
  EXPECT_EQ(Dump(4), "name|ann");
  // in x e 'e' = : true for every record.
  ASSERT_EQ(Run("SELECT name FROM datatable WHERE in (SELECT x FROM e) = 'e'"), 5)
      << TvelSQL::ErrorText();
  EXPECT_EQ(Dump(5), "name|bob|ann|bob|cid");
}

// Every level fails, so every level is read again as words by the one around it; each
// sub-select still runs once, or this would take time exponential in the depth.
TEST_F(SqlTest, FailedNestedSubSelectsRunOnceEach) {
  Write("e", "");
  std::string sql = "SELECT x FROM e";
  // Twenty levels: 2^20 runs if each one ran again, and 84 pending values, below the limit.
  for (int i = 0; i < 20; ++i) sql = "SELECT x FROM e WHERE x in (" + sql + ")";
  // The condition's words are names and one comparison: in x e x in ... x e ) ... ) = 'e', and
  // the last name, e, equals 'e'.
  ASSERT_EQ(Run("SELECT name FROM datatable WHERE in (" + sql + ") = 'e'"), 3)
      << TvelSQL::ErrorText();
  EXPECT_EQ(Dump(3), "name|bob|ann|bob|cid");
}

TEST_F(SqlTest, ConditionThatIsNoTruthValueEndsTheRun) {
  // 'abc' > 5 cannot compare and gives Null, which no condition can use.
  Write("t", "a\r\nabc\r\n");
  EXPECT_EQ(Run("SELECT a FROM t WHERE a > 5 and a = a; SELECT a FROM t"), 0);
  EXPECT_EQ(TvelSQL::ErrorText(), "SELECT FROM: no records");
  EXPECT_EQ(engine_.RecordSetCount(), 2);  // t and the first result stay
}

TEST_F(SqlTest, ModifyingStatements) {
  EXPECT_EQ(Run("INSERT INTO datatable (name) VALUES ('x y'); "
                "INSERT INTO datatable VALUES (dan, 12.50); "
                "UPDATE datatable SET amount = amount + 1, name = name + amount WHERE name in "
                "('bob', 'dan'); "
                "DELETE FROM datatable WHERE name = 'x y' or name = 'ann'; "
                "SELECT * FROM datatable"),
            2);
  EXPECT_EQ(Dump(2), "name;amount|bob151;151|bob11;11|cid;100|dan13.5;13.5");
  // Changes reach the file only through COMMIT, with CR LF line ends.
  EXPECT_EQ(Read("datatable"), "name;amount\r\nbob;150.00\r\nann;9\r\nbob;10\r\ncid;100\r\n");
  EXPECT_EQ(Run("COMMIT"), -1);
  EXPECT_EQ(Read("datatable"),
            "name;amount\r\nbob151;151\r\nbob11;11\r\ncid;100\r\ndan13.5;13.5\r\n");
}

TEST_F(SqlTest, TableStatements) {
  EXPECT_EQ(Run("CREATE TABLE people (id, name)"), -1);
  EXPECT_EQ(Read("people"), "id;name");
  EXPECT_EQ(Run("CREATE TABLE people (id)"), 0);
  EXPECT_EQ(Run("INSERT INTO people VALUES (1, 'Ann'); ALTER TABLE people ADD COLUMN city 'Rome';"
                "ALTER TABLE people DROP COLUMN id; ALTER TABLE people ADD COLUMN city; SELECT * "
                "FROM people"),
            0);
  EXPECT_EQ(Dump(1), "name;city|Ann;Rome");
  EXPECT_EQ(Run("INSERT INTO people SELECT name, amount AS city FROM datatable WHERE amount > 99;"
                "SELECT * FROM people"),
            3);
  EXPECT_EQ(Dump(3), "name;city|Ann;Rome|bob;150.00|cid;100");
  EXPECT_EQ(engine_.RecordSet(3)->Name(), "$$$1");
  EXPECT_EQ(Run("SAVE TABLE people; DROP TABLE people"), -1);
  EXPECT_FALSE(Exists("people"));
  EXPECT_EQ(Run("DROP TABLE people"), 0);
  EXPECT_EQ(TvelSQL::ErrorText(), "DROP TABLE: can not find file " + folder_ + "/people.txt");
}

TEST_F(SqlTest, AssignToMakesANamedVariable) {
  EXPECT_EQ(Run("ASSIGN TO big SELECT * FROM datatable WHERE amount > 50;"
                "ASSIGN TO big SELECT name FROM big WHERE name = 'bob';"
                "SELECT * FROM big"),
            3);
  EXPECT_EQ(Dump(2), "name|bob");
  EXPECT_TRUE(engine_.RecordSet(2)->variable());
  EXPECT_EQ(Run("ASSIGN TO datatable2 SELECT name FROM datatable; RELEASE TABLE datatable2"), -1);
  EXPECT_EQ(Run("ASSIGN TO datatable SELECT name FROM big"), 0);
  Write("other", "a\r\n1\r\n");
  EXPECT_EQ(Run("SELECT a FROM other; RELEASE TABLE other; ASSIGN TO other2 SELECT a FROM other"),
            -1);
}

TEST_F(SqlTest, ResultOutlivesItsSource) {
  // A * result shares the source's texts; changing or releasing the source leaves it intact.
  EXPECT_EQ(Run("SELECT * FROM datatable WHERE amount < 50; UPDATE datatable SET name = 'z';"
                "RELEASE TABLE datatable"),
            -1);
  EXPECT_EQ(Dump(1), "name;amount|ann;9|bob;10");
}

TEST_F(SqlTest, JoinsWalkEveryCombination) {
  Write("colors", "id;color\r\n1;red\r\n2;blue\r\n");
  Write("sizes", "id;size\r\n1;S\r\n2;M\r\n3;L\r\n");
  EXPECT_EQ(Select("SELECT c.color, s.size FROM colors c, sizes s"),
            "c.color;s.size|red;S|red;M|red;L|blue;S|blue;M|blue;L");
  EXPECT_EQ(Select("SELECT * FROM colors c, sizes s WHERE c.id = s.id ORDER BY sizes.size"),
            "colors.id;colors.color;sizes.id;sizes.size|2;blue;2;M|1;red;1;S");
  EXPECT_EQ(
      Select("SELECT color, size FROM colors, sizes WHERE colors.id = sizes.id and size <> 'S'"),
      "color;size|blue;M");
  EXPECT_EQ(Select("SELECT color, count(size) AS n FROM colors c, sizes s GROUP BY color"),
            "color;n|red;3|blue;3");
}

// A * select of one table shares the table's records: the result must still hold only the
// header's columns and keep its values when the table changes afterwards.
TEST_F(SqlTest, WholeRecordSelectsStandApartFromTheirTable) {
  Write("wide", "a;b\r\n1;2;3\r\n4;5\r\n6;7\r\n");
  EXPECT_EQ(Select("SELECT * FROM wide WHERE b > 1 ORDER BY #a desc"), "a;b|6;7|4;5|1;2");
  EXPECT_EQ(engine_.RecordSet(2)->ValueCount(2), 2);
  EXPECT_EQ(Run("UPDATE wide SET a = 'z' WHERE b = 5; DELETE FROM wide WHERE b = 7"), -1);
  EXPECT_EQ(Dump(2), "a;b|6;7|4;5|1;2");
  EXPECT_EQ(Dump(1), "a;b|1;2;3|z;5");
  EXPECT_EQ(Run("INSERT INTO wide SELECT * FROM wide WHERE a = 'z'"), -1);
  EXPECT_EQ(Dump(1), "a;b|1;2;3|z;5|z;5");
  EXPECT_EQ(Dump(2), "a;b|6;7|4;5|1;2");
}

// Equal sort numbers (a text that is no number counts as 0, and -0 equals 0) keep file order in
// both directions.
TEST_F(SqlTest, NumericSortKeepsTheOrderOfEqualNumbers) {
  Write("ties", "k;v\r\n1;a\r\nx;b\r\n0;c\r\n1;d\r\n-0;e\r\n2;f\r\n");
  EXPECT_EQ(Select("SELECT v, k FROM ties ORDER BY #k"), "v;k|b;x|c;0|e;-0|a;1|d;1|f;2");
  EXPECT_EQ(Select("SELECT v, k FROM ties ORDER BY #k desc"), "v;k|f;2|a;1|d;1|b;x|c;0|e;-0");
  // Amounts in whole hundredths, and numbers that are not (finer, or too big): the two kinds
  // sort by different means and must order as numbers do, ties in file order.
  const struct {
    const char* file;
    const char* ascending;
    const char* descending;
  } tables[] = {
      {"2.25;a\r\n-1.5;b\r\n0.1;c\r\n-0.01;d\r\n19999999.99;e\r\n-19999999.99;f\r\n0.10;g\r\n",
       "fbdcgae", "eacgdbf"},
      {"0;a\r\n-0.01;b\r\n30000000;c\r\n0.0005;d\r\n0.001;e\r\n-25000000.5;f\r\n0.001;g\r\n"
       "x;h\r\n",
       "fbahdegc", "cegdahbf"},
  };
  for (const auto& table : tables) {
    // A table of a new name: the engine keeps the tables it has read.
    const std::string name = "keys" + std::to_string(&table - tables);
    Write(name, std::string("k;v\r\n") + table.file);
    for (bool down : {false, true}) {
      const int position =
          Run("SELECT * FROM " + name + " ORDER BY #k" + (down ? " desc" : ""));
      ASSERT_GT(position, 0);
      const TvelRecordSet* result = engine_.RecordSet(position);
      std::string order;
      for (int r = 0; r < result->RecordCount(); ++r) order += result->Value(r, 1);
      EXPECT_EQ(order, down ? table.descending : table.ascending) << table.file;
    }
  }
}

TEST_F(SqlTest, TableFiles) {
  Write("header", "a;b;c");
  Write("gaps", "a;b;c\nx;;z\rlast;1;\n\n");
  Write("zero", "");
  Write("nul", std::string("a;b\r\n1;2\r\n3;4\0\r\n5;6\r\n", 18));
  EXPECT_EQ(Run("SELECT a FROM header"), 0);
  EXPECT_EQ(engine_.RecordSet(1)->ColumnCount(), 3);
  EXPECT_EQ(Select("SELECT * FROM gaps WHERE a <> 'q'"),
            "error 0: fieldcount:0");  // the empty line
  EXPECT_EQ(Dump(3), "a;b;c|x;;z|last;1;|");
  EXPECT_EQ(engine_.RecordSet(3)->RecordCount(), 3);
  EXPECT_EQ(engine_.RecordSet(3)->ValueCount(2), 0);
  EXPECT_EQ(Select("SELECT * FROM nul"), "a;b|1;2|3;4");
  // A zero-byte file does not open, but stays as an empty table for later statements.
  EXPECT_EQ(Run("SELECT x FROM zero"), 0);
  EXPECT_EQ(TvelSQL::ErrorText(), "SELECT: can not find table zero");
  EXPECT_EQ(Run("SELECT x FROM zero"), 0);
  EXPECT_EQ(TvelSQL::ErrorText(), "SELECT FROM: no records");
  // Names are found in any letter case, in the list and on disk.
  EXPECT_EQ(Select("SELECT NAME FROM DataTable WHERE Amount = 9"), "NAME|ann");
}

TEST_F(SqlTest, SemicolonInAValueSplitsItInTheFile) {
  EXPECT_EQ(Run("UPDATE datatable SET name = 'a' + ',' + 'b' WHERE amount = 9; COMMIT"), -1);
  TvelRecordSet set;
  ASSERT_TRUE(set.LoadFromFile(folder_ + "/datatable.txt"));
  EXPECT_EQ(set.RecordText(1), "a,b;9");
  set.SetValue(1, 0, "a;b");
  set.SaveToFile(folder_ + "/datatable.txt");
  TvelRecordSet back;
  ASSERT_TRUE(back.LoadFromFile(folder_ + "/datatable.txt"));
  EXPECT_EQ(back.ValueCount(1), 3);
}

TEST_F(SqlTest, NamesCannotLeaveTheConnectedFolder) {
  fs::create_directory(folder_ + "/inner");
  Write("victim", "a\r\n1\r\n");
  TvelSQL engine;
  EXPECT_EQ(engine.Execute("CONNECT TO '" + folder_ + "/inner'; DROP TABLE '../victim'"), 0);
  EXPECT_TRUE(Exists("victim"));
  EXPECT_EQ(engine.Execute("CONNECT TO '" + folder_ + "/inner'; SELECT a FROM '../victim'"), 0);
  EXPECT_EQ(engine.Execute("CREATE TABLE '../x' (a, b)"), 0);
  EXPECT_FALSE(Exists("x"));
}

TEST_F(SqlTest, SuppliedTableOpensAsIfReadFromItsFile) {
  int fills = 0;
  engine_.SupplyTable("DataTable", [&](TvelRecordSet& set) {
    ++fills;
    set.SetColumns({"name", "amount"});
    set.Reserve(2, 64);
    set.AppendRecord({"Smith; Jones", "5"});
    set.AppendRecord({"Lee", "7"});
    return true;
  });
  Write("datatable", "other\r\nfile\r\n");  // the user's own file of that name stays untouched
  Write("extra", "x\r\n1\r\n");
  EXPECT_EQ(Run("SELECT x FROM extra; SELECT name FROM datatable WHERE amount > 6;"
                "SELECT * FROM DATATABLE"),
            5);
  EXPECT_EQ(fills, 1);
  EXPECT_EQ(engine_.RecordSet(3)->Name(), "datatable");
  EXPECT_EQ(Dump(4), "name|Lee");
  EXPECT_EQ(engine_.RecordSet(5)->Value(0, 0), "Smith; Jones");
  EXPECT_EQ(Run("UPDATE datatable SET amount = 1; COMMIT"), -1);
  EXPECT_EQ(Read("datatable"), "other\r\nfile\r\n");
  EXPECT_EQ(Run("CREATE TABLE datatable (a)"), 0);
  EXPECT_EQ(Run("ASSIGN TO datatable SELECT name FROM datatable"), 0);
  // Released and named again, it is supplied afresh, like a file read again.
  EXPECT_EQ(Run("RELEASE TABLE datatable; SELECT amount FROM datatable"), 6);
  EXPECT_EQ(fills, 2);
  EXPECT_EQ(Dump(6), "amount|5|7");
  // Dropping it forgets it without deleting the user's file.
  EXPECT_EQ(Run("DROP TABLE datatable"), -1);
  EXPECT_EQ(Read("datatable"), "other\r\nfile\r\n");
  EXPECT_EQ(Select("SELECT * FROM datatable"), "other|file");
}

TEST_F(SqlTest, SavedSuppliedTableIsWrittenAndThenCommitted) {
  engine_.SupplyTable("mem", [](TvelRecordSet& set) {
    set.SetColumns({"a"});
    set.AppendRecord({"1"});
    return true;
  });
  EXPECT_EQ(Run("SELECT a FROM mem"), 2);
  EXPECT_FALSE(Exists("mem"));
  EXPECT_EQ(Run("SAVE TABLE mem"), -1);
  EXPECT_EQ(Read("mem"), "a\r\n1\r\n");
  EXPECT_EQ(Run("INSERT INTO mem VALUES (2); COMMIT"), -1);
  EXPECT_EQ(Read("mem"), "a\r\n1\r\n2\r\n");
  // A failing COMMIT (the file is gone) reports the message that stands.
  fs::remove(folder_ + "/mem.txt");
  EXPECT_EQ(Run("INSERT INTO mem VALUES (3); COMMIT"), 0);
  EXPECT_EQ(TvelSQL::ErrorText(), "No tokens");
}

TEST_F(SqlTest, EngineMakesThePointTheDecimalSeparator) {
  SetDecimalSeparator(',');
  TvelSQL engine;
  EXPECT_EQ(DecimalSeparator(), '.');
}

}  // namespace
}  // namespace vexlode
