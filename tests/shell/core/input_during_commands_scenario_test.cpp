// Input while each long command runs, through the started program's own
// callbacks (the simulated generator on 127.0.0.1, over a link that answers
// late where the command talks to it): at the command's first pump of the
// event loop the user types a sequence name, a comment and a project name,
// enters an RF frequency and a repetition count, ticks a box, picks an edge,
// clicks the library tree and presses New Pulse. None of it can reach its
// callback while the command runs: afterwards every one of those controls
// shows what its record or setting holds, no pulse was added, the status
// line has said which command was running, and a Save writes what the page
// shows.
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QTableView>

#include <gtest/gtest.h>

#include "shell/core/LibraryTree.h"
#include "window/panels/PanelIds.h"
#include "model/ProjectFile.h"
#include "window/panels/PulsePanelIds.h"
#include "model/Records.h"
#include "model/Settings.h"
#include "window/editors/SequenceView.h"
#include "window/editors/SequenceViewIds.h"
#include "window/pages/FileBrowser.h"
#include "window/pages/TransferTab.h"
#include "tests/support/BrowserSteps.h"
#include "tests/support/LargeFiles.h"
#include "tests/support/PanelFind.h"
#include "tests/support/ProgramSteps.h"
#include "tests/support/UserEdits.h"
#include "window/panels/main/MultiSegmentPage.h"
#include "window/panels/main/RfListPage.h"
#include "window/panels/main/SequenceEditorPage.h"
#include "window/panels/main/TransferPage.h"
#include "window/panels/pulse/EnvelopePages.h"
#include "window/panels/pulse/TimingPanel.h"

namespace {

using namespace cz::test;
using Held = std::optional<std::string>;

// One control the user changes: the change, what its widget shows and what
// the program holds for it (none while it shows no record).
struct Edit {
  const char* kind;
  std::function<void()> make;
  std::function<std::string()> shown;
  std::function<Held()> held;
};

std::string RepsShown() {
  auto* view = WidgetOf<QTableView>(TAB_SEDIT, TAB_SEDIT_TABLE_SETTINGS);
  return std::to_string(view->model()->index(0, SEQ_COL_REPS - 1).data().toString().toInt());
}
std::string EdgeLabel(int edge) {
  int index = -1;
  char label[64] = "";
  GetIndexFromValue(P_TIM, P_TIM_RING_ERISE, &index, edge);
  GetLabelFromIndex(P_TIM, P_TIM_RING_ERISE, index, label, sizeof label);
  return label;
}
const SequenceRecord* Sequence() { return CurrentSequence >= 0 ? &SequenceTable[CurrentSequence] : nullptr; }
const PulseRecord* Pulse() { return CurrentPulse >= 0 ? &PulseTable[CurrentPulse] : nullptr; }

const std::vector<Edit>& Edits() {
  static const std::vector<Edit> edits = {
      {"text field", [] { TypeIntoField(TAB_SEDIT, TAB_SEDIT_STR_NAME, "Renamed"); },
       [] { return Shown(TAB_SEDIT, TAB_SEDIT_STR_NAME); },
       []() -> Held { return Sequence() ? Held(Sequence()->name.str()) : std::nullopt; }},
      {"text box", [] { TypeIntoTextBox(TAB_SEDIT, TAB_SEDIT_STR_COMMENT, "typed comment"); },
       [] { return Shown(TAB_SEDIT, TAB_SEDIT_STR_COMMENT); },
       []() -> Held { return Sequence() ? Held(Sequence()->comment.str()) : std::nullopt; }},
      {"project field", [] { TypeIntoField(PANEL_MAIN, PANEL_MAIN_STR_PROJECT, "Typed project"); },
       [] { return Shown(PANEL_MAIN, PANEL_MAIN_STR_PROJECT); },
       []() -> Held { return g_Settings.Project.projectName.str(); }},
      {"number", [] { EnterNumber(TAB_INSTR, TAB_INSTR_NUM_F_A, 3.0); }, [] { return Shown(TAB_INSTR, TAB_INSTR_NUM_F_A); },
       []() -> Held { return cz::FormatC("%.12g", g_Settings.RFFreqA); }},
      {"check box", [] { ClickBox(TAB_INSTR, TAB_INSTR_CB_SETFREQ_A); },
       [] { return Shown(TAB_INSTR, TAB_INSTR_CB_SETFREQ_A); },
       []() -> Held { return std::to_string(g_Settings.RFSetFA); }},
      {"ring", [] { PickRingItem(P_TIM, P_TIM_RING_ERISE, Pulse() && Pulse()->riseEdge == 0 ? 1 : 0); },
       [] { return Shown(P_TIM, P_TIM_RING_ERISE); },
       []() -> Held { return Pulse() ? Held(EdgeLabel(Pulse()->riseEdge)) : std::nullopt; }},
      {"table cell", [] { UiTest_TypeTableCell(TAB_SEDIT, TAB_SEDIT_TABLE_SETTINGS, Cell(SEQ_COL_REPS, 1), "7"); },
       RepsShown,
       []() -> Held {
         return Sequence() ? Held(std::to_string(Sequence()->entries[0].repetitions)) : std::nullopt;
       }},
  };
  return edits;
}

class InputDuringCommandsTest : public StartupHomeTest, public ProgramSteps {
 public:
  void TearDown() override {
    ClearBrowserStep();
    UiTest_SetUnansweredPopupHandler(nullptr);
    StartupHomeTest::TearDown();
  }

  // One long command: the simulator's fault that makes it wait (none: no
  // instrument needed), what comes before it, the command itself, when the
  // user's edits may come (default: as soon as it pumps), what the user does
  // after them (a Cancel), and the name the status line gives it.
  struct Row {
    const char* name;
    const char* fault;
    std::function<void(InputDuringCommandsTest&)> before, command;
    std::function<bool()> ready;
    std::function<void()> after;
    const char* running;
    const char* ends = nullptr;  // the status line the command ends with (null: not looked at)
  };

  void Start(const char* fault) {
    std::string resource;
    if (fault) {
      SimOptions opt;
      opt.modelOptions = true;
      opt.vxi11 = false;
      if (*fault) opt.faults = {fault};
      ASSERT_TRUE(sim_.Start(opt)) << sim_.Error();
      resource = sim_.SocketResource();
    }
    ASSERT_TRUE(WriteFileBytes(home_ + "/settings.ini", StartSettings(home_, resource)));
    ASSERT_EQ(InitApplication(), 1);
    Choose(MBAR_FILE_NEWPRJ);
    UiTest_UseFakeClock(false);  // the commands pump the loop by the clock
  }
  // Path A loads `local` into the instrument file `remote` (not linked).
  void Upload(const std::string& local, const char* remote) {
    if (g_Settings.BBModeA != 1) Click(TAB_INSTR, TAB_INSTR_CMD_BBMODE_A);
    if (g_Settings.BBLinkFA) Click(TAB_INSTR, TAB_INSTR_CB_NLINK_A);
    ASSERT_EQ(UiTest_EnterValue(TAB_INSTR, TAB_INSTR_STR_INSTRFILE_A, remote), 1);
    UpdateLinkedRemoteFiles(local.c_str(), "");
    Click(TAB_INSTR, TAB_INSTR_CMD_UPLOAD);
    ASSERT_EQ(Status(), "Transfer Complete.") << Log();
  }
  void Generate() {
    Click(TAB_SEDIT, TAB_SEDIT_CMD_GENERATE);
    ASSERT_EQ(Status(), "Waveform Creation Finished Successfully.") << Log();
  }
  void Browse(std::vector<std::function<void(int)>> steps) {
    BrowseWith(TAB_INSTR, TAB_INSTR_CMD_FSEL_INSTR_A, std::move(steps));
  }
  void LargeEnvelope() {
    std::vector<double> i(560000, 0.25), q(560000, -0.25);
    ASSERT_TRUE(PulseTable[0].envelope.SetIq(std::move(i), std::move(q)));
  }

  SimFixture sim_;
};

TEST_F(InputDuringCommandsTest, EveryControlShowsWhatTheProgramHoldsAfterEachLongCommand) {
  std::vector<std::string> popups;
  static std::vector<std::string>* seen = &popups;
  UiTest_SetUnansweredPopupHandler([](const char*, const char*, const char* text) { seen->push_back(text); });
  const std::string wave = dir_.File("train.wv"), project = dir_.File("large.prj");
  const std::string envelope = dir_.File("envelope.txt"), kept = dir_.File("kept.wv");
  std::string chosen;  // the browser's file as picked before its download
  ASSERT_TRUE(WriteIqTextFile(envelope, 1000000));
  auto cancel = [] {
    const int dialog = FindProgressPanel();
    UiTest_ClickCtrl(dialog, FindCtrlByName(dialog, "BT_CANCEL"));
  };
  const Row rows[] = {
      {"Upload over a slow link", "late=1500*1@BB:ARB:WAV:SEL", [&](auto& t) { t.PulseTrain(10, wave), t.Generate(); },
       [&](auto& t) { t.Upload(wave, "D:\\slow.wv"); }, nullptr, nullptr, "Upload"},
      {"Transfer to PC before its first byte", "late=3000*1@MMEM:DATA? 'D:\\late.wv'",
       [&](auto& t) { t.PulseTrain(10, wave), t.Generate(), t.Upload(wave, "D:\\late.wv"); },
       [&](auto& t) {
         t.Browse({[](int p) { UiTest_ClickTreeItem(p, PANEL_FB_FILES, 0, false); },
                   [&](int p) {
                     UiTest_QueueFile(kept.c_str());
                     UiTest_QueueMessageOk();  // "File transfer cancelled."
                     chosen = Shown(p, PANEL_FB_FILENAME);
                     UiTest_ClickCtrl(p, PANEL_FB_ARBFILECOPY);
                   },
                   [&](int p) { EXPECT_EQ(Shown(p, PANEL_FB_FILENAME), chosen) << "the browser's own field"; }});
       },
       [] { return FindProgressPanel() > 0; },
       [&] {
         // The dialog's own field, typed into while its download runs.
         TypeIntoField(PANEL_FB, PANEL_FB_FILENAME, "D:\\typed.wv");
         cancel();
       },
       "the instrument file browser"},
      {"Generate of 10^7 samples", nullptr, [&](auto& t) { t.PulseTrain(1000, wave); },
       [](auto& t) { t.Click(TAB_SEDIT, TAB_SEDIT_CMD_GENERATE); }, nullptr, nullptr, "Generate"},
      {"a multi-segment build", "late=1500*1@WSEG:CONF:SEL",
       [&](auto& t) {
         t.PulseTrain(10, wave);
         t.Choose(MBAR_PULSE_SEGNEW);
         t.Click(TAB_MSEG, TAB_MSEG_CMD_SENTRY_NEW);
         UiTest_QueueMessageOk();  // the user clock raised to the sequence's
       },
       [](auto& t) { t.Click(TAB_MSEG, TAB_MSEG_CMD_GENERATE); }, nullptr, nullptr, "the multi-segment build"},
      {"an RF list upload", "late=1500*1@LIST:SEL",
       [&](auto& t) {
         t.PulseTrain(10, wave);
         t.Choose(MBAR_PULSE_RFLISTNEW);
         ASSERT_EQ(UiTest_EnterValue(TAB_RFLIST, TAB_RFLIST_NUM_LEN, 1000), 1);
         t.Click(TAB_RFLIST, TAB_RFLIST_CMD_SETLEN);
         t.Click(TAB_RFLIST, TAB_RFLIST_CMD_FILLLIST);
       },
       [](auto& t) { t.Click(TAB_RFLIST, TAB_RFLIST_CMD_UPLOAD); }, nullptr, nullptr, "the RF list upload"},
      {"the instrument file browser", "", [&](auto& t) { t.PulseTrain(10, wave), t.Generate(), t.Upload(wave, "D:\\a.wv"); },
       [](auto& t) { t.Browse({[](int) {}, [](int) {}, [](int) {}}); }, nullptr, nullptr,
       "the instrument file browser"},
      {"an envelope import", nullptr,
       [&](auto& t) {
         t.PulseTrain(10, wave);
         t.ClickLibraryItem(kPulseLibraryTag, 0);
         t.Click(P_TIM, P_TIM_RADIO_ARBENVEL);
         ASSERT_EQ(UiTest_ChooseRingIndex(T_IMP, T_IMP_RING_IMPORTMODE, 1), 1);  // "I and Q"
       },
       [&](auto& t) {
         UiTest_QueueFile(envelope.c_str());
         t.Click(T_IMP, T_IMP_CMD_IMPORTARBENV);
       },
       nullptr, nullptr, "the envelope import"},
      {"a project Save of 30 MB", nullptr, [&](auto& t) { t.PulseTrain(10, wave), t.LargeEnvelope(); },
       [&](auto& t) {
         UiTest_QueueFile(project.c_str());
         t.Choose(MBAR_FILE_SAVEPRJAS);
       },
       nullptr, nullptr, "Save Project As"},
      {"a project Load of 30 MB", nullptr,
       [&](auto& t) {
         t.PulseTrain(10, wave), t.LargeEnvelope();
         UiTest_QueueFile(project.c_str());
         t.Choose(MBAR_FILE_SAVEPRJAS);
       },
       [&](auto& t) {
         UiTest_QueueFile(project.c_str());  // just saved: no question
         t.Choose(MBAR_FILE_LOADPRJ);
       },
       nullptr, nullptr, "Load Project"},
      // Stop pressed at the command's first pump, before its bars show.
      {"Generate of 10^7 samples stopped at once", nullptr, [&](auto& t) { t.PulseTrain(1000, wave); },
       [](auto& t) { t.Click(TAB_SEDIT, TAB_SEDIT_CMD_GENERATE); }, nullptr,
       [] { UiTest_QueueConfirm(true), UiTest_ClickCtrl(TAB_SEDIT, TAB_SEDIT_CMD_STOP); }, "Generate", "User break"},
      {"a project Load of 30 MB cancelled", nullptr,
       [&](auto& t) {
         t.PulseTrain(10, wave), t.LargeEnvelope();
         UiTest_QueueFile(project.c_str());
         t.Choose(MBAR_FILE_SAVEPRJAS);
       },
       [&](auto& t) {
         UiTest_QueueFile(project.c_str());
         t.Choose(MBAR_FILE_LOADPRJ);
       },
       [] { return FindProgressPanel() > 0; }, cancel, "Load Project", "User break"},
      {"a long Sequence View draw", nullptr, [&](auto& t) { t.PulseTrain(1000, wave), t.Generate(); },
       [](auto&) {
         while (g_SequenceView.width < g_SequenceView.totalSamples)
           ASSERT_EQ(UiTest_ClickCtrl(TAB_VIEW, TAB_VIEW_CMD_GRAPHZOOMOUT), 1);
       },
       nullptr, nullptr, "the Sequence View"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Start(row.fault);
    row.before(*this);
    if (HasFatalFailure()) return;

    // The user's edits at the command's first pump (and the tree clicked on
    // an item other than the one it highlights).
    bool edited = false;
    int highlighted = -1;
    std::string status, pressStatus;
    const int pulses = PulseCount;
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, [&] {
      if (edited || !UiTest_InCallback() || (row.ready && !row.ready())) return;
      edited = true;
      GetActiveTreeItem(PANEL_MAIN, PANEL_MAIN_TREE_PULSES, &highlighted);
      for (const Edit& e : Edits()) e.make();
      const int other = LibraryItem(kPulseLibraryTag, 0) == highlighted ? LibraryItem(kSequenceLibraryTag, 0)
                                                                          : LibraryItem(kPulseLibraryTag, 0);
      PickTreeItem(PANEL_MAIN, PANEL_MAIN_TREE_PULSES, other);
      status = Status();
      // New Pulse: dimmed for the command's length, or pressed and dropped.
      pressStatus = UiTest_ClickCtrl(PANEL_MAIN, PANEL_MAIN_CMD_ADD_P) == 1 ? Status() : "dimmed";
      if (row.after) row.after();
    });
    popups.clear();
    pump.start(5);
    row.command(*this);
    pump.stop();
    ASSERT_TRUE(edited) << "the command never pumped the event loop";
    EXPECT_EQ(row.ends ? Status() : "", row.ends ? row.ends : "");
    EXPECT_EQ(status, std::string("The change was not taken: ") + row.running + " was running.");
    if (pressStatus != "dimmed") {
      EXPECT_EQ(pressStatus, std::string("The command was not taken: ") + row.running + " was running.");
    }
    EXPECT_EQ(PulseCount, pulses);

    // What the window shows is what the program holds.
    std::vector<std::pair<const Edit*, std::string>> shown;
    for (const Edit& e : Edits()) {
      const Held held = e.held();
      if (!held) continue;
      EXPECT_EQ(e.shown(), *held) << e.kind;
      shown.emplace_back(&e, e.shown());
    }
    int active = -1;
    GetActiveTreeItem(PANEL_MAIN, PANEL_MAIN_TREE_PULSES, &active);
    EXPECT_EQ(Shown(PANEL_MAIN, PANEL_MAIN_TREE_PULSES), std::to_string(active)) << "tree";
    if (std::string(row.running) != "Load Project") {
      EXPECT_EQ(active, highlighted) << "tree";
    }

    // A Save writes what the page shows: the project file and settings.ini
    // read back hold it.
    const std::string saved = dir_.File("saved.prj");
    UiTest_QueueFile(saved.c_str());
    Choose(MBAR_FILE_SAVEPRJAS);
    ClearProject();
    ASSERT_EQ(LoadProject(PulseTable, SequenceTable, saved.c_str(), 0), 1);
    CurrentSequence = CurrentPulse = 0;
    ASSERT_EQ(LoadSettings(g_Settings), 1);
    for (const auto& [e, text] : shown) EXPECT_EQ(e->held().value_or("(none)"), text) << e->kind << ", as saved";
    for (const std::string& p : popups) ADD_FAILURE() << "unanswered popup: " << p;
    TearDownApplication();
    UiTest_UseFakeClock(true);
  }
}

}  // namespace
