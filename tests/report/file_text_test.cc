#include "report/file_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "util/line_list.h"

namespace vexlode {
namespace {

// The general form: the text split into its lines, each line losing one trailing text and
// joined again with CR LF.
std::string Reference(const std::string& text, const std::string& trailing) {
  LineList lines;
  lines.SetText(text);
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (!trailing.empty() && line.ends_with(trailing)) line.remove_suffix(trailing.size());
    out.append(line);
    out.append("\r\n");
  }
  return out;
}

// The builder's result when `text` arrives cut at `cuts` (ascending offsets).
std::string Built(const std::string& text, const std::string& trailing,
                  const std::vector<size_t>& cuts) {
  std::string out;
  FileTextBuilder builder([&out](std::string_view piece) { out.append(piece); }, trailing);
  size_t from = 0;
  for (size_t cut : cuts) {
    builder.Add(std::string_view(text).substr(from, cut - from));
    from = cut;
  }
  builder.Add(std::string_view(text).substr(from));
  builder.Finish();
  return out;
}

// Every line break form, lines ending in the trailing text (once, twice, split by a break), an
// unfinished last line and empty lines; each case cut at every one and every pair of offsets.
TEST(FileTextTest, MatchesTheLineListForAnyCutOfThePieces) {
  const std::vector<std::string> texts = {
      "",
      "a",
      "a\r\nb\r\n",
      "a\nb\rc\r\nd",
      "\r\n\r\n",
      "\r\r\n\n\r",
      "x;\r\ny;;\r\n;\r\nz;",
      "a;\rb;\nc;",
      "ab;;\r",
      ";;;;",
      "one<>\r\ntwo<><>\r\n<>\r<",
  };
  for (const std::string& trailing : {std::string(), std::string(";"), std::string("<>")}) {
    for (const std::string& text : texts) {
      const std::string expected = Reference(text, trailing);
      EXPECT_EQ(FileText(text, trailing), expected);
      for (size_t a = 0; a <= text.size(); ++a) {
        for (size_t b = a; b <= text.size(); ++b) {
          ASSERT_EQ(Built(text, trailing, {a, b}), expected)
              << "text \"" << text << "\" trailing \"" << trailing << "\" cut at " << a << ", "
              << b;
        }
      }
    }
  }
}

// Long texts take the paths that pass runs of lines on uncopied and gather short pieces; the
// pieces here are cut at random, from a byte to a few hundred kilobytes.
TEST(FileTextTest, LongTextsInRandomPiecesMatchTheLineList) {
  std::mt19937 random(16);
  const char* lines[] = {"Region East;", "       Customer 12   A-100  4.25;", "", "x;;", "\t;"};
  const char* breaks[] = {"\r\n", "\r\n", "\r\n", "\n", "\r"};
  for (int round = 0; round < 4; ++round) {
    std::string text;
    while (text.size() < 600'000) {
      text += lines[random() % 5];
      text += round == 0 ? "\r\n" : breaks[random() % 5];
    }
    if (round == 3) text += "unfinished;";
    std::vector<size_t> cuts;
    for (size_t at = 0; at < text.size();) {
      at += random() % (round == 1 ? 16 : 300'000) + 1;
      if (at < text.size()) cuts.push_back(at);
    }
    for (const std::string& trailing : {std::string(), std::string(";")}) {
      EXPECT_EQ(Built(text, trailing, cuts), Reference(text, trailing)) << "round " << round;
    }
  }
}

TEST(FileTextTest, TextInFileFormReachesTheSinkUncopied) {
  std::string text;
  for (int i = 0; i < 20'000; ++i) text += "a line of the report\r\n";
  std::vector<const char*> seen;
  FileTextBuilder builder([&](std::string_view piece) { seen.push_back(piece.data()); });
  builder.Add(text);
  builder.Finish();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], text.data());
}

}  // namespace
}  // namespace vexlode
