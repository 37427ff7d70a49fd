// Word documents whose text lies outside the main text (notes, headers, footers, text boxes),
// written by LibreOffice (make_doc_ranges.py); catdoc reads the same texts from them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "input/load_input.h"
#include "project/workspace.h"
#include "support/import_loading.h"
#include "support/temp_folder.h"
#include "util/error.h"

namespace vexlode {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ImportFixture;
using testing::LoadImport;
using testing::TempFolder;


// catdoc's text of the same file, its empty lines left out.
std::vector<std::string> Catdoc(const std::string& path) {
  TempFolder folder;
  const std::string out = folder / "catdoc.txt";
  EXPECT_EQ(std::system(("catdoc -d cp1252 '" + path + "' > '" + out + "'").c_str()), 0);
  std::vector<std::string> lines;
  std::string text = TempFolder::Read(out), line;
  for (char c : text + "\n") {
    if (c != '\n') {
      line += c;
      continue;
    }
    if (!line.empty()) lines.push_back(line);
    line.clear();
  }
  return lines;
}

TEST(DocStoriesTest, NotesHeadersFootersAndTextBoxesAreRead) {
  const std::string path = ImportFixture("stories.doc");
  EXPECT_THAT(LoadImport(path), ElementsAre("Main words", "\tNote words", "Header words",
                                      "Footer words", "Box words"));
  EXPECT_EQ(LoadImport(path), Catdoc(path));
}

// Text only in a text box beside a picture: its paragraphs are the lines.
TEST(DocStoriesTest, TextBoxBesideAPicture) {
  const std::string path = ImportFixture("textbox.doc");
  EXPECT_THAT(LoadImport(path), ElementsAre("Total 1,234.50", "Due 01/31/2024"));
  EXPECT_EQ(LoadImport(path), Catdoc(path));
}

TEST(DocStoriesTest, DocumentWithoutTextIsAnError) {
  const std::string path = ImportFixture("empty.doc");
  try {
    LoadImport(path);
    FAIL() << "an empty document was read";
  } catch (const VexlodeError& error) {
    EXPECT_THAT(error.what(), HasSubstr("Cannot import " + path + ": the document holds no text"));
  }
}

}  // namespace
}  // namespace vexlode
