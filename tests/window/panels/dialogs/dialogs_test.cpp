// The About and Preferences dialogs, built offscreen.
#include <string>

#include <gtest/gtest.h>

#include "window/panels/PanelIds.h"
#include "platform/core/ProgramInfo.h"
#include "tests/support/OffscreenApp.h"
#include "window/panels/dialogs/DialogPanels.h"

namespace {

// Reads a control's text through a 4,096-byte buffer that starts empty, so a read that writes
// nothing yields "".
std::string CtrlText(int panel, int control) {
  char buffer[4096] = "";
  GetCtrlVal(panel, control, buffer, sizeof buffer);
  return buffer;
}

// Starts at -12345, so an attribute read that writes nothing fails the comparison instead of
// passing as 0.
int CtrlInt(int panel, int control, int attr) {
  int value = -12345;
  GetCtrlAttribute(panel, control, attr, &value);
  return value;
}

class DialogTest : public cz::test::OffscreenAppTest {};

TEST_F(DialogTest, PreferencesDefaultsPagesAndCloseBoxActsAsCancel) {
  const int panel = BuildPreferencesPanel(0);
  ASSERT_GT(panel, 0);
  char title[64] = "";
  GetPanelAttribute(panel, ATTR_TITLE, title, sizeof title);
  // The title and the tab labels are compared with their spaces, such as the trailing one in
  // "Preferences ".
  EXPECT_STREQ(title, "Preferences ");
  int pages = 0;
  GetNumTabPages(panel, PREFERENCE_TAB_SETTINGS, &pages);
  ASSERT_EQ(pages, 2);
  char label[64] = "";
  GetTabPageAttribute(panel, PREFERENCE_TAB_SETTINGS, 0, ATTR_LABEL_TEXT, label, sizeof label);
  EXPECT_STREQ(label, " General ");
  GetTabPageAttribute(panel, PREFERENCE_TAB_SETTINGS, 1, ATTR_LABEL_TEXT, label, sizeof label);
  EXPECT_STREQ(label, "Project Settings");

  int general = 0, genwv = 0;
  // Each tab page is a panel of its own, so the General and Project Settings controls are read
  // through these handles and not through panel.
  ASSERT_GE(GetPanelHandleFromTabPage(panel, PREFERENCE_TAB_SETTINGS, 0, &general), 0);
  ASSERT_GE(GetPanelHandleFromTabPage(panel, PREFERENCE_TAB_SETTINGS, 1, &genwv), 0);
  EXPECT_EQ(CtrlText(general, GENERAL_STR_TEMPDIR), "C:\\");
  // The temp folder is an indicator, so the typed value on the next line is refused with 0 and
  // "C:\\" stays.
  EXPECT_EQ(CtrlInt(general, GENERAL_STR_TEMPDIR, ATTR_CTRL_MODE), VAL_INDICATOR);
  EXPECT_EQ(UiTest_EnterValue(general, GENERAL_STR_TEMPDIR, "/elsewhere"), 0) << "the folder is not typed in";
  int on = -1;
  GetCtrlVal(general, GENERAL_CHK_TRACE, &on);
  EXPECT_EQ(on, 1);
  GetCtrlVal(general, GENERAL_CHK_AUTOSAVE, &on);
  EXPECT_EQ(on, 0);
  for (int id : {GENWV_CHK_ZEROCRF, GENWV_CHK_MARKERS, GENWV_CHK_IQSWAP, GENWV_CHK_REMMSEG, GENWV_CHK_NOPRES}) {
    GetCtrlVal(genwv, id, &on);
    EXPECT_EQ(on, 0);
  }
  EXPECT_EQ(CtrlText(genwv, GENWV_STR_DEF_LIN), "/hdd");
  EXPECT_EQ(CtrlText(genwv, GENWV_STR_DEF_WIN), "d:\\");
  // Both default folder fields take up to 1,023 characters, while the temp folder takes 255.
  for (int id : {GENWV_STR_DEF_LIN, GENWV_STR_DEF_WIN}) EXPECT_EQ(CtrlInt(genwv, id, ATTR_MAX_ENTRY_LENGTH), 1023);
  EXPECT_EQ(CtrlInt(general, GENERAL_STR_TEMPDIR, ATTR_MAX_ENTRY_LENGTH), 255);

  // The close box runs Cancel: the dialog is hidden.
  PREFERENCE = panel;
  GENERAL = general;
  // The test first points the globals PREFERENCE and GENERAL at this build, and at the end it sets
  // both back to 0 so later tests never see this panel.
  DisplayPanel(panel);
  ASSERT_EQ(UiTest_PressCloseBox(panel), 1);
  int visible = -1;
  GetPanelAttribute(panel, ATTR_VISIBLE, &visible);
  EXPECT_EQ(visible, 0);
  PREFERENCE = 0;
  GENERAL = 0;
}

TEST_F(DialogTest, AboutTextFromTheFirstLineAndCloseBoxHides) {
  // ABOUT is a global handle that is set here and put back to 0 at the end of the test.
  ABOUT = BuildAboutPanel(0);
  ASSERT_GT(ABOUT, 0);
  int visible = -1;
  GetPanelAttribute(ABOUT, ATTR_VISIBLE, &visible);
  EXPECT_EQ(visible, 0) << "hidden when built";
  int lines = 1;
  // The count starts at 1 and adds one for each '\n', so 27 newlines give the expected 28 lines.
  for (const char* p = AboutText(); *p; ++p) lines += *p == '\n';
  EXPECT_EQ(lines, 28);
  ResetTextBox(ABOUT, ABOUT_TEXTBOX_ABOUT, AboutText());
  SetCtrlAttribute(ABOUT, ABOUT_TEXTBOX_ABOUT, ATTR_FIRST_VISIBLE_LINE, 0);
  DisplayPanel(ABOUT);
  EXPECT_EQ(CtrlInt(ABOUT, ABOUT_TEXTBOX_ABOUT, ATTR_FIRST_VISIBLE_LINE), 0);
  char first[128] = "";
  GetTextBoxLine(ABOUT, ABOUT_TEXTBOX_ABOUT, 1, first, sizeof first);
  // The build's own version (major.minor) and release date.
  EXPECT_EQ(std::string(first), std::string("V ") + cz::ProgramVersionMajorMinor() + ", " + cz::ProgramReleaseDate());
  // rfind with a start position of 0 is true only when the full version string begins with the
  // major.minor string.
  EXPECT_TRUE(std::string(cz::ProgramVersion()).rfind(cz::ProgramVersionMajorMinor(), 0) == 0);
  ASSERT_EQ(UiTest_PressCloseBox(ABOUT), 1);
  GetPanelAttribute(ABOUT, ATTR_VISIBLE, &visible);
  EXPECT_EQ(visible, 0);
  DisplayPanel(ABOUT);
  // The Close button hides the dialog just as the close box did, both returning 1 for a handled
  // press.
  ASSERT_EQ(UiTest_ClickCtrl(ABOUT, ABOUT_CMD_CLOSEABOUT), 1);
  GetPanelAttribute(ABOUT, ATTR_VISIBLE, &visible);
  EXPECT_EQ(visible, 0);
  ABOUT = 0;
}

}  // namespace
