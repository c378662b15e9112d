// Jitter page: value files read into a block (good and bad lines), rescale
// and clear, and the page's callbacks writing the blocks of the current
// pulse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/Log.h"
#include "window/panels/PulsePanelIds.h"
#include "window/editors/JitterPage.h"
#include "window/editors/PulseEditor.h"
#include "tests/support/OffscreenApp.h"
#include "tests/support/PulseEditorFixture.h"
#include "tests/support/TempDir.h"
#include "window/panels/pulse/JitterPanel.h"
#include "window/panels/pulse/MarkerPanel.h"
#include "window/panels/pulse/PulsePanels.h"

namespace {

// Log and status lines gathered through the sinks set in each fixture's SetUp; both vectors are
// cleared there and the sinks are detached in TearDown, so one test's lines never reach the next.
std::vector<std::string> g_log, g_status;
// A null text is stored as an empty line, so Logged can run find on every entry.
void CollectLog(const char* text) { g_log.push_back(text ? text : ""); }
void CollectStatus(const char* text) { g_status.push_back(text ? text : ""); }

bool Logged(const std::string& text) {
  for (const std::string& line : g_log)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

class JitterFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    g_status.clear();
    Log_SetLogSink(CollectLog);
    Log_SetStatusSink(CollectStatus);
  }
  void TearDown() override {
    Log_SetLogSink(nullptr);
    Log_SetStatusSink(nullptr);
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_.File(name);
    cz::test::WriteFileBytes(path, text);
    return path;
  }
  cz::test::TempDir dir_;
};

TEST_F(JitterFileTest, ReadsTheChosenColumnSkippingEmptyLines) {
  std::vector<double> values;
  int line = -1;
  // Column 1 of "1.5", "", "2.5": the empty line gives no value, leaving {1.5, 2.5}.
  EXPECT_EQ(JITTER_IMPORT_OK, JitterReadValueFile(Write("a.txt", "1.5\n\n2.5\n").c_str(), 1, &values, &line));
  EXPECT_EQ((std::vector<double>{1.5, 2.5}), values);
  // CR LF, CR alone, commas, tabs and a last line without an end.
  EXPECT_EQ(JITTER_IMPORT_OK,
            JitterReadValueFile(Write("b.txt", "1, 10\r\n2\t20\r3;30").c_str(), 2, &values, &line));
  // The list is replaced, not added to: the earlier {1.5, 2.5} are gone, and column 2 of each line
  // gives 10, 20, 30.
  EXPECT_EQ((std::vector<double>{10.0, 20.0, 30.0}), values);
  // Only empty lines: nothing to import, the list given stays.
  EXPECT_EQ(JITTER_IMPORT_NO_DATA, JitterReadValueFile(Write("c.txt", "\n\n\n").c_str(), 1, &values, &line));
  EXPECT_EQ((std::vector<double>{10.0, 20.0, 30.0}), values);
}

TEST_F(JitterFileTest, BadLinesAndMissingFilesLeaveTheBlockAlone) {
  JitterBlock block;
  block.values.Assign(std::vector<double>{7.0});
  // Column 2 of a line with one number: line 3 (the empty line counts).
  EXPECT_EQ(JITTER_IMPORT_BAD_LINE, JitterImportBlock(&block, Write("bad.txt", "1 2\n\n3\n4 5\n").c_str(), 2));
  EXPECT_TRUE(Logged("** Error in line 3."));
  ASSERT_FALSE(g_status.empty());
  EXPECT_EQ("Import Failed - See Log For Details.", g_status.back());
  // The failed import leaves the block's one value, 7.0, where it was.
  EXPECT_EQ((std::vector<double>{7.0}), block.values.vec());

  EXPECT_EQ(JITTER_IMPORT_BAD_LINE, JitterImportBlock(&block, Write("txt.txt", "1\nabc\n").c_str(), 1));
  EXPECT_TRUE(Logged("** Error in line 2."));

  EXPECT_EQ(JITTER_IMPORT_OPEN_FAILED, JitterImportBlock(&block, dir_.File("none.txt").c_str(), 1));
  EXPECT_EQ("Cannot open input file.", g_status.back());
  EXPECT_EQ((std::vector<double>{7.0}), block.values.vec());

  // More values than a block holds is refused, not cut.
  std::string many;
  // Using <= writes kJitterListMax + 1 lines, one value more than a block may hold.
  for (std::size_t i = 0; i <= kJitterListMax; ++i) many += "1\n";
  EXPECT_EQ(JITTER_IMPORT_TOO_MANY, JitterImportBlock(&block, Write("many.txt", many).c_str(), 1));
  EXPECT_EQ((std::vector<double>{7.0}), block.values.vec());

  EXPECT_EQ(JITTER_IMPORT_OK, JitterImportBlock(&block, Write("ok.txt", "1e-6\n-2e-6\n").c_str(), 1));
  EXPECT_EQ((std::vector<double>{1e-6, -2e-6}), block.values.vec());
}

// The values become value * gain + offset, so with gain 2 and offset 1, 1 gives 3 and 3 gives 7;
// an empty block returns 0.
TEST(JitterBlockTest, RescaleAndClear) {
  JitterBlock block;
  block.target = 1;  // Level: the offset needs no conversion
  EXPECT_EQ(0, JitterRescaleBlock(&block, 2.0, 1.0));
  block.values.Assign(std::vector<double>{1.0, 3.0});
  block.rules.Assign(std::vector<JitterRule>{JitterRule("r")});
  EXPECT_EQ(1, JitterRescaleBlock(&block, 2.0, 1.0));
  EXPECT_EQ((std::vector<double>{3.0, 7.0}), block.values.vec());
  block.values.Assign(std::vector<double>{3.0, 1e307});  // x 100 is no double: nothing changes
  EXPECT_EQ(0, JitterRescaleBlock(&block, 100.0, 0.0));
  EXPECT_EQ((std::vector<double>{3.0, 1e307}), block.values.vec());
  // Clearing empties both the values and the rules, after which a rescale again finds nothing and
  // returns 0.
  JitterClearBlock(&block);
  EXPECT_TRUE(block.values.empty());
  EXPECT_TRUE(block.rules.empty());
  EXPECT_EQ(0, JitterRescaleBlock(&block, 2.0, 1.0));
}

// The pulse editor page with its sub-panels and one pulse shown.
class JitterPageTest : public cz::test::OffscreenAppTest {
 protected:
  // The sinks and the editor's panels are set up before the pulse is shown; the assertion on P_JIT
  // stops the test before the control table is filled if the jitter panel was not built.
  void SetUp() override {
    OffscreenAppTest::SetUp();
    g_log.clear();
    g_status.clear();
    Log_SetLogSink(CollectLog);
    Log_SetStatusSink(CollectStatus);
    TAB_PEDIT = NewPanel(0, "Pulse Editor", 0, 0, 640, 800);
    P_TIM = BuildPulseTimingPanel(TAB_PEDIT);
    P_JIT = BuildJitterPanel(TAB_PEDIT);
    P_MOD = BuildPulseModulationPanel(TAB_PEDIT);
    P_MISC = BuildPulseMiscPanel(TAB_PEDIT);
    P_MARKER = BuildPulseMarkerPanel(TAB_PEDIT);
    ASSERT_GT(P_JIT, 0);
    InitJitterControlTable();
    // One pulse, made current and shown, gives the page's callbacks a pulse to write into.
    PulseCount = 1;
    InitPulseRecord(&PulseTable[0]);
    SetCurrentPulse(0);
    ShowPulseInEditor();
  }
  // The pulse count, the current pulse and the panel handles are global, so they are reset here
  // for the next test.
  void TearDown() override {
    PulseCount = 0;
    SetCurrentPulse(-1);
    Log_SetLogSink(nullptr);
    Log_SetStatusSink(nullptr);
    P_TIM = P_JIT = P_MOD = P_MISC = P_MARKER = TAB_PEDIT = 0;
    OffscreenAppTest::TearDown();
  }
  // Reads selection toggle n of the page; the result stays -1 if GetCtrlVal writes nothing.
  static int Toggle(int n) {
    int on = -1;
    GetCtrlVal(P_JIT, JitterControlTable[JITTER_CTL_SELECT][n], &on);
    return on;
  }
  cz::test::TempDir dir_;
};

// A second click on the toggle that is already on keeps it on, and the selected block index is
// zero-based, so the third toggle is block 2.
TEST_F(JitterPageTest, SelectionTogglesKeepExactlyOneOn) {
  EXPECT_EQ(0, JitterSelectedBlock());
  ASSERT_EQ(1, UiTest_ClickCtrl(P_JIT, P_JIT_CMD_JIT3));
  EXPECT_EQ(0, Toggle(0));
  EXPECT_EQ(0, Toggle(1));
  EXPECT_EQ(1, Toggle(2));
  EXPECT_EQ(0, Toggle(3));
  ASSERT_EQ(1, UiTest_ClickCtrl(P_JIT, P_JIT_CMD_JIT3));
  EXPECT_EQ(1, Toggle(2));
  EXPECT_EQ(2, JitterSelectedBlock());
}

// The second radio and ring write only into jitter[1]: enabled becomes 1, distribution becomes 6,
// and jitter[0] stays off.
TEST_F(JitterPageTest, EnableAndDistributionAreWrittenToTheirBlock) {
  PulseRecord& pulse = PulseTable[0];
  pulse.jitter[1].values.Assign(std::vector<double>{4.0});
  ASSERT_EQ(1, UiTest_ClickCtrl(P_JIT, P_JIT_RADIO_JITTER2));
  EXPECT_EQ(1, pulse.jitter[1].enabled);
  EXPECT_EQ(0, pulse.jitter[0].enabled);
  ASSERT_EQ(1, UiTest_ChooseRingIndex(P_JIT, P_JIT_RING_JITTER2_DTYPE, 6));
  EXPECT_EQ(6, pulse.jitter[1].distribution);
  EXPECT_EQ(1, pulse.jitter[1].enabled);
  EXPECT_EQ((std::vector<double>{4.0}), pulse.jitter[1].values.vec());  // lists stay
}

TEST_F(JitterPageTest, ImportRescaleAndClearActOnTheSelectedBlock) {
  PulseRecord& pulse = PulseTable[0];
  pulse.jitter[2].enabled = 1;
  pulse.jitter[2].distribution = 5;
  pulse.jitter[2].target = 2;  // Freq Offset: the file in Hz, the table and the Offset in MHz
  ShowPulseInEditor();
  ASSERT_EQ(1, UiTest_ClickCtrl(P_JIT, P_JIT_CMD_JIT3));
  const std::string path = dir_.File("list.txt");
  cz::test::WriteFileBytes(path, "1e6\n\n3e6\n");
  UiTest_QueueFile(path.c_str());
  ASSERT_EQ(1, UiTest_ClickCtrl(P_JIT, P_JIT_CMD_JITTER_IMP));
  // The empty line is skipped and the file's Hz values are stored unchanged in the block.
  EXPECT_EQ((std::vector<double>{1e6, 3e6}), pulse.jitter[2].values.vec());
  EXPECT_TRUE(pulse.jitter[0].values.empty());

  SetCtrlVal(P_JIT, P_JIT_NUM_SCALE_GAIN, 2.0);
  SetCtrlVal(P_JIT, P_JIT_NUM_SCALE_OFFSET, 1.0);
  ASSERT_EQ(1, UiTest_ClickCtrl(P_JIT, P_JIT_CMD_JITTER_RESCALE));
  // The offset 1 is in MHz, i.e. 1e6 Hz: 1e6 * 2 + 1e6 = 3e6 and 3e6 * 2 + 1e6 = 7e6, which the
  // minimum and maximum fields show in MHz as 3.000 and 7.000.
  EXPECT_EQ((std::vector<double>{3e6, 7e6}), pulse.jitter[2].values.vec());
  EXPECT_EQ("3.000 7.000",
            cz::test::CtrlText(P_JIT, P_JIT_STR_JITMIN) + " " + cz::test::CtrlText(P_JIT, P_JIT_STR_JITMAX));

  // A cancelled file choice changes nothing.
  UiTest_QueueCancel();
  ASSERT_EQ(1, UiTest_ClickCtrl(P_JIT, P_JIT_CMD_JITTER_IMP));
  // The block still holds the two rescaled values.
  EXPECT_EQ(2, pulse.jitter[2].values.count());

  ASSERT_EQ(1, UiTest_ClickCtrl(P_JIT, P_JIT_CMD_JITTER_CLEARALL));
  EXPECT_TRUE(pulse.jitter[2].values.empty());
  // An import after a clear fills the block again.
  UiTest_QueueFile(path.c_str());
  ASSERT_EQ(1, UiTest_ClickCtrl(P_JIT, P_JIT_CMD_JITTER_IMP));
  EXPECT_EQ(2, pulse.jitter[2].values.count());
}

// With no current pulse (-1), each callback returns 0 and the first pulse's block stays disabled.
TEST_F(JitterPageTest, CallbacksWithoutACurrentPulseDoNothing) {
  SetCurrentPulse(-1);
  EXPECT_EQ(0, JitterEnableCb(P_JIT, P_JIT_RADIO_JITTER1, EVENT_COMMIT, nullptr, 0, 0));
  EXPECT_EQ(0, JitterClearAllCb(P_JIT, P_JIT_CMD_JITTER_CLEARALL, EVENT_COMMIT, nullptr, 0, 0));
  EXPECT_EQ(0, PulseTable[0].jitter[0].enabled);
  EXPECT_EQ(0, JitterPanelCb(P_JIT, EVENT_CLOSE, nullptr, 0, 0));
}

}  // namespace
