// Every panel and dialog of the program, built as start-up builds them (and
// the two dialogs built on demand), offscreen: no text of any control is
// wider or taller than the box it is drawn in at the run-time's font, right
// after start-up and with the texts a waveform build writes; and the texts,
// ticks and marks that meet the desktop's colours read on a light and on a
// dark palette alike, measured in the drawn widgets.
// CADENZA_PANEL_SHOTS=<folder> also saves every panel there as a PNG.
#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QMargins>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWidget>

#include <cmath>
#include <map>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "shell/core/MainCommands.h"
#include "model/Log.h"
#include "window/panels/PanelIds.h"
#include "window/panels/PulsePanelIds.h"
#include "shell/core/Progress.h"
#include "model/PulseRecord.h"
#include "model/Records.h"
#include "window/editors/BasebandFilter.h"
#include "window/editors/SequenceViewIds.h"
#include "window/pages/FileBrowser.h"
#include "tests/support/StartupHome.h"
#include "window/panels/main/SequenceEditorPage.h"
#include "window/panels/main/TransferPage.h"
#include "window/panels/pulse/TimingPanel.h"

namespace {

// The contrast ratio of two colours (WCAG 2.1: sRGB relative luminance).
double Contrast(QColor a, QColor b) {
  const auto luminance = [](QColor c) {
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
  };
  const double x = luminance(a), y = luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// What area of a grab shows: its face (the colour most of it has) and the
// ink that stands out most from the face (held by 3 pixels at least, so
// that a stray edge pixel is no ink).
struct Drawn {
  QColor face, ink;
  double Ratio() const { return Contrast(face, ink); }
};
Drawn Measure(const QImage& image, QRect area) {
  std::map<QRgb, int> counts;
  area &= image.rect();
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
  Drawn d;
  for (int most = 0; const auto& [rgb, n] : counts)
    if (n > most) most = n, d.face = d.ink = QColor::fromRgb(rgb);
  for (const auto& [rgb, n] : counts)
    if (n >= 3 && Contrast(QColor::fromRgb(rgb), d.face) > d.Ratio()) d.ink = QColor::fromRgb(rgb);
  return d;
}

// A dark colour scheme as a desktop hands it to Qt: role, shown, dimmed.
QPalette DarkPalette() {
  QPalette p;
  const struct { QPalette::ColorRole role; QRgb shown, dimmed; } roles[] = {
      {QPalette::Window, 0x2a2e32, 0x2a2e32}, {QPalette::WindowText, 0xfcfcfc, 0x6e7175},
      {QPalette::Base, 0x1b1e20, 0x1b1e20},   {QPalette::AlternateBase, 0x232629, 0x232629},
      {QPalette::Text, 0xfcfcfc, 0x6e7175},   {QPalette::Button, 0x424245, 0x31363b},
      {QPalette::ButtonText, 0xfcfcfc, 0x6e7175}, {QPalette::Highlight, 0x3daee9, 0x31363b},
      {QPalette::HighlightedText, 0xfcfcfc, 0x6e7175}};
  for (const auto& r : roles) {
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) p.setColor(g, r.role, QColor::fromRgb(r.shown));
    p.setColor(QPalette::Disabled, r.role, QColor::fromRgb(r.dimmed));
  }
  return p;
}

class ReadablePanelsTest : public cz::test::StartupHomeTest {
 protected:
  // Builds the dialogs that the program builds only on demand, shows every
  // page of the main window and checks every panel; returns how many.
  int CheckEveryPanel(const std::string& shotPrefix) {
    if (progress_ <= 0) progress_ = BuildProgressPanel(0);
    if (browser_ <= 0) browser_ = BuildFileBrowserPanel(0);
    EXPECT_GT(progress_, 0);
    EXPECT_GT(browser_, 0);
    // With every page shown, as a user can get it, all page labels fit the bar.
    for (int page = 0; page < kMainTabPages; ++page)
      if (MainTabIndex(page) >= 0) SetTabPageAttribute(PANEL_MAIN, PANEL_MAIN_TAB, MainTabIndex(page), ATTR_VISIBLE, 1);
    const char* shots = std::getenv("CADENZA_PANEL_SHOTS");
    int panels = 0;
    for (int panel : UiTest_Panels()) {
      ++panels;
      cz::test::ExpectTextsFit(panel);
      if (shots && *shots) {
        char name[64] = "";
        GetPanelAttribute(panel, ATTR_CONSTANT_NAME, name, sizeof name);
        UiTest_GrabPanelPng(panel, (std::string(shots) + "/" + shotPrefix + std::to_string(panel) + "_" + name + ".png").c_str());
      }
    }
    return panels;
  }
  static void Choose(int item) { ASSERT_EQ(UiTest_ChooseMenuItem(GetPanelMenuBar(PANEL_MAIN), item), 1); }

  int progress_ = 0, browser_ = 0;
};

TEST_F(ReadablePanelsTest, EveryTextFitsItsBoxAfterStartUp) {
  ASSERT_EQ(InitApplication(), 1);
  EXPECT_GE(CheckEveryPanel("start_"), 29);  // main window, pages, sub-panels, dialogs

  // The faces come from fonts-liberation, whatever the display: the named
  // Windows faces and the run-time's default alike.
  auto family = [](int panel, int control) { return QFontInfo(UiTest_Widget(panel, control)->font()).family(); };
  EXPECT_EQ(family(TAB_SEDIT, TAB_SEDIT_STR_NAME), QStringLiteral("Liberation Sans"));
  EXPECT_EQ(family(TAB_VIEW, TAB_VIEW_STR_CSR1), QStringLiteral("Liberation Mono"));
  EXPECT_EQ(family(TAB_VIEW, TAB_VIEW_TXT_X1), QStringLiteral("Liberation Sans"));
}

TEST_F(ReadablePanelsTest, EveryTextFitsItsBoxAfterABuild) {
  ASSERT_EQ(InitApplication(), 1);
  Choose(MBAR_FILE_NEWPRJ);
  Choose(MBAR_PULSE_PNEW);
  ASSERT_EQ(PulseCount, 1);
  Choose(MBAR_PULSE_SNEW);
  ASSERT_EQ(SequenceCount, 1);
  UiTest_QueueFile(dir_.File("readable.wv").c_str());
  ASSERT_EQ(UiTest_ClickCtrl(TAB_SEDIT, TAB_SEDIT_CMD_FSEL), 1);
  UiTest_ClearPopups();
  ASSERT_EQ(UiTest_ClickCtrl(TAB_SEDIT, TAB_SEDIT_CMD_GENERATE), 1);
  ASSERT_TRUE(UiTest_Popups().empty()) << UiTest_Popups().front().text;
  ASSERT_TRUE(cz::test::FileExists(dir_.File("readable.wv")));
  // The readouts and the span carry what the build wrote.
  char span[256] = "";
  GetCtrlVal(TAB_VIEW, TAB_VIEW_STR_FFTSPAN, span, sizeof span);
  EXPECT_STRNE(span, "0");
  CheckEveryPanel("built_");
}

// Each text, tick and mark that meets a colour of the palette, measured as
// drawn, first on the light palette of the style, then on a dark one: a
// text keeps 4.5:1 against its face, a tick (on against off), a current
// item's mark and a button's picture 3:1, a dimmed text 3:1.
TEST_F(ReadablePanelsTest, TextsTicksAndMarksReadOnALightAndADarkPalette) {
  ASSERT_EQ(InitApplication(), 1);
  Choose(MBAR_FILE_NEWPRJ);
  Choose(MBAR_PULSE_PNEW);
  Choose(MBAR_PULSE_SNEW);  // the pulse's item keeps its mark, the sequence's is current
  UiTest_ClearPopups();
  int pulses = -1;  // opened, as a user opens it
  GetTreeItemFromTag(PANEL_MAIN, PANEL_MAIN_TREE_PULSES, "_PULSELIB", &pulses);
  ASSERT_EQ(UiTest_ExpandTreeItem(PANEL_MAIN, PANEL_MAIN_TREE_PULSES, pulses, true), 1);
  for (int panel : {PREFERENCE, FILTER}) DisplayPanel(panel);
  enum Part { kArea, kTabLabels, kTick, kTreeMark, kLabel, kErrorFlash };
  const struct {
    const char* what;
    int *panel, *control;
    Part part;
    double least;
    QMargins inset = {};  // kArea: the part of the control measured
  } rows[] = {
      {"the main window's page labels", &PANEL_MAIN, &PANEL_MAIN_TAB, kTabLabels, 4.5},
      {"the envelope page labels", &P_TIM, &P_TIM_TAB_IMPORT, kTabLabels, 4.5},
      {"the Preferences page labels", &PREFERENCE, &PREFERENCE_TAB_SETTINGS, kTabLabels, 4.5},
      {"Log Program Messages to Log Window", &GENERAL, &GENERAL_CHK_TRACE, kTick, 3.0},
      {"Log Program Messages to Log Window", &GENERAL, &GENERAL_CHK_TRACE, kArea, 4.5, {22, 0, 0, 0}},
      {"Swap IQ Signals", &GENWV, &GENWV_CHK_IQSWAP, kTick, 3.0},
      {"Enable Baseband Filter", &FILTER, &FILTER_CMD_BBFILTER, kTick, 3.0},
      {"the library tree's current item", &PANEL_MAIN, &PANEL_MAIN_TREE_PULSES, kTreeMark, 4.5},
      {"the dimmed PRF", &P_TIM, &P_TIM_NUM_PRF, kArea, 3.0, {2, 2, 24, 2}},
      {"Baseband Filter ...", &TAB_SEDIT, &TAB_SEDIT_CMD_FILTER, kArea, 4.5, {2, 2, 2, 2}},
      {"the library's Move Up picture", &PANEL_MAIN, &PANEL_MAIN_CMD_SENTRY_UP, kArea, 3.0, {3, 3, 3, 3}},
      // Dimmed without an instrument, on the coloured band it stands on.
      {"the dimmed GHz on the RF band", &TAB_INSTR, &TAB_INSTR_NUM_F_A, kLabel, 3.0},
      {"an error on the status line, while it flashes", &PANEL_MAIN, &PANEL_MAIN_TXT_ERR, kErrorFlash, 4.5, {2, 2, 2, 2}},
  };
  const QPalette light = QApplication::palette();
  // The desktop's theme changed from light to dark and back, with Preferences
  // open: measured once the change has reached the widgets.
  for (const bool dark : {false, true, false}) {
    QApplication::setPalette(dark ? DarkPalette() : light);
    ProcessDrawEvents();
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.what) + (dark ? " on the dark palette" : " on the light palette"));
      QWidget* w = UiTest_Widget(*row.panel, *row.control);
      std::vector<Drawn> measured;
      if (row.part == kArea) measured.push_back(Measure(w->grab().toImage(), w->rect() - row.inset));
      if (row.part == kErrorFlash) {  // drawn while the error flashes
        QTimer::singleShot(0, [&] { measured.push_back(Measure(w->grab().toImage(), w->rect() - row.inset)); });
        Log_Status(1, "Error: the flash");
      }
      if (row.part == kLabel)  // the control's outside label, on what lies under it
        for (QLabel* label : w->parentWidget()->findChildren<QLabel*>())
          if (label->buddy() == w) measured.push_back(Measure(w->parentWidget()->grab().toImage(), label->geometry()));
      if (row.part == kTabLabels) {
        QTabBar* bar = static_cast<QTabWidget*>(w)->tabBar();
        for (int i = 0; i < bar->count(); ++i)  // the label right of the page's picture
          if (bar->isTabVisible(i))
            measured.push_back(Measure(bar->grab().toImage(), bar->tabRect(i) - QMargins(bar->iconSize().width() + 8, 3, 3, 2)));
      }
      if (row.part == kTick) {  // the pixel that tells on from off best
        QImage state[2];
        for (int on : {0, 1}) SetCtrlVal(*row.panel, *row.control, on), state[on] = w->grab().toImage();
        Drawn most;
        for (int y = 0; y < state[0].height(); ++y)
          for (int x = 0; x < state[0].width(); ++x)
            if (Contrast(state[1].pixelColor(x, y), state[0].pixelColor(x, y)) > most.Ratio())
              most = Drawn{state[0].pixelColor(x, y), state[1].pixelColor(x, y)};
        measured.push_back(most);
      }
      if (row.part == kTreeMark) {  // an item marked, not the current one
        auto* tree = static_cast<QTreeWidget*>(w);
        ProcessDrawEvents();
        QTreeWidgetItem* marked = nullptr;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
          if ((*it)->background(0).style() != Qt::NoBrush && !(*it)->isSelected()) marked = *it;
        ASSERT_NE(marked, nullptr) << "no item carries the mark";
        const QImage image = tree->viewport()->grab().toImage();
        const QRect item = tree->visualItemRect(marked);
        measured.push_back(Measure(image, item));
        const QColor base = Measure(image, QRect(0, item.bottom() + 4, image.width(), image.height())).face;
        EXPECT_GE(Contrast(base, measured.back().face), 3.0) << "the mark on the tree's face";
      }
      ASSERT_FALSE(measured.empty());
      for (const Drawn& drawn : measured)
        EXPECT_GE(drawn.Ratio(), row.least) << drawn.ink.name().toStdString() << " on " << drawn.face.name().toStdString();
    }
  }
  QApplication::setPalette(light);
}

}  // namespace
