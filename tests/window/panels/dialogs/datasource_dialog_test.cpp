// The Data Source Editor dialog as built: dimmed empty fields, the root item,
// typing limits, and a close box that leaves the dialog open.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/support/OffscreenApp.h"
#include "window/panels/dialogs/DataSourceDialog.h"

namespace {

// SetUp builds a fresh editor panel for each test; ASSERT_GT stops the test at once when the build
// gives zero or a negative status, so no check runs on a bad handle.
class DataSourceDialogTest : public cz::test::OffscreenAppTest {
 protected:
  void SetUp() override {
    OffscreenAppTest::SetUp();
    panel_ = BuildDataSourceEditorPanel(0);
    ASSERT_GT(panel_, 0);
  }
  // Reads a string control through a 2,048-byte buffer that starts as an empty string, which
  // leaves room for the 1,023-character data field checked below.
  std::string Text(int control) const {
    char text[2048] = "";
    GetCtrlVal(panel_, control, text, sizeof text);
    return text;
  }
  int panel_ = 0;
};

TEST_F(DataSourceDialogTest, StartsWithDimmedEmptyFieldsAndTheRoot) {
  char title[64] = "";
  GetPanelAttribute(panel_, ATTR_TITLE, title, sizeof title);
  EXPECT_STREQ("Data Source Editor", title);
  int visible = -1;
  GetPanelAttribute(panel_, ATTR_VISIBLE, &visible);
  EXPECT_EQ(0, visible);
  for (int control : {DATAEDIT_STR_NAME, DATAEDIT_STR_COMMENT, DATAEDIT_STR_DATA}) {
    int dimmed = 0;
    GetCtrlAttribute(panel_, control, ATTR_DIMMED, &dimmed);
    EXPECT_EQ(1, dimmed);
    EXPECT_EQ("", Text(control));
  }
  // The bit count shows the text "0" even though the name, comment and data fields start empty.
  EXPECT_EQ("0", Text(DATAEDIT_STR_BITS));
  int root = -1, value = -1;
  // The root is looked up by its tag; a negative status ends the test, and the root must then sit
  // at index 0 and hold value 0.
  ASSERT_GE(GetTreeItemFromTag(panel_, DATAEDIT_TREE_DATA, kDataSourceRootTag, &root), 0);
  EXPECT_EQ(0, root);
  GetValueFromIndex(panel_, DATAEDIT_TREE_DATA, root, &value);
  EXPECT_EQ(0, value);
  char label[64] = "";
  GetLabelFromIndex(panel_, DATAEDIT_TREE_DATA, root, label, sizeof label);
  EXPECT_STREQ("Data Sources", label);
}

TEST_F(DataSourceDialogTest, TypingLimitsAndCloseBox) {
  for (int control : {DATAEDIT_STR_NAME, DATAEDIT_STR_COMMENT, DATAEDIT_STR_DATA})
    SetCtrlAttribute(panel_, control, ATTR_DIMMED, 0);
  // The fields take 255 and 1,023 characters; more is refused whole.
  for (const auto& [control, limit] : {std::pair{DATAEDIT_STR_COMMENT, 255}, std::pair{DATAEDIT_STR_DATA, 1023}}) {
    EXPECT_EQ(1, UiTest_EnterValue(panel_, control, std::string(limit, '1').c_str()));
    // One character over the limit: the entry returns 0 and the field keeps the earlier run of
    // '1's rather than a cut '0' string.
    EXPECT_EQ(0, UiTest_EnterValue(panel_, control, std::string(limit + 1, '0').c_str()));
    EXPECT_EQ(std::string(limit, '1'), Text(control));
  }

  // The panel is shown before the close box press, so the visible flag of 1 read afterwards shows
  // the press did not hide it.
  DisplayPanel(panel_);
  UiTest_PressCloseBox(panel_);
  int visible = 0;
  GetPanelAttribute(panel_, ATTR_VISIBLE, &visible);
  EXPECT_EQ(1, visible);
}

}  // namespace
