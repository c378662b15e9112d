// Keys in the real window after a real start-up, delivered as the window
// system delivers them (QTest on the window: the shortcut override, the
// focus widget, then its parents and the panel), never sent to a widget:
// Tab leaves a comment box without writing a tab, and in the sequence table
// Delete edits the cell, Tab commits and moves on to the next editable cell,
// and Delete on a cell that takes no edit removes the entry only after a
// question naming it.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "app/LibraryTree.h"
#include "ui/PanelIds.h"
#include "ui/PulsePanelIds.h"
#include "app/model/Records.h"
#include "tests/support/ProgramSteps.h"
#include "tests/support/StartupHome.h"
#include "ui/dialogs/DataSourceDialog.h"
#include "editors/BasebandFilter.h"
#include "editors/SequenceViewIds.h"
#include "ui/dialogs/InstrumentManagerDialog.h"
#include "ui/main/MultiSegmentPage.h"
#include "ui/main/RfListPage.h"
#include "ui/main/SequenceEditorPage.h"
#include "ui/main/TransferPage.h"

namespace {

class WindowKeysTest : public cz::test::StartupHomeTest, public cz::test::ProgramSteps {
 protected:
  void SetUp() override {
    StartupHomeTest::SetUp();
    cz::test::SimOptions opt;  // a generator for the commands that send
    opt.modelOptions = true, opt.vxi11 = false;
    ASSERT_TRUE(sim_.Start(opt)) << sim_.Error();
    ASSERT_TRUE(cz::test::WriteFileBytes(home_ + "/settings.ini", StartSettings(home_, sim_.SocketResource())));
    ASSERT_EQ(InitApplication(), 1);
    // The offscreen run-time keeps its windows off the window system; this
    // one is shown there, active, so that keys come the way of a keyboard's.
    QWidget* main = UiTest_Widget(PANEL_MAIN, 0)->window();
    main->setAttribute(Qt::WA_DontShowOnScreen, false);
    main->hide();
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
  }
  // The key as the main window receives it from the window system.
  static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(UiTest_Widget(PANEL_MAIN, 0)->window()->windowHandle(), key, modifiers);
    QApplication::processEvents();
  }
  static void Type(const char* text) {
    for (const char* c = text; *c; ++c) QTest::keyClick(UiTest_Widget(PANEL_MAIN, 0)->window()->windowHandle(), *c);
    QApplication::processEvents();
  }
  static QWidget* Focused() { return QApplication::focusWidget(); }
  cz::test::SimFixture sim_;
};

TEST_F(WindowKeysTest, TabLeavesTheCommentBoxes) {
  const struct {
    int* newItem;  // the menu item that shows the page
    int* panel;
    int* control;
  } boxes[] = {{&MBAR_PULSE_PNEW, &TAB_PEDIT, &TAB_PEDIT_STR_COMMENT},
               {&MBAR_PULSE_SNEW, &TAB_SEDIT, &TAB_SEDIT_STR_COMMENT}};
  for (const auto& box : boxes) {
    Choose(*box.newItem);
    UiTest_ClearPopups();
    QWidget* edit = UiTest_Widget(*box.panel, *box.control);
    ASSERT_TRUE(edit->isVisible());
    ASSERT_EQ(UiTest_FocusCtrl(*box.panel, *box.control), 1);
    ASSERT_EQ(Focused(), edit);
    Type("gain");
    Key(Qt::Key_Tab);
    EXPECT_NE(Focused(), edit) << "Tab moves the focus on";
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Focused(), edit) << "Shift+Tab comes back";
    Key(Qt::Key_Tab);
    EXPECT_EQ(Text(*box.panel, *box.control), "gain");
  }
  EXPECT_EQ(PulseTable[0].comment.str(), "gain");
  EXPECT_EQ(SequenceTable[0].comment.str(), "gain");
}

TEST_F(WindowKeysTest, KeysInTheSequenceTable) {
  Choose(MBAR_PULSE_PNEW);
  Choose(MBAR_PULSE_SNEW);
  UiTest_ClearPopups();
  Click(TAB_SEDIT, TAB_SEDIT_CMD_SENTRY_NEW);
  Click(TAB_SEDIT, TAB_SEDIT_CMD_SENTRY_NEW);
  const SequenceRecord& s = SequenceTable[0];
  ASSERT_EQ(s.EntriesInUse(), 3);
  const int table = TAB_SEDIT_TABLE_SETTINGS;

  // Delete in the Rep. cell of entry 2 clears the cell for typing; "12",
  // Tab, "3", Return stores 12 in entry 2 and 3 in entry 3.
  ASSERT_EQ(UiTest_ClickTableCell(TAB_SEDIT, table, MakePoint(SEQ_COL_REPS, 2), false), 1);
  Key(Qt::Key_Delete);
  EXPECT_EQ(s.EntriesInUse(), 3);
  EXPECT_TRUE(UiTest_Popups().empty());
  Type("12");
  Key(Qt::Key_Tab);
  Type("3");
  Key(Qt::Key_Return);
  EXPECT_EQ(s.entries[1].repetitions, 12);
  EXPECT_EQ(s.entries[2].repetitions, 3);
  Point active{0, 0};
  GetActiveTableCell(TAB_SEDIT, table, &active);
  EXPECT_EQ(active.y, 3);
  EXPECT_EQ(active.x, SEQ_COL_REPS);
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  GetActiveTableCell(TAB_SEDIT, table, &active);
  EXPECT_EQ(active.y, 2) << "Shift+Tab goes back to the editable cell before";

  // Delete on a cell that takes no edit asks, naming the entry: No keeps it.
  ASSERT_EQ(UiTest_ClickTableCell(TAB_SEDIT, table, MakePoint(SEQ_COL_ITEM, 2), false), 1);
  UiTest_QueueConfirm(false);
  Key(Qt::Key_Delete);
  ASSERT_EQ(UiTest_Popups().size(), 1u);
  EXPECT_EQ(UiTest_Popups()[0].text, "Are you sure you want to delete the entry 2 '" + PulseTable[0].name.str() + "' ?");
  EXPECT_EQ(s.EntriesInUse(), 3);
  EXPECT_EQ(s.entries[1].repetitions, 12);
  UiTest_QueueConfirm(true);
  Key(Qt::Key_Delete);
  EXPECT_EQ(s.EntriesInUse(), 2);
  EXPECT_EQ(s.entries[1].repetitions, 3);
  // The button deletes at once, as it always did.
  Click(TAB_SEDIT, TAB_SEDIT_CMD_SENTRY_DEL);
  EXPECT_EQ(s.EntriesInUse(), 1);
  EXPECT_EQ(UiTest_Popups().size(), 2u);
}

// After each Create command the new record's name has the keyboard, its
// text selected: what is typed next names the new record (the keys went to
// the project header's fields or the tree).
TEST_F(WindowKeysTest, ACreateCommandGivesTheNewRecordTheKeyboard) {
  ASSERT_EQ(UiTest_FocusCtrl(PANEL_MAIN, PANEL_MAIN_STR_NAME), 1);
  const std::string author = Text(PANEL_MAIN, PANEL_MAIN_STR_NAME);
  // The Create menu by the keyboard: Alt+C opens it, the item's letter
  // chooses the item.
  const auto byKeys = [](char letter) {
    return [letter] {
      Key(Qt::Key_C, Qt::AltModifier);
      QWidget* menu = QApplication::activePopupWidget();
      ASSERT_NE(menu, nullptr) << "Alt+C opened no menu";
      QTest::keyClick(menu, letter);
      QApplication::processEvents();
    };
  };
  // A library button pressed with the mouse, which gives it the focus first.
  const auto byMouse = [](int* button) {
    return [button] { QTest::mouseClick(UiTest_Widget(PANEL_MAIN, *button), Qt::LeftButton); };
  };
  const auto pulse = [] { return PulseTable[PulseCount - 1].name.str(); };
  const auto sequence = [] { return SequenceTable[SequenceCount - 1].name.str(); };
  const struct {
    int* item;  // the Create command chosen (none: `create`, or the Data Source Editor's Add)
    const char* typed;
    std::function<std::string()> stored;
    std::function<void()> create = nullptr;
  } rows[] = {
      {&MBAR_PULSE_PNEW, "chirp", pulse},
      {&MBAR_PULSE_SNEW, "burst", sequence},
      {&MBAR_PULSE_SEGNEW, "search", [] { return MultiSegmentTable[MultiSegmentCount - 1].name.str(); }},
      {&MBAR_PULSE_RFLISTNEW, "hops", [] { return RfListTable[RfListCount - 1].name.str(); }},
      {&MBAR_PULSE_PNEW, "second", pulse},
      {nullptr, "keyed", pulse, byKeys('p')},
      {nullptr, "keyedseq", sequence, byKeys('s')},
      {nullptr, "clicked", pulse, byMouse(&PANEL_MAIN_CMD_ADD_P)},
      {nullptr, "clickedseq", sequence, byMouse(&PANEL_MAIN_CMD_ADD)},
      {nullptr, "barker", [] { return DataSourceTable[DataSourceCount - 1].name.str(); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typed);
    QWidget* window = UiTest_Widget(PANEL_MAIN, 0)->window();
    if (row.item != nullptr) {
      Choose(*row.item);
    } else if (row.create) {
      row.create();
      if (HasFatalFailure()) return;
    } else {
      Choose(MBAR_PRJ_DSRC);
      window = UiTest_Widget(DATAEDIT, 0)->window();
      window->setAttribute(Qt::WA_DontShowOnScreen, false);
      window->hide();
      window->show();
      window->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(window));
      Click(DATAEDIT, DATAEDIT_CMD_ADD);
    }
    for (const char* c = row.typed; *c; ++c) QTest::keyClick(window->windowHandle(), *c);
    QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(row.stored(), row.typed);
  }
  EXPECT_EQ(Text(PANEL_MAIN, PANEL_MAIN_STR_NAME), author) << "nothing typed went to the project header";
}

// Tab takes every page as it is read: top to bottom, left to right, a
// group's controls before the controls after it, a page's controls before
// those around it (the tab control's bar, the dialog's buttons); dimmed
// and hidden controls are passed over. Each row walks a page (or a pulse
// editor sub-panel, or a dialog) from its first control with the keyboard.
TEST_F(WindowKeysTest, TabFollowsEveryPageAsItIsRead) {
  Choose(MBAR_PULSE_PNEW);
  Choose(MBAR_PULSE_SNEW);
  Choose(MBAR_PULSE_SEGNEW);
  Choose(MBAR_PULSE_RFLISTNEW);
  UiTest_ClearPopups();
  for (int page = 0; page < kMainTabPages; ++page)
    SetTabPageAttribute(PANEL_MAIN, PANEL_MAIN_TAB, MainTabIndex(page), ATTR_VISIBLE, 1);
  // Shows a main page, the pulse editor with one sub-panel, or a dialog.
  const auto page = [](int which) { return [which] { ActivateMainPage(which); }; };
  const auto sub = [](int* panel) {
    return [panel] {
      ActivateMainPage(PAGE_PULSE_EDITOR);
      for (int p : {P_TIM, P_JIT, P_MOD, P_MISC, P_MARKER}) SetPanelAttribute(p, ATTR_VISIBLE, p == *panel);
    };
  };
  const auto dialog = [](int* panel, int tabPage) {
    return [panel, tabPage] {
      DisplayPanel(*panel);
      if (tabPage >= 0) {
        ASSERT_EQ(UiTest_ChooseTabPage(PREFERENCE, PREFERENCE_TAB_SETTINGS, tabPage), 1);
      }
    };
  };
  const struct {
    int *panel, *first;
    std::function<void()> show;
    const char* walk;  // the controls Tab goes to from the first one
  } rows[] = {
      {&PANEL_MAIN, &PANEL_MAIN_STR_PROJECT, page(PAGE_LOG),
       "PANEL_MAIN.STR_NAME PANEL_MAIN.STR_DATE PANEL_MAIN.STR_VERSION PANEL_MAIN.CMD_ADD_P "
       "PANEL_MAIN.CMD_ADD PANEL_MAIN.CMD_COPY PANEL_MAIN.CMD_DEL PANEL_MAIN.CMD_SENTRY_UP "
       "PANEL_MAIN.CMD_SENTRY_DOWN PANEL_MAIN.TREE_PULSES PANEL_MAIN.TAB TAB_LOG.CMD_CLR "
       "TAB_LOG.TEX_LOG PANEL_MAIN.STR_PROJECT"},
      {&TAB_PEDIT, &TAB_PEDIT_STR_NAME, sub(&P_TIM),
       "TAB_PEDIT.STR_COMMENT TAB_PEDIT.RING_USEDPULSE P_TIM.RADIO_ARBENVEL P_TIM.NUM_PREDELAY "
       "P_TIM.RING_PREDELAY P_TIM.NUM_RISE P_TIM.RING_RISE P_TIM.RING_ERISE P_TIM.NUM_ON P_TIM.RING_ON "
       "P_TIM.NUM_FALL P_TIM.RING_FALL P_TIM.RING_EFALL P_TIM.NUM_BLANK P_TIM.RING_BLANK "
       "P_TIM.RADIO_BLANK P_TIM.RADIO_PRF P_TIM.TAB_IMPORT PANEL_MAIN.STR_PROJECT"},
      {&P_TIM, &P_TIM_RADIO_ARBENVEL, sub(&P_TIM),
       "P_TIM.NUM_PREDELAY P_TIM.RING_PREDELAY P_TIM.NUM_RISE P_TIM.RING_RISE P_TIM.RING_ERISE "
       "P_TIM.NUM_ON P_TIM.RING_ON P_TIM.NUM_FALL P_TIM.RING_FALL P_TIM.RING_EFALL P_TIM.NUM_BLANK "
       "P_TIM.RING_BLANK P_TIM.RADIO_BLANK P_TIM.RADIO_PRF P_TIM.TAB_IMPORT PANEL_MAIN.STR_PROJECT"},
      {&P_JIT, &P_JIT_RADIO_JITTER1, sub(&P_JIT),
       "P_JIT.CMD_JIT1 P_JIT.RADIO_JITTER2 P_JIT.CMD_JIT2 P_JIT.RADIO_JITTER3 P_JIT.CMD_JIT3 "
       "P_JIT.RADIO_JITTER4 P_JIT.CMD_JIT4 PANEL_MAIN.STR_PROJECT"},
      {&P_MOD, &P_MOD_TREE_MOD, sub(&P_MOD),
       "P_MOD.CMD_RESET P_MOD.TABLE_CONF P_MOD.CMD_RESET_2 PANEL_MAIN.STR_PROJECT"},
      {&P_MISC, &P_MISC_NUM_LEVEL, sub(&P_MISC),
       "P_MISC.NUM_LEVELOFF P_MISC.NUM_LEVELDROOP P_MISC.CHK_AWGN P_MISC.NUM_AWGNLEV P_MISC.NUM_AWGNBW "
       "P_MISC.CHK_CONTPHASE P_MISC.NUM_PHASE P_MISC.NUM_FREQ P_MISC.CMD_P_HIDE PANEL_MAIN.STR_PROJECT"},
      {&P_MARKER, &P_MARKER_R_M1_DELAY, sub(&P_MARKER),
       "P_MARKER.R_M2_DELAY P_MARKER.R_M3_DELAY P_MARKER.R_M4_DELAY P_MARKER.R_M1_RISE "
       "P_MARKER.R_M2_RISE P_MARKER.R_M3_RISE P_MARKER.R_M4_RISE P_MARKER.R_M1_ON P_MARKER.R_M2_ON "
       "P_MARKER.R_M3_ON P_MARKER.R_M4_ON P_MARKER.R_M1_FALL P_MARKER.R_M2_FALL P_MARKER.R_M3_FALL "
       "P_MARKER.R_M4_FALL P_MARKER.R_M1_OFF P_MARKER.R_M2_OFF P_MARKER.R_M3_OFF P_MARKER.R_M4_OFF "
       "P_MARKER.R_M1_RESTART P_MARKER.R_M2_RESTART P_MARKER.R_M3_RESTART P_MARKER.R_M4_RESTART "
       "PANEL_MAIN.STR_PROJECT"},
      {&TAB_SEDIT, &TAB_SEDIT_STR_NAME, page(PAGE_SEQUENCE_EDITOR),
       "TAB_SEDIT.STR_COMMENT TAB_SEDIT.STR_COPYRIGHT TAB_SEDIT.CMD_FILTER TAB_SEDIT.CMD_LOG "
       "TAB_SEDIT.NUM_ARBCLK TAB_SEDIT.CMD_SENTRY_NEW TAB_SEDIT.CMD_SENTRY_DEL TAB_SEDIT.CMD_SENTRY_UP "
       "TAB_SEDIT.CMD_SENTRY_DOWN TAB_SEDIT.STR_FILE TAB_SEDIT.CMD_FSEL TAB_SEDIT.CMD_WVINFO "
       "TAB_SEDIT.CMD_GENERATE TAB_SEDIT.CMD_S_HIDE TAB_SEDIT.TABLE_SETTINGS PANEL_MAIN.STR_PROJECT"},
      {&TAB_VIEW, &TAB_VIEW_CMD_GRAPHBEGIN, page(PAGE_SEQUENCE_VIEW),
       "TAB_VIEW.CMD_GRAPHREV TAB_VIEW.CMD_GRAPHFWD TAB_VIEW.CMD_GRAPHZOOMOUT TAB_VIEW.CMD_GRAPHZOOMIN "
       "TAB_VIEW.CMD_GRAPHZOOM_CSR TAB_VIEW.RING_IQVIEW TAB_VIEW.CHK_MKRON TAB_VIEW.CMD_GRAPHZOOMIN_Y "
       "TAB_VIEW.CMD_GRAPHZOOMOUT_Y TAB_VIEW.RING_FFTVIEW TAB_VIEW.CHK_MKRON_2 PANEL_MAIN.STR_PROJECT"},
      {&TAB_MSEG, &TAB_MSEG_STR_NAME, page(PAGE_MULTI_SEGMENT),
       "TAB_MSEG.STR_COMMENT TAB_MSEG.CMD_SENTRY_NEW TAB_MSEG.CMD_SENTRY_DEL TAB_MSEG.CMD_SENTRY_UP "
       "TAB_MSEG.CMD_SENTRY_DOWN TAB_MSEG.STR_MSNAME TAB_MSEG.CMD_GENERATE TAB_MSEG.TABLE_SETTINGS "
       "TAB_MSEG.RING_SEQMODE TAB_MSEG.RING_ARBCLK TAB_MSEG.RING_ARBLEV TAB_MSEG.RING_BB "
       "TAB_MSEG.RING_TRGMODE TAB_MSEG.RING_ETRGMODE TAB_MSEG.RING_TSRC TAB_MSEG.NUM_NEXTSEG "
       "TAB_MSEG.NUM_DELAY TAB_MSEG.CMD_SET TAB_MSEG.CMD_TRIG TAB_MSEG.CMD_QUERY PANEL_MAIN.STR_PROJECT"},
      {&TAB_RFLIST, &TAB_RFLIST_STR_NAME, page(PAGE_RF_LIST),
       "TAB_RFLIST.STR_COMMENT TAB_RFLIST.CMD_RFLIST_ADD TAB_RFLIST.CMD_RFLIST_DEL "
       "TAB_RFLIST.CMD_RFLIST_UP TAB_RFLIST.CMD_RFLIST_DOWN TAB_RFLIST.CMD_IMPORT "
       "TAB_RFLIST.CMD_PRINTLIST TAB_RFLIST.STR_FILE TAB_RFLIST.CMD_FSEL_RFLIST TAB_RFLIST.CMD_UPLOAD "
       "TAB_RFLIST.CB_ACTIVATE TAB_RFLIST.RING_BB TAB_RFLIST.CMD_RESET TAB_RFLIST.TABLE_RFLIST "
       "TAB_RFLIST.CMD_SETLEN TAB_RFLIST.NUM_LEN TAB_RFLIST.NUM_DWELL TAB_RFLIST.RING_DMODE "
       "TAB_RFLIST.NUM_MIN TAB_RFLIST.CMD_FILLLIST TAB_RFLIST.RING_DMODE_2 TAB_RFLIST.NUM_MIN_2 "
       "TAB_RFLIST.CMD_FILLLIST_2 TAB_RFLIST.NUM_LMIN TAB_RFLIST.NUM_LMAX TAB_RFLIST.NUM_LMIN_2 "
       "TAB_RFLIST.NUM_LMAX_2 PANEL_MAIN.STR_PROJECT"},
      {&TAB_INSTR, &TAB_INSTR_CMD_SELINSTR, page(PAGE_TRANSFER),
       "TAB_INSTR.CMD_BBMODE_A TAB_INSTR.RING_BBR_A TAB_INSTR.CB_SETFREQ_A TAB_INSTR.NUM_F_A "
       "TAB_INSTR.RFSTATE_A TAB_INSTR.CB_SETLEV_A TAB_INSTR.NUM_LEV_A TAB_INSTR.CMD_BBMODE_B "
       "TAB_INSTR.RING_BBR_B TAB_INSTR.CB_SETFREQ_B TAB_INSTR.NUM_F_B TAB_INSTR.RFSTATE_B "
       "TAB_INSTR.CB_SETLEV_B TAB_INSTR.NUM_LEV_B TAB_INSTR.CMD_UPLOAD TAB_INSTR.CMD_RESET "
       "PANEL_MAIN.STR_PROJECT"},
      {&TAB_INFO, &TAB_INFO_STR_NAME, page(PAGE_PLUGIN_INFO),
       "TAB_INFO.STR_VERSION TAB_INFO.STR_AUTHOR TAB_INFO.TXT_COMMENT PANEL_MAIN.STR_PROJECT"},
      {&GENERAL, &GENERAL_CHK_TRACE, dialog(&PREFERENCE, 0),
       "GENERAL.CHK_AUTOSAVE GENERAL.STR_TEMPDIR GENERAL.TREE_TMP PREFERENCE.CMD_ACCEPT "
       "PREFERENCE.CMD_CANCEL PREFERENCE.TAB_SETTINGS"},
      {&GENWV, &GENWV_CHK_ZEROCRF, dialog(&PREFERENCE, 1),
       "GENWV.CHK_MARKERS GENWV.CHK_IQSWAP GENWV.CHK_REMMSEG GENWV.CHK_NOPRES GENWV.STR_DEF_WIN "
       "GENWV.STR_DEF_LIN PREFERENCE.CMD_ACCEPT PREFERENCE.CMD_CANCEL PREFERENCE.TAB_SETTINGS"},
      {&FILTER, &FILTER_CMD_BBFILTER, dialog(&FILTER, -1),
       "FILTER.TREE_FILTER FILTER.NUM_OVS FILTER.RING_WINDOW FILTER.NUM_FREQ FILTER.NUM_ALPHA "
       "FILTER.CMD_APPLY FILTER.CMD_ACCEPT FILTER.CMD_CANCEL FILTER.NUM_IMPULSEOVS "
       "FILTER.CMD_FLT_IMPORT FILTER.STR_USRCMT FILTER.NUM_IMPULSE FILTER.CMD_BBFILTER"},
      {&DATALOG, &DATALOG_RING_REPORTTYPE, dialog(&DATALOG, -1),
       "DATALOG.STR_REPORTFILE DATALOG.CHK_REP_DELAY DATALOG.CHK_REP_RISE DATALOG.CHK_REP_ON "
       "DATALOG.CHK_REP_FALL DATALOG.CHK_REP_OFF DATALOG.CHK_REP_PRFPRI DATALOG.CHK_REP_FREQ "
       "DATALOG.CHK_REP_PHASE DATALOG.CHK_REP_LEVON DATALOG.CHK_REP_LEVOFF DATALOG.CHK_REP_DROOP "
       "DATALOG.CHK_REP_FMDEV DATALOG.CHK_REP_TSTART DATALOG.CHK_REP_SENTRY DATALOG.CHK_REP_FILLERS "
       "DATALOG.CHK_REP_RCNT DATALOG.CHK_REP_RNO DATALOG.CHK_REP_MSEG DATALOG.CMD_ACCEPT "
       "DATALOG.CMD_CANCEL DATALOG.RING_REPORTTYPE"},
      {&INSTRMAN, &INSTRMAN_TREE_INSTR, dialog(&INSTRMAN, -1),
       "INSTRMAN.CMD_SCAN INSTRMAN.NUM_BRD INSTRMAN.CMD_SCAN_LAN INSTRMAN.STR_LAN_DOMAIN "
       "INSTRMAN.CMD_ADD INSTRMAN.RING_INT INSTRMAN.RING_DEV INSTRMAN.STR_2 INSTRMAN.STR_VISA_COMMENT "
       "INSTRMAN.CMD_EXIT INSTRMAN.TREE_INSTR"},
      {&DATAEDIT, &DATAEDIT_CMD_ADD, dialog(&DATAEDIT, -1),
       "DATAEDIT.CMD_DEL DATAEDIT.CMD_SENTRY_UP DATAEDIT.CMD_SENTRY_DOWN DATAEDIT.TREE_DATA "
       "DATAEDIT.CMD_EXIT DATAEDIT.CMD_ADD"},
      {&ABOUT, &ABOUT_TEXTBOX_ABOUT, dialog(&ABOUT, -1),
       "ABOUT.CMD_CLOSEABOUT ABOUT.TEXTBOX_ABOUT"},
  };
  for (const auto& row : rows) {
    char name[64] = "";
    GetPanelAttribute(*row.panel, ATTR_CONSTANT_NAME, name, sizeof name);
    SCOPED_TRACE(name);
    row.show();
    const std::string expected = row.walk;
    const int steps = 1 + int(std::count(expected.begin(), expected.end(), ' '));
    std::string walk;
    for (const std::string& step : UiTest_TabWalk(*row.panel, *row.first, steps)) walk += (walk.empty() ? "" : " ") + step;
    EXPECT_EQ(walk, expected);
  }
}

// A command that dims its own button, pressed with the mouse, gives the
// keyboard back to it when it ends: a key typed next reaches no field of
// the project header (the first field the dimming handed the focus on to).
TEST_F(WindowKeysTest, AKeyAfterACommandPressedWithTheMouseMissesTheProjectHeader) {
  PulseTrain(10, dir_.File("train.wv"));
  const auto header = [] { return Text(PANEL_MAIN, PANEL_MAIN_STR_VERSION) + Text(PANEL_MAIN, PANEL_MAIN_STR_DATE); };
  const std::string before = header();
  const struct {
    int page, *panel, *button;
    std::function<void()> before;
    int* stop = nullptr;  // pressed with the mouse while the command runs
  } rows[] = {
      {PAGE_SEQUENCE_EDITOR, &TAB_SEDIT, &TAB_SEDIT_CMD_GENERATE, [] {}},
      {PAGE_TRANSFER, &TAB_INSTR, &TAB_INSTR_CMD_UPLOAD, [] { Click(TAB_INSTR, TAB_INSTR_CMD_BBMODE_A); }},
      {PAGE_MULTI_SEGMENT, &TAB_MSEG, &TAB_MSEG_CMD_GENERATE,
       [] { Choose(MBAR_PULSE_SEGNEW), Click(TAB_MSEG, TAB_MSEG_CMD_SENTRY_NEW), UiTest_QueueMessageOk(); }},
      // Stop, pressed and then dimmed: the keyboard had gone on to the library's Copy.
      {PAGE_SEQUENCE_EDITOR, &TAB_SEDIT, &TAB_SEDIT_CMD_GENERATE,
       [] { Repetitions(5000), UiTest_QueueConfirm(true), UiTest_QueueMessageOk(); }, &TAB_SEDIT_CMD_STOP},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.page);
    row.before();
    ActivateMainPage(row.page);
    QWidget* button = UiTest_Widget(*row.panel, *row.button);
    if (row.stop)
      QTimer::singleShot(0, [&] { QTest::mouseClick(UiTest_Widget(*row.panel, *row.stop), Qt::LeftButton); });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(UiTest_PendingAnswers(), 0);
    EXPECT_EQ(Focused(), button) << Status();
    Type("7");
    EXPECT_EQ(header(), before);
  }
}

}  // namespace
