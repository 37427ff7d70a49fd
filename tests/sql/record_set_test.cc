#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>

#include "sql/tvel_record_set.h"
#include "sql/tvel_sql.h"
#include "util/error.h"

namespace vexlode {
namespace {

TEST(TvelRecordSetTest, ColumnsAndRecords) {
  TvelRecordSet set("t");
  ASSERT_TRUE(set.LoadFromText("Amount;amount;x\r\n1;2;3\r\n4;5\r\n"));
  EXPECT_EQ(set.ColumnIndex("AMOUNT"), 0);  // the first match counts
  EXPECT_EQ(set.QualifiedColumnNamesText(), "t.Amount;t.amount;t.x");
  EXPECT_FALSE(set.modified());
  try {
    set.Value(1, 2);
    FAIL() << "a short record must not read past its values";
  } catch (const VexlodeError& error) {
    EXPECT_STREQ(error.what(), "fieldcount:2");
  }
  EXPECT_FALSE(set.AddColumn("X", "d"));
  EXPECT_TRUE(set.AddColumn("y", "d"));
  EXPECT_EQ(set.RecordText(0), "1;2;3;d");
  EXPECT_EQ(set.RecordText(1), "4;5;d");  // appended at the end of the short record
  EXPECT_TRUE(set.DropColumn("amount"));  // the first match, Amount
  EXPECT_FALSE(set.DropColumn("nosuch"));
  EXPECT_EQ(set.ColumnNamesText(), "amount;x;y");
  EXPECT_EQ(set.RecordText(0), "2;3;d");
  set.DeleteRecord(7);
  set.DeleteRecord(0);
  EXPECT_EQ(set.RecordCount(), 1);
  EXPECT_TRUE(set.modified());
  EXPECT_EQ(set.FileText(), "amount;x;y\r\n5;d\r\n");
}

TEST(TvelRecordSetTest, ReadingFiles) {
  TvelRecordSet set;
  EXPECT_FALSE(set.LoadFromText(""));
  EXPECT_FALSE(set.LoadFromText(std::string("\0a;b", 4)));
  EXPECT_TRUE(set.LoadFromText("\r\n"));
  EXPECT_EQ(set.ColumnCount(), 0);
  ASSERT_TRUE(set.LoadFromText("a\nb\n"));
  EXPECT_EQ(set.RecordCount(), 1);  // a final line break starts no record
  ASSERT_TRUE(set.LoadFromText("a;b\r;\rx;y;z;"));
  EXPECT_EQ(set.RecordText(0), ";");
  EXPECT_EQ(set.ValueCount(1), 4);
  EXPECT_FALSE(set.LoadFromFile("/no/such/file.txt"));
}

// Values inside the base text are kept as places in it, the rest as views; both must read back
// the same, at every length and for a set that shares another set's text.
TEST(TvelRecordSetTest, PlacesInTheBaseTextAndValuesElsewhereReadTheSame) {
  const std::string huge(size_t{1} << 24, 'h');  // one longer than a place can say
  TvelRecordSet file("t");
  ASSERT_TRUE(file.LoadFromText("a;b;c\r\n;x;" + huge + "\r\n1;;2\n"));
  EXPECT_EQ(file.Value(0, 0), "");
  EXPECT_EQ(file.Value(0, 1), "x");
  EXPECT_EQ(file.Value(0, 2), huge);
  EXPECT_EQ(file.RecordText(1), "1;;2");
  uint64_t cell;
  EXPECT_TRUE(file.FileCell(0, 1, cell));
  EXPECT_FALSE(file.FileCell(0, 2, cell));  // too long for a place
  EXPECT_FALSE(file.FileCell(1, 3, cell));  // no such value

  TvelRecordSet result("r");
  result.ShareTextsOf(file);
  result.SetColumns({"b", "c"});  // a new structure drops the shared base with the records
  EXPECT_EQ(result.BaseFileText(), nullptr);
  result.ShareTextsOf(file);
  EXPECT_EQ(result.BaseFileText(), file.BaseFileText());
  const std::vector<char> borrowed = {1, 1};
  std::string_view row[] = {file.Value(1, 0), "computed"};
  result.AppendRecord(row, &borrowed);  // "computed" lies outside: kept as a view
  std::string_view second[] = {file.Value(0, 2), file.Value(0, 1)};
  result.AppendRecord(second, &borrowed);
  EXPECT_EQ(result.RecordText(0), "1;computed");
  EXPECT_EQ(result.Value(1, 0).size(), huge.size());
  EXPECT_TRUE(result.FileCell(0, 0, cell));
  EXPECT_FALSE(result.FileCell(0, 1, cell));
  result.SetValue(0, 0, "set");
  EXPECT_EQ(result.RecordText(0), "set;computed");

  const std::string table = "onetwo";
  TvelRecordSet named("n");
  named.SetColumns({"a"});
  named.UseBaseText(table);
  std::string_view inside[] = {std::string_view(table).substr(3)};
  named.AppendRecord(inside, &borrowed);
  EXPECT_EQ(named.Value(0, 0), "two");
  EXPECT_EQ(named.BaseFileText(), nullptr);  // the caller's text, not a file's
}

// Whole rows of a shared table are kept by row number, in order or listed; every later change
// of the records (reordering, deleting, handing the rows over) must see the same records.
TEST(TvelRecordSetTest, SharedWholeRowsKeepTheirRecordsThroughEveryChange) {
  TvelRecordSet file("t");
  ASSERT_TRUE(file.LoadFromText("a;b\r\n1;x\r\n2;y\r\n3;z\r\n4;w\r\n"));
  auto dump = [](const TvelRecordSet& set) {
    std::string out;
    for (int r = 0; r < set.RecordCount(); ++r) out += set.RecordText(r) + "|";
    return out;
  };
  TvelRecordSet picked("p");
  picked.SetColumns({"a", "b"});
  picked.ShareValuesOf(file);
  for (int r : {0, 1, 3, 2}) picked.AppendSharedRecord(file, r, 2);
  EXPECT_EQ(dump(picked), "1;x|2;y|4;w|3;z|");
  picked.Permute({3, 1, 0, 2});
  EXPECT_EQ(dump(picked), "3;z|2;y|1;x|4;w|");
  EXPECT_TRUE(picked.TakeRowsInOrder().empty());  // the file still shares the values

  TvelRecordSet trimmed("d");
  trimmed.SetColumns({"a", "b"});
  trimmed.ShareValuesOf(file);
  for (int r : {3, 0, 2}) trimmed.AppendSharedRecord(file, r, 2);
  trimmed.DeleteRecord(1);
  EXPECT_EQ(dump(trimmed), "4;w|3;z|");
  trimmed.AppendSharedRecord(file, 1, 1);  // part of a record: kept as a record of its own
  EXPECT_EQ(dump(trimmed), "4;w|3;z|2|");

  file.ClearRecords();
  trimmed.ClearRecords();
  EXPECT_EQ(dump(picked), "3;z|2;y|1;x|4;w|");
  const std::vector<uint64_t> cells = picked.TakeRowsInOrder();
  ASSERT_EQ(cells.size(), 8u);
  std::string rows;
  const std::string_view text = picked.BaseFileText()->view();
  for (uint64_t cell : cells) rows += text.substr(cell >> 24, cell & 0xffffff);
  EXPECT_EQ(rows, "3z2y1x4w");
  EXPECT_EQ(picked.RecordCount(), 0);
}

// Handing sorted rows over reorders them in place along the cycles of the order, several walks
// at a time: every kind of order must come out whole.
TEST(TvelRecordSetTest, RowsHandedOverInAnyOrderComeOutWhole) {
  constexpr uint32_t kRows = 1000;
  std::string text = "n;twice\r\n";
  for (uint32_t r = 0; r < kRows; ++r) text += std::to_string(r) + ";" + std::to_string(2 * r) + "\r\n";
  std::vector<uint32_t> identity(kRows);
  std::iota(identity.begin(), identity.end(), 0u);
  std::vector<std::vector<uint32_t>> orders;
  orders.push_back(identity);
  std::reverse(orders.back().begin(), orders.back().end());  // cycles of two
  orders.push_back(identity);
  std::rotate(orders.back().begin(), orders.back().begin() + 1, orders.back().end());  // one cycle
  orders.push_back(identity);
  std::shuffle(orders.back().begin(), orders.back().end(), std::mt19937(7));
  orders.push_back(identity);
  std::swap(orders.back()[3], orders.back()[900]);  // one swap, every other row in place
  for (const std::vector<uint32_t>& order : orders) {
    TvelRecordSet file("t");
    ASSERT_TRUE(file.LoadFromText(text));
    TvelRecordSet sorted("s");
    sorted.SetColumns({"n", "twice"});
    sorted.ShareValuesOf(file);
    for (int r = 0; r < static_cast<int>(kRows); ++r) sorted.AppendSharedRecord(file, r, 2);
    sorted.Permute(order);
    file.ClearRecords();
    const std::string_view base = sorted.BaseFileText()->view();
    const std::vector<uint64_t> cells = sorted.TakeRowsInOrder();
    ASSERT_EQ(cells.size(), 2 * kRows);
    for (uint32_t i = 0; i < kRows; ++i) {
      ASSERT_EQ(base.substr(cells[2 * i] >> 24, cells[2 * i] & 0xffffff), std::to_string(order[i]));
      ASSERT_EQ(base.substr(cells[2 * i + 1] >> 24, cells[2 * i + 1] & 0xffffff),
                std::to_string(2 * order[i]));
    }
  }
}

TEST(TvelRecordSetTest, FilledFromCodeKeepsValuesIntact) {
  TvelRecordSet set("mem");
  set.SetColumns({"a", "b"});
  set.Reserve(3, 100);
  for (int i = 0; i < 3; ++i) set.AppendRecord({"x;\r\ny", std::to_string(i)});
  EXPECT_EQ(set.Value(2, 0), "x;\r\ny");
  EXPECT_EQ(set.Value(2, 1), "2");
}

TEST(TvelSQLRobustnessTest, OddInputsFailCleanly) {
  TvelSQL engine;
  engine.SupplyTable("t", [](TvelRecordSet& set) {
    set.SetColumns({"a", "b"});
    set.AppendRecord({"1", "x"});
    set.AppendRecord({"2"});
    return true;
  });
  std::string nested = "SELECT a FROM t WHERE a in (";
  for (int i = 0; i < 60; ++i) nested += "SELECT a FROM t WHERE a in (";
  nested += "1";
  for (int i = 0; i < 61; ++i) nested += ")";
  const std::string inputs[] = {
      "SELECT ((a FROM t",
      "SELECT a) FROM t WHERE (a = 1",
      "SELECT a FROM t WHERE a = 1)) or (",
      "SELECT 'a b', ) FROM t",
      "SELECT sum( FROM t",
      "SELECT a|b FROM t",
      std::string("SELECT a\0b FROM t", 17),
      "SELECT b FROM t",
      "SELECT a FROM t, t",
      "UPDATE t SET a = , b = 1",
      "INSERT INTO t VALUES (,,,)",
      "INSERT INTO t (a,,b) VALUES (1,2)",
      "DELETE FROM t WHERE b = 'x'",
      "ALTER TABLE t ADD COLUMN",
      "ORDER BY GROUP BY HAVING",
      "SELECT a FROM t ORDER BY",
      "SELECT a FROM t GROUP BY HAVING ORDER BY #",
      nested,
  };
  for (const std::string& input : inputs) {
    int result = engine.Execute(input);
    EXPECT_LE(result, engine.RecordSetCount()) << input;
  }
  std::mt19937 random(7);
  const std::string alphabet =
      "SELECT FROM WHERE t a b ( ) , ' = < > + - * / # in like and or 1 2.5;";
  for (int round = 0; round < 300; ++round) {
    std::string text;
    int length = static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    engine.Execute(text);
    engine.Execute("SELECT " + text + " FROM t WHERE " + text);
  }
}

}  // namespace
}  // namespace vexlode
