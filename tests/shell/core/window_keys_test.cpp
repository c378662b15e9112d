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

#include "shell/core/LibraryTree.h"
#include "window/panels/PanelIds.h"
#include "window/panels/PulsePanelIds.h"
#include "model/Records.h"
#include "tests/support/ProgramSteps.h"
#include "tests/support/StartupHome.h"
#include "window/panels/dialogs/DataSourceDialog.h"
#include "window/editors/SequenceViewIds.h"
#include "window/panels/main/MultiSegmentPage.h"
#include "window/panels/main/RfListPage.h"
#include "window/panels/main/SequenceEditorPage.h"
#include "window/panels/main/TransferPage.h"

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
      // New Project retitles the window, which stays active with the keyboard.
      {nullptr, "afternew", pulse,
       [] {
         UiTest_QueueConfirm(true);  // "Unsaved changes will be lost."
         Choose(MBAR_FILE_NEWPRJ);
         ASSERT_TRUE(UiTest_Widget(PANEL_MAIN, 0)->window()->isActiveWindow());
         ASSERT_NE(Focused(), nullptr);
         Choose(MBAR_PULSE_PNEW);
       }},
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
    return [panel, tabPage] { DisplayPanel(*panel), tabPage < 0 || UiTest_ChooseTabPage(PREFERENCE, PREFERENCE_TAB_SETTINGS, tabPage); };
  };
  const struct {
    int *panel, *first;
    std::function<void()> show;
    const char* walk;  // the controls Tab goes to from the first one (of the page: no panel named)
  } rows[] = {
      {&PANEL_MAIN, &PANEL_MAIN_STR_PROJECT, page(PAGE_LOG),
       "STR_NAME STR_DATE STR_VERSION CMD_ADD_P CMD_ADD CMD_COPY CMD_DEL CMD_SENTRY_UP CMD_SENTRY_DOWN TREE_PULSES "
       "TAB TAB_LOG.CMD_CLR TAB_LOG.TEX_LOG STR_PROJECT"},
      {&TAB_PEDIT, &TAB_PEDIT_STR_NAME, sub(&P_TIM), "STR_COMMENT RING_USEDPULSE P_TIM.RADIO_ARBENVEL"},
      {&P_TIM, &P_TIM_RADIO_ARBENVEL, sub(&P_TIM),
       "NUM_PREDELAY RING_PREDELAY NUM_RISE RING_RISE RING_ERISE NUM_ON RING_ON NUM_FALL RING_FALL RING_EFALL "
       "NUM_BLANK RING_BLANK RADIO_BLANK RADIO_PRF TAB_IMPORT PANEL_MAIN.STR_PROJECT"},
      {&P_JIT, &P_JIT_RADIO_JITTER1, sub(&P_JIT),
       "CMD_JIT1 RADIO_JITTER2 CMD_JIT2 RADIO_JITTER3 CMD_JIT3 RADIO_JITTER4 CMD_JIT4 PANEL_MAIN.STR_PROJECT"},
      {&P_MOD, &P_MOD_TREE_MOD, sub(&P_MOD), "CMD_RESET TABLE_CONF CMD_RESET_2 PANEL_MAIN.STR_PROJECT"},
      {&P_MISC, &P_MISC_NUM_LEVEL, sub(&P_MISC),
       "NUM_LEVELOFF NUM_LEVELDROOP CHK_AWGN NUM_AWGNLEV NUM_AWGNBW CHK_CONTPHASE NUM_PHASE NUM_FREQ CMD_P_HIDE "
       "PANEL_MAIN.STR_PROJECT"},
      {&P_MARKER, &P_MARKER_R_M1_DELAY, sub(&P_MARKER),
       "R_M2_DELAY R_M3_DELAY R_M4_DELAY R_M1_RISE R_M2_RISE R_M3_RISE R_M4_RISE R_M1_ON R_M2_ON R_M3_ON R_M4_ON "
       "R_M1_FALL R_M2_FALL R_M3_FALL R_M4_FALL R_M1_OFF R_M2_OFF R_M3_OFF R_M4_OFF R_M1_RESTART R_M2_RESTART "
       "R_M3_RESTART R_M4_RESTART PANEL_MAIN.STR_PROJECT"},
      {&TAB_SEDIT, &TAB_SEDIT_STR_NAME, page(PAGE_SEQUENCE_EDITOR),
       "STR_COMMENT STR_COPYRIGHT CMD_FILTER CMD_LOG NUM_ARBCLK CMD_SENTRY_NEW CMD_SENTRY_DEL CMD_SENTRY_UP "
       "CMD_SENTRY_DOWN STR_FILE CMD_FSEL CMD_WVINFO CMD_GENERATE CMD_S_HIDE TABLE_SETTINGS PANEL_MAIN.STR_PROJECT"},
      {&TAB_VIEW, &TAB_VIEW_CMD_GRAPHBEGIN, page(PAGE_SEQUENCE_VIEW),
       "CMD_GRAPHREV CMD_GRAPHFWD CMD_GRAPHZOOMOUT CMD_GRAPHZOOMIN CMD_GRAPHZOOM_CSR RING_IQVIEW CHK_MKRON "
       "CMD_GRAPHZOOMIN_Y CMD_GRAPHZOOMOUT_Y RING_FFTVIEW CHK_MKRON_2 PANEL_MAIN.STR_PROJECT"},
      {&TAB_MSEG, &TAB_MSEG_STR_NAME, page(PAGE_MULTI_SEGMENT),
       "STR_COMMENT CMD_SENTRY_NEW CMD_SENTRY_DEL CMD_SENTRY_UP CMD_SENTRY_DOWN STR_MSNAME CMD_GENERATE "
       "TABLE_SETTINGS RING_SEQMODE RING_ARBCLK RING_ARBLEV RING_BB RING_TRGMODE RING_ETRGMODE RING_TSRC NUM_NEXTSEG "
       "NUM_DELAY CMD_SET CMD_TRIG CMD_QUERY PANEL_MAIN.STR_PROJECT"},
      {&TAB_RFLIST, &TAB_RFLIST_STR_NAME, page(PAGE_RF_LIST),
       "STR_COMMENT CMD_RFLIST_ADD CMD_RFLIST_DEL CMD_RFLIST_UP CMD_RFLIST_DOWN CMD_IMPORT CMD_PRINTLIST STR_FILE "
       "CMD_FSEL_RFLIST CMD_UPLOAD CB_ACTIVATE RING_BB CMD_RESET TABLE_RFLIST CMD_SETLEN NUM_LEN NUM_DWELL "
       "RING_DMODE NUM_MIN CMD_FILLLIST RING_DMODE_2 NUM_MIN_2 CMD_FILLLIST_2 NUM_LMIN NUM_LMAX NUM_LMIN_2 "
       "NUM_LMAX_2 PANEL_MAIN.STR_PROJECT"},
      {&TAB_INSTR, &TAB_INSTR_CMD_SELINSTR, page(PAGE_TRANSFER),
       "CMD_BBMODE_A RING_BBR_A CB_SETFREQ_A NUM_F_A RFSTATE_A CB_SETLEV_A NUM_LEV_A CMD_BBMODE_B RING_BBR_B "
       "CB_SETFREQ_B NUM_F_B RFSTATE_B CB_SETLEV_B NUM_LEV_B CMD_UPLOAD CMD_RESET PANEL_MAIN.STR_PROJECT"},
      {&TAB_INFO, &TAB_INFO_STR_NAME, page(PAGE_PLUGIN_INFO),
       "STR_VERSION STR_AUTHOR TXT_COMMENT PANEL_MAIN.STR_PROJECT"},
      {&GENERAL, &GENERAL_CHK_TRACE, dialog(&PREFERENCE, 0),
       "CHK_AUTOSAVE STR_TEMPDIR TREE_TMP PREFERENCE.CMD_ACCEPT PREFERENCE.CMD_CANCEL PREFERENCE.TAB_SETTINGS"},
      {&GENWV, &GENWV_CHK_ZEROCRF, dialog(&PREFERENCE, 1),
       "CHK_MARKERS CHK_IQSWAP CHK_REMMSEG CHK_NOPRES STR_DEF_WIN STR_DEF_LIN PREFERENCE.CMD_ACCEPT "
       "PREFERENCE.CMD_CANCEL PREFERENCE.TAB_SETTINGS"},
      {&DATALOG, &DATALOG_RING_REPORTTYPE, dialog(&DATALOG, -1),
       "STR_REPORTFILE CHK_REP_DELAY CHK_REP_RISE CHK_REP_ON CHK_REP_FALL CHK_REP_OFF CHK_REP_PRFPRI CHK_REP_FREQ "
       "CHK_REP_PHASE CHK_REP_LEVON CHK_REP_LEVOFF CHK_REP_DROOP CHK_REP_FMDEV CHK_REP_TSTART CHK_REP_SENTRY "
       "CHK_REP_FILLERS CHK_REP_RCNT CHK_REP_RNO CHK_REP_MSEG CMD_ACCEPT CMD_CANCEL RING_REPORTTYPE"},
  };
  for (const auto& row : rows) {
    char name[64] = "";
    GetPanelAttribute(*row.panel, ATTR_CONSTANT_NAME, name, sizeof name);
    SCOPED_TRACE(name);
    row.show();
    const std::string expected = row.walk;
    const int steps = 1 + int(std::count(expected.begin(), expected.end(), ' '));
    std::string walk;
    for (const std::string& step : UiTest_TabWalk(*row.panel, *row.first, steps))
      walk += (walk.empty() ? "" : " ") + (step.rfind(std::string(name) + ".", 0) == 0 ? step.substr(strlen(name) + 1) : step);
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
       [] { Repetitions(5000), UiTest_QueueConfirm(true); }, &TAB_SEDIT_CMD_STOP},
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
