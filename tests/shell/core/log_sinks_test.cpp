// The log window and status line outputs on offscreen panels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QPlainTextEdit>
#include <QTextBlock>

#include <cstdio>
#include <string>

#include "model/Log.h"
#include "shell/core/LogSinks.h"
#include "window/panels/PanelIds.h"
#include "model/Settings.h"
#include "window/toolkit/TestDriver.h"
#include "tests/support/OffscreenApp.h"

namespace {

// Every log line then begins with the fixed stamp "12:34:56", so the tests can compare whole lines
// as exact strings.
void FixedClock(int* h, int* m, int* s) { *h = 12; *m = 34; *s = 56; }

class LogSinksTest : public ::testing::Test {
 protected:
  // Builds the main panel's status control and the log panel's text box, storing their handles in
  // the global ids the sinks write to, then attaches both sinks; the clock is set first so the
  // stamps are fixed.
  void SetUp() override {
    cz::test::OffscreenApp();
    Log_SetClock(FixedClock);
    PANEL_MAIN = NewPanel(0, "Main", 0, 0, 300, 600);
    PANEL_MAIN_TXT_ERR = NewCtrl(PANEL_MAIN, CTRL_TEXT_MSG, "", 10, 10);
    // A distinct background colour that the status test reads back to check that the red flash
    // restores it.
    SetCtrlAttribute(PANEL_MAIN, PANEL_MAIN_TXT_ERR, ATTR_TEXT_BGCOLOR, 0x123456);
    TAB_LOG = NewPanel(0, "Log", 0, 0, 300, 600);
    TAB_LOG_TEX_LOG = NewCtrl(TAB_LOG, CTRL_TEXT_BOX, "", 10, 10);
    // A 120-pixel-high box shows fewer lines than the 200 logged, so the view has to scroll to
    // keep the newest line visible.
    SetCtrlAttribute(TAB_LOG, TAB_LOG_TEX_LOG, ATTR_HEIGHT, 120);
    SetCtrlAttribute(TAB_LOG, TAB_LOG_TEX_LOG, ATTR_WIDTH, 500);
    // Trace is allowed so that Log_Message lines reach the log window; the trace-off test sets
    // this to 0.
    g_Settings.AllowTrace = 1;
    Log_SetLogSink(LogWindowSink);
    Log_SetStatusSink(StatusLineSink);
  }
  // Detaches both sinks and the clock so that nothing is left pointing at this test's panels.
  void TearDown() override {
    Log_SetLogSink(nullptr);
    Log_SetStatusSink(nullptr);
    Log_SetClock(nullptr);
  }
  int Lines() {
    int n = -1;
    GetNumTextBoxLines(TAB_LOG, TAB_LOG_TEX_LOG, &n);
    return n;
  }
};

TEST_F(LogSinksTest, LogWindowAppendsAndKeepsTheNewestLineInView) {
  const int before = Lines();
  for (int i = 0; i < 200; ++i) Log_Message(2, "line ", std::to_string(i).c_str());
  EXPECT_EQ(Lines(), before + 200);
  char last[128] = "";
  GetTextBoxLine(TAB_LOG, TAB_LOG_TEX_LOG, Lines() - 1, last, sizeof last);
  EXPECT_STREQ(last, "12:34:56   line 199");
  int first = -1, visible = -1;
  GetCtrlAttribute(TAB_LOG, TAB_LOG_TEX_LOG, ATTR_FIRST_VISIBLE_LINE, &first);
  GetCtrlAttribute(TAB_LOG, TAB_LOG_TEX_LOG, ATTR_TEXT_BOX_VISIBLE_LINES, &visible);
  ASSERT_GT(visible, 0);
  ASSERT_LT(visible, Lines());
  // The last line sits at the bottom of the view: with 8 visible lines and 210 in the box, the
  // first visible line is 202.
  EXPECT_EQ(first, Lines() - visible);
}

// Resident size of this process, bytes.
long ResidentBytes() {
  long pages = 0, resident = 0;
  // The second field of /proc/self/statm is the resident size in pages; the result is -1 if the
  // file cannot be opened or both fields are not read.
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return -1;
  const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  return read == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

// A day of work logs a million lines. The log window keeps the newest of
// them under one line that says older lines were dropped: the program
// grows by less than 256 MB, the box and its widget end with the newest
// line, and no more lines than the bound are kept.
TEST_F(LogSinksTest, AMillionLinesKeepTheNewestInBoundedMemory) {
  // The panel is shown and drawn before the baseline is taken, so the widget's own setup is not
  // counted as growth.
  DisplayPanel(TAB_LOG);
  ProcessDrawEvents();
  const long before = ResidentBytes();
  ASSERT_GT(before, 0);
  constexpr int kLines = 1000000;
  for (int i = 0; i < kLines; ++i) {
    Log_Message(3, "  Repetition ", std::to_string(i).c_str(),
                " of pulse 'Barker13': PRI 10.000 us, level -3.000 dB, phase 0.000 deg");
    // The window is redrawn every 20 ms while lines arrive.
    if (i % 1000 == 999) UiTest_AdvanceClock(0.02);
  }
  ProcessDrawEvents();
  const long grown = ResidentBytes() - before;
#if defined(__SANITIZE_ADDRESS__)
  (void)grown;  // AddressSanitizer holds freed blocks (256 MB by default): no measure of the program's
#else
  // 256L << 20 is 268435456 bytes; the failure message reports the growth in MB.
  EXPECT_LT(grown, 256L << 20) << grown / (1 << 20) << " MB";
#endif

  const int lines = Lines();
  // The bound on kept lines, plus one for the notice line that says older lines were dropped.
  EXPECT_LE(lines, kLogWindowLines + 1);
  EXPECT_GT(lines, kLogWindowLines - 1000);
  char text[256] = "";
  GetTextBoxLine(TAB_LOG, TAB_LOG_TEX_LOG, 0, text, sizeof text);
  EXPECT_STREQ(text, kLogWindowDroppedNotice);
  const std::string newest =
      "12:34:56     Repetition 999999 of pulse 'Barker13': PRI 10.000 us, level -3.000 dB, phase 0.000 deg";
  GetTextBoxLine(TAB_LOG, TAB_LOG_TEX_LOG, lines - 1, text, sizeof text);
  EXPECT_EQ(text, newest);
  GetTextBoxLine(TAB_LOG, TAB_LOG_TEX_LOG, 1, text, sizeof text);
  EXPECT_EQ(text, "12:34:56     Repetition " + std::to_string(kLines - (lines - 1)) +
                      " of pulse 'Barker13': PRI 10.000 us, level -3.000 dB, phase 0.000 deg");
  // The widget shows the same lines.
  auto* box = qobject_cast<QPlainTextEdit*>(UiTest_Widget(TAB_LOG, TAB_LOG_TEX_LOG));
  ASSERT_NE(box, nullptr);
  // The widget's block count must equal the box's line count, with the notice first and the newest
  // line last.
  EXPECT_EQ(box->document()->blockCount(), lines);
  EXPECT_EQ(box->document()->firstBlock().text().toStdString(), kLogWindowDroppedNotice);
  EXPECT_EQ(box->document()->lastBlock().text().toStdString(), newest);
}

TEST_F(LogSinksTest, TraceOffDropsLogLinesButStatusStillShows) {
  g_Settings.AllowTrace = 0;
  const int before = Lines();
  testing::internal::CaptureStdout();
  Log_Message(1, "hidden");
  Log_Status(1, "Info: shown");
  // With a sink attached, neither call may also write to stdout.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "an output is attached: nothing is printed";
  EXPECT_EQ(Lines(), before);
  char shown[64] = "";
  GetCtrlVal(PANEL_MAIN, PANEL_MAIN_TXT_ERR, shown, sizeof shown);
  EXPECT_STREQ(shown, "Info: shown");
}

TEST_F(LogSinksTest, StatusTextsWithErrorFlashRedAndRestoreTheBackground) {
  Log_Status(1, "Info: all good, no error here");
  // The text contains only lower-case "error", so no delay is added.
  EXPECT_EQ(UiTest_TotalDelay(), 0.0) << "lower-case error does not flash";
  // The two parts are joined into "GenerationErrors found", and "Errors" matches the substring
  // "Error", so the flash adds 0.3 s of delay.
  Log_Status(2, "Generation", "Errors found");  // substring match
  EXPECT_DOUBLE_EQ(UiTest_TotalDelay(), 0.3);
  int background = 0;
  GetCtrlAttribute(PANEL_MAIN, PANEL_MAIN_TXT_ERR, ATTR_TEXT_BGCOLOR, &background);
  EXPECT_EQ(background, 0x123456);
  char shown[64] = "";
  GetCtrlVal(PANEL_MAIN, PANEL_MAIN_TXT_ERR, shown, sizeof shown);
  EXPECT_STREQ(shown, "GenerationErrors found");
  Log_Status(1, "");
  GetCtrlVal(PANEL_MAIN, PANEL_MAIN_TXT_ERR, shown, sizeof shown);
  EXPECT_STREQ(shown, "");
  // An empty status clears the line and adds no delay, so the total stays at 0.3.
  EXPECT_DOUBLE_EQ(UiTest_TotalDelay(), 0.3);
}

}  // namespace
