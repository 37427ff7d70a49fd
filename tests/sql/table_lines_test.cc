// A table file whose lines each hold one value per column is kept as the places of its lines, its
// values read from the text when asked for; any other file keeps a cell per value. Both must read,
// change and hand over exactly the same values: these tests compare the two on random tables.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "sql/tvel_record_set.h"
#include "sql/tvel_value.h"
#include "util/error.h"
#include "util/separators.h"

namespace vexlode {
namespace {

// A random table file of `width` columns whose every line holds `width` values, lines ended by
// CR LF, LF or a lone CR, values of any byte but the separator, line ends and NUL, empty ones too.
std::string RandomTable(std::mt19937& random, int width, int lines) {
  const std::string alphabet = "ab Z09.-,\t\"'\x80\xe9";
  const char* const ends[] = {"\r\n", "\n", "\r"};
  std::string text;
  for (int line = 0; line <= lines; ++line) {
    for (int c = 0; c < width; ++c) {
      if (c > 0) text += ';';
      const int length = static_cast<int>(random() % 6);
      for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
      // A column name; a line of one empty value would be an empty line, which holds none.
      if ((line == 0 || width == 1) && length == 0) text += 'h';
    }
    text += ends[random() % 3];
  }
  return text;
}

std::vector<uint64_t> AllCells(const TvelRecordSet& set, int records) {
  std::vector<uint64_t> cells;
  for (int r = 0; r < records; ++r) {
    for (int c = 0; c < set.ValueCount(r); ++c) {
      uint64_t cell = 0;
      EXPECT_TRUE(set.FileCell(r, c, cell));
      cells.push_back(cell);
    }
  }
  return cells;
}

// `lines` reads the text as places of lines; `cells` reads the same text with an empty line
// after it (whatever the last line's end), which makes it keep a cell per value, then drops that
// line's record.
struct Pair {
  TvelRecordSet lines;
  TvelRecordSet cells;
  int records = 0;
};

void Load(Pair& pair, const std::string& text) {
  ASSERT_TRUE(pair.lines.LoadFromText(text));
  ASSERT_TRUE(pair.cells.LoadFromText(text + "\r\n"));
  pair.records = pair.lines.RecordCount();
  ASSERT_EQ(pair.cells.RecordCount(), pair.records + 1);
  ASSERT_EQ(pair.cells.ValueCount(pair.records), 0);
}

TEST(TableLinesTest, LinesReadAndChangeAsCellsDo) {
  std::mt19937 random(7);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int width = 1 + static_cast<int>(random() % 5);
    Pair pair;
    ASSERT_NO_FATAL_FAILURE(
        Load(pair, RandomTable(random, width, 1 + static_cast<int>(random() % 40))));
    TvelRecordSet& lines = pair.lines;
    TvelRecordSet& cells = pair.cells;
    ASSERT_EQ(lines.ColumnNames(), cells.ColumnNames());
    // The same places in the same text, read in any order.
    EXPECT_EQ(AllCells(lines, pair.records), AllCells(cells, pair.records));
    for (int i = 0; i < 50; ++i) {
      const int r = static_cast<int>(random() % static_cast<unsigned>(pair.records));
      const int c = static_cast<int>(random() % static_cast<unsigned>(width));
      ASSERT_EQ(lines.Value(r, c), cells.Value(r, c));
      ASSERT_EQ(lines.ValueConcurrently(r, c), cells.Value(r, c));
    }
    EXPECT_THROW(lines.Value(0, width), VexlodeError);
    EXPECT_THROW(lines.ValueConcurrently(0, width), VexlodeError);
    cells.DeleteRecord(pair.records);
    EXPECT_EQ(lines.FileText(), cells.FileText());

    // Every change gives the same table.
    for (int step = 0; step < 6; ++step) {
      const int count = lines.RecordCount();
      switch (random() % 6) {
        case 0:
          if (count > 0) {
            const int r = static_cast<int>(random() % static_cast<unsigned>(count));
            lines.SetValue(r, 0, "set");
            cells.SetValue(r, 0, "set");
          }
          break;
        case 1:
          lines.AddColumn("added" + std::to_string(step), "x");
          cells.AddColumn("added" + std::to_string(step), "x");
          break;
        case 2:
          if (lines.ColumnCount() > 1) {
            lines.DropColumn(lines.ColumnName(0));
            cells.DropColumn(cells.ColumnName(0));
          }
          break;
        case 3:
          if (count > 1) {
            lines.DeleteRecord(count / 2);
            cells.DeleteRecord(count / 2);
          }
          break;
        case 4: {
          std::vector<uint32_t> order(static_cast<size_t>(count));
          std::iota(order.begin(), order.end(), 0u);
          std::shuffle(order.begin(), order.end(), random);
          lines.Permute(order);
          cells.Permute(order);
          break;
        }
        default: {
          std::vector<std::string_view> row(static_cast<size_t>(lines.ColumnCount()), "new");
          lines.AppendRecord(row);
          cells.AppendRecord(row);
          break;
        }
      }
      ASSERT_EQ(lines.FileText(), cells.FileText());
    }
  }
}

// Whole rows handed over in record order: reordered, or chosen (some twice, some not at all) by a
// select that shares the table's values.
TEST(TableLinesTest, RowsHandedOverAsCellsHandThem) {
  std::mt19937 random(11);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int width = 1 + static_cast<int>(random() % 4);
    Pair pair;
    ASSERT_NO_FATAL_FAILURE(
        Load(pair, RandomTable(random, width, 1 + static_cast<int>(random() % 60))));
    const int n = pair.records;
    pair.cells.DeleteRecord(n);
    std::vector<uint64_t> expected;
    if (round % 2 == 0) {
      std::vector<uint32_t> order(static_cast<size_t>(n));
      std::iota(order.begin(), order.end(), 0u);
      std::shuffle(order.begin(), order.end(), random);
      pair.lines.Permute(order);
      pair.cells.Permute(order);
      expected = AllCells(pair.cells, n);
      EXPECT_EQ(pair.lines.TakeRowsInOrder(), expected);
      EXPECT_EQ(pair.cells.TakeRowsInOrder(), expected);
    } else {
      TvelRecordSet chosen("r");
      chosen.SetColumns(pair.lines.ColumnNames());
      chosen.ShareValuesOf(pair.lines);
      std::string expected_text = pair.lines.ColumnNamesText() + "\r\n";
      for (int i = 0; i < n + 3; ++i) {
        const int r = static_cast<int>(random() % static_cast<unsigned>(n));
        chosen.AppendSharedRecord(pair.lines, r, static_cast<uint32_t>(width));
        const std::vector<uint64_t> row = AllCells(pair.cells, r + 1);
        expected.insert(expected.end(), row.end() - width, row.end());
        expected_text += pair.cells.RecordText(r) + "\r\n";
      }
      EXPECT_EQ(chosen.FileText(), expected_text);
      pair.lines.ClearRecords();  // the table goes first, as the pipeline lets it
      EXPECT_EQ(chosen.TakeRowsInOrder(), expected);
    }
  }
}

TEST(TableLinesTest, OtherFilesKeepACellPerValue) {
  // A short line, an empty one, a value longer than a place can say: read as before.
  TvelRecordSet set;
  ASSERT_TRUE(set.LoadFromText("a;b\r\n1;2\r\n3\r\n"));
  EXPECT_EQ(set.ValueCount(1), 1);
  EXPECT_THROW(set.ValueConcurrently(1, 1), VexlodeError);
  ASSERT_TRUE(set.LoadFromText("a;b\r\n1;2\r\n\r\n5;6\r\n"));
  EXPECT_EQ(set.RecordCount(), 3);
  EXPECT_EQ(set.ValueCount(1), 0);
  const std::string huge(size_t{1} << 24, 'h');
  ASSERT_TRUE(set.LoadFromText("a\r\n" + huge + "\r\nb\r\n"));
  EXPECT_EQ(set.Value(0, 0), huge);
  EXPECT_EQ(set.ValueConcurrently(0, 0), huge);
  EXPECT_EQ(set.Value(1, 0), "b");
}

// A text big enough to be read on both cores: the halves meet at a line start whatever the line
// ends around the middle are.
TEST(TableLinesTest, BigTableReadOnBothCoresIsWhole) {
  for (const char* end : {"\r\n", "\n", "\r"}) {
    std::string text = "id;name\r\n";
    const int rows = 50000;
    const std::string pad(90, 'p');  // long lines: few of them make a big text
    for (int i = 0; i < rows; ++i) {
      text += std::to_string(i);
      text += ";n";
      text += pad;
      text += std::to_string(i % 7);
      text += end;
    }
    TvelRecordSet set;
    ASSERT_TRUE(set.LoadFromText(text));
    ASSERT_EQ(set.RecordCount(), rows);
    for (int i : {0, 1, rows / 2 - 1, rows / 2, rows / 2 + 1, rows - 1}) {
      EXPECT_EQ(set.Value(i, 0), std::to_string(i));
      EXPECT_EQ(set.Value(i, 1), "n" + pad + std::to_string(i % 7));
    }
    // One short line in the back half makes the whole file one of cells.
    text += "x\r\n";
    ASSERT_TRUE(set.LoadFromText(text));
    EXPECT_EQ(set.RecordCount(), rows + 1);
    EXPECT_EQ(set.ValueCount(rows), 1);
    EXPECT_EQ(set.Value(rows - 1, 1), "n" + pad + std::to_string((rows - 1) % 7));
  }
}

// A table file is read where the system's file cache holds it: the same values as its text read
// into memory, up to a NUL byte as there, and its text handed over whole.
TEST(TableLinesTest, MappedFileReadsAsItsText) {
  char pattern[] = "/tmp/vexlode-lines-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  for (const std::string& text :
       {std::string("a;b\r\n1;2\r\n3;4\r\n"), std::string("a;b\r\n1;2\r\n3") + '\0' + "x;y\r\n",
        std::string("a;b\r\n1;2\r\n3\r\n")}) {
    std::ofstream(folder + "/t.txt", std::ios::binary) << text;
    TvelRecordSet mapped;
    TvelRecordSet read;
    ASSERT_TRUE(mapped.LoadFromFile(folder + "/t.txt"));
    ASSERT_TRUE(read.LoadFromText(text));
    EXPECT_EQ(mapped.FileText(), read.FileText());
    ASSERT_NE(mapped.BaseFileText(), nullptr);
    EXPECT_EQ(mapped.BaseFileText()->Take(), text.substr(0, text.find('\0')));
  }
  std::filesystem::remove_all(folder);
}

// Short number texts are read by a quick path; every text must read as from_chars reads it.
TEST(NumberTextTest, ReadsAsFromChars) {
  std::mt19937 random(3);
  const std::string junk = "0123456789.-+e ,x";
  auto expected = [](std::string_view text, double& number) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    std::string plain(text);
    if (!plain.empty() && plain[0] == '+') {
      plain.erase(0, 1);
      if (!plain.empty() && plain[0] == '-') return false;  // one sign only
    }
    // from_chars takes ".5" and "5." as numbers; so does the engine.
    auto result = std::from_chars(plain.data(), plain.data() + plain.size(), number);
    return result.ec == std::errc() && result.ptr == plain.data() + plain.size() &&
           std::isfinite(number) && plain.find_first_of("infa") == std::string::npos;
  };
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    if (i % 2 == 0) {
      // Numbers of the usual shape, up to 18 digits, around the quick path's limit.
      if (random() % 3 == 0) text += random() % 2 ? '-' : '+';
      const int whole = static_cast<int>(random() % 10);
      for (int d = 0; d < whole; ++d) text += static_cast<char>('0' + random() % 10);
      if (random() % 2) {
        text += '.';
        const int decimals = static_cast<int>(random() % 10);
        for (int d = 0; d < decimals; ++d) text += static_cast<char>('0' + random() % 10);
      }
    } else {
      const int length = static_cast<int>(random() % 8);
      for (int d = 0; d < length; ++d) text += junk[random() % junk.size()];
    }
    double want = 0;
    double got = 0;
    const bool parsed = ParsePointNumber(text, got);
    ASSERT_EQ(parsed, expected(text, want)) << "'" << text << "'";
    if (parsed) {
      ASSERT_EQ(got, want) << "'" << text << "'";
      ASSERT_EQ(std::signbit(got), std::signbit(want)) << "'" << text << "'";
    }
  }
  double number = 0;
  EXPECT_TRUE(ParsePointNumber("-0", number));
  EXPECT_TRUE(std::signbit(number));
  EXPECT_TRUE(ParsePointNumber(" 0.1 ", number));
  EXPECT_EQ(number, 0.1);
  EXPECT_TRUE(ParsePointNumber("123456789012.345", number));
  EXPECT_EQ(number, 123456789012.345);
  EXPECT_TRUE(ParsePointNumber("9007199254740993", number));  // 16 digits: from_chars' rounding
  EXPECT_EQ(number, 9007199254740992.0);
  const char decimal = DecimalSeparator();
  SetDecimalSeparator(',');
  EXPECT_TRUE(ParseRegionalNumber("12,5", number));
  EXPECT_EQ(number, 12.5);
  SetDecimalSeparator(decimal);
}

}  // namespace
}  // namespace vexlode
