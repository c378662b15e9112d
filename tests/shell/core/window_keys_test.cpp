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

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "shell/core/LibraryTree.h"
#include "window/panels/PanelIds.h"
#include "model/Records.h"
#include "tests/support/ProgramSteps.h"
#include "tests/support/StartupHome.h"
#include "window/panels/dialogs/DataSourceDialog.h"
#include "window/panels/main/MultiSegmentPage.h"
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
