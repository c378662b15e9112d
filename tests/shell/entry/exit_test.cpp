// The program's exit through its own entry (Entry_Run) and the real event
// loop, in this process: termination signals during a build and while a
// question is open, and the close box pressed at each step of the start-up.
// The exit only runs from the top of the event loop; whatever ran when it
// was asked for ends first, and the project file keeps every record.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "shell/core/ExitRequest.h"
#include "shell/core/LibraryTree.h"
#include "model/Log.h"
#include "window/panels/PanelIds.h"
#include "model/PluginLoader.h"
#include "model/ProjectFile.h"
#include "model/Records.h"
#include "model/Settings.h"
#include "shell/core/Startup.h"
#include "shell/entry/Entry.h"
#include "instrument/VisaDev.h"
#include "window/toolkit/TestDriver.h"
#include "tests/support/OffscreenApp.h"
#include "tests/support/ProgramSteps.h"
#include "tests/support/RecordBuilders.h"
#include "tests/support/SimFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/UserEdits.h"
#include "window/panels/main/SequenceEditorPage.h"
#include "window/panels/main/TransferPage.h"
#include "window/panels/pulse/TimingPanel.h"

namespace {

using cz::test::FileExists;
using cz::test::ReadFileBytes;
using cz::test::WriteFileBytes;

constexpr int kSafetyMs = 60000;  // a run that never ends fails the test

std::function<void()> g_inLoop;  // runs once from the event loop of a run
std::function<void()> g_started;  // runs once as the start-up ends, before the loop

void StartedHook() {
  if (g_started) g_started();
  QTimer::singleShot(0, []() {
    if (g_inLoop) g_inLoop();
  });
}

class EntryExitTest : public cz::test::OffscreenAppTest, public cz::test::ProgramSteps {
 protected:
  void SetUp() override {
    OffscreenAppTest::SetUp();
    // The program keeps a termination signal ignored by whoever started it
    // (a background job of a script ignores SIGINT): these runs send them.
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
      if (struct sigaction now = {}; sigaction(number, nullptr, &now) == 0 && now.sa_handler == SIG_IGN)
        signal(number, SIG_DFL);
    work_ = dir_.File("work");
    home_ = dir_.File("home");
    for (const std::string& d : {work_, home_, dir_.File("plugins")}) mkdir(d.c_str(), 0755);
    ASSERT_TRUE(WriteFileBytes(work_ + "/settings.ini", "[General]\r\nHomePath = \"" + home_ + "/\"\r\n"));
    ASSERT_EQ(chdir(work_.c_str()), 0);
    SetPluginFolder(dir_.File("plugins"));
    SkipScreenTest = 1;
    StartupEcho = 0;
    SkipProjectLoad = 0;
    project_ = dir_.File("project.prj");
    wave_ = dir_.File("train.wv");
    WriteProject();
  }
  void TearDown() override {
    g_inLoop = nullptr;
    SetPluginFolder("");
    OffscreenAppTest::TearDown();
  }

  // Two pulses and a sequence of 2,000 repetitions of the first (4 M samples).
  void WriteProject() {
    ResetProject();
    PulseRecord& a = cz::test::AddPulse("alpha", 5e-6, 15e-6);
    cz::test::AddPulse("beta", 2e-6, 8e-6);
    SequenceRecord& s = cz::test::AddSequence(100e6);
    s.name = "train";
    ASSERT_TRUE(s.waveFile.AssignExact(wave_));
    cz::test::SetPulseEntry(s, 0, a, 2000);
    ASSERT_EQ(SaveProject(PulseTable, SequenceTable, project_.c_str()), 1);
    ClearProject();
  }
  // instrument: a resource to select, or "" for none.
  void WriteSettings(bool saveOnExit, const std::string& instrument = "") {
    const std::string select = instrument.empty() ? ""
                                                  : "[INSTR]\r\nSelect = \"" + instrument + "\"\r\n[DEV]\r\nDevice1 = \"" +
                                                        instrument + "\"\r\n";
    ASSERT_TRUE(WriteFileBytes(home_ + "/settings.ini", select + "[PRG]\r\nTempDir = \"" + home_ +
                                                            "/Temp\"\r\nLastPrj = \"" + project_ +
                                                            "\"\r\nSavePrjOnExit = " +
                                                            (saveOnExit ? "True" : "False") + "\r\n"));
  }

  // One run of the program; inLoop runs from its event loop. The run must
  // end by itself (a signal, a close) within the safety time.
  int Run(std::function<void()> inLoop) {
    UiTest_UseFakeClock(true);  // the start-up's pauses take no time
    g_inLoop = std::move(inLoop);
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, []() {
      ADD_FAILURE() << "the program did not end";
      QuitUserInterface(0);
    });
    safety.start(kSafetyMs);
    const int result = Entry_Run(&StartedHook);
    g_inLoop = nullptr;
    return result;
  }

  // The pumps of one start-up (save-on-exit on), counted by a timer that
  // fires in each; a signal then ends the run.
  int StartupPumps() {
    WriteSettings(true);
    int pumps = 0;
    QTimer counter;
    QObject::connect(&counter, &QTimer::timeout, [&]() {
      if (Exit_StartupRunning()) ++pumps;
    });
    counter.start(0);
    Run([]() { kill(getpid(), SIGTERM); });
    counter.stop();
    return pumps;
  }

  // The project file as the next start reads it.
  void ExpectWholeProjectFile(const char* when) {
    ClearProject();
    ASSERT_EQ(LoadProject(PulseTable, SequenceTable, project_.c_str(), 0), 1) << when;
    EXPECT_EQ(PulseCount, 2) << when;
    ASSERT_EQ(SequenceCount, 1) << when;
    EXPECT_EQ(SequenceTable[0].entries[0].repetitions, 2000) << when;
    ClearProject();
  }
  void ExpectCleanTearDown(const char* when) {
    EXPECT_FALSE(FileExists(home_ + "/Temp/WV-DATA.TMP")) << when;
    EXPECT_FALSE(FileExists(home_ + "/Temp/MKR-DATA.TMP")) << when;
    EXPECT_NE(ReadFileBytes(home_ + "/settings.ini").find(project_), std::string::npos) << when;
  }

  cz::test::TempDir dir_;
  std::string work_, home_, project_, wave_;
};

// The user's requests to end: a signal, or (0) the close box, (-1) File > Exit.
void RequestEnd(int request) {
  if (request > 0)
    kill(getpid(), request);
  else if (request == 0)
    UiTest_PressCloseBox(PANEL_MAIN);
  else
    UiTest_ChooseMenuItem(GetPanelMenuBar(PANEL_MAIN), MBAR_FILE_EXIT);
}

// Each run builds the sequence again and gets signals (or the close box, or
// File > Exit) during the build: the build stops through its user break,
// the old waveform file stays as it was, and the exit saves the whole
// project once. The next run starts clean.
TEST_F(EntryExitTest, SignalsDuringABuildStopItAndTheExitSavesTheWholeProject) {
  WriteSettings(true);
  const std::vector<std::vector<int>> runs = {{SIGTERM}, {SIGINT, SIGINT}, {SIGHUP}, {0}, {-1, SIGTERM}};
  std::string old;
  for (const std::vector<int>& signals : runs) {
    const std::string name = "signal " + std::to_string(signals.front()) + " x" + std::to_string(signals.size());
    std::string log, startLog, status;
    int pulses = -1, sequences = -1, failurePopups = 0;
    const int result = Run([&]() {
      pulses = PulseCount;
      sequences = SequenceCount;
      startLog = Log();
      UiTest_UseFakeClock(false);  // the build pumps the loop by the clock
      ClickLibraryItem(kSequenceLibraryTag, 0);
      if (old.empty()) {
        Click(TAB_SEDIT, TAB_SEDIT_CMD_GENERATE);
        old = ReadFileBytes(wave_);
      }
      // Sent from the build's first pump of the event loop, each taken in
      // by the loop before the next is sent.
      QTimer::singleShot(0, [&signals]() {
        for (int request : signals) {
          RequestEnd(request);
          QCoreApplication::processEvents();
        }
      });
      // The build ends as the user's own break: no failure popup stands
      // before the exit's questions.
      Click(TAB_SEDIT, TAB_SEDIT_CMD_GENERATE);
      log = Log();
      status = Status();
      for (const UiTest_PopupRecord& p : UiTest_Popups()) failurePopups += p.text.rfind("Waveform creation failed.", 0) == 0;
    });
    EXPECT_EQ(status, "User break") << name;
    EXPECT_EQ(failurePopups, 0) << name;
    EXPECT_EQ(result, 0) << name;
    EXPECT_EQ(pulses, 2) << name << ": the start-up loaded the whole project";
    EXPECT_EQ(sequences, 1) << name;
    EXPECT_EQ(startLog.find("FAILED"), std::string::npos) << name << startLog;
    ASSERT_GT(old.size(), 4000000u) << log;
    EXPECT_NE(log.find("User break"), std::string::npos) << name << log;
    EXPECT_EQ(ReadFileBytes(wave_), old) << name << ": the waveform file is untouched";
    ExpectWholeProjectFile(name.c_str());
    ExpectCleanTearDown(name.c_str());
  }
}

// A value typed and not confirmed (no Return, the field not left) when the
// program ends: the close box and a termination signal take it as File >
// Exit does. Saved with save on exit; without, the close box asks and the
// signal logs it unsaved. A cell refused as typed stops the close box with
// its message, and the signal saves the rest and names the cell in the log;
// so does a number beyond its field's range, which nothing saves cut to the
// range's end.
TEST_F(EntryExitTest, AValueTypedAndNotConfirmedIsSavedOrAskedAbout) {
  const struct {
    int *panel, *control;
    const char *typed, *saved;  // saved: in the project file when saved
    bool refused = false;       // refused as typed: an Author typed as well is saved
    const char* cut = "<OnPeriod time=\"0.001\"";  // never in the project file: On at its range's end
  } fields[] = {{&PANEL_MAIN, &PANEL_MAIN_STR_NAME, "Typed Author", "Typed Author"},
                {&TAB_PEDIT, &TAB_PEDIT_STR_NAME, "gamma", "gamma"},
                {&P_TIM, &P_TIM_NUM_ON, "7", "\"7e-06\""},
                {&TAB_SEDIT, &TAB_SEDIT_TABLE_SETTINGS, "3", "rep=\"3\""},
                {&TAB_SEDIT, &TAB_SEDIT_TABLE_SETTINGS, "x", "Typed Author", true},
                {&P_TIM, &P_TIM_NUM_ON, "5000", "Typed Author", true}};  // On takes 0 to 1000 us
  const std::vector<std::pair<int, bool>> ends = {{0, true}, {0, false}, {SIGTERM, true}, {SIGTERM, false}};
  for (const auto& f : fields) {
    for (const auto& [request, saveOnExit] : ends) {
      const bool refused = f.refused, table = f.panel == &TAB_SEDIT;
      const bool asks = request == 0 && (refused || !saveOnExit);
      const std::string name = std::string(f.typed) + " " + std::to_string(request) + (saveOnExit ? " save" : "");
      if (refused && !saveOnExit) continue;
      WriteProject();
      WriteSettings(saveOnExit);
      static std::string log;
      log.clear();
      Log_SetLogSinkEx(1, [](int, const char* line) { log += line; });  // the log window closes with the program
      EXPECT_EQ(Run([&]() {
                  ClickLibraryItem(table ? kSequenceLibraryTag : kPulseLibraryTag, 0);
                  if (refused && !table) cz::test::TypeIntoField(PANEL_MAIN, PANEL_MAIN_STR_NAME, f.saved);
                  if (table) UiTest_TypeTableCell(*f.panel, *f.control, MakePoint(SEQ_COL_REPS, 1), f.typed, false);
                  else cz::test::TypeWithoutConfirming(*f.panel, *f.control, f.typed);
                  if (refused && table) cz::test::TypeWithoutConfirming(PANEL_MAIN, PANEL_MAIN_STR_NAME, f.saved);
                  UiTest_ClearPopups();
                  if (asks) refused ? UiTest_QueueMessageOk() : UiTest_QueueConfirm(true);
                  RequestEnd(request);
                  if (refused && request == 0) RequestEnd(0);  // the field shows what the program holds now
                }),
                0)
          << name;
      Log_SetLogSinkEx(0, nullptr);
      EXPECT_EQ(UiTest_Popups().empty() ? "" : UiTest_Popups()[0].text.substr(0, 20),
                !asks ? "" : refused ? "Not taken as typed: " : "Do you want to exit ")
          << name;
      EXPECT_EQ(log.find("not saved: save on exit is off.") != std::string::npos, request > 0 && !saveOnExit) << name;
      EXPECT_EQ(log.find("Not taken as typed at the exit") != std::string::npos, refused && request > 0) << name;
      EXPECT_EQ(ReadFileBytes(project_).find(f.saved) != std::string::npos, saveOnExit) << name;
      EXPECT_EQ(ReadFileBytes(project_).find(f.cut), std::string::npos) << name;
    }
  }
}

// A signal while a question is open answers it "No" (a real dialog here):
// the pulse stays, and the exit saves it.
TEST_F(EntryExitTest, ASignalWhileAQuestionIsOpenAnswersItNo) {
  WriteSettings(true);
  int pulses = -1;
  const int result = Run([&]() {
    ClickLibraryItem(kPulseLibraryTag, 1);  // "beta", which no sequence uses
    UiTest_SetScriptedPopups(false);
    QTimer::singleShot(200, []() { kill(getpid(), SIGTERM); });
    Click(PANEL_MAIN, PANEL_MAIN_CMD_DEL);
    UiTest_SetScriptedPopups(true);
    pulses = PulseCount;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(pulses, 2);
  ASSERT_EQ(UiTest_Popups().size(), 1u);
  EXPECT_EQ(UiTest_Popups()[0].text, "Are you sure you want to delete the pulse 'beta' ?");
  EXPECT_EQ(UiTest_Popups()[0].answer, "no");
  ExpectWholeProjectFile("after the question");
  ExpectCleanTearDown("after the question");
}

// The close box pressed at each pump of the start-up: the exit waits for
// the start-up's end, and the project is loaded whole and left whole. The
// project holds no change, so neither save-on-exit nor its absence asks.
TEST_F(EntryExitTest, TheCloseBoxDuringTheStartUpWaitsForItsEnd) {
  const int pumps = StartupPumps();
  ASSERT_GT(pumps, 3);

  // A timer that presses the close box in the step-th pump of the start-up.
  int step = 0, seen = 0;
  bool pressed = false;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&]() {
    if (!Exit_StartupRunning() || PANEL_MAIN <= 0 || ++seen != step) return;
    pressed = UiTest_PressCloseBox(PANEL_MAIN) == 1;
    closer.stop();
  });
  auto closeAt = [&](int at) {
    step = at;
    seen = 0;
    pressed = false;
    closer.start(0);
  };
  for (bool saveOnExit : {true, false}) {
    WriteSettings(saveOnExit);
    for (int at = 1; at <= pumps; ++at) {
      const std::string name = "close at pump " + std::to_string(at) + (saveOnExit ? "" : ", no save on exit");
      int pulses = -1;
      g_started = [&]() { pulses = PulseCount; };
      UiTest_ClearPopups();
      closeAt(at);
      const int result = Run([]() {});
      closer.stop();
      g_started = nullptr;
      if (!pressed) continue;  // the main window was not shown yet
      EXPECT_EQ(result, 0) << name;
      EXPECT_EQ(pulses, 2) << name << ": nothing cleared the loaded project";
      EXPECT_TRUE(UiTest_Popups().empty()) << name << UiTest_Popups().front().text;
      ExpectWholeProjectFile(name.c_str());
    }
  }
}

// A termination signal (SIGTERM, SIGINT and SIGHUP in turn) at each pump of
// the start-up, before the main window is shown as well: the exit waits for
// the start-up's end and asks nothing; the project is loaded whole (or not
// at all, when the signal came before the look at its folder, which a
// termination skips), and its file is left byte for byte as it was,
// save-on-exit on: nothing changed.
TEST_F(EntryExitTest, ASignalDuringTheStartUpWaitsForItsEnd) {
  const int pumps = StartupPumps();
  ASSERT_GT(pumps, 3);
  const std::string before = ReadFileBytes(project_);

  int step = 0, seen = 0, sent = 0;
  QTimer sender;
  QObject::connect(&sender, &QTimer::timeout, [&]() {
    if (!Exit_StartupRunning() || ++seen != step) return;
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    sent = signals[step % 3];
    kill(getpid(), sent);
    sender.stop();
  });
  {
    for (int at = 1; at <= pumps; ++at) {
      const std::string name = "signal at pump " + std::to_string(at);
      int pulses = -1;
      std::string log;
      g_started = [&]() { pulses = PulseCount, log = Log(); };
      UiTest_ClearPopups();
      step = at, seen = 0, sent = 0;
      sender.start(0);
      const int result = Run([]() {});
      sender.stop();
      g_started = nullptr;
      ASSERT_NE(sent, 0) << name;
      EXPECT_EQ(result, 0) << name;
      EXPECT_TRUE(pulses == 2 || (pulses == 0 && log.find("not loaded: the program ends") != std::string::npos))
          << name << ": " << pulses << " pulses\n" << log;
      EXPECT_TRUE(UiTest_Popups().empty()) << name << UiTest_Popups().front().text;
      EXPECT_TRUE(ReadFileBytes(project_) == before) << name << ": the project file was written";
      ExpectCleanTearDown(name.c_str());
    }
  }
}

// Started with "--no-load-project", the project named by the settings was
// never loaded: neither a signal nor the close box saves the empty tables
// over it, and the next start still names it.
TEST_F(EntryExitTest, AProjectNeverLoadedIsNeverSavedOver) {
  WriteSettings(true);
  const std::string before = ReadFileBytes(project_);
  for (int request : {SIGTERM, 0}) {
    const std::string name = "request " + std::to_string(request);
    SkipProjectLoad = 1;
    UiTest_ClearPopups();
    int pulses = -1;
    const int result = Run([&]() {
      pulses = PulseCount;
      RequestEnd(request);
    });
    SkipProjectLoad = 0;
    EXPECT_EQ(result, 0) << name;
    EXPECT_EQ(pulses, 0) << name;
    EXPECT_TRUE(UiTest_Popups().empty()) << name << UiTest_Popups().front().text;
    EXPECT_EQ(ReadFileBytes(project_), before) << name;
    ExpectCleanTearDown(name.c_str());
  }
}

// A signal in the middle of an upload to the simulated generator: the file
// on the instrument is then the old one or the new one, whole.
TEST_F(EntryExitTest, ASignalDuringAnUploadLeavesTheOldOrTheNewFile) {
  cz::test::SimFixture sim;
  cz::test::SimOptions opt;
  opt.options = "KLD-M64,KLD-RFA30,KLD-M16";
  opt.vxi11 = false;
  ASSERT_TRUE(sim.Start(opt)) << sim.Error();
  WriteSettings(true, sim.SocketResource());
  std::string oldFile, newFile, remote, log;
  bool sentDuringUpload = false;
  // Sends the signal once the upload is under way: the status line says
  // so as the transfer starts (the task bar moves only at the window's
  // pace, which a block of 12 MB can outrun).
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&]() {
    if (Status() != "Transferring Waveform File...") return;
    sentDuringUpload = true;
    watcher.stop();
    kill(getpid(), SIGTERM);
  });
  const int result = Run([&]() {
    UiTest_UseFakeClock(false);
    ClickLibraryItem(kSequenceLibraryTag, 0);
    Click(TAB_SEDIT, TAB_SEDIT_CMD_GENERATE);
    oldFile = ReadFileBytes(wave_);
    Click(TAB_INSTR, TAB_INSTR_CMD_BBMODE_A);
    Click(TAB_INSTR, TAB_INSTR_CMD_BBMODE_A);
    if (!g_Settings.BBLinkFA) Click(TAB_INSTR, TAB_INSTR_CB_LINK_A);
    Click(TAB_INSTR, TAB_INSTR_CMD_UPLOAD);
    ASSERT_EQ(Status(), "Transfer Complete.") << Log();
    remote = g_Settings.RemoteFileA.str();
    // A shorter train, sent over the first one.
    SequenceTable[0].entries[0].repetitions = 1500;
    Click(TAB_SEDIT, TAB_SEDIT_CMD_GENERATE);
    newFile = ReadFileBytes(wave_);
    ASSERT_NE(newFile.size(), oldFile.size());
    UiTest_QueueConfirm(true);  // "File exists on instrument. Delete ?"
    watcher.start(0);
    Click(TAB_INSTR, TAB_INSTR_CMD_UPLOAD);
    watcher.stop();
    log = Log();
  });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(sentDuringUpload) << log;
  ASSERT_FALSE(remote.empty()) << log;
  ASSERT_EQ(VisaDev_Open(0, sim.SocketResource().c_str()), 1);
  std::string reply;
  ASSERT_EQ(VisaDev_QueryAll(0, (":MMEM:DATA? '" + remote + "'").c_str(), &reply), 1);
  VisaDev_Close(0);
  // "#<n><length>" before the bytes.
  ASSERT_GT(reply.size(), 2u);
  const std::size_t digits = static_cast<std::size_t>(reply[1] - '0');
  const std::string held = reply.substr(2 + digits);
  EXPECT_TRUE(held == oldFile || held == newFile)
      << held.size() << " bytes; old " << oldFile.size() << ", new " << newFile.size() << "\n" << log;
  ExpectCleanTearDown("after the upload");
}

}  // namespace
