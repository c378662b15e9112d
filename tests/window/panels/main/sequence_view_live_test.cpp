// The Sequence View keeps the window live through its long draws: a 10 ms
// timer of the test's own (GapMeter) measures the longest stretch without
// the event loop while the page's own callbacks draw the whole of a
// 10^8-sample file (range "All"), zoom into it and make the spectrum of a
// 5,000,000-sample viewport; the whole-file draw's Cancel is taken and the
// view then shows what it showed before and says so. Bound: 250 ms, on the
// lesser gap of two runs when the first was over it (GapMeter.h says why).
// The files are sparse, in the test's temporary folder.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "window/editors/SequenceView.h"
#include "window/editors/SequenceViewIds.h"
#include "window/toolkit/TestDriver.h"
#include "tests/support/GapMeter.h"
#include "tests/support/IqFiles.h"
#include "tests/support/PanelFind.h"
#include "tests/support/SequenceViewPage.h"

namespace {

using cz::test::GapMeter;

#if defined(__SANITIZE_ADDRESS__)
// The instrumented reductions and transforms run about three times slower.
constexpr double kLiveBoundMs = 750.0;
#else
constexpr double kLiveBoundMs = 250.0;
#endif
constexpr double kRate = 100e6;

// Each measured command's longest gap, printed for the benchmark record.
void Report(const char* command, double gapMs) {
  std::printf("[ longest gap ] %s: %.0f ms\n", command, gapMs);
  ::testing::Test::RecordProperty(command, static_cast<int>(gapMs + 0.5));
}

// The command under the meter, and again when over the bound.
double LiveGap(const char* command, const std::function<void(int)>& run) {
  return cz::test::LiveRun(kLiveBoundMs, run, [command](const cz::test::LiveMeasure& m) { Report(command, m.gap); })
      .gap;
}

class SequenceViewLiveTest : public cz::test::SequenceViewPage {
 protected:
  // Zooms out until the view holds the whole file, the event loop running
  // between the clicks as it does between a user's.
  static void ZoomOutWhole() {
    while (g_SequenceView.width < g_SequenceView.totalSamples) {
      ASSERT_EQ(UiTest_ClickCtrl(TAB_VIEW, TAB_VIEW_CMD_GRAPHZOOMOUT), 1);
      ProcessSystemEvents();
    }
  }
  // The measured draw: ZoomOutWhole, after showing the file anew on a
  // second run (so that what the view made of it is made again).
  static std::function<void(int)> DrawWhole(FILE* file, int64_t total) {
    return [file, total](int run) {
      if (run > 0) {
        ASSERT_EQ(ShowBuilt(file, total, kRate), 1);
      }
      ZoomOutWhole();
    };
  }
  static bool TimeGraphSays(const std::string& part) {
    for (const UiTest_Plot& p : UiTest_GetPlots(TAB_VIEW, TAB_VIEW_GRAPH_IQPT))
      if (p.kind == "text" && p.text.find(part) != std::string::npos) return true;
    return false;
  }
};

TEST_F(SequenceViewLiveTest, WholeFileOfTenToTheEightAndItsFirstZoomIn) {
  const int64_t total = 100000000;
  const cz::test::IqFile file = cz::test::SparseIqFile(dir_.File("WV-DATA.TMP"), total, {{total - 1, 1.0f, 0.0f}});
  ASSERT_TRUE(file);
  ASSERT_EQ(ShowBuilt(file.get(), total, kRate), 1);
  EXPECT_LT(LiveGap("Sequence View, whole file of 10^8 samples", DrawWhole(file.get(), total)), kLiveBoundMs);
  EXPECT_EQ(g_SequenceView.maxI[g_SequenceView.pointCount - 1], 1.0);
  GapMeter meter;
  ASSERT_EQ(UiTest_ClickCtrl(TAB_VIEW, TAB_VIEW_CMD_GRAPHZOOMIN), 1);
  Report("Sequence View, first Zoom In of that file", meter.LongestMs());
  EXPECT_LT(meter.LongestMs(), kLiveBoundMs);
  EXPECT_EQ(g_SequenceView.width, total / 2);
}

// Cancel 20 ms into the first whole-file draw (of a sparse file, whose
// summary takes a tenth of a second): taken within a second, the viewport
// and the graphs are those shown before and the time graph says so; the
// next draw goes on from the summary made so far.
TEST_F(SequenceViewLiveTest, CancelOfTheWholeFileDrawKeepsThePreviousPicture) {
  const int64_t total = 100000000;
  const cz::test::IqFile file = cz::test::SparseIqFile(dir_.File("WV-DATA.TMP"), total, {{total / 3, 1.0f, 0.0f}});
  ASSERT_TRUE(file);
  ASSERT_EQ(ShowBuilt(file.get(), total, kRate), 1);
  // Out to the widest view drawn from its samples (points of up to one
  // summary block, 1,024 samples): 800,000 samples.
  while (2 * g_SequenceView.width <= 1024000) {
    ASSERT_EQ(UiTest_ClickCtrl(TAB_VIEW, TAB_VIEW_CMD_GRAPHZOOMOUT), 1);
    ProcessSystemEvents();
  }
  const int64_t width = g_SequenceView.width, first = g_SequenceView.firstSample;
  const size_t plots = UiTest_GetPlots(TAB_VIEW, TAB_VIEW_GRAPH_IQPT).size();
  GapMeter meter;
  meter.At(20.0, [] {
    const int dialog = cz::test::FindProgressPanel();
    ASSERT_GT(dialog, 0);
    UiTest_ClickCtrl(dialog, cz::test::FindCtrlByName(dialog, "BT_CANCEL"));
  });
  ASSERT_EQ(UiTest_ClickCtrl(TAB_VIEW, TAB_VIEW_CMD_GRAPHZOOMOUT), 1);
  Report("Sequence View, whole-file draw cancelled", meter.LongestMs());
  EXPECT_LT(meter.LongestMs(), kLiveBoundMs);
  ASSERT_GE(meter.ActionMs(), 0.0) << "the draw ended before Cancel";
  EXPECT_LT(meter.ElapsedMs() - meter.ActionMs(), 1000.0);
  EXPECT_EQ(g_SequenceView.width, width);
  EXPECT_EQ(g_SequenceView.firstSample, first);
  EXPECT_TRUE(TimeGraphSays("Drawing cancelled"));
  EXPECT_EQ(UiTest_GetPlots(TAB_VIEW, TAB_VIEW_GRAPH_IQPT).size(), plots + 1);
  EXPECT_EQ(CountLines("Drawing of the waveform view cancelled."), 1);
  EXPECT_EQ(cz::test::FindProgressPanel(), 0);
  ZoomOutWhole();
  EXPECT_FALSE(TimeGraphSays("Drawing cancelled"));
  const int point = static_cast<int>(
      std::upper_bound(g_SequenceView.pointStart, g_SequenceView.pointStart + g_SequenceView.pointCount, total / 3) -
      g_SequenceView.pointStart) - 1;
  EXPECT_EQ(g_SequenceView.maxI[point], 1.0);
}

TEST_F(SequenceViewLiveTest, SpectrumOfAFiveMillionSampleViewport) {
  const int64_t total = 5000000;
  const cz::test::IqFile file = cz::test::WriteIqFile(dir_.File("WV-DATA.TMP"), total, [](int64_t k) {
    return std::pair<double, double>(k % 4 == 0 ? 0.5 : 0.0, k % 4 == 1 ? 0.5 : 0.0);
  });
  ASSERT_TRUE(file);
  ASSERT_EQ(ShowBuilt(file.get(), total, kRate), 1);
  ASSERT_EQ(UiTest_ChooseRingIndex(TAB_VIEW, TAB_VIEW_RING_FFTVIEW, 1), 1);  // "Viewport"
  EXPECT_LT(LiveGap("Sequence View, spectrum of a 5,000,000-sample viewport", DrawWhole(file.get(), total)),
            kLiveBoundMs);
  EXPECT_TRUE(g_SequenceView.spectrumShown);
  EXPECT_FALSE(g_SequenceView.spectrumSilent);
}

}  // namespace
