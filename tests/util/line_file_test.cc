// Lines written through a scratch file read as the same lines kept in memory, whether the scratch
// file is given, refused, or fills the disk part way.
#include "util/line_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/scratch_files.h"
#include "util/line_list.h"

namespace vexlode {
namespace {

using testing::RunWithScratch;
using testing::Scratch;
using testing::ScratchName;

// Lines of every kind: empty, short, longer than what is written at a time, and lines that end
// in a CR or an LF of their own (kept, as a line list keeps them).
std::vector<std::string> SomeLines(size_t count) {
  std::mt19937 random(20261217);
  std::vector<std::string> lines;
  for (size_t i = 0; i < count; ++i) {
    const int kind = std::uniform_int_distribution<int>(0, 99)(random);
    std::string line;
    if (kind < 4) {
      line.clear();
    } else if (kind < 5) {
      line.assign(300000 + i, static_cast<char>('a' + i % 26));
    } else {
      line = "line " + std::to_string(i) + ";" +
             std::string(std::uniform_int_distribution<size_t>(0, 200)(random), 'x');
      if (kind == 7) line += '\r';
      if (kind == 8) line += '\n';
    }
    lines.push_back(line);
  }
  return lines;
}

// What the list read from the writer differs in from one the lines were added to; empty when
// nothing. `in_file` says whether the lines must have reached the scratch file.
std::string Mismatch(size_t count, bool in_file) {
  const std::vector<std::string> lines = SomeLines(count);
  LineList expected;
  LineFileWriter writer;
  for (const std::string& line : lines) {
    expected.Add(line);
    writer.Add(line);
  }
  if (writer.in_file() != in_file) return in_file ? "kept in memory" : "written to a file";
  LineList read;
  read.Add("an earlier line");  // replaced
  writer.Finish(read);
  if (read.size() != expected.size()) return "lines " + std::to_string(read.size());
  for (size_t i = 0; i < read.size(); ++i) {
    if (read[i] != expected[i]) return "line " + std::to_string(i);
  }
  if (read.Text() != expected.Text()) return "text";
  return "";
}

class LineFileTest : public ::testing::TestWithParam<Scratch> {};

TEST_P(LineFileTest, LinesReadBackAsAdded) {
  const Scratch scratch = GetParam();
  for (size_t count : {size_t{0}, size_t{1}, size_t{3000}}) {
    if (scratch == Scratch::kGiven) {
      EXPECT_EQ(Mismatch(count, true), "") << count << " lines";
      continue;
    }
    // The disk fills up once two or three writes of lines are in the file.
    EXPECT_EQ(RunWithScratch(scratch, size_t{700} << 10,
                             [&] {
                               const std::string mismatch =
                                   Mismatch(count, scratch == Scratch::kFillsUp && count < 3000);
                               if (!mismatch.empty()) {
                                 std::fprintf(stderr, "%s\n", mismatch.c_str());
                               }
                               return mismatch.empty() ? 0 : 1;
                             }),
              0)
        << count << " lines";
  }
}

INSTANTIATE_TEST_SUITE_P(Scratch, LineFileTest,
                         ::testing::Values(Scratch::kGiven, Scratch::kRefused, Scratch::kFillsUp),
                         [](const auto& info) { return ScratchName(info.param); });

}  // namespace
}  // namespace vexlode
