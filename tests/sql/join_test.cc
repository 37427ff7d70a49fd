// A comma join whose condition equates a column of each table pairs rows through a hash index;
// every case here must give exactly what trying every combination gives: the same rows in the
// same order, or the same failure.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sql/tvel_sql.h"

namespace vexlode {
namespace {

namespace fs = std::filesystem;

struct JoinCase {
  const char* name;
  const char* left;   // l.txt after its header "id;a;n"
  const char* right;  // r.txt after its header "id;b"
  const char* query;
  bool hashed;  // whether the hash index may answer it
};

void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

// Keys with duplicates on both sides, out of order, and texts that read as the same number.
constexpr char kLeft[] = "1;a;5\r\n2;b;0.5\r\n1;c;7\r\n3;d;2\r\n01;e;1\r\n1.0;f;3\r\n;g;4\r\n";
constexpr char kRight[] = "1;x\r\n1;y\r\n2;z\r\n4;w\r\n 1;v\r\n;u\r\n1;t\r\n";

const JoinCase kCases[] = {
    {"Equality", kLeft, kRight, "SELECT l.a, r.b FROM l, r WHERE l.id = r.id", true},
    {"EqualityWrittenBackwards", kLeft, kRight, "SELECT * FROM l, r WHERE r.id = l.id", true},
    {"Aliases", kLeft, kRight, "SELECT x.a, y.b FROM l x, r y WHERE x.id = y.id", true},
    {"Parenthesised", kLeft, kRight, "SELECT l.a, r.b FROM l, r WHERE (l.id = r.id)", true},
    {"TextConditionOnOneTable", kLeft, kRight,
     "SELECT l.a, r.b FROM l, r WHERE l.id = r.id and r.b <> 'y'", true},
    {"NumericConditionFirst", kLeft, kRight,
     "SELECT l.a, r.b FROM l, r WHERE l.n > 1 and l.id = r.id", true},
    {"SecondEquality", kLeft, "1;a\r\n1;c\r\n2;b\r\n",
     "SELECT l.a, r.b FROM l, r WHERE l.id = r.id and l.a = r.b", true},
    {"ConstantPart", kLeft, kRight, "SELECT l.a, r.b FROM l, r WHERE l.id = r.id and 2 > 1", true},
    {"NumberAndPart", kLeft, kRight, "SELECT l.a, r.b FROM l, r WHERE l.id = r.id and 3", true},
    {"Grouped", kLeft, kRight,
     "SELECT l.a, count(r.b) AS n FROM l, r WHERE l.id = r.id GROUP BY l.a", true},
    {"Ordered", kLeft, kRight, "SELECT l.a, r.b FROM l, r WHERE l.id = r.id ORDER BY r.b desc",
     true},
    {"UnqualifiedNames", kLeft, "x;a\r\nc;b\r\n", "SELECT a, b FROM l, r WHERE a = b", true},
    // Comparisons that are not two columns keep the engine's number/text rules: tried one by one.
    {"NumberAgainstText", kLeft, kRight, "SELECT l.a, r.b FROM l, r WHERE l.id = r.id + 0", false},
    {"NumberAgainstNumber", kLeft, kRight, "SELECT l.a, r.b FROM l, r WHERE l.n + 0 = r.id * 1",
     false},
    {"Or", kLeft, kRight, "SELECT l.a, r.b FROM l, r WHERE l.id = r.id or l.a = 'b'", false},
    {"OtherPartReadsBoth", kLeft, kRight,
     "SELECT l.a, r.b FROM l, r WHERE l.id = r.id and l.a < r.b", false},
    {"NoColumnOfTheOther", kLeft, kRight, "SELECT l.a, r.b FROM l, r WHERE l.id = r.nothing",
     false},
    // Failures the combinations would meet come out the same.
    {"TextThatIsNoNumber", kLeft, "1;x\r\n9;q\r\n",
     "SELECT l.a, r.b FROM l, r WHERE l.id = r.id and r.b > 1", false},
    {"DivisionByZero", kLeft, kRight, "SELECT l.a, r.b FROM l, r WHERE l.id = r.id and l.n / 0",
     false},
    {"NumberTooBigForAnd", kLeft, kRight,
     "SELECT l.a, r.b FROM l, r WHERE l.id = r.id and l.n * 1000000000", false},
    {"ShortRecord", kLeft, "1;x\r\n\r\n2;y\r\n", "SELECT l.a FROM l, r WHERE l.id = r.id", false},
    {"ShortRecordOnlyInOutput", kLeft, "1;x\r\n5\r\n",
     "SELECT l.a, r.b FROM l, r WHERE l.id = r.id", true},
    {"NoMatch", "7;a;1\r\n", kRight, "SELECT l.a, r.b FROM l, r WHERE l.id = r.id", true},
};

class HashJoinTest : public ::testing::TestWithParam<JoinCase> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vexlode-join-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  void Write(const std::string& table, const std::string& text) {
    std::ofstream(folder_ + "/" + table + ".txt", std::ios::binary) << text;
  }
  // The result as "columns|record|record", or the failure.
  std::string Run(TvelSQL& engine, const std::string& query) {
    int position = engine.Execute("CONNECT TO '" + folder_ + "'; " + query);
    if (position <= 0) return "error " + std::to_string(position) + ": " + TvelSQL::ErrorText();
    TvelRecordSet* set = engine.RecordSet(position);
    std::string out = set->ColumnNamesText();
    for (int r = 0; r < set->RecordCount(); ++r) out += "|" + set->RecordText(r);
    return out;
  }

  std::string folder_;
};

TEST_P(HashJoinTest, GivesWhatEveryCombinationGives) {
  const JoinCase& c = GetParam();
  Write("l", std::string("id;a;n\r\n") + c.left);
  Write("r", std::string("id;b\r\n") + c.right);
  TvelSQL nested;
  nested.set_hash_join(false);
  const std::string expected = Run(nested, c.query);
  TvelSQL hashed;
  EXPECT_EQ(Run(hashed, c.query), expected);
  EXPECT_EQ(hashed.hash_joins(), c.hashed ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, HashJoinTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HashJoinOrder, DuplicatesComeInTheOrderOfTheCombinations) {
  char pattern[] = "/tmp/vexlode-join-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  std::ofstream(folder + "/l.txt", std::ios::binary) << "id;a\r\n1;a\r\n2;b\r\n1;c\r\n";
  std::ofstream(folder + "/r.txt", std::ios::binary) << "id;b\r\n1;x\r\n2;z\r\n1;y\r\n";
  TvelSQL engine;
  int position =
      engine.Execute("CONNECT TO '" + folder + "'; SELECT l.a, r.b FROM l, r WHERE l.id = r.id");
  ASSERT_GT(position, 0) << TvelSQL::ErrorText();
  TvelRecordSet* set = engine.RecordSet(position);
  std::string rows;
  for (int r = 0; r < set->RecordCount(); ++r) rows += set->RecordText(r) + " ";
  EXPECT_EQ(rows, "a;x a;y b;z c;x c;y ");
  EXPECT_EQ(engine.hash_joins(), 1);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace vexlode
