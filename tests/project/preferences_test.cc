/*
 * Checks the preference helpers. Group settings are split and joined as comma-terminated lists,
 * and fields not yet grouped are listed for grouping. Count edit text is filtered to integers, and
 * PreferenceValues are carried into a TProject by ApplyPreferences, which returns an error text
 * and leaves the project untouched when a value is refused.
 */
#include "project/preferences.h"

#include <gtest/gtest.h>

#include "project/project.h"

namespace vexlode {
namespace {

// Sets only the trap count, each trap's field count and the field names, so every other value
// keeps its default; the inner vectors must fit the fixed trap and field slots.
TProject ProjectWithFields(std::vector<std::vector<std::string>> traps) {
  TProject project;
  project.TrapCount = static_cast<int32_t>(traps.size());
  for (size_t t = 0; t < traps.size(); ++t) {
    project.Traps[t].FieldCount = static_cast<int32_t>(traps[t].size());
    for (size_t f = 0; f < traps[t].size(); ++f) project.Traps[t].Fields[f].FieldName = traps[t][f];
  }
  return project;
}

TEST(PreferencesTest, GroupSettingsSplitAndJoin) {
  // The comma ends each name rather than separating names, so the trailing comma yields no empty
  // third entry.
  EXPECT_EQ(SplitGroupSetting("City,Region,"), (std::vector<std::string>{"City", "Region"}));
  EXPECT_EQ(SplitGroupSetting("City"), std::vector<std::string>{"City"});
  EXPECT_TRUE(SplitGroupSetting("").empty());
  // Every name, the last one included, gets its comma, so an empty list joins to an empty string.
  EXPECT_EQ(JoinGroupSetting({"City", "Region"}), "City,Region,");
  EXPECT_EQ(JoinGroupSetting({}), "");
}

TEST(PreferencesTest, AvailableFieldsLeaveOutGroupedOnesAndAreSorted) {
  TProject project = ProjectWithFields({{"region", "Name", "City"}, {"Amount", "Name"}});
  // "region" is left out by the grouped "Region", so the match ignores case; "Name" appears in two
  // traps and stays twice in the sorted result.
  EXPECT_EQ(AvailableGroupFields(project, {"City", "Region"}),
            (std::vector<std::string>{"Amount", "Name", "Name"}));
  EXPECT_EQ(AvailableGroupFields(project, {}),
            (std::vector<std::string>{"Amount", "City", "Name", "Name", "region"}));
}

TEST(PreferencesTest, CountEditsKeepIntegersAndEmptyTextOnly) {
  EXPECT_EQ(CountEditText("66"), "66");
  EXPECT_EQ(CountEditText(""), "");
  EXPECT_EQ(CountEditText("-3"), "-3");
  // Text that is not a whole integer is replaced by "0" rather than kept or emptied.
  EXPECT_EQ(CountEditText("6a"), "0");
  // A number beyond the 32-bit range is also turned into "0".
  EXPECT_EQ(CountEditText("99999999999"), "0");
}

TEST(PreferencesTest, ApplyTakesEverythingOverAndMarksTheProjectChanged) {
  TProject project = ProjectWithFields({{"City", "Region"}});
  PreferenceValues values = ReadPreferences(project);
  ApplyPreferences(values, project);
  // Applying clears Saved even when every value equals what ReadPreferences returned.
  EXPECT_FALSE(project.Saved);  // even without a change

  values.Pascal = 0;
  values.LineCount = "40";
  values.ReportGroup = {"Region", "City"};
  values.SQLOrder = 4;
  values.Shut = "ProjectShut1";
  // A missing error means the take-over succeeded; the line count text becomes the integer 40 and
  // the group list is joined in the given order.
  ASSERT_FALSE(ApplyPreferences(values, project).has_value());
  EXPECT_EQ(project.Pascal, 0);
  EXPECT_EQ(project.LineCount, 40);
  EXPECT_EQ(project.ReportGroup, "Region,City,");
  EXPECT_EQ(project.SQLOrder, 4);
  EXPECT_EQ(project.Shut, "ProjectShut1");
}

TEST(PreferencesTest, ThePdfReadingIsShownAndTakenOver) {
  TProject project;
  project.PdfReading = kPdfLayout;
  PreferenceValues values = ReadPreferences(project);
  EXPECT_EQ(values.PdfReading, kPdfLayout);
  values.PdfReading = kPdfDrawn;
  ASSERT_FALSE(ApplyPreferences(values, project).has_value());
  EXPECT_EQ(project.PdfReading, kPdfDrawn);
}

TEST(PreferencesTest, AnEmptyCountEditRefusesTheWholeTakeOver) {
  TProject project;
  project.Saved = true;
  const TProject before = project;
  PreferenceValues values = ReadPreferences(project);
  values.Pascal = 0;
  // CountEditText lets an empty text through, but ApplyPreferences refuses it.
  values.FooterLines = "";
  std::optional<std::string> error = ApplyPreferences(values, project);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, "'' is not a valid integer value");
  // The refusal leaves the project whole, Saved included, even though Pascal was changed first.
  EXPECT_EQ(project, before);
}

}  // namespace
}  // namespace vexlode
