// Big tables take quicker paths: a group-by of one table selects the back part of its rows on
// another core and folds them on the calling thread in row order; a sort on whole hundredths sorts
// a byte at a time. Each must give exactly what the plain way gives: the same groups in the same
// order, the same sums to the last digit, the same failure, the order a stable sort gives.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "sql/tvel_sql.h"
#include "support/temp_folder.h"
#include "util/separators.h"

namespace vexlode {
namespace {

namespace fs = std::filesystem;

struct GroupCase {
  const char* name;
  const char* query;  // over t (id;k;v;w;b;n), whose back part holds the odd rows named below
  bool both_cores;    // whether the other core may help it through to the end
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }

constexpr int kRows = 70000;  // above the size that brings in the other core

const GroupCase kCases[] = {
    {"SumAndCount", "SELECT k, sum(v), count(id) FROM t GROUP BY k", true},
    {"TheBenchmarksQuery",
     "SELECT k, sum(v), count(id) FROM t WHERE n > 10 GROUP BY k ORDER BY #v desc", true},
    {"AverageAndDeviation", "SELECT k, w, avg(v), stddev(v) FROM t GROUP BY k, w", true},
    {"NoGroupBy", "SELECT count(id), sum(v), avg(v) FROM t WHERE w = 'x'", true},
    {"ComputedValues", "SELECT k, sum(v * 2 + 1) AS s, count(v) FROM t GROUP BY k", true},
    {"ComputedKey", "SELECT upper(k) AS uk, sum(v) FROM t WHERE id > 100 GROUP BY uk", true},
    {"GroupsFirstMetInTheBackHalf", "SELECT k, w, sum(v) FROM t WHERE id > 34000 GROUP BY k, w",
     true},
    {"NoRowPasses", "SELECT k, sum(v) FROM t WHERE n > 1000 GROUP BY k", true},
    // A group for every row: each thread's index of groups grows many times.
    {"AGroupARow", "SELECT id, k, sum(n) FROM t WHERE n >= 50 GROUP BY id", true},
    // A number compared with a text that is no number fails, in the front part already.
    {"ComparisonFails", "SELECT k, sum(v) FROM t WHERE v > 10 GROUP BY k", false},
    {"Having", "SELECT k, count(id) AS n FROM t GROUP BY k HAVING n > 2000", true},
    {"StarWithACount", "SELECT *, count(id) FROM t WHERE id < 40 GROUP BY k", true},
    // Max and min keep the winning row's text: one thread.
    {"MaxAndMin", "SELECT k, max(v), min(v) FROM t GROUP BY k", false},
    // Failures on a row of the back part come out as one thread meets them.
    {"ConditionNoTruthValue", "SELECT k, sum(v) FROM t WHERE b GROUP BY k", false},
    {"ShortRecord", "SELECT k, sum(v) FROM s GROUP BY k", false},
};

// The result of `query` on the tables of `folder` as "columns|record|...", or the failure.
std::string RunIn(TvelSQL& engine, const std::string& folder, const std::string& query) {
  const int result = engine.Execute("CONNECT TO '" + folder + "'; " + query);
  if (result <= 0) return "error " + std::to_string(result) + ": " + TvelSQL::ErrorText();
  const TvelRecordSet* set = engine.RecordSet(result);
  std::string out = set->ColumnNamesText();
  for (int r = 0; r < set->RecordCount(); ++r) out += "|" + set->RecordText(r);
  return out;
}

class GroupOnBothCoresTest : public ::testing::TestWithParam<GroupCase> {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/vexlode-group-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = new std::string(pattern);
    std::mt19937 random(5);
    const char* const numbers[] = {"12.34", "-5", "1e3", "abc", "", "1,000", "0.1", " 7 ", "10"};
    std::string t = "id;k;v;w;b;n\r\n";
    std::string s = "id;k;v\r\n";
    for (int i = 1; i <= kRows; ++i) {
      const std::string k = "k" + std::to_string(random() % 30);
      std::string v = random() % 3 == 0 ? numbers[random() % 9]
                                        : std::to_string(random() % 100000) + "." +
                                              std::to_string(random() % 100);
      const char* w = random() % 4 == 0 ? "x" : (random() % 2 ? "y" : "");
      // One row of the back part is neither true nor false.
      const char* b = i == kRows - 10 ? "maybe" : (random() % 2 ? "true" : "false");
      const std::string n = std::to_string(random() % 100) + "." + std::to_string(random() % 10);
      t += std::to_string(i) + ";" + k + ";" + v + ";" + w + ";" + b + ";" + n + "\r\n";
      // One short record in the back part.
      s += std::to_string(i) + ";" + k + (i == kRows - 5 ? std::string() : ";" + v) + "\r\n";
    }
    std::ofstream(*folder_ + "/t.txt", std::ios::binary) << t;
    std::ofstream(*folder_ + "/s.txt", std::ios::binary) << s;
  }
  static void TearDownTestSuite() {
    fs::remove_all(*folder_);
    delete folder_;
  }

  static std::string Run(TvelSQL& engine, const std::string& query) {
    return RunIn(engine, *folder_, query);
  }

  static std::string* folder_;
};

std::string* GroupOnBothCoresTest::folder_ = nullptr;

TEST_P(GroupOnBothCoresTest, GivesWhatOneThreadGives) {
  const GroupCase& c = GetParam();
  TvelSQL one;
  one.set_both_cores(false);
  const std::string expected = Run(one, c.query);
  TvelSQL both;
  const std::string got = Run(both, c.query);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(both.both_cores_groupings(), c.both_cores ? 1 : 0);
  EXPECT_EQ(one.both_cores_groupings(), 0);
  if (c.both_cores) {
    EXPECT_NE(expected.rfind("error", 0), 0u) << expected;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GroupOnBothCoresTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GroupCase>& info) {
                           return std::string(info.param.name);
                         });

// The sums themselves, checked by hand on a table whose every row falls in one of two groups:
// the back part's rows fold after the front part's, into groups either half started.
TEST(GroupOnBothCoresSums, MatchTheHandCount) {
  const testing::TempFolder scratch;
  const std::string& folder = scratch.path();
  std::string text = "k;v\r\n";
  // 40,000 rows of "a;1", then 40,000 alternating "b;2" and "a;3".
  for (int i = 0; i < 40000; ++i) text += "a;1\r\n";
  for (int i = 0; i < 40000; ++i) text += i % 2 ? "a;3\r\n" : "b;2\r\n";
  std::ofstream(folder + "t.txt", std::ios::binary) << text;
  TvelSQL engine;
  const int result =
      engine.Execute("CONNECT TO '" + folder +
                     "'; SELECT k, sum(v), count(v) AS n, avg(v) AS m FROM t GROUP BY k");
  ASSERT_GT(result, 0) << TvelSQL::ErrorText();
  EXPECT_EQ(engine.both_cores_groupings(), 1);
  const TvelRecordSet* set = engine.RecordSet(result);
  ASSERT_EQ(set->RecordCount(), 2);
  // a: 40,000 × 1 + 20,000 × 3 = 100,000 over 60,000 rows; b: 20,000 × 2 = 40,000.
  EXPECT_EQ(set->RecordText(0), "a;100000;60000;1.66666666666667");
  EXPECT_EQ(set->RecordText(1), "b;40000;20000;2");
}

// A condition comparing a column with a number, and outputs that are plain columns, are read
// straight from the rows, each row's number read once for the condition and the sums: random
// queries of that form and of others over a table of every kind of number text must give what
// the plain pass on one thread gives, failures included, with the point or the comma as the
// decimal separator.
TEST(GroupOnBothCoresDirect, RandomQueriesGiveWhatOneThreadGives) {
  const testing::TempFolder scratch;
  const std::string& folder = scratch.path();
  std::mt19937 random(17);
  // Texts the regional reading and the point reading take differently ("1,000" and "2.500" are
  // thousands the regional way, and 0 or 2.5 the point way), long and exponent forms, blanks and
  // signs; "abc" (in u only) fails any comparison. p.txt holds them with the point as decimal
  // separator, c.txt with the comma.
  const char* const odd[] = {"1,000", "2.500", " 7 ",   "+3.5", "-0.25", "1e3", "12345678901234567",
                             "0.1",   "10",    "10.00", "-10",  "0"};
  std::string point = "id;k;v;w;n;u\r\n";
  std::string comma = point;
  for (int i = 1; i <= kRows; ++i) {
    std::string line[2];  // the row with the point, and with the comma
    auto number = [&] {
      std::string text[2];
      if (random() % 8 == 0) {
        text[0] = text[1] = odd[random() % std::size(odd)];
      } else {
        const std::string whole = (random() % 5 == 0 ? "-" : "") + std::to_string(random() % 2000);
        const std::string fraction = std::to_string(random() % 100);
        text[0] = whole + "." + fraction;
        text[1] = whole + "," + fraction;
      }
      for (int d = 0; d < 2; ++d) line[d] += ";" + text[d];
    };
    const std::string k = ";k" + std::to_string(random() % 25);
    const std::string w = random() % 3 ? ";x" : ";y";
    for (int d = 0; d < 2; ++d) line[d] = std::to_string(i) + k;
    number();
    for (int d = 0; d < 2; ++d) line[d] += w;
    number();
    if (i == kRows - 100) {
      for (int d = 0; d < 2; ++d) line[d] += ";abc";
    } else {
      number();
    }
    point += line[0] + "\r\n";
    comma += line[1] + "\r\n";
  }
  std::ofstream(folder + "p.txt", std::ios::binary) << point;
  std::ofstream(folder + "c.txt", std::ios::binary) << comma;

  const char* const compares[] = {"=", ">", "<>", ">=", "<", "<="};
  // Numbers the table holds as such too ("10", "10.00", "0"), so that some rows compare equal
  // ("-10" would be a minus before 10, which runs the expressions).
  const char* const constants[] = {"10", "0"};
  const char* const keys[] = {"k", "w", "k, w", "w, k"};
  // Plain columns each (computed ones run the expressions, as the cases above check).
  const char* const aggregates[] = {"sum(v)",    "sum(n)",    "avg(n)",
                                    "count(id)", "stddev(v)", "avg(u)"};
  // Every comparison once, the column first and the number first by turns (the number first
  // with >, >= and <=, which turn round); last a comparison inside an "and", which runs the
  // expressions, of a column that holds a text that is no number.
  const char* const columns[] = {"v", "v", "n", "n", "id", "id", "u"};
  for (size_t q = 0; q < std::size(columns); ++q) {
    const std::string key = keys[random() % std::size(keys)];
    std::string list = key;
    for (int a = 0, n = 1 + static_cast<int>(random() % 3); a < n; ++a)
      list += std::string(", ") + aggregates[random() % std::size(aggregates)] + " AS a" +
              std::to_string(a);
    const std::string column = columns[q];
    const std::string constant = constants[random() % std::size(constants)];
    const std::string compare = compares[q % std::size(compares)];
    std::string where = column + " " + compare + " " + constant;
    if (q % 2 == 1) where = constant + " " + compare + " " + column;
    if (column == "u") where += " AND id > 5";
    // The point and the comma as decimal separator by turns of two.
    const char decimal = q / 2 % 2 == 0 ? '.' : ',';
    const std::string query = "SELECT " + list + " FROM " + (decimal == '.' ? "p" : "c") +
                              " WHERE " + where + " GROUP BY " + key;
    TvelSQL one;
    one.set_both_cores(false);
    TvelSQL both;
    const char thousands = ThousandSeparator();
    SetDecimalSeparator(decimal);
    SetThousandSeparator(decimal == '.' ? ',' : '.');
    const std::string expected = RunIn(one, folder, query);
    const std::string got = RunIn(both, folder, query);
    SetDecimalSeparator('.');
    SetThousandSeparator(thousands);
    EXPECT_EQ(got, expected) << query;
    // Only a comparison of u, which holds a text that is no number, may fail.
    if (column != "u") {
      EXPECT_NE(expected.rfind("error", 0), 0u) << query << ": " << expected;
      EXPECT_EQ(both.both_cores_groupings(), 1) << query;
    }
  }
}

// Numbers of whole hundredths, positive and negative, many equal, some no numbers at all (0):
// the records must come in the order std::stable_sort gives, either way round.
TEST(BigTableSort, WholeHundredthsSortAsAStableSortDoes) {
  const testing::TempFolder scratch;
  const std::string& folder = scratch.path();
  std::mt19937 random(9);
  const int rows = 80000;
  std::vector<std::pair<double, int>> expected;
  std::string text = "id;v\r\n";
  for (int i = 0; i < rows; ++i) {
    const int cents = static_cast<int>(random() % 4000000) - 2000000;
    std::string v;
    double number;
    if (i % 97 == 0) {
      v = "none";
      number = 0;
    } else if (i % 5 == 0) {
      v = std::to_string(cents / 100);  // many equal whole numbers
      number = cents / 100;
    } else {
      v = (cents < 0 ? "-" : "") + std::to_string(std::abs(cents) / 100) + "." +
          std::to_string(std::abs(cents) % 100 / 10) + std::to_string(std::abs(cents) % 10);
      number = cents / 100.0;
    }
    expected.emplace_back(number, i);
    text += std::to_string(i) + ";" + v + "\r\n";
  }
  std::ofstream(folder + "t.txt", std::ios::binary) << text;
  for (bool descending : {false, true}) {
    std::vector<std::pair<double, int>> order = expected;
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
      return descending ? a.first > b.first : a.first < b.first;
    });
    TvelSQL engine;
    const int result =
        engine.Execute("CONNECT TO '" + folder + "'; SELECT id, v FROM t ORDER BY #v" +
                       (descending ? " desc" : ""));
    ASSERT_GT(result, 0) << TvelSQL::ErrorText();
    const TvelRecordSet* set = engine.RecordSet(result);
    ASSERT_EQ(set->RecordCount(), rows);
    for (int r = 0; r < rows; ++r) {
      ASSERT_EQ(set->Value(r, 0), std::to_string(order[static_cast<size_t>(r)].second)) << r;
    }
  }
}

}  // namespace
}  // namespace vexlode
