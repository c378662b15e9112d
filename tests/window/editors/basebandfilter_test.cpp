// The Baseband Filter dialog: the coefficient line rule and file reader,
// the dialog's defaults, the single check mark with the dimming of unused
// fields, Apply/Accept/Cancel into the current sequence, and the import of
// user coefficients with their plot.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractSpinBox>

#include "model/Log.h"
#include "window/panels/PanelIds.h"
#include "model/Records.h"
#include "window/editors/BasebandFilter.h"
#include "window/editors/SequenceFilter.h"
#include "tests/support/OffscreenApp.h"
#include "tests/support/TempDir.h"
#include "window/panels/dialogs/FilterDialog.h"

namespace {

// Each line yields two numbers, and the table fixes the rule. A lone number fills both. A line
// without numbers gives 0 and 0. Words and separators between numbers are skipped, so "i=-.5;
// q=+2" gives -0.5 and 2. An "e" without exponent digits ends the number, so "3e 4" gives 3 and 4.
// "-inf 3" gives 0 and 3.
TEST(FilterCoefficients, LineRule) {
  struct Case {
    const char* line;
    double c1, c2;
  };
  const Case cases[] = {
      {"1\n", 1.0, 1.0},          {"2 3\n", 2.0, 3.0},         {"letters only\n", 0.0, 0.0},
      {"\n", 0.0, 0.0},           {"1.5e-3 7\n", 0.0015, 7.0}, {"1.5E-3\t7", 0.0015, 7.0},
      {"i=-.5; q=+2\n", -0.5, 2.0}, {"3e 4\n", 3.0, 4.0},       {"-inf 3", 0.0, 3.0},
  };
  for (const Case& c : cases) {
    // Both outputs start at -9, so a case passes only if the parser writes each of them, the zero
    // cases included.
    double a = -9, b = -9;
    BasebandFilter_ParseLine(c.line, &a, &b);
    EXPECT_DOUBLE_EQ(a, c.c1) << c.line;
    EXPECT_DOUBLE_EQ(b, c.c2) << c.line;
  }
}

// The return value counts pairs, one per line read; a line of text still counts, as 0 and 0. An
// empty file gives 0 and a missing one -1. A value beyond a double's range gives -3 and empties
// the outputs.
TEST(FilterCoefficients, FileReaderCountsLinesUpToTheLimit) {
  cz::test::TempDir dir;
  std::vector<double> c1, c2;
  cz::test::WriteFileBytes(dir.File("three.txt"), "1\n2 3\nabc\n");
  ASSERT_EQ(BasebandFilter_ReadCoefficients(dir.File("three.txt").c_str(), &c1, &c2), 3);
  EXPECT_EQ(c1, (std::vector<double>{1.0, 2.0, 0.0}));
  EXPECT_EQ(c2, (std::vector<double>{1.0, 3.0, 0.0}));

  std::string big;
  // 12,000 lines are offered, and the count stops at 10,000.
  for (int i = 0; i < 12000; ++i) big += "0.25 -0.25\n";
  cz::test::WriteFileBytes(dir.File("big.txt"), big);
  EXPECT_EQ(BasebandFilter_ReadCoefficients(dir.File("big.txt").c_str(), &c1, &c2), 10000);

  // One physical line gives one pair: the text beyond 510 characters is dropped.
  cz::test::WriteFileBytes(dir.File("long.txt"), std::string(505, ' ') + "5 6 " + std::string(3000, '7') + "\n8 9\n");
  // The 505 spaces keep "5 6" inside the part that is read, so that line gives (5, 6). Its
  // 3,000-digit tail neither causes the -3 refusal nor starts new pairs, and "8 9" still makes the
  // second pair.
  EXPECT_EQ(BasebandFilter_ReadCoefficients(dir.File("long.txt").c_str(), &c1, &c2), 2);
  EXPECT_EQ(c1, (std::vector<double>{5.0, 8.0}));
  EXPECT_EQ(c2, (std::vector<double>{6.0, 9.0}));

  cz::test::WriteFileBytes(dir.File("empty.txt"), "");
  EXPECT_EQ(BasebandFilter_ReadCoefficients(dir.File("empty.txt").c_str(), &c1, &c2), 0);
  // A file that cannot be opened gives -1, unlike the empty file's 0.
  EXPECT_EQ(BasebandFilter_ReadCoefficients(dir.File("none.txt").c_str(), &c1, &c2), -1);

  // A number beyond the range of a double (in either column, or 400 digits
  // long) refuses the file and names its line.
  int badLine = -1;
  cz::test::WriteFileBytes(dir.File("huge.txt"), "1 2\n3 -1e999\n");
  // Line numbers count from 1, and the bad value sits on the second line. Although the first line
  // parsed, both vectors come back empty.
  EXPECT_EQ(BasebandFilter_ReadCoefficients(dir.File("huge.txt").c_str(), &c1, &c2, &badLine), -3);
  EXPECT_EQ(badLine, 2);
  EXPECT_TRUE(c1.empty() && c2.empty());
  // 400 digits exceed a double's largest value, about 1.8e308, so the third line is refused even
  // without an exponent.
  cz::test::WriteFileBytes(dir.File("digits.txt"), "0\n0\n" + std::string(400, '7') + "\n");
  EXPECT_EQ(BasebandFilter_ReadCoefficients(dir.File("digits.txt").c_str(), &c1, &c2, &badLine), -3);
  EXPECT_EQ(badLine, 3);
}

// Types 1 to 9 map to tags and back, an unknown tag gives 0, and type 10 has no tag. Each field
// state tells which of the cut-off and alpha fields go unused, and whether the cut-off follows
// alpha, as it does for the Gaussian.
TEST(FilterTypes, TagsAndTheFieldsTheyUse) {
  for (int t = 1; t <= 9; ++t) EXPECT_EQ(BasebandFilter_TypeOfTag(BasebandFilter_TagOfType(t)), t);
  EXPECT_EQ(BasebandFilter_TypeOfTag("_FLT_RECT#1"), 0);
  EXPECT_EQ(BasebandFilter_TagOfType(10), nullptr);
  const FilterFieldState rect = BasebandFilter_FieldState("_FLT_U_RECT");
  EXPECT_TRUE(rect.alphaDimmed);
  EXPECT_FALSE(rect.freqDimmed);
  const FilterFieldState gauss = BasebandFilter_FieldState("_FLT_GAUSS");
  EXPECT_TRUE(gauss.freqDimmed && gauss.freqFromAlpha);
  EXPECT_FALSE(gauss.alphaDimmed);
  const FilterFieldState user = BasebandFilter_FieldState("_FLT_USER");
  EXPECT_TRUE(user.freqDimmed && user.alphaDimmed && !user.freqFromAlpha);
  const FilterFieldState cosine = BasebandFilter_FieldState("_FLT_RCOS");
  EXPECT_FALSE(cosine.freqDimmed || cosine.alphaDimmed);
}

// The log and status sinks that SetUp installs fill these vectors, and SetUp clears them before
// each test.
std::vector<std::string> g_log, g_status;
void OnLog(const char* t) { g_log.emplace_back(t); }
void OnStatus(const char* t) { g_status.emplace_back(t); }

class FilterDialogTest : public cz::test::OffscreenAppTest {
 protected:
  // One fresh sequence is made current and the dialog's sequence id is set to it. The last test
  // shows that an import is kept only for the sequence the dialog holds.
  void SetUp() override {
    OffscreenAppTest::SetUp();
    ResetProject();
    FILTER = BuildBasebandFilterPanel(0);
    ASSERT_GT(FILTER, 0);
    InitSequenceRecord(&SequenceTable[0]);
    SequenceCount = 1;
    CurrentSequence = 0;
    FilterDialogSequenceId = SequenceTable[0].id;  // the dialog was opened for it
    g_log.clear();
    g_status.clear();
    Log_SetLogSink(OnLog);
    Log_SetStatusSink(OnStatus);
  }
  // The sinks are removed before the panel goes, since they write into this file's vectors.
  // Clearing the current sequence to -1 and resetting the project gives the next test a clean
  // start.
  void TearDown() override {
    Log_SetLogSink(nullptr);
    Log_SetStatusSink(nullptr);
    DiscardPanel(FILTER);
    FILTER = 0;
    CurrentSequence = -1;
    ResetProject();
    OffscreenAppTest::TearDown();
  }
  // The result stays -1 if the lookup does not write its output. Tests use it to check that a
  // tag's item exists.
  int Item(const char* tag) const {
    int item = -1;
    GetTreeItemFromTag(FILTER, FILTER_TREE_FILTER, tag, &item);
    return item;
  }
  int Marked(const char* tag) const {
    int state = -1;
    GetTreeItemAttribute(FILTER, FILTER_TREE_FILTER, Item(tag), ATTR_MARK_STATE, &state);
    return state;
  }
  int Dimmed(int control) const {
    int d = -1;
    GetCtrlAttribute(FILTER, control, ATTR_DIMMED, &d);
    return d;
  }
  double Value(int control) const {
    double v = 0;
    GetCtrlVal(FILTER, control, &v);
    return v;
  }
  int Visible() const {
    int v = -1;
    GetPanelAttribute(FILTER, ATTR_VISIBLE, &v);
    return v;
  }
  // This is row 0, the sequence SetUp makes current.
  SequenceRecord& Seq() { return SequenceTable[0]; }
  cz::test::TempDir dir_;
};

// A new panel is hidden, with the switch off and the window ring at 4. Entries are clamped into
// each field's range, not refused: 500 MHz becomes 300 and an alpha of -0.5 becomes 0. The tree
// holds 11 items, the nine type tags among them.
TEST_F(FilterDialogTest, DefaultsAndRangesAsBuilt) {
  int window = 0, ovs = 0, impulse = -1, enabled = -1;
  GetCtrlVal(FILTER, FILTER_RING_WINDOW, &window);
  GetCtrlVal(FILTER, FILTER_NUM_IMPULSEOVS, &ovs);
  GetCtrlVal(FILTER, FILTER_NUM_IMPULSE, &impulse);
  GetCtrlVal(FILTER, FILTER_CMD_BBFILTER, &enabled);
  EXPECT_EQ(window, 4);
  EXPECT_EQ(ovs, 1);
  EXPECT_EQ(impulse, 0);
  EXPECT_EQ(enabled, 0);
  EXPECT_DOUBLE_EQ(Value(FILTER_NUM_FREQ), 1.0);
  EXPECT_DOUBLE_EQ(Value(FILTER_NUM_ALPHA), 1.0);
  EXPECT_DOUBLE_EQ(Value(FILTER_NUM_OVS), 1.0);
  EXPECT_EQ(Visible(), 0);
  UiTest_EnterValue(FILTER, FILTER_NUM_FREQ, 500.0);
  EXPECT_DOUBLE_EQ(Value(FILTER_NUM_FREQ), 300.0);
  UiTest_EnterValue(FILTER, FILTER_NUM_ALPHA, -0.5);
  EXPECT_DOUBLE_EQ(Value(FILTER_NUM_ALPHA), 0.0);
  int count = 0;
  GetNumTreeItems(FILTER, FILTER_TREE_FILTER, &count);
  EXPECT_EQ(count, 11);
  for (int t = 1; t <= 9; ++t) EXPECT_GE(Item(BasebandFilter_TagOfType(t)), 0) << t;
}

TEST_F(FilterDialogTest, OneCheckMarkMovesAndDimsUnusedFields) {
  UiTest_EnterValue(FILTER, FILTER_NUM_ALPHA, 0.5);
  ASSERT_EQ(UiTest_SetMarkState(FILTER, FILTER_TREE_FILTER, Item("_FLT_GAUSS"), 1), 1);
  EXPECT_EQ(Marked("_FLT_GAUSS"), 1);
  EXPECT_EQ(Dimmed(FILTER_NUM_FREQ), 1);
  EXPECT_DOUBLE_EQ(Value(FILTER_NUM_FREQ), 50.0) << "BT 0.5 at 100 MHz";
  // Unchecking cannot remove the mark: the call reports 0 and the item stays checked, so a checked
  // type stays until another one is checked.
  EXPECT_EQ(UiTest_SetMarkState(FILTER, FILTER_TREE_FILTER, Item("_FLT_GAUSS"), 0), 0)
      << "the checked item cannot be unchecked";
  EXPECT_EQ(Marked("_FLT_GAUSS"), 1);

  UiTest_ClickCtrl(FILTER, FILTER_CMD_APPLY);
  EXPECT_EQ(Seq().filterType, 4);
  EXPECT_DOUBLE_EQ(Seq().cutoff, 50000000.0);
  EXPECT_DOUBLE_EQ(Seq().alpha, 0.5);

  // A Gaussian's cut-off follows each change of BT x the clock and is stored so; RCOS keeps its own.
  const struct { const char* tag; double clock, bt, mhz; } rows[] = {{"_FLT_GAUSS", 100e6, 0.22, 22.0},
      {"_FLT_GAUSS", 100e6, 0.3, 30.0}, {"_FLT_U_GAUSS", 250e6, 0.5, 125.0}, {"_FLT_RCOS", 100e6, 0.4, 125.0}};
  // The Gaussian rows give BT × clock: 0.22 × 100 = 22 MHz, 0.3 × 100 = 30 MHz, and 0.5 × 250 =
  // 125 MHz for the other Gaussian. The RCOS row keeps the 125 left from before rather than 0.4 ×
  // 100 = 40.
  for (const auto& row : rows) {
    Seq().clock = row.clock;
    UiTest_SetMarkState(FILTER, FILTER_TREE_FILTER, Item(row.tag), 1);
    UiTest_EnterValue(FILTER, FILTER_NUM_ALPHA, row.bt);
    EXPECT_DOUBLE_EQ(Value(FILTER_NUM_FREQ), row.mhz) << row.tag << " BT " << row.bt;
    UiTest_ClickCtrl(FILTER, FILTER_CMD_APPLY);
    EXPECT_DOUBLE_EQ(Seq().cutoff, row.mhz * 1e6) << row.tag << " BT " << row.bt;
  }
  // Checking another item moves the mark. The rectangular type dims only alpha, and the user type
  // dims both fields.
  ASSERT_EQ(UiTest_SetMarkState(FILTER, FILTER_TREE_FILTER, Item("_FLT_U_RECT"), 1), 1);
  EXPECT_EQ(Marked("_FLT_GAUSS"), 0);
  EXPECT_EQ(Marked("_FLT_U_RECT"), 1);
  EXPECT_EQ(Dimmed(FILTER_NUM_FREQ), 0);
  EXPECT_EQ(Dimmed(FILTER_NUM_ALPHA), 1);
  ASSERT_EQ(UiTest_SetMarkState(FILTER, FILTER_TREE_FILTER, Item("_FLT_USER"), 1), 1);
  EXPECT_EQ(Dimmed(FILTER_NUM_FREQ), 1);
  EXPECT_EQ(Dimmed(FILTER_NUM_ALPHA), 1);
}

TEST_F(FilterDialogTest, ApplyAcceptAndCancel) {
  // Without a checked item only the switch and the window are stored.
  SetCtrlVal(FILTER, FILTER_CMD_BBFILTER, 1);
  SetCtrlVal(FILTER, FILTER_RING_WINDOW, 2);
  SetCtrlVal(FILTER, FILTER_NUM_OVS, 3.0);
  UiTest_ClickCtrl(FILTER, FILTER_CMD_APPLY);
  EXPECT_EQ(Seq().filterOn, 1);
  EXPECT_EQ(Seq().window, 2);
  // Without a checked item, the 3 typed into the oversampling field is not stored.
  EXPECT_DOUBLE_EQ(Seq().oversampling, 1.0);

  UiTest_SetMarkState(FILTER, FILTER_TREE_FILTER, Item("_FLT_COS"), 1);
  SetCtrlVal(FILTER, FILTER_STR_USRCMT, "taps");
  SetCtrlVal(FILTER, FILTER_NUM_IMPULSEOVS, 8);
  DisplayPanel(FILTER);
  UiTest_ClickCtrl(FILTER, FILTER_CMD_ACCEPT);
  EXPECT_EQ(Visible(), 0);
  EXPECT_EQ(Seq().filterType, 3);
  // The 3 entered before the first Apply is still in the field, and Accept stores it now that a
  // type is checked.
  EXPECT_DOUBLE_EQ(Seq().oversampling, 3.0);
  EXPECT_EQ(Seq().userOversampling, 8);
  EXPECT_EQ(Seq().userComment.view(), "taps");

  // The close box acts as Cancel: nothing is stored.
  SetCtrlVal(FILTER, FILTER_NUM_OVS, 9.0);
  DisplayPanel(FILTER);
  UiTest_PressCloseBox(FILTER);
  EXPECT_EQ(Visible(), 0);
  EXPECT_DOUBLE_EQ(Seq().oversampling, 3.0);

  // No current sequence: nothing happens.
  CurrentSequence = -1;
  UiTest_ClickCtrl(FILTER, FILTER_CMD_APPLY);
  EXPECT_DOUBLE_EQ(Seq().oversampling, 3.0);
}

// A new sequence's cut-off lies inside the field. A stored one outside it
// (an older project's 10 Hz) is shown as it is and refused on Accept, the
// dialog staying open with nothing stored; a dimmed field is not asked.
TEST_F(FilterDialogTest, AStoredValueOutsideItsFieldIsShownAndRefused) {
  // A new sequence stores its cut-off in hertz: 10e6 is 10 MHz, inside the 0.1 to 300 MHz field.
  EXPECT_DOUBLE_EQ(Seq().cutoff, 10e6);
  Seq().filterOn = 1;
  // 10 Hz is 0.00001 MHz, below the field's 0.1 MHz minimum.
  Seq().cutoff = 10.0;
  // A commit event on the sequence filter callback loads the current sequence's stored values into
  // the dialog.
  SequenceFilterCb(0, 0, EVENT_COMMIT, nullptr, 0, 0);
  DisplayPanel(FILTER);
  ASSERT_EQ(Marked("_FLT_RCOS"), 1);
  // The spin box text is read directly. It shows that 0.00001 is displayed unclamped rather than
  // raised to 0.1.
  const auto* spin = qobject_cast<const QAbstractSpinBox*>(UiTest_Widget(FILTER, FILTER_NUM_FREQ));
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(spin->text().toStdString(), "0.00001");
  // The queued OK answers the single refusal popup, after which the panel stays visible and 10 Hz
  // stays stored.
  UiTest_QueueMessageOk();
  UiTest_ClickCtrl(FILTER, FILTER_CMD_ACCEPT);
  ASSERT_EQ(UiTest_Popups().size(), 1u);
  EXPECT_EQ(UiTest_Popups()[0].text,
            "Cutoff Frequency 0.00001 MHz lies outside 0.1 to 300 MHz.\nThe filter settings were not stored.");
  EXPECT_EQ(Visible(), 1);
  EXPECT_DOUBLE_EQ(Seq().cutoff, 10.0);
  // With 20 MHz in range, Accept closes the dialog and stores 20,000,000 Hz. No second popup
  // appears.
  UiTest_EnterValue(FILTER, FILTER_NUM_FREQ, 20.0);
  UiTest_ClickCtrl(FILTER, FILTER_CMD_ACCEPT);
  EXPECT_EQ(Visible(), 0);
  EXPECT_DOUBLE_EQ(Seq().cutoff, 20e6);
  EXPECT_EQ(UiTest_Popups().size(), 1u);

  // A Gaussian's cut-off shows BT x clock (1.0 x 600 MHz, beyond the field):
  // dimmed, it refuses nothing.
  Seq().clock = 600e6;
  Seq().alpha = 1.0;
  SequenceFilterCb(0, 0, EVENT_COMMIT, nullptr, 0, 0);
  // With the Gaussian checked, the field is dimmed and shows 1.0 × 600 = 600 MHz, above 300. Apply
  // still stores type 4 and the popup count stays at 1.
  UiTest_SetMarkState(FILTER, FILTER_TREE_FILTER, Item("_FLT_GAUSS"), 1);
  UiTest_ClickCtrl(FILTER, FILTER_CMD_APPLY);
  EXPECT_EQ(Seq().filterType, 4);
  EXPECT_EQ(UiTest_Popups().size(), 1u);
}

// The three lines give the pairs (0.5, -0.5), (1, 0) and (0.5, 0.5), the lone 0.5 filling both
// columns. They wait in the dialog, with the impulse field at 3, until Apply copies them.
TEST_F(FilterDialogTest, ImportFillsTheDialogAndApplyStoresTheCoefficients) {
  const std::string path = dir_.File("taps.txt");
  cz::test::WriteFileBytes(path, "0.5 -0.5\n1 0\n0.5\n");
  UiTest_QueueFile(path.c_str());
  UiTest_ClickCtrl(FILTER, FILTER_CMD_FLT_IMPORT);
  EXPECT_EQ(Seq().userFilter.Length(), 0) << "the sequence gets them at Apply or Accept";
  EXPECT_EQ(BasebandFilter_PendingImportLength(), 3);
  EXPECT_DOUBLE_EQ(Value(FILTER_NUM_IMPULSE), 3.0);
  const std::vector<UiTest_Plot> plots = UiTest_GetPlots(FILTER, FILTER_GRAPH_FILTER);
  ASSERT_EQ(plots.size(), 4u);
  EXPECT_EQ(plots[0].color, 0xA93326);
  EXPECT_EQ(plots[1].color, 0x285291);
  EXPECT_EQ(plots[2].x, (std::vector<double>{1.0, 2.0}));
  UiTest_ClickCtrl(FILTER, FILTER_CMD_APPLY);
  ASSERT_EQ(Seq().userFilter.Length(), 3);
  // This is the second column in file order: -0.5, 0, 0.5.
  EXPECT_EQ(Seq().userFilter.Q(), (std::vector<double>{-0.5, 0.0, 0.5}));
  EXPECT_EQ(Seq().filterType, 2) << "the import does not choose the type";
  // After Apply nothing waits, which the pending length reports as -1.
  EXPECT_EQ(BasebandFilter_PendingImportLength(), -1);

  // An empty file says so and leaves the coefficients and their plot.
  const std::string empty = dir_.File("empty.txt");
  cz::test::WriteFileBytes(empty, "");
  UiTest_QueueFile(empty.c_str());
  // The failed import changes neither the three stored pairs, nor the impulse field, nor the
  // graph's four plots.
  UiTest_ClickCtrl(FILTER, FILTER_CMD_FLT_IMPORT);
  EXPECT_EQ(Seq().userFilter.Length(), 3);
  ASSERT_FALSE(g_log.empty());
  EXPECT_NE(g_log.back().find("*** No data imported from file."), std::string::npos);
  EXPECT_EQ(g_status.back(), "Failed to import from filter file.");
  EXPECT_DOUBLE_EQ(Value(FILTER_NUM_IMPULSE), 3.0);
  EXPECT_EQ(UiTest_GetPlots(FILTER, FILTER_GRAPH_FILTER).size(), 4u);
}

// Coefficient files as they come: numpy's savetxt header (5 taps, the
// comment none), text among numbers, binary garbage, more lines than a
// filter takes. Each row: the pairs waiting afterwards (-1: refused, nothing
// waits), the log line and the last status (null: nothing said).
TEST_F(FilterDialogTest, ImportSaysWhatItReadOtherwiseThanAsNumbers) {
  // A fixed seed gives the same 4,096 bytes of garbage on every run.
  std::mt19937 gen(88);
  std::string garbage(4096, '\0'), lines100k;
  for (char& c : garbage) c = static_cast<char>(gen());
  for (int k = 0; k < 100000; ++k) lines100k += "0.25 -0.25\n";
  const char* const kCut = "** Line 10001 of the filter file and the lines after it not imported: a filter holds";
  const char* const kFull = "Only the first 10000 coefficients were imported. See Log.";
  const char* const kFailed = "Failed to import from filter file.";
  // Log lines are matched by prefix and statuses in full. The first row's two "#" lines are
  // skipped, leaving 5 pairs and nothing said. In the second row all 5 lines count, "abc" and "4 5
  // 6" being the 2 lines with more than numbers. "I Q", "1 0", "x 2" has 2 such lines in 3 and is
  // refused. Both 12,000 and 100,000 lines stop at 10,000.
  const struct { std::string text; int pairs; const char *log, *status; } rows[] = {
      {"# 5-tap shaping filter, fs = 100 MHz\n0.1\n5.0e-01\n1 1\n  # tap 3\n0.25,0\n-0.125\n", 5, nullptr, nullptr},
      {"1\n2 3\nabc\n4 5 6\n7\n", 5, "** Line 3 of the filter file holds more than numbers (2 such lines)",
       "Line 3 of the filter file holds more than numbers (2 such lines). See Log."},
      {garbage, -1, "*** Most lines of the filter file are not numbers, the first in line ", kFailed},
      {"I Q\n1 0\nx 2\n", -1, "*** Most lines of the filter file are not numbers, the first in line 1:", kFailed},
      {lines100k.substr(0, 12000 * 11), 10000, kCut, kFull},
      {lines100k, 10000, kCut, kFull},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text.substr(0, 40));
    ASSERT_TRUE(cz::test::WriteFileBytes(dir_.File("taps.txt"), row.text));
    // Any earlier pending import is discarded first, so the pending length checked below comes
    // from this file alone.
    BasebandFilter_DiscardImport(), g_log.clear(), g_status.clear(), UiTest_QueueFile(dir_.File("taps.txt").c_str());
    UiTest_ClickCtrl(FILTER, FILTER_CMD_FLT_IMPORT);
    EXPECT_EQ(BasebandFilter_PendingImportLength(), row.pairs);
    const std::string last = g_log.empty() ? "" : g_log.back();
    // When no log text is expected, the last log line must hold no "*", the character every
    // expected log prefix starts with.
    EXPECT_EQ(last.find(row.log ? row.log : "*") == std::string::npos, row.log == nullptr) << last;
    // An empty string stands for no status at all.
    EXPECT_EQ(g_status.empty() ? "" : g_status.back(), row.status ? row.status : "");
  }
}

// The coefficient graph's y axis spans the coefficients (integer taps up
// to 2,047 are not cut at +-1.1), 0 included and 5 % beyond the extremes,
// +-1.1 when they are all 0; both axes are named and their names fit.
TEST_F(FilterDialogTest, TheCoefficientGraphScalesToItsCoefficientsAndNamesItsAxes) {
  std::string integers;
  // The rounded values 2047 × sin(πk/64) for k = 0 to 63 run from 0 at k = 0 to 2047 at k = 32 and
  // are never negative.
  for (int k = 0; k < 64; ++k) integers += std::to_string(std::lround(2047.0 * std::sin(3.141592653589793 * k / 64.0))) + "\n";
  struct Row {
    std::string taps;
    double low, high;
  };
  // In the second row both columns together run from -0.5 to 1, a span of 1.5, and 5 % of it
  // (0.075) pads both ends to -0.575 and 1.075. The first row expects 0 and 2047 × 1.05 = 2149.35.
  // All zeros give ±1.1.
  const Row rows[] = {{integers, 0.0, 2047.0 * 1.05}, {"0.5 -0.5\n1 0\n0.5\n", -0.575, 1.075}, {"0\n0 0\n", -1.1, 1.1}};
  for (const Row& row : rows) {
    const std::string path = dir_.File("taps.txt");
    cz::test::WriteFileBytes(path, row.taps);
    UiTest_QueueFile(path.c_str());
    UiTest_ClickCtrl(FILTER, FILTER_CMD_FLT_IMPORT);
    int mode = 0;
    double low = 0, high = 0;
    GetAxisScalingMode(FILTER, FILTER_GRAPH_FILTER, VAL_LEFT_YAXIS, &mode, &low, &high);
    EXPECT_EQ(mode, VAL_MANUAL);
    EXPECT_NEAR(low, row.low, 1e-9) << row.taps.substr(0, 20);
    EXPECT_NEAR(high, row.high, 1e-9) << row.taps.substr(0, 20);
  }
  for (int axis : {ATTR_XNAME, ATTR_YNAME}) {
    char name[64] = "";
    GetCtrlAttribute(FILTER, FILTER_GRAPH_FILTER, axis, name, sizeof name);
    EXPECT_STRNE(name, "");
  }
  cz::test::ExpectTextsFit(FILTER);
}

// The dialog reopened on a sequence with 5 user coefficients: neither a
// failed import nor a good one followed by Cancel changes them; Accept
// stores the imported ones; an import waits for its own sequence only.
TEST_F(FilterDialogTest, CancelAndFailedImportsKeepTheCoefficients) {
  // The sequence starts with the user type and the same five coefficients in both columns, so any
  // change shows in the first column.
  const std::vector<double> five{0.1, 0.2, 0.3, 0.2, 0.1};
  Seq().filterType = FILTER_TYPE_USER;
  ASSERT_TRUE(Seq().userFilter.Set(five, five));
  // The lambda reloads the dialog from the current sequence and shows it, as each reopening here
  // does.
  const auto reopen = [] {
    SequenceFilterCb(0, 0, EVENT_COMMIT, nullptr, 0, 0);
    DisplayPanel(FILTER);
  };
  reopen();
  EXPECT_DOUBLE_EQ(Value(FILTER_NUM_IMPULSE), 5.0);
  const std::string empty = dir_.File("empty.txt");
  cz::test::WriteFileBytes(empty, "");
  UiTest_QueueFile(empty.c_str());
  UiTest_ClickCtrl(FILTER, FILTER_CMD_FLT_IMPORT);
  EXPECT_EQ(g_status.back(), "Failed to import from filter file.");
  EXPECT_DOUBLE_EQ(Value(FILTER_NUM_IMPULSE), 5.0);
  // Cancel after a failed import leaves the five coefficients.
  UiTest_ClickCtrl(FILTER, FILTER_CMD_CANCEL);
  EXPECT_EQ(Seq().userFilter.I(), five);

  const std::string taps = dir_.File("taps.txt");
  cz::test::WriteFileBytes(taps, "1 1\n-1 -1\n");
  reopen();
  UiTest_QueueFile(taps.c_str());
  UiTest_ClickCtrl(FILTER, FILTER_CMD_FLT_IMPORT);
  EXPECT_DOUBLE_EQ(Value(FILTER_NUM_IMPULSE), 2.0);
  // The close box drops the two imported pairs, and reopening shows 5 again.
  UiTest_PressCloseBox(FILTER);
  EXPECT_EQ(Seq().userFilter.I(), five);
  reopen();
  EXPECT_DOUBLE_EQ(Value(FILTER_NUM_IMPULSE), 5.0);
  UiTest_ClickCtrl(FILTER, FILTER_CMD_APPLY);  // nothing imported: the five stay
  EXPECT_EQ(Seq().userFilter.I(), five);

  // Another sequence shown in between: the import is dropped with the dialog's
  // values and never lands in the other sequence.
  UiTest_QueueFile(taps.c_str());
  UiTest_ClickCtrl(FILTER, FILTER_CMD_FLT_IMPORT);
  // A second sequence becomes current and is loaded into the dialog while sequence 0's import is
  // waiting. Accept then stores that import in neither sequence.
  InitSequenceRecord(&SequenceTable[1]);
  SequenceCount = 2;
  CurrentSequence = 1;
  SequenceFilterCb(0, 0, EVENT_COMMIT, nullptr, 0, 0);
  UiTest_ClickCtrl(FILTER, FILTER_CMD_ACCEPT);
  EXPECT_EQ(SequenceTable[1].userFilter.Length(), 0);
  EXPECT_EQ(Seq().userFilter.I(), five);

  CurrentSequence = 0;
  reopen();
  UiTest_QueueFile(taps.c_str());
  UiTest_ClickCtrl(FILTER, FILTER_CMD_FLT_IMPORT);
  // Back on sequence 0, an import followed by Accept closes the dialog and replaces the five
  // coefficients with 1 and -1.
  UiTest_ClickCtrl(FILTER, FILTER_CMD_ACCEPT);
  EXPECT_EQ(Visible(), 0);
  EXPECT_EQ(Seq().userFilter.I(), (std::vector<double>{1.0, -1.0}));
}

}  // namespace
