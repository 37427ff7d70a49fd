/*
 * Tests AnalyzeInput, which reads the workspace's input lines through the project's traps and
 * fields into the data table, along with TrapTest, RequestStopAnalyze and the run state that
 * scripts see. The AnalyzeTest fixture writes traps and fields straight into ws_.project, sets the
 * text on ws_.input, runs the analysis and reads the table back one column at a time.
 * RecordingInterface keeps every status, message and call the run makes, and its hooks let a test
 * act at an exact point, such as requesting a stop. FakeScripts answers script calls through
 * registered lambdas. Several tests check that reading the input in parts leaves exactly what
 * reading it whole leaves.
 */
#include "extract/analyze.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "extract/trap_pattern.h"
#include "project/workspace.h"
#include "table/data_table.h"
#include "util/error.h"
#include "util/separators.h"

namespace vexlode {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A single pattern byte; the invoice trap repeats it four times so that it accepts the four digits
// after "INV-".
const std::string kNum(1, '\xD1');

// Records what a run reports so tests can assert on it afterwards. Ask always answers No, so no
// run waits on a person. The std::function hooks run after each matching call when they are set.
class RecordingInterface : public UserInterface {
 public:
  void ShowStatus(std::string_view text) override {
    statuses.emplace_back(text);
    if (on_status) on_status();
  }
  void ProcessEvents() override {
    ++events;
    if (on_events) on_events();
  }
  void KeepAnswering() override {
    // Keeps the calling thread's id so a test can check that KeepAnswering only ever comes from
    // the thread that started the run.
    answered_on.push_back(std::this_thread::get_id());
    if (on_answering) on_answering();
  }
  // Only kError messages go to errors; every other kind goes to infos.
  void ShowMessage(MessageKind kind, const std::string& text) override {
    (kind == MessageKind::kError ? errors : infos).push_back(text);
  }
  Answer Ask(const std::string&) override { return Answer::kNo; }

  std::vector<std::string> statuses;
  std::vector<std::string> errors;
  std::vector<std::string> infos;
  int events = 0;
  std::function<void()> on_events;
  std::vector<std::thread::id> answered_on;  // the threads KeepAnswering was called on
  std::function<void()> on_answering;
  std::function<void()> on_status;
};

// Logs every routine name in call order. A name with no registered routine returns the value
// unchanged, so Init and Shut names such as "Start" need no lambda. begun and ended let tests
// check that each run calls BeginRun and EndRun once, including runs that fail.
class FakeScripts : public ScriptRunner {
 public:
  using Routine = std::function<std::string(const std::string& value, int field, int trap)>;
  std::string RunScriptRoutine(const std::string& name, const std::string& value, int field,
                               int trap) override {
    calls.push_back(name);
    auto it = routines.find(name);
    return it == routines.end() ? value : it->second(value, field, trap);
  }
  void BeginRun() override { ++begun; }
  void EndRun() override { ++ended; }

  std::map<std::string, Routine> routines;
  std::vector<std::string> calls;
  int begun = 0;
  int ended = 0;
};

class AnalyzeTest : public ::testing::Test {
 protected:
  // Fixes the global separators so that values like "1,234.50" parse the same whatever an earlier
  // test left. ws_.ui is wired to ui_ so the run reports into the recorder.
  void SetUp() override {
    SetDecimalSeparator('.');
    SetThousandSeparator(',');
    ws_.ui = &ui_;
  }

  // Takes the next slot of the fixed Traps array and resets it to a default TTrap before filling
  // it. The returned reference points into ws_.project, so it is only valid until the project is
  // replaced. CaseCompare false makes the pattern match regardless of case; "id" matches "ID" in
  // the token test.
  TTrap& AddTrap(const std::string& name, const std::string& pattern, int kind = kDetail,
                 bool new_record = true, int level = 0) {
    TTrap& trap = ws_.project.Traps[static_cast<size_t>(ws_.project.TrapCount++)];
    trap = TTrap();
    trap.TrapName = name;
    trap.Pattern = pattern;
    trap.Kind = kind;
    trap.NewRecord = new_record;
    trap.Level = level;
    trap.CaseCompare = false;
    return trap;
  }

  // Start is a column, or a token number once Delimiters is set. Line counts from the first line
  // of a match, and trap.TrapLine says which of those lines the pattern is on.
  static TField& AddField(TTrap& trap, const std::string& name, int start, int length = 0,
                          int line = 0) {
    TField& field = trap.Fields[static_cast<size_t>(trap.FieldCount++)];
    field = TField();
    field.FieldName = name;
    field.Start = start;
    field.Length = length;
    field.Line = line;
    return field;
  }

  // Only the input text is replaced. The project, and the fields' header and footer values, carry
  // over from the previous run, so a second call in one test reads the same traps.
  bool Analyze(const std::string& text, AnalyzeOptions options = {}) {
    ws_.input.SetText(text);
    return AnalyzeInput(ws_, options);
  }

  // A column that does not exist fails the test and gives an empty list, so a later ElementsAre
  // reports the mismatch instead of crashing.
  std::vector<std::string> Column(const std::string& name) const {
    std::vector<std::string> values;
    const int column = ws_.table.FindColumn(name);
    EXPECT_GE(column, 0) << name;
    if (column < 0) return values;
    for (size_t row = 0; row < ws_.table.RowCount(); ++row) {
      values.emplace_back(ws_.table.Value(row, column));
    }
    return values;
  }

  std::vector<std::string> ColumnNames() const {
    std::vector<std::string> names;
    for (const auto& column : ws_.table.Columns()) names.push_back(column.name);
    return names;
  }

  Workspace ws_;
  RecordingInterface ui_;
};

// A small invoice listing as the example project reads it: page headings that no trap wants,
// customer header lines, detail lines and a relative footer total.
const char kInvoiceReport[] =
    "ACME WHOLESALE                                   PAGE   1\r\n"
    "INVOICE LISTING\r\n"
    "Customer: 1001  Bright Lights Ltd\r\n"
    "  INV-0001  2024-01-05  Lamps           1,234.50\r\n"
    "  INV-0002  2024-01-09  Cables             99.00\r\n"
    "Customer: 1002  Corner Shop\r\n"
    "  INV-0003  2024-02-11  Batteries          15.25\r\n"
    "                        TOTAL    1,348.75\r\n";

TEST_F(AnalyzeTest, InvoiceReportBecomesOneRecordPerInvoice) {
  // A header trap with NewRecord false opens no record; its field values are copied into the
  // records that follow it.
  TTrap& customer = AddTrap("Customer", "Customer: ", kHeader, false);
  AddField(customer, "CustNo", 10, 4);
  // Trim 3 strips both ends, so the padded 30-column cut becomes "Bright Lights Ltd".
  AddField(customer, "CustName", 16, 30).Trim = 3;
  TTrap& invoice = AddTrap("Invoice", "  INV-" + kNum + kNum + kNum + kNum);
  AddField(invoice, "Invoice", 2, 8);
  AddField(invoice, "Date", 12, 10);
  AddField(invoice, "Item", 24, 16).Trim = 3;
  // The numeric field reads "1,234.50" with the thousands separator and formats it as "1234.50".
  TField& amount = AddField(invoice, "Amount", 40, 8);
  amount.Numeric = true;
  amount.NumFormat = "1.2f";
  // The footer is relative, so Start counts from where TOTAL is found. In "TOTAL    1,348.75", 5
  // columns on and 12 long gives "    1,348.75", which formats to "1348.75".
  TTrap& total = AddTrap("Total", "TOTAL", kFooter, false);
  total.RelativePos = true;
  TField& total_field = AddField(total, "Total", 5, 12);
  total_field.Numeric = true;
  total_field.NumFormat = "1.2f";

  ASSERT_TRUE(Analyze(kInvoiceReport));
  // Header fields come first, then footer fields, then detail fields, each in trap order. The two
  // page-heading lines match no trap and add no rows.
  EXPECT_THAT(ColumnNames(),
              ElementsAre("CustNo", "CustName", "Total", "Invoice", "Date", "Item", "Amount"));
  EXPECT_THAT(Column("CustNo"), ElementsAre("1001", "1001", "1002"));
  EXPECT_THAT(Column("CustName"),
              ElementsAre("Bright Lights Ltd", "Bright Lights Ltd", "Corner Shop"));
  EXPECT_THAT(Column("Invoice"), ElementsAre("INV-0001", "INV-0002", "INV-0003"));
  EXPECT_THAT(Column("Item"), ElementsAre("Lamps", "Cables", "Batteries"));
  EXPECT_THAT(Column("Amount"), ElementsAre("1234.50", "99.00", "15.25"));
  EXPECT_THAT(Column("Total"), ElementsAre("", "", "1348.75"));
  // After a successful run the analyzing flag is cleared, the project is marked unsaved, run_state
  // is reset and the status line is left blank.
  EXPECT_FALSE(ws_.analyzing);
  EXPECT_FALSE(ws_.project.Saved);
  EXPECT_EQ(ws_.run_state, nullptr);
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_EQ(ui_.statuses.back(), "");
}

// When no detail line matches, the run still writes one record, holding the header values and
// empty detail values.
TEST_F(AnalyzeTest, NothingMatchingGivesOneRecordWithTheHeaderValues) {
  TTrap& header = AddTrap("Head", "Customer: ", kHeader, false);
  AddField(header, "Customer", 10, 10);
  AddField(AddTrap("Detail", "never"), "Value", 0, 5);
  ASSERT_TRUE(Analyze("Customer: ACME\r\nnothing here\r\n"));
  EXPECT_THAT(Column("Customer"), ElementsAre("ACME"));
  EXPECT_THAT(Column("Value"), ElementsAre(""));

  // Empty input also gives one row, and the header value from the previous run does not carry into
  // it.
  ASSERT_TRUE(Analyze(""));  // an empty input too
  EXPECT_THAT(Column("Customer"), ElementsAre(""));
}

// Header values are copied when a record starts. "Customer: BETA" therefore changes only records
// opened after it, and "one" and "two" keep ACME.
TEST_F(AnalyzeTest, HeaderValuesReachOnlyTheRecordsStartedAfterThem) {
  AddField(AddTrap("Head", "Customer: ", kHeader, false), "Customer", 10, 10);
  AddField(AddTrap("Line", "item "), "Item", 5, 5);
  ASSERT_TRUE(Analyze("Customer: ACME\nitem one\nitem two\nCustomer: BETA\nitem three\n"));
  EXPECT_THAT(Column("Customer"), ElementsAre("ACME", "ACME", "BETA"));
  EXPECT_THAT(Column("Item"), ElementsAre("one", "two", "three"));
}

// A footer writes into the record that is open when it is read, which is the last one; earlier
// records keep an empty Sum.
TEST_F(AnalyzeTest, FooterWritesIntoTheLastRecord) {
  AddField(AddTrap("Line", "item "), "Item", 5, 5);
  AddField(AddTrap("Foot", "sum ", kFooter, false), "Sum", 4, 5);
  ASSERT_TRUE(Analyze("item a\nitem b\nsum 9\n"));
  EXPECT_THAT(Column("Item"), ElementsAre("a", "b"));
  EXPECT_THAT(Column("Sum"), ElementsAre("", "9"));
}

// A detail trap with NewRecord false and no fields matches its lines but adds nothing, so only the
// two item records exist.
TEST_F(AnalyzeTest, DetailTrapWithoutNewRecordAndFieldsStartsNoRecord) {
  AddField(AddTrap("Line", "item "), "Item", 5, 5);
  AddTrap("Noise", "noise", kDetail, false);
  ASSERT_TRUE(Analyze("noise\nitem a\nnoise\nnoise\nitem b\n"));
  EXPECT_THAT(Column("Item"), ElementsAre("a", "b"));
}

// Trace: "note x" comes before any record, so a record is opened for it; "item a" starts record 2
// and "note y" fills it; "item b" starts record 3, which gets no note.
TEST_F(AnalyzeTest, DetailTrapWithoutNewRecordFillsTheOpenRecord) {
  AddField(AddTrap("Line", "item "), "Item", 5, 5);
  AddField(AddTrap("Note", "note ", kDetail, false), "Note", 5, 5);
  ASSERT_TRUE(Analyze("note x\nitem a\nnote y\nitem b\n"));
  EXPECT_THAT(Column("Item"), ElementsAre("", "a", "b"));
  EXPECT_THAT(Column("Note"), ElementsAre("x", "y", ""));
}

// B is level 1 under level-0 A. Trace: A1 opens record 1, then B1 and B2 both write b, so the
// later B2 stays. A2 opens record 2 and B3 fills it.
TEST_F(AnalyzeTest, LevelResetRereadsTheLine) {
  AddField(AddTrap("A", "A", kDetail, true, 0), "a", 0, 3);
  AddField(AddTrap("B", "B", kDetail, false, 1), "b", 0, 3);
  ASSERT_TRUE(Analyze("A1\nB1\nB2\nA2\nB3\n"));
  EXPECT_THAT(Column("a"), ElementsAre("A1", "A2"));
  EXPECT_THAT(Column("b"), ElementsAre("B2", "B3"));
}

// A level-1 match with no level-0 line before it still opens a record, with empty a.
TEST_F(AnalyzeTest, ALevelOneLineBeforeAnyParentIsStillRead) {
  AddField(AddTrap("A", "A", kDetail, true, 0), "a", 0, 3);
  AddField(AddTrap("B", "B", kDetail, false, 1), "b", 0, 3);
  ASSERT_TRUE(Analyze("B0\nA1\nB1\n"));
  EXPECT_THAT(Column("a"), ElementsAre("", "A1"));
  EXPECT_THAT(Column("b"), ElementsAre("B0", "B1"));
}

// Field Second is read from the line after the match, and that line is used up. Record 1 takes
// "REC b2", and "REC c3" starts record 2, whose Second is "next".
TEST_F(AnalyzeTest, FieldsBelowTheTrapLineConsumeTheirLines) {
  TTrap& trap = AddTrap("Two", "REC");
  AddField(trap, "First", 4, 5);
  AddField(trap, "Second", 0, 7, 1);
  // "REC b2" on the second line of a match belongs to that match and starts no record itself.
  ASSERT_TRUE(Analyze("REC a1\nREC b2\nREC c3\nnext\n"));
  EXPECT_THAT(Column("First"), ElementsAre("a1", "c3"));
  EXPECT_THAT(Column("Second"), ElementsAre("REC b2", "next"));
}

TEST_F(AnalyzeTest, FieldAboveTheFirstLineIsEmpty) {
  TTrap& trap = AddTrap("T", "X");
  trap.TrapLine = 1;
  AddField(trap, "Above", 0, 5, 0);
  ASSERT_TRUE(Analyze("X1\nX2\n"));
  EXPECT_THAT(Column("Above"), ElementsAre("", "X1"));
}

// RelativePos makes Start count from the pattern's position. In "    TOTAL 250", TOTAL is at
// column 4, so Start 6 reads columns 10 to 12, which is "250".
TEST_F(AnalyzeTest, RelativeTrapShiftsItsFields) {
  TTrap& trap = AddTrap("T", "TOTAL");
  trap.RelativePos = true;
  AddField(trap, "Amount", 6, 3);
  ASSERT_TRUE(Analyze("TOTAL 100\n    TOTAL 250\n"));
  EXPECT_THAT(Column("Amount"), ElementsAre("100", "250"));
}

// A non-empty Delimiters turns on token mode, where token 1 is "ID" and Start 2 picks "a".
// NewRecord 1 on a field gives each following token a record of its own.
TEST_F(AnalyzeTest, TokenModeCreateNewRecordOptions) {
  ws_.project.Delimiters = " ";
  TTrap& trap = AddTrap("Id", "id");
  AddField(trap, "Value", 2).NewRecord = 1;
  ASSERT_TRUE(Analyze("ID a b c\n"));
  EXPECT_THAT(Column("Value"), ElementsAre("a", "b", "c", ""));

  // NewRecord 2 instead joins the token and every following one with commas into one value, and
  // Casing 1 makes it upper case.
  trap.Fields[0].NewRecord = 2;
  trap.Fields[0].Casing = 1;
  ASSERT_TRUE(Analyze("ID a b c\n"));
  EXPECT_THAT(Column("Value"), ElementsAre("A,B,C"));
}

// "row;;z" gives "z" as its second token, so adjacent delimiters leave no empty token between
// them. Token 9 does not exist and gives "". "other;q" does not match "row" and adds no record.
TEST_F(AnalyzeTest, TokenModeCutsTokens) {
  ws_.project.Delimiters = "#59";
  TTrap& trap = AddTrap("Row", "row");
  AddField(trap, "Second", 2);
  AddField(trap, "Missing", 9);
  ASSERT_TRUE(Analyze("row;x;y\nrow;;z\nother;q\n"));
  EXPECT_THAT(Column("Second"), ElementsAre("x", "z"));
  EXPECT_THAT(Column("Missing"), ElementsAre("", ""));
}

// on_status fires after each status text. The first text is the first progress point, so the stop
// requested there is seen at the next one.
TEST_F(AnalyzeTest, StopEndsTheRunAtTheNextProgressPointAndTheQueriesStillRun) {
  AddField(AddTrap("Line", "L"), "Line", 0, 10);
  std::string text;
  for (int i = 0; i < 10000; ++i) text += "L" + std::to_string(i) + "\n";
  ui_.on_status = [this] {
    // Pressed while the first lines run, after the first progress point.
    if (ui_.statuses.size() == 1) RequestStopAnalyze(ws_);
  };
  bool queried = false;
  ws_.query_stage = [&](Workspace&) { queried = true; };
  ASSERT_TRUE(Analyze(text));
  // The interval is 400: the stop is seen at the progress point before line 401 is read.
  EXPECT_EQ(ws_.table.RowCount(), 400u);
  // A stopped run still counts as a success and still runs query_stage.
  EXPECT_TRUE(queried);
  EXPECT_FALSE(ws_.analyzing);
}

// A big report is read in parts on several cores; what the run leaves must be exactly what
// reading it in one piece leaves, wherever the parts begin. Each case is read in one piece, then
// with a part beginning at every line, then with two parts at every pair of lines.
TEST_F(AnalyzeTest, ReadingInPartsGivesWhatReadingInOnePieceGives) {
  // Everything a run leaves: the table, every field's header and footer value, where it ended
  // and the errors shown.
  const auto result = [this] {
    std::string text;
    for (const std::string& name : ColumnNames()) text += name + "|";
    // Lists every row index in order so RowsAsText prints the whole table.
    std::vector<size_t> rows(ws_.table.RowCount());
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = i;
    text += "\n" + RowsAsText(ws_.table, rows);
    // Header and footer values stay on the fields after a run, so a part that left them
    // differently would show up here.
    for (int t = 0; t < ws_.project.TrapCount; ++t) {
      const TTrap& trap = ws_.project.Traps[static_cast<size_t>(t)];
      for (int f = 0; f < trap.FieldCount; ++f) {
        const TField& field = trap.Fields[static_cast<size_t>(f)];
        text += field.HeaderValue + "|" + field.FooterValue + "\n";
      }
    }
    text += "line " + std::to_string(ws_.current_line) + " level " +
            std::to_string(ws_.current_level);
    for (const std::string& error : ui_.errors) text += "\nerror " + error;
    return text;
  };

  struct Case {
    const char* name;
    std::function<void()> project;
    std::string text;
  };
  // Three pages, each with a page heading and two customers. Customer 0 has two invoices and
  // customer 1 has three, because invoice runs to customer + 1. Each customer ends with a TOTAL
  // line.
  std::string register_text;
  for (int page = 1; page <= 3; ++page) {
    register_text += "ACME WHOLESALE                                    PAGE " +
                     std::to_string(page) + "\n";
    for (int customer = 0; customer < 2; ++customer) {
      register_text += "Customer: 10" + std::to_string(page) + std::to_string(customer) +
                       "  Customer number " + std::to_string(page * 2 + customer) + "\n";
      for (int invoice = 0; invoice <= customer + 1; ++invoice) {
        register_text += "  INV-" + std::to_string(1000 + page * 10 + invoice) +
                         "              " + std::to_string(invoice * 1234 + page) + ".5\n";
      }
      register_text += "                TOTAL " + std::to_string(page * 999) + "\n";
    }
  }
  const std::vector<Case> cases = {
      {"register: page and customer headers, detail records, a footer total",
       [this] {
         AddField(AddTrap("Page", "ACME", kHeader, false), "Page", 55, 3);
         TTrap& customer = AddTrap("Customer", "Customer: ", kHeader, false);
         AddField(customer, "CustNo", 10, 4);
         AddField(customer, "CustName", 16, 20).Trim = 3;
         TTrap& invoice = AddTrap("Invoice", "  INV-");
         AddField(invoice, "Invoice", 2, 8);
         TField& amount = AddField(invoice, "Amount", 22, 12);
         amount.Numeric = true;
         amount.NumFormat = "1.2f";
         amount.Size = 6;  // some amounts are cut to the column
         TTrap& total = AddTrap("Total", "TOTAL", kFooter, false);
         total.RelativePos = true;
         TField& sum = AddField(total, "Total", 6, 8);
         sum.Numeric = true;
         sum.NumFormat = "1.2f";
       },
       register_text},
      {"records of two lines each",
       [this] {
         TTrap& trap = AddTrap("Two", "REC");
         AddField(trap, "First", 4, 5);
         AddField(trap, "Second", 0, 7, 1);
       },
       "REC a1\nREC b2\nREC c3\nnext\nREC d4\nx\nREC e5\nREC f6\nREC g7\n"},
      {"notes fill the open record, also before the first one",
       [this] {
         AddField(AddTrap("Line", "item "), "Item", 5, 5);
         AddField(AddTrap("Note", "note ", kDetail, false), "Note", 5, 5);
         AddTrap("Noise", "noise", kDetail, false);
       },
       "noise\nnote x\nnoise\nnote w\nitem a\nnote y\nitem b\nnoise\nnote z\nitem c\nnote v\n"},
      {"header and footer lines of the project, and a header trap",
       [this] {
         ws_.project.HeaderLines = 2;
         ws_.project.FooterLines = 2;
         AddField(AddTrap("Head", "H ", kHeader, false), "Head", 2, 5);
         AddField(AddTrap("Line", "L "), "Line", 2, 5);
         AddField(AddTrap("Foot", "F ", kFooter, false), "Foot", 2, 5);
       },
       "L top\nH one\nL a\nL b\nH two\nF f1\nL c\nL d\nH three\nL e\nF f2\nL end\n"},
      {"token mode, every further token a record",
       [this] {
         ws_.project.Delimiters = " ";
         AddField(AddTrap("Group", "group", kHeader, false), "Group", 2);
         AddField(AddTrap("Id", "id"), "Value", 2).NewRecord = 1;
       },
       "group g1\nid a b\nid c\ngroup g2\nid d e f\nid\nid g\n"},
      {"two header traps fill the same column",
       [this] {
         AddField(AddTrap("Customer", "C ", kHeader, false), "Name", 2, 5);
         AddField(AddTrap("Vendor", "V ", kHeader, false), "Name", 2, 5);
         AddField(AddTrap("Item", "I "), "Item", 2, 5);
       },
       "C c1\nI a\nV v1\nI b\nC c2\nI c\nI d\nV v2\nI e\nC c3\nI f\n"},
      {"nothing but headers",
       [this] {
         AddField(AddTrap("Head", "H ", kHeader, false), "Head", 2, 5);
         AddField(AddTrap("Line", "never"), "Line", 0, 5);
       },
       "H one\nH two\nx\nH three\ny\n"},
  };
  // Each case starts from a fresh TProject, because AddTrap only appends. The run read in one
  // piece gives the reference text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ws_.project = TProject();
    c.project();
    ASSERT_TRUE(Analyze(c.text));
    const std::string whole = result();
    // first and second run up to n, the line count, so a part may also start just past the last
    // line.
    const int64_t n = static_cast<int64_t>(ws_.input.size());
    for (int64_t first = 0; first <= n; ++first) {
      ASSERT_TRUE(Analyze(c.text, {.part_starts = {first}}));
      ASSERT_EQ(result(), whole) << "a part from line " << first;
      for (int64_t second = first + 1; second <= n; ++second) {
        ASSERT_TRUE(Analyze(c.text, {.part_starts = {first, second}}));
        ASSERT_EQ(result(), whole) << "parts from lines " << first << " and " << second;
      }
    }
  }
}

// A stop ends a run read in parts as it ends one read in one piece: at the first reader's next
// progress point, with none of the later parts' records.
TEST_F(AnalyzeTest, StopEndsARunReadInParts) {
  AddField(AddTrap("Line", "L"), "Line", 0, 10);
  std::string text;
  for (int i = 0; i < 10000; ++i) text += "L" + std::to_string(i) + "\n";
  ui_.on_status = [this] {
    if (ui_.statuses.size() == 1) RequestStopAnalyze(ws_);
  };
  ASSERT_TRUE(Analyze(text, {.part_starts = {5000}}));
  EXPECT_EQ(ws_.table.RowCount(), 400u);
  EXPECT_EQ(Column("Line").back(), "L399");
}

// Between progress points the window is asked to keep answering, from its own thread only (the
// later parts are read on other threads); a stop pressed then still ends the run at the next
// progress point.
TEST_F(AnalyzeTest, TheWindowKeepsAnsweringBetweenProgressPoints) {
  AddField(AddTrap("Line", "L"), "Line", 0, 10);
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "L" + std::to_string(i) + "\n";
  ASSERT_TRUE(Analyze(text, {.part_starts = {50000}}));
  // Every 1,024 lines of the first half, less the progress points, and between the end steps.
  EXPECT_GE(ui_.answered_on.size(), 40u);
  // A later part's thread never calls KeepAnswering; only the test's own thread does.
  for (const std::thread::id& thread : ui_.answered_on) EXPECT_EQ(thread, std::this_thread::get_id());

  // The stop is requested on the first call, inside the first interval, so the run ends at the
  // first progress point after 4,000 lines.
  ui_.on_answering = [this] {
    if (ui_.answered_on.size() == 1) RequestStopAnalyze(ws_);  // at line 1,024
  };
  ui_.answered_on.clear();
  ASSERT_TRUE(Analyze(text, {.part_starts = {50000}}));
  EXPECT_EQ(ws_.table.RowCount(), 4000u);  // the interval is 4,000 lines
}

TEST_F(AnalyzeTest, ProgressTexts) {
  AddTrap("None", "never");
  std::string text;
  for (int i = 0; i < 50; ++i) text += "x\n";
  ASSERT_TRUE(Analyze(text));
  ASSERT_GE(ui_.statuses.size(), 25u);
  EXPECT_EQ(ui_.statuses[0], "Scanning line 1 of 50,  0% done");
  EXPECT_EQ(ui_.statuses[1], "Scanning line 3 of 50,  4% done");
  EXPECT_EQ(ui_.statuses[24], "Scanning line 49 of 50,  97% done");
  EXPECT_EQ(ui_.statuses[25], "");

  ui_.statuses.clear();
  // A single line gives 0%, without dividing by zero.
  ASSERT_TRUE(Analyze("x\n"));
  EXPECT_EQ(ui_.statuses[0], "Scanning line 1 of 1,  0% done");
}

// The debug_log option fills ws_.debug_log with a start line, one line per new record, match and
// field, 200-dash rules, and a final timing line in milliseconds.
TEST_F(AnalyzeTest, DebugLog) {
  AddField(AddTrap("Line", "item "), "Item", 5, 5);
  ASSERT_TRUE(Analyze("item a\n", {.debug_log = true}));
  const std::vector<std::string>& log = ws_.debug_log;
  ASSERT_GE(log.size(), 8u);
  EXPECT_EQ(log.front(), "Analyze started");
  EXPECT_THAT(log, ::testing::Contains("New record #1"));
  EXPECT_THAT(log,
              ::testing::Contains("Line match found at trap 'Line' in section Detail level #0"));
  EXPECT_THAT(log, ::testing::Contains("Field 'Item' = a"));
  EXPECT_THAT(log, ::testing::Contains(std::string(200, '-')));
  EXPECT_THAT(log.back(), StartsWith("Analyze done in "));
  EXPECT_THAT(log.back(), EndsWith(" ms"));

  // A run without the option leaves the log empty rather than keeping the previous run's lines.
  ASSERT_TRUE(Analyze("item a\n"));
  EXPECT_TRUE(ws_.debug_log.empty());
}

// sample_only reads project.Sample instead of ws_.input. The "\r\n" breaks and the last line
// without a newline are both read.
TEST_F(AnalyzeTest, SampleTextInsteadOfTheInput) {
  AddField(AddTrap("Line", "item "), "Item", 5, 5);
  ws_.project.Sample = "item s1\r\nitem s2";
  ws_.input.SetText("item i1\n");
  std::vector<SampleMark> marks = {{9, 9, 9}};  // a previous run's marks are dropped
  ASSERT_TRUE(AnalyzeInput(ws_, {.sample_only = true, .sample_marks = &marks}));
  EXPECT_THAT(Column("Item"), ElementsAre("s1", "s2"));
  // Where the window highlights the cut values: line, column, length.
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(std::vector<int64_t>({marks[1].line, static_cast<int64_t>(marks[1].column),
                                  static_cast<int64_t>(marks[1].length)}),
            std::vector<int64_t>({1, 5, 2}));
}

// "#x" is not a valid delimiter, so the run is refused before the table is cleared. The row set up
// here survives, and one error names the setting.
TEST_F(AnalyzeTest, BadDelimitersAreRefusedBeforeTheTableChanges) {
  ws_.project.Delimiters = "#x";
  AddField(AddTrap("Line", "item"), "Item", 1);
  ws_.table.AppendRow();
  ws_.table.SetValue(0, 0, "kept");
  EXPECT_FALSE(Analyze("item a\n"));
  ASSERT_EQ(ui_.errors.size(), 1u);
  EXPECT_THAT(ui_.errors[0], HasSubstr("\"Delimiters\""));
  EXPECT_EQ(ws_.table.Value(0, 0), "kept");
  EXPECT_FALSE(ws_.analyzing);
}

TEST_F(AnalyzeTest, HostileInputNeverReadsOutsideALine) {
  // An empty pattern matches every line.
  TTrap& trap = AddTrap("Any", "");
  trap.TrapLine = 2;
  // Far starts at 2,000,000, past the longest line of 1,048,576 bytes, so every one of its values
  // must come back empty.
  AddField(trap, "Far", 2000000, 50, 2);
  AddField(trap, "Near", 0, 4, 0);
  // Embedded NUL bytes, a high byte and bare carriage returns are part of the text.
  std::string text("\0\0\xFF\r\r\n", 6);
  text += std::string(1 << 20, '\xD1') + "\n" + std::string("a\0b", 3);
  ASSERT_TRUE(Analyze(text));
  EXPECT_EQ(ws_.table.RowCount(), 4u);
  for (const std::string& value : Column("Far")) EXPECT_EQ(value, "");
}

// ws_ owns the FakeScripts through a unique_ptr; scripts_ is a non-owning pointer to it that stays
// valid for the whole test.
class ScriptedAnalyzeTest : public AnalyzeTest {
 protected:
  void SetUp() override {
    AnalyzeTest::SetUp();
    auto scripts = std::make_unique<FakeScripts>();
    scripts_ = scripts.get();
    ws_.scripts = std::move(scripts);
  }
  FakeScripts* scripts_ = nullptr;
};

// A trap script gets the line, field -1 and the trap index, and its answer overrules the pattern:
// "7" counts as a match even without ZZZ, and " 0 " with blanks reads as 0, meaning no match. Init
// and Shut are called first and last in the run.
TEST_F(ScriptedAnalyzeTest, TrapScriptDecidesTheMatchAndTheColumn) {
  ws_.project.Init = "Start";
  ws_.project.Shut = "Finish";
  TTrap& trap = AddTrap("T", "ZZZ");
  trap.Script = "Decide";
  AddField(trap, "Value", 0, 3);
  scripts_->routines["Decide"] = [](const std::string& line, int field, int trap) {
    EXPECT_EQ(field, -1);
    EXPECT_EQ(trap, 0);
    return line.rfind("take", 0) == 0 ? std::string("7") : std::string(" 0 ");
  };
  ASSERT_TRUE(Analyze("take..abc\nskip..xyz\nZZ\n"));
  EXPECT_THAT(Column("Value"), ElementsAre("abc"));
  // The script is not asked about a line shorter than the pattern.
  EXPECT_THAT(scripts_->calls, ElementsAre("Start", "Decide", "Decide", "Finish"));
  EXPECT_EQ(scripts_->begun, 1);
  EXPECT_EQ(scripts_->ended, 1);
}

// TrapTest returns where the trap matches. For a relative pattern that is the 1-based column, so "
// TOTAL 5" gives 3. A scripted trap returns the script's answer, and a trap index past TrapCount
// gives 0.
TEST_F(ScriptedAnalyzeTest, TrapTestOutsideARun) {
  TTrap& plain = AddTrap("Plain", "TOTAL");
  plain.RelativePos = true;
  TTrap& scripted = AddTrap("Scripted", "X");
  scripted.Script = "Seven";
  scripts_->routines["Seven"] = [](const std::string&, int, int) { return std::string("7"); };
  EXPECT_EQ(TrapTest(ws_, 0, "  TOTAL 5"), 3);
  EXPECT_EQ(TrapTest(ws_, 1, "abc"), 7);  // the script overrules the pattern
  EXPECT_EQ(TrapTest(ws_, 1, ""), 0);     // too short: the script is not asked
  EXPECT_EQ(TrapTest(ws_, 5, "abc"), 0);
  // In token mode "total 5" still matches, regardless of case. A bare "#" delimiter is refused
  // with a VexlodeError.
  ws_.project.Delimiters = " ";
  EXPECT_GT(TrapTest(ws_, 0, "total 5"), 0);
  ws_.project.Delimiters = "#";
  EXPECT_THROW(TrapTest(ws_, 0, "total 5"), VexlodeError);
}

// An answer that is not an integer fails the run with one error naming the routine. The run still
// clears analyzing and run_state and still calls EndRun.
TEST_F(ScriptedAnalyzeTest, TrapScriptThatAnswersNoIntegerIsAClearError) {
  TTrap& trap = AddTrap("T", "");
  trap.Script = "Decide";
  scripts_->routines["Decide"] = [](const std::string&, int, int) { return std::string("yes"); };
  EXPECT_FALSE(Analyze("a\nb\n"));
  ASSERT_EQ(ui_.errors.size(), 1u);
  EXPECT_THAT(ui_.errors[0], HasSubstr("\"Decide\""));
  EXPECT_THAT(ui_.errors[0], HasSubstr("not an integer"));
  EXPECT_FALSE(ws_.analyzing);
  EXPECT_EQ(ws_.run_state, nullptr);
  EXPECT_EQ(scripts_->ended, 1);
}

// Setting ws_.script_error lets the current line finish, so B is still cut, and then ends the run
// with false before line two. Queries still run.
TEST_F(ScriptedAnalyzeTest, ScriptErrorEndsTheRunAfterTheCurrentLine) {
  TTrap& trap = AddTrap("T", "");
  AddField(trap, "A", 0, 5).Script = "Broken";
  AddField(trap, "B", 0, 5);
  scripts_->routines["Broken"] = [this](const std::string&, int, int) {
    ws_.script_error = true;
    return std::string("0");
  };
  bool queried = false;
  ws_.query_stage = [&](Workspace&) { queried = true; };
  EXPECT_FALSE(Analyze("one\ntwo\n"));
  EXPECT_THAT(Column("A"), ElementsAre("0"));
  EXPECT_THAT(Column("B"), ElementsAre("one"));
  EXPECT_TRUE(queried);
}

TEST_F(ScriptedAnalyzeTest, ScriptsSeeTheRunState) {
  TTrap& trap = AddTrap("T", "row");
  AddField(trap, "Code", 4, 3);
  TField& label = AddField(trap, "Label", 0, 3);
  label.Script = "Label";
  scripts_->routines["Label"] = [this](const std::string& value, int field, int trap) {
    ScriptRunState* state = ws_.run_state;
    EXPECT_NE(state, nullptr);
    EXPECT_EQ(field, 1);
    return value + ":" + state->FieldByName("code") + ":" +
           std::string(state->AnalyzedLine(ws_.current_line + 1)) + ":" +
           std::to_string(state->AnalyzedLineCount());
  };
  ASSERT_TRUE(Analyze("row abc\nnext\n"));
  EXPECT_THAT(Column("Label"), ElementsAre("row:abc:next:2"));
}

// A field script that looks up its own field would recurse without end. The run turns this into an
// error naming GetFieldByName instead.
TEST_F(ScriptedAnalyzeTest, FieldLookupCallingItselfIsAnErrorNotACrash) {
  TTrap& trap = AddTrap("T", "");
  AddField(trap, "Loop", 0, 3).Script = "Loop";
  scripts_->routines["Loop"] = [this](const std::string&, int, int) {
    return ws_.run_state->FieldByName("Loop");
  };
  EXPECT_FALSE(Analyze("x\n"));
  ASSERT_EQ(ui_.errors.size(), 1u);
  EXPECT_THAT(ui_.errors[0], HasSubstr("GetFieldByName"));
}

// After the queries, a formatting pass keeps values that are already formatted and formats the
// numbers a query added: "1335.5" becomes "$1,335.50" and "1335.50". Empty values, including Hex
// in the query row, stay empty.
TEST_F(AnalyzeTest, FormattingPassKeepsFormattedValuesAndFormatsQueryNumbers) {
  TTrap& trap = AddTrap("T", "v ");
  TField& money = AddField(trap, "Money", 2, 10);
  money.Numeric = true;
  money.NumFormat = "m";
  TField& hex = AddField(trap, "Hex", 2, 10);
  hex.Numeric = true;
  hex.NumFormat = "8X";
  TField& fixed = AddField(trap, "Fixed", 2, 10);
  fixed.Numeric = true;
  fixed.NumFormat = "1.2f";
  // Money follows LC_MONETARY, and "C" gives the conventions the expected text assumes.
  std::setlocale(LC_MONETARY, "C");
  ws_.query_stage = [](Workspace& ws) {
    // A query result: a sum in a row of its own, and an empty value.
    size_t row = ws.table.AppendRow();
    ws.table.SetValue(row, ws.table.FindColumn("Fixed"), "1335.5");
    ws.table.SetValue(row, ws.table.FindColumn("Money"), "1335.5");
    ws.table.AppendRow();
  };
  ASSERT_TRUE(Analyze("v 1,234.50\n"));
  EXPECT_THAT(Column("Money"), ElementsAre("$1,234.50", "$1,335.50", ""));
  EXPECT_THAT(Column("Hex"), ElementsAre("     4D2", "", ""));
  EXPECT_THAT(Column("Fixed"), ElementsAre("1234.50", "1335.50", ""));
}

// Two fields named Amount share one column, and only A's has a format. The pass formats B's "7"
// with it as well, and B's non-number "x" gives "".
TEST_F(AnalyzeTest, FormattingPassFormatsWhatAnotherFieldOfTheNameLeftPlain) {
  TField& formatted = AddField(AddTrap("A", "a "), "Amount", 2, 8);
  formatted.Numeric = true;
  formatted.NumFormat = "1.2f";
  AddField(AddTrap("B", "b "), "Amount", 2, 8).Numeric = true;
  ws_.project.SQLOrder = 0;
  ASSERT_TRUE(Analyze("a 5\nb 7\nb x\n"));
  EXPECT_THAT(Column("Amount"), ElementsAre("5.00", "7.00", ""));

  // A column too narrow for its formatted values is formatted again too, as the cut value reads
  // differently: "1,234.50" cut to "1,23" is 123, which the pass makes "123."
  ws_.project.TrapCount = 1;
  formatted.NumFormat = "n";
  formatted.Size = 4;
  ASSERT_TRUE(Analyze("a 1234.5\n"));
  EXPECT_THAT(Column("Amount"), ElementsAre("123."));
}

// Token numbers at the ends of the 32-bit range are simply no token (the sanitizers watch the
// arithmetic), and "append each following token" stops at once.
TEST_F(AnalyzeTest, ExtremeTokenNumbersGiveEmptyValues) {
  ws_.project.Delimiters = " ";
  TTrap& trap = AddTrap("Line", "");
  AddField(trap, "Low", -2147483647 - 1).NewRecord = 2;
  AddField(trap, "High", 2147483647).NewRecord = 2;
  AddField(trap, "Second", 2);
  ASSERT_TRUE(Analyze("a b c\r\n")) << ::testing::PrintToString(ui_.errors);
  EXPECT_EQ(Column("Low"), (std::vector<std::string>{""}));
  EXPECT_EQ(Column("High"), (std::vector<std::string>{""}));
  EXPECT_EQ(Column("Second"), (std::vector<std::string>{"b"}));
}

}  // namespace
}  // namespace vexlode
