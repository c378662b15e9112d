// Start-up with a selected instrument: the link check identifies it, the
// Instrument Manager shows it selected with its identity text, the Transfer
// page shows its resource; an instrument that no longer answers leaves no
// instrument selected. Only 127.0.0.1 is used.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "shell/core/MainCommands.h"
#include "window/panels/PanelIds.h"
#include "model/PluginLoader.h"
#include "model/Settings.h"
#include "shell/core/Startup.h"
#include "instrument/Identify.h"
#include "window/pages/InstrumentManager.h"
#include "window/toolkit/TestDriver.h"
#include "tests/support/OffscreenApp.h"
#include "tests/support/SimFixture.h"
#include "tests/support/StartupHome.h"
#include "tests/support/TempDir.h"
#include "window/panels/dialogs/InstrumentManagerDialog.h"
#include "window/panels/main/TransferPage.h"

namespace {

using cz::test::WriteFileBytes;

class StartupInstrumentTest : public cz::test::StartupHomeTest {
 protected:
  void WriteSettings(const std::string& select) {
    ASSERT_TRUE(WriteFileBytes(home_ + "/settings.ini",
                               "[INSTR]\r\nSelect = \"" + select + "\"\r\n[DEV]\r\nDevice1 = \"" + select +
                                   "\"\r\nComment1 = \"bench\"\r\n[PRG]\r\nTempDir = \"" + home_ +
                                   "/Temp\"\r\nLastPrj = \"\"\r\nSavePrjOnExit = False\r\n"));
  }
  static std::string Text(int panel, int control) {
    char text[2048] = "";
    GetCtrlVal(panel, control, text, sizeof text);
    return text;
  }
};

TEST_F(StartupInstrumentTest, SelectedInstrumentIsIdentifiedAndShown) {
  cz::test::SimFixture sim;
  cz::test::SimOptions opt;
  opt.model = "Kaldra";
  opt.options = "KLD-M64,KLD-M16";
  opt.vxi11 = false;
  ASSERT_TRUE(sim.Start(opt)) << sim.Error();
  WriteSettings(sim.SocketResource());
  ASSERT_EQ(InitApplication(), 1);

  ASSERT_GT(INSTRMAN, 0);
  EXPECT_NE(Text(INSTRMAN, INSTRMAN_STR_INSTR).find("Instrument : Torvane Kaldra"), std::string::npos);
  EXPECT_EQ(Text(TAB_INSTR, TAB_INSTR_STR_DEVICE), sim.SocketResource());
  EXPECT_EQ(InstrumentCapabilities.Connected, 1);
  int group = -1, item = -1, image = -1;
  GetTreeItemFromTag(INSTRMAN, INSTRMAN_TREE_INSTR, kManualBranchTag, &group);
  GetTreeItemChild(INSTRMAN, INSTRMAN_TREE_INSTR, group, 0, &item);
  GetTreeItemAttribute(INSTRMAN, INSTRMAN_TREE_INSTR, item, ATTR_IMAGE_INDEX, &image);
  EXPECT_EQ(image, INSTR_IMAGE_SELECTED);

  // Instrument > Manager and the Transfer page's button show the dialog.
  int visible = -1;
  ASSERT_EQ(UiTest_ChooseMenuItem(GetPanelMenuBar(PANEL_MAIN), MBAR_INSTR_INSTRSETUP), 1);
  GetPanelAttribute(INSTRMAN, ATTR_VISIBLE, &visible);
  EXPECT_EQ(visible, 1);
  HidePanel(INSTRMAN);
  ASSERT_EQ(UiTest_ClickCtrl(TAB_INSTR, TAB_INSTR_CMD_SELINSTR), 1);
  GetPanelAttribute(INSTRMAN, ATTR_VISIBLE, &visible);
  EXPECT_EQ(visible, 1);
}

TEST_F(StartupInstrumentTest, LostInstrumentLeavesNoneSelected) {
  WriteSettings("TCPIP0::127.0.0.1::1::SOCKET");
  ASSERT_EQ(InitApplication(), 1);
  EXPECT_TRUE(g_Settings.Select.empty());
  EXPECT_EQ(InstrumentCapabilities.Connected, 0);
  EXPECT_EQ(Text(INSTRMAN, INSTRMAN_STR_INSTR), "");
  EXPECT_EQ(Text(TAB_INSTR, TAB_INSTR_STR_DEVICE), "");
}

// The Transfer page's RF flags are the user's: a start and exit with no
// instrument selected, with one that does not answer, or with one without
// an RF section keep them set (their boxes dimmed); with an RF section
// they are in use.
TEST_F(StartupInstrumentTest, RfFlagsSurviveAStartWithoutAnRfInstrument) {
  cz::test::SimFixture sim;
  cz::test::SimOptions opt;
  opt.model = "Kaldra";
  opt.vxi11 = false;
  const struct {
    const char* what;
    const char* options;  // null: no instrument answers
    int rf;
  } rows[] = {{"none selected", nullptr, 0},
              {"gone", "", 0},
              {"no RF section", "KLD-M64,KLD-M16", 0},
              {"RF on both paths", "KLD-M64,KLD-RFA30,KLD-M16,KLD-RFB30", 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::string select;
    if (row.options != nullptr && row.options[0] != '\0') {
      sim.Stop();
      opt.options = row.options;
      ASSERT_TRUE(sim.Start(opt)) << sim.Error();
      select = sim.SocketResource();
    } else if (row.options != nullptr) {
      select = "TCPIP0::127.0.0.1::1::SOCKET";
    }
    WriteSettings(select);
    std::string ini = cz::test::ReadFileBytes(home_ + "/settings.ini");
    ini += "RFSetFA = True\r\nRFSetLA = True\r\nRFSetFB = True\r\n";
    ASSERT_TRUE(WriteFileBytes(home_ + "/settings.ini", ini));
    ASSERT_EQ(InitApplication(), 1);
    int dimmed = -1;
    GetCtrlAttribute(TAB_INSTR, TAB_INSTR_CB_SETFREQ_A, ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, row.rf ? 0 : 1);
    GetCtrlAttribute(TAB_INSTR, TAB_INSTR_NUM_LEV_A, ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, row.rf ? 0 : 1);
    TearDownApplication();
    ini = cz::test::ReadFileBytes(home_ + "/settings.ini");
    for (const char* key : {"RFSetFA = True", "RFSetLA = True", "RFSetFB = True"})
      EXPECT_NE(ini.find(key), std::string::npos) << key << "\n" << ini;
    ResetInstrumentCapabilities();
  }
  ASSERT_EQ(InitApplication(), 1);  // the fixture's tear-down ends it
}

}  // namespace
