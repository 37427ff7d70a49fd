// A report read in parts on several cores must give the table of the same report read in one
// piece. Random projects (every trap kind and option, field names shared between traps, levels,
// token and bracket modes, records of several lines, notes before the first record, header and
// footer lines) over random reports (LF, CR LF and lone CR line ends) are read both ways, in 2, 3
// and 4 parts beginning at random lines, and the results compared whole.
//
// The short run here takes 120 cases. A long run:
//   VEXLODE_DIFFERENTIAL_SECONDS=600 build/tests/extract_tests --gtest_filter='AnalyzeParts*'
// (VEXLODE_DIFFERENTIAL_SEED picks the first seed; a failure names the seed that shows it.)
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "extract/analyze.h"
#include "project/workspace.h"
#include "table/data_table.h"
#include "util/separators.h"

namespace vexlode {
namespace {

class QuietInterface : public UserInterface {
 public:
  void ShowStatus(std::string_view) override {}
  void ProcessEvents() override {}
  void ShowMessage(MessageKind kind, const std::string& text) override {
    if (kind == MessageKind::kError) errors.push_back(text);
  }
  Answer Ask(const std::string&) override { return Answer::kNo; }
  std::vector<std::string> errors;
};

class RandomCase {
 public:
  explicit RandomCase(uint64_t seed) : random_(seed) {}

  // A project that reads lines built from the letters its patterns look for.
  TProject Project() {
    TProject project;
    token_mode_ = Chance(0.3);
    if (token_mode_) project.Delimiters = Pick<std::string>({" ", " ,", ",", "<> ", "<>,"});
    project.HeaderLines = Chance(0.3) ? Between(1, 4) : 0;
    project.FooterLines = Chance(0.3) ? Between(1, 4) : 0;
    project.TableReformat = Between(0, 3);
    project.TrapCount = Between(1, 5);
    for (int t = 0; t < project.TrapCount; ++t) {
      TTrap& trap = project.Traps[static_cast<size_t>(t)];
      trap.TrapName = "T" + std::to_string(t);
      const double kind = Uniform();
      trap.Kind = kind < 0.5 ? kDetail : kind < 0.75 ? kHeader : kFooter;
      trap.NewRecord = Chance(trap.Kind == kDetail ? 0.6 : 0.2);
      trap.Level = Chance(0.04) ? 1 : 0;
      trap.CaseCompare = Chance(0.5);
      trap.RelativePos = Chance(0.3);
      trap.Pattern = Pattern();
      trap.TrapLine = Chance(0.2) ? 1 : 0;
      trap.FieldCount = Between(0, 3);
      for (int f = 0; f < trap.FieldCount; ++f) {
        TField& field = trap.Fields[static_cast<size_t>(f)];
        // Few names, so that traps of different kinds often fill one column.
        field.FieldName = Pick<std::string>({"N1", "N2", "N3", "n1"});
        field.Line = trap.TrapLine + (Chance(0.25) ? Between(-1, 2) : 0);
        field.Start = token_mode_ ? Between(0, 4) : Between(0, 8);
        field.Length = Between(0, 6);
        field.Trim = Between(0, 3);
        field.Casing = Chance(0.1) ? Between(1, 3) : 0;
        if (Chance(0.1)) {
          field.Numeric = true;
          field.NumFormat = Pick<std::string>({"1.2f", "1.0f", "x", ""});
        }
        if (Chance(0.15)) field.Size = Between(1, 4);
        if (token_mode_ && Chance(0.2)) field.NewRecord = Chance(0.85) ? 1 : 2;
      }
    }
    return project;
  }

  std::string Report() {
    const int lines = Between(0, 400);
    const std::vector<std::string> ends = {"\n", "\r\n", "\r"};
    std::string text;
    for (int i = 0; i < lines; ++i) {
      text += Pick<std::string>({"A", "B", "C", "D", "AB", "a", "b", " A", "", "<A> ", "<B>"});
      const int more = Between(0, 16);
      for (int j = 0; j < more; ++j) text += "ABCDab01 ,<>."[Between(0, 12)];
      if (i + 1 < lines || Chance(0.7)) text += ends[static_cast<size_t>(Between(0, 2))];
    }
    return text;
  }

  // 1 to 3 distinct later part beginnings in [1, line_count).
  std::vector<int64_t> Starts(int parts, int64_t line_count) {
    std::vector<int64_t> starts;
    if (line_count < 2) return starts;
    for (int k = 1; k < parts; ++k) {
      starts.push_back(std::uniform_int_distribution<int64_t>(1, line_count - 1)(random_));
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return starts;
  }

 private:
  std::string Pattern() {
    if (token_mode_) {
      // Token patterns: a prefix, a suffix, a wildcard or a whole token, one or two of them.
      std::string pattern = Pick<std::string>({"a", "b%", "%b", "%", "ab", "<a>", "<b>"});
      if (Chance(0.3)) pattern += "," + Pick<std::string>({"%", "a%", "%0", "b"});
      return pattern;
    }
    return Pick<std::string>({"A", "B", "C", "D", "AB", "a", " A", "A B", "\xD1", "B  "});
  }
  template <typename T>
  T Pick(const std::vector<T>& choices) {
    return choices[static_cast<size_t>(Between(0, static_cast<int>(choices.size()) - 1))];
  }
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  double Uniform() { return std::uniform_real_distribution<double>(0, 1)(random_); }
  bool Chance(double p) { return Uniform() < p; }

  std::mt19937_64 random_;
  bool token_mode_ = false;
};

// The table and the header and footer values a run leaves, as one text.
std::string Outcome(const Workspace& ws) {
  std::ostringstream out;
  for (const auto& column : ws.table.Columns()) out << column.name << '/' << column.width << '|';
  out << '\n';
  for (size_t row = 0; row < ws.table.RowCount(); ++row) {
    for (int c = 0; c < ws.table.ColumnCount(); ++c) out << ws.table.Value(row, c) << '|';
    out << '\n';
  }
  for (int t = 0; t < ws.project.TrapCount; ++t) {
    for (const TField& field : ws.project.Traps[static_cast<size_t>(t)].Fields) {
      out << field.HeaderValue << '^' << field.FooterValue << '^';
    }
  }
  return out.str();
}

struct PartCounts {
  int64_t read = 0;         // later parts that the run read in parts
  int64_t taken_over = 0;   // of them, those whose records the first reader took over
};

// Runs one random case; returns an empty text when every reading in parts agrees.
std::string Disagreement(uint64_t seed, PartCounts& counts) {
  RandomCase random(seed);
  QuietInterface ui;
  Workspace ws;
  ws.ui = &ui;
  ws.project = random.Project();
  const TProject project = ws.project;
  ws.input.SetText(random.Report());
  const bool whole_ok = AnalyzeInput(ws);
  const std::string whole = Outcome(ws);
  const std::vector<std::string> whole_errors = ui.errors;
  for (int parts = 2; parts <= 4; ++parts) {
    AnalyzeOptions options;
    options.part_starts = random.Starts(parts, static_cast<int64_t>(ws.input.size()));
    if (options.part_starts.empty()) continue;
    options.parts_taken_over = &counts.taken_over;
    // Parts in the header lines at the top are left out; levels, "Append each following token"
    // and scripts make a project read in one piece.
    bool in_parts = true;
    for (int t = 0; t < project.TrapCount; ++t) {
      const TTrap& trap = project.Traps[static_cast<size_t>(t)];
      if (trap.Level != 0) in_parts = false;
      for (const TField& field : trap.Fields) {
        if (!project.Delimiters.empty() && field.NewRecord == 2) in_parts = false;
      }
    }
    if (in_parts) {
      for (int64_t start : options.part_starts) {
        if (start >= std::max(1, project.HeaderLines)) ++counts.read;
      }
    }
    ws.project = project;
    ui.errors.clear();
    const bool ok = AnalyzeInput(ws, options);
    const std::string outcome = Outcome(ws);
    if (ok != whole_ok || ui.errors != whole_errors || outcome != whole) {
      std::ostringstream message;
      message << "seed " << seed << ", parts from lines";
      for (int64_t start : options.part_starts) message << ' ' << start;
      message << ":\nin one piece:\n" << whole << "\nin parts:\n" << outcome;
      return message.str();
    }
  }
  return {};
}

uint64_t EnvironmentNumber(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

TEST(AnalyzePartsTest, RandomProjectsReadInPartsGiveTheTableReadInOnePiece) {
  SetDecimalSeparator('.');
  SetThousandSeparator(',');
  const uint64_t first_seed = EnvironmentNumber("VEXLODE_DIFFERENTIAL_SEED", 1);
  const uint64_t seconds = EnvironmentNumber("VEXLODE_DIFFERENTIAL_SECONDS", 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  uint64_t cases = 0;
  PartCounts counts;
  for (uint64_t seed = first_seed;; ++seed) {
    const std::string disagreement = Disagreement(seed, counts);
    ASSERT_EQ(disagreement, "");
    ++cases;
    if (seconds == 0 ? cases >= 120 : std::chrono::steady_clock::now() >= deadline) break;
  }
  // Most later parts guess right and are joined: the comparison is of joined parts, not only of
  // parts read again.
  EXPECT_GT(counts.taken_over * 2, counts.read);
  if (seconds > 0) {
    std::printf("%llu cases agreed; %lld of %lld later parts were taken over\n",
                static_cast<unsigned long long>(cases), static_cast<long long>(counts.taken_over),
                static_cast<long long>(counts.read));
  }
}

}  // namespace
}  // namespace vexlode
