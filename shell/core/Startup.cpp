// The start-up sequence and the tear-down.
#include "shell/core/Startup.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shell/core/ExitRequest.h"
#include "shell/core/LibraryTree.h"
#include "model/Log.h"
#include "shell/core/LogSinks.h"
#include "shell/core/MainCommands.h"
#include "window/panels/PanelIds.h"
#include "model/PluginLoader.h"
#include "shell/core/Progress.h"
#include "shell/core/ProjectCommands.h"
#include "model/ProjectFile.h"
#include "window/panels/PulsePanelIds.h"
#include "model/Records.h"
#include "model/Settings.h"
#include "engine/TempFiles.h"
#include "window/editors/DataSourceEditor.h"
#include "window/editors/JitterPage.h"
#include "window/editors/ModDataTable.h"
#include "window/editors/MultiSegmentEditor.h"
#include "window/editors/PluginTrees.h"
#include "window/editors/PulseEditor.h"
#include "window/editors/ReportDriver.h"
#include "window/editors/SequenceGenerate.h"
#include "window/editors/SequenceTable.h"
#include "window/editors/SequenceView.h"
#include "engine/EngineHost.h"
#include "engine/Prbs.h"
#include "platform/core/Random.h"
#include "engine/Tessera_GenerateWave.h"
#include "instrument/Identify.h"
#include "instrument/InstrumentTransfer.h"
#include "window/pages/InstrumentManager.h"
#include "window/pages/TransferTab.h"
#include "instrument/VisaDev.h"
#include "platform/core/CLocale.h"
#include "platform/core/FileReplace.h"
#include "platform/core/LookAside.h"
#include "platform/core/Paths.h"
#include "window/toolkit/UserInterface.h"
#include "window/panels/dialogs/DataSourceDialog.h"
#include "window/panels/dialogs/DialogPanels.h"
#include "window/panels/dialogs/FilterDialog.h"
#include "window/panels/dialogs/InfoDialog.h"
#include "window/panels/dialogs/InstrumentManagerDialog.h"
#include "window/panels/dialogs/ReportDialog.h"
#include "window/panels/main/MainPanel.h"
#include "window/panels/main/TransferPage.h"
#include "window/panels/pulse/EnvelopePages.h"
#include "window/panels/pulse/PulsePanels.h"
#include "window/panels/main/RfListPage.h"
#include "window/panels/main/SequenceEditorPage.h"
#include "wavelib/WaveLib.h"

int StartupEcho = 0;
int SkipProjectLoad = 0;
int SkipScreenTest = 0;

namespace {

constexpr const char* kTitle = "Torvane Q7 Cadenza";
constexpr double kStepPause = 0.5;      // s, after the steps that talk to files and devices
constexpr int kSelfTestSlot = 5;        // buffer slot of WV-DATA.TMP
constexpr double kWaveLibVersion = 2.2;
// ms the exit waits at most for waveform files still being flushed to the disk.
constexpr int kExitFlushWaitMs = 30000;

// The settings file was read by this run's start-up: only then does the
// tear-down write it (one that comes earlier, the display lost during the
// start-up, would write the defaults over the user's settings).
bool g_settingsRead = false;

void Echo(const char* text) {
  if (!StartupEcho) return;
  std::fputs(text, stdout);
  std::fflush(stdout);
}

// A termination that came while the start-up waited on a look (the signal
// stops the looks at once, and the event loop hears of it only at its next
// pump) is recorded now: no pause is made and no popup waits for an answer.
void TakeStoppedLooks() {
  if (cz::LooksStopped()) Exit_Request(kExitQuiet);
}

// A pause of the start-up; an exit asked for meanwhile skips it.
void Pause() {
  TakeStoppedLooks();
  if (Exit_Pending() == kExitNone) Delay(kStepPause);
}

// Marks the start-up as running for its whole extent: an exit asked for
// meanwhile waits for its end.
struct StartupRunning {
  StartupRunning() { Exit_SetStartupRunning(1); }
  ~StartupRunning() { Exit_SetStartupRunning(0); }
  StartupRunning(const StartupRunning&) = delete;
  StartupRunning& operator=(const StartupRunning&) = delete;
};

// The user's input is held for the whole start-up: the window is on screen
// and pumped from its first pause, but no command may run before the last
// project is loaded and the window is complete (a Save then would write the
// empty project over the user's). Presses wait and are dropped at the end,
// changes to fields are put back; a close box or File > Exit waits for the
// end (ExitRequest.h).
struct StartupInputHeld {
  StartupInputHeld() { HoldUserInput(1); }
  ~StartupInputHeld() { HoldUserInput(0); }
  StartupInputHeld(const StartupInputHeld&) = delete;
  StartupInputHeld& operator=(const StartupInputHeld&) = delete;
};

// The menu items dimmed while the start-up runs (every one but File >
// Exit), each given back its own state at the end.
int* const kMenuItemsHeldAtStartup[] = {
    &MBAR_FILE_NEWPRJ,  &MBAR_FILE_LOADPRJ,  &MBAR_FILE_SAVEPRJ,   &MBAR_FILE_SAVEPRJAS,   &MBAR_PULSE_PNEW,
    &MBAR_PULSE_PIMPORT, &MBAR_PULSE_SNEW,   &MBAR_PULSE_SEGNEW,   &MBAR_PULSE_RFLISTNEW,  &MBAR_PRJ_DSRC,
    &MBAR_PRJ_HIDE,     &MBAR_INSTR_INSTRSETUP, &MBAR_OPT_PREF,    &MBAR_HELP_ABOUT,
};
constexpr int kMenuItemsHeld = static_cast<int>(sizeof kMenuItemsHeldAtStartup / sizeof kMenuItemsHeldAtStartup[0]);

// dim 1: dims the items and notes their own states in `states`; 0 gives
// them back.
void HoldMenus(int dim, int (&states)[kMenuItemsHeld]) {
  const int bar = PANEL_MAIN > 0 ? GetPanelMenuBar(PANEL_MAIN) : 0;
  if (bar <= 0) return;
  for (int i = 0; i < kMenuItemsHeld; ++i) {
    const int item = *kMenuItemsHeldAtStartup[i];
    if (item <= 0) continue;
    if (dim) {
      states[i] = 0;
      GetMenuBarAttribute(bar, item, ATTR_DIMMED, &states[i]);
    }
    SetMenuBarAttribute(bar, item, ATTR_DIMMED, dim ? 1 : states[i]);
  }
}

// "Fail": the popup, and the start-up ends.
int Fail(const char* message) {
  MessagePopup(kTitle, message);
  return 0;
}

// Page handles fetched from the tab control, in the order of the fetch.
struct PageHandle {
  int page;
  int* handle;
};
const PageHandle kPageHandles[] = {
    {PAGE_PULSE_EDITOR, &TAB_PEDIT}, {PAGE_SEQUENCE_EDITOR, &TAB_SEDIT}, {PAGE_SEQUENCE_VIEW, &TAB_VIEW},
    {PAGE_RF_LIST, &TAB_RFLIST},     {PAGE_TRANSFER, &TAB_INSTR},        {PAGE_LOG, &TAB_LOG},
    {PAGE_PLUGIN_INFO, &TAB_INFO},   {PAGE_MULTI_SEGMENT, &TAB_MSEG},
};

// Pages hidden until the library tree selects something, in this order.
const int kHiddenAtStart[] = {PAGE_PULSE_EDITOR, PAGE_SEQUENCE_VIEW, PAGE_SEQUENCE_EDITOR,
                              PAGE_PLUGIN_INFO,  PAGE_MULTI_SEGMENT, PAGE_RF_LIST};

// Controls whose frame is made transparent.
struct FrameCtrl {
  const int* panel;
  const int* control;
};
const FrameCtrl kFramelessCtrls[] = {
    {&PANEL_MAIN, &PANEL_MAIN_STR_PROJECT}, {&PANEL_MAIN, &PANEL_MAIN_STR_NAME},
    {&PANEL_MAIN, &PANEL_MAIN_STR_DATE},    {&PANEL_MAIN, &PANEL_MAIN_STR_VERSION},
    {&PANEL_MAIN, &PANEL_MAIN_TAB},         {&TAB_PEDIT, &TAB_PEDIT_STR_NAME},
    {&TAB_PEDIT, &TAB_PEDIT_STR_COMMENT},   {&TAB_SEDIT, &TAB_SEDIT_STR_NAME},
    {&TAB_SEDIT, &TAB_SEDIT_STR_COMMENT},   {&TAB_SEDIT, &TAB_SEDIT_STR_COPYRIGHT},
    {&TAB_SEDIT, &TAB_SEDIT_STR_FILE},      {&TAB_INFO, &TAB_INFO_STR_NAME},
    {&TAB_INFO, &TAB_INFO_STR_VERSION},     {&TAB_INFO, &TAB_INFO_STR_AUTHOR},
    {&TAB_INFO, &TAB_INFO_TXT_COMMENT},     {&TAB_LOG, &TAB_LOG_TEX_LOG},
    {&INSTRMAN, &INSTRMAN_STR_1},           {&INSTRMAN, &INSTRMAN_STR_2},
    {&INSTRMAN, &INSTRMAN_STR_VISA_COMMENT}, {&INSTRMAN, &INSTRMAN_STR_LAN_DOMAIN},
    {&TAB_INSTR, &TAB_INSTR_STR_INSTRFILE_A}, {&TAB_INSTR, &TAB_INSTR_STR_INSTRFILE_B},
};

// Sub-panels of the Pulse Editor page, built into TAB_PEDIT in this order
// and placed at top 120, left 30; the library tree shows one at a time.
struct PulseSubPanel {
  int* handle;
  int (*builder)(int);
};
const PulseSubPanel kPulseSubPanels[] = {
    {&P_TIM, BuildPulseTimingPanel},
    {&P_JIT, BuildJitterPanel},
    {&P_MOD, BuildPulseModulationPanel},
    {&P_MISC, BuildPulseMiscPanel},
    {&P_MARKER, BuildPulseMarkerPanel},
};
constexpr int kSubPanelTop = 120, kSubPanelLeft = 30;

// Panels discarded at exit, in this order (the pages go with the main window).
int* const kDiscardedPanels[] = {&P_TIM, &P_JIT, &P_MOD, &P_MISC, &P_MARKER, &PREFERENCE,
                                 &ABOUT, &INFO, &FILTER, &DATALOG, &INSTRMAN, &DATAEDIT, &PANEL_MAIN};

// Step 2: the maximised client width and the height of the screen that the
// main window is centred on.
void CheckScreen() {
  Echo("Checking system metrics...");
  int monitor = 0, width = 0, height = 0;
  GetSystemAttribute(ATTR_PRIMARY_MONITOR, &monitor);
  GetMonitorAttribute(monitor, ATTR_MONITOR_WORK_WIDTH, &width);
  GetMonitorAttribute(monitor, ATTR_SYSTEM_MONITOR_HEIGHT, &height);
  Echo(cz::FormatC(" Resolution is %dx%d\n", width, height).c_str());
  if (LowScreenResolution(width, height))
    MessagePopup(kTitle, cz::FormatC("Your system reports a low screen resolution of %dx%d.\n"
                                     "It is suggested to use at least 1024x768 to operate this software.",
                                     width, height)
                             .c_str());
}

// Steps 3 to 5: the main window, its page handles and the pulse editor's
// sub-panels.
int BuildMainWindow() {
  Echo("Loading main application panel...\n");
  PANEL_MAIN = BuildMainPanel(0);
  if (PANEL_MAIN < 0) {
    PANEL_MAIN = 0;
    return Fail("Failed to load main window.");
  }
  DisplayPanel(PANEL_MAIN);

  Echo("Loading sub panels...\n");
  for (const PageHandle& p : kPageHandles) {
    const int index = MainTabIndex(p.page);
    if (index < 0) continue;  // the page is not part of the program
    if (GetPanelHandleFromTabPage(PANEL_MAIN, PANEL_MAIN_TAB, index, p.handle) < 0)
      return Fail("Failed to load dialog panel.");
  }
  if (MainTabIndex(PAGE_LOG) >= 0) SetActiveTabPage(PANEL_MAIN, PANEL_MAIN_TAB, MainTabIndex(PAGE_LOG));

  // The pulse editor's sub-panels are the first of the application dialogs.
  Echo("Loading application dialogs...\n");
  if (TAB_PEDIT > 0) {
    for (const PulseSubPanel& sub : kPulseSubPanels) {
      *sub.handle = sub.builder(TAB_PEDIT);
      if (*sub.handle < 0) {
        *sub.handle = 0;
        return Fail("Failed to load pulse editor panel.");
      }
      SetPanelAttribute(*sub.handle, ATTR_TOP, kSubPanelTop);
      SetPanelAttribute(*sub.handle, ATTR_LEFT, kSubPanelLeft);
    }
    InitJitterControlTable();
    // The custom-envelope pages of P_TIM's tab control, by page index.
    const int page = P_TIM > 0 ? EnvelopePages_FetchHandles(P_TIM) : 0;
    if (page != 0) return Fail(cz::FormatC("Failed to load custom envelope panel (%d).", page).c_str());
    AttachPulseEditorPage();
  }
  return 1;
}

// Steps 6 and 7: the pages' contents and the dialogs.
int BuildDialogs() {
  Echo("Configuring controls...\n");
  for (int page : kHiddenAtStart)
    if (MainTabIndex(page) >= 0) SetTabPageAttribute(PANEL_MAIN, PANEL_MAIN_TAB, MainTabIndex(page), ATTR_VISIBLE, 0);
  if (TAB_RFLIST > 0 && PrepareRfListPage() < 0) return Fail("Failed to load dialog panel.");

  Echo("Loading additional dialogs...\n");
  PREFERENCE = BuildPreferencesPanel(0);
  if (PREFERENCE < 0 || GetPanelHandleFromTabPage(PREFERENCE, PREFERENCE_TAB_SETTINGS, 0, &GENERAL) < 0 ||
      GetPanelHandleFromTabPage(PREFERENCE, PREFERENCE_TAB_SETTINGS, 1, &GENWV) < 0) {
    if (PREFERENCE < 0) PREFERENCE = 0;
    return Fail("Failed to load preferences panel.");
  }
  ABOUT = BuildAboutPanel(0);
  if (ABOUT < 0) {
    ABOUT = 0;
    return Fail("Failed to load about panel.");
  }
  INFO = BuildInfoPanel(0);
  if (INFO < 0) {
    INFO = 0;
    return Fail("Failed to load info panel.");
  }
  FILTER = BuildBasebandFilterPanel(0);
  if (FILTER < 0) {
    FILTER = 0;
    return Fail("Failed to load filter panel.");
  }
  DATALOG = BuildReportGenerationPanel(0);
  if (DATALOG < 0) {
    DATALOG = 0;
    return Fail("Failed to load data logging panel.");
  }
  INSTRMAN = BuildInstrumentManagerPanel(0);
  if (INSTRMAN < 0) {
    INSTRMAN = 0;
    return Fail("Failed to load instrument manager panel.");
  }
  DATAEDIT = BuildDataSourceEditorPanel(0);
  if (DATAEDIT < 0) {
    DATAEDIT = 0;
    return Fail("Failed to load data source editor panel.");
  }
  // A menu item whose dialog is not part of the program cannot be chosen.
  const int bar = GetPanelMenuBar(PANEL_MAIN);
  if (bar > 0) SetMenuBarAttribute(bar, MBAR_INSTR_INSTRSETUP, ATTR_DIMMED, INSTRMAN > 0 ? 0 : 1);
  return 1;
}

// Steps 8 and 9.
void PrepareControls() {
  ResetTextBox(ABOUT, ABOUT_TEXTBOX_ABOUT, AboutText());
  SetCtrlAttribute(ABOUT, ABOUT_TEXTBOX_ABOUT, ATTR_FRAME_COLOR, VAL_TRANSPARENT);
  SetCtrlAttribute(ABOUT, ABOUT_TEXTBOX_ABOUT, ATTR_FIRST_VISIBLE_LINE, 0);
  SetPanelAttribute(PANEL_MAIN, ATTR_TITLE, kTitle);

  Echo("Initializing controls...\n");
  for (const FrameCtrl& f : kFramelessCtrls)
    if (*f.panel > 0 && *f.control > 0) SetCtrlAttribute(*f.panel, *f.control, ATTR_FRAME_COLOR, VAL_TRANSPARENT);
  SetupToolTips();
  SetupDialogToolTips();
  ResetSequenceTableRows();
}

// Step 16: the generators seeded and advanced from the uniform generator.
void SetUpPrbs() {
  Echo("Setting up PRBS generators...\n");
  SetUpPrbsGenerators();
}

// Step 17: the last project, unless skipped; the host path of the project
// loaded (empty when none was).
std::string g_loadedProject;

void LoadLastProject() {
  g_loadedProject.clear();
  LastProjectLoadFailed = 0;
  LastProjectRecordsLost = 0;
  if (g_Settings.LastPrj.empty()) return;
  if (SkipProjectLoad) {
    // The file keeps its name for the next start, but a project never
    // loaded is never saved over it.
    LastProjectLoadFailed = 1;
    return;
  }
  Echo("Loading project...\n");
  char path[UI_MAX_PATH] = "";
  const bool resolved = ResolveProjectPath(g_Settings.LastPrj.c_str(), path, sizeof path);
  // A project on a share that does not answer would hold the start for good.
  const bool answers = resolved && cz::PathAnswers(cz::HostPath(path), cz::kPlaceLookMs);
  if (resolved && !answers && cz::LooksStopped())
    Log_Message(3, "** Project '", path, "' not loaded: the program ends.");
  else if (resolved && !answers)
    Log_Message(3, "*** Cannot load project '", path, "': its folder does not answer.");
  if (answers && LoadProject(PulseTable, SequenceTable, path, 0)) {
    ReportProjectLoad(0);
    g_loadedProject = cz::HostPath(path);
    return;
  }
  // One skipped as the program ends did not fail.
  if (!(resolved && !answers && cz::LooksStopped())) Log_Message(1, "** Failed to load project file.");
  // The file keeps its name as the project's, but no automatic save may
  // write the empty project over it.
  LastProjectLoadFailed = 1;
  ClearProject();
  MarkProjectUnchanged();
}

// The records of the loaded project that name a plug-in this run has not
// loaded: one warning per plug-in, naming the records that use it. The
// records themselves are left as they are, for a run that has it again.
void WarnAboutMissingPlugins() {
  struct Missing {
    std::string plugin;
    std::string users;
  };
  std::vector<Missing> missing;
  auto note = [&missing](const char* plugin, const std::string& user) {
    for (Missing& m : missing)
      if (m.plugin == plugin) {
        m.users += ", " + user;
        return;
      }
    missing.push_back({plugin, user});
  };
  for (int i = 0; i < PulseCount; ++i) {
    const PulseRecord& p = PulseTable[i];
    if (p.modulation == kModulationPlugin && FindModuleByName(p.pluginName.c_str()) < 0)
      note(p.pluginName.c_str(), "pulse '" + p.name.str() + "'");
  }
  for (int i = 0; i < SequenceCount; ++i) {
    const SequenceRecord& s = SequenceTable[i];
    if (s.reportOn == 0 || s.reportPlugin.empty()) continue;
    bool loaded = false;
    for (int m = 0; m < ModuleCount && !loaded; ++m)
      loaded = ModuleTable[m].Type == "report" && ModuleTable[m].Name == s.reportPlugin.view();
    if (!loaded) note(s.reportPlugin.c_str(), "sequence '" + s.name.str() + "'");
  }
  for (const Missing& m : missing)
    Log_Message(4, "** Plug-in '", m.plugin.c_str(), "' is not loaded; used by ", m.users.c_str());
}

// Steps 19 and 20. tempFolderLocked: the user's lock on the folder is held;
// without it the folder is not used.
void SetUpTempFiles(bool tempFolderLocked) {
  TakeStoppedLooks();
  Echo("Setting up temporary directories...\n");
  if (!tempFolderLocked) ActiveTempDir.Clear();  // this run has no folder of its own
  if (!tempFolderLocked && cz::LooksStopped()) {
    // The folder was not looked at: the start-up did not fail, the program ends.
    Log_Message(1, "** The temporary files were not made: the program ends.");
    return;
  }
  const bool open = tempFolderLocked && CreateTempFiles(g_Settings.TempDir.c_str()) == 1;
  if (open && TestTempBuffers(kSelfTestSlot)) {
    Log_Message(1, "===== Startup complete =====");
    Log_Message(1, "");
  } else if (open) {
    MessagePopup(kTitle, "Buffer test failed !");
    Log_Message(1, "**** Startup FAILED *****");
  } else {
    MessagePopup(kTitle, "Failed to open temporary files. Verify path settings in preferences and restart !");
    Log_Message(1, "**** Startup FAILED *****");
  }
  Pause();
}

// Step 21: the selected instrument answers, or no instrument is selected.
void CheckInstrumentLink(char* info, std::size_t infoSize) {
  if (g_Settings.Select.empty()) return;
  Echo("Checking instrument link...\n");
  Log_Status(1, "Testing instrument link...");
  // A model without support selects nothing, like an instrument that is gone;
  // one locked by another client or slow to answer stays selected and is
  // identified when it is next used.
  const std::string resource = g_Settings.Select.str();
  const int identified = IdentifyInstrument(resource.c_str(), info, infoSize);
  if (!identified && IdentifyFailurePasses()) {
    KeepSelectionUnidentified(resource.c_str());
    Log_Message(3, "** Instrument '", resource.c_str(),
                "' stays selected; it is identified again when it is next used.");
  } else if (!identified || !InstrumentCapabilities.Connected) {
    g_Settings.Select.Clear();
  } else if (INSTRMAN > 0) {
    SetCtrlVal(INSTRMAN, INSTRMAN_STR_INSTR, info);
  }
}

// Waveform files renamed into place whose flush to the disk then failed:
// the file may not survive a power cut or the stick's removal, and the file
// it replaced is gone. 1 when there are none.
int SayFlushFailures(const std::vector<cz::FlushFailure>& failures) {
  if (failures.empty()) return 1;
  LogFlushFailures(failures);
  Log_Status(1, "Error: Waveform File Not Written to the Disk. See Log.");
  std::string text = "The file on the disk is not known to be whole:";
  for (const cz::FlushFailure& f : failures) text += "\n" + f.target + " (" + f.reason + ")";
  MessagePopup("ERROR", (text + "\nGenerate it again before you use it.").c_str());
  return 0;
}

// Said on the window's thread as soon as no command runs.
void SayFailedFlushes(void*) { SayFlushFailures(cz::TakeFlushFailures()); }

// On the flush's thread: only a note to the window's event loop.
void PostFailedFlushes() { PostDeferredCall(&SayFailedFlushes, nullptr); }

// Before each command of the user: an error the last one left on the
// status line goes, and so does a Stop it left unanswered.
void UserCommandStarts() {
  Progress_CommandStarts();
  ClearStatusLineError();
}

}  // namespace

void WatchFlushFailures(int on) { cz::SetFlushFailureHook(on ? &PostFailedFlushes : nullptr); }

int SayFlushFailuresAtExit(int timeoutMs) {
  const std::vector<cz::FlushFailure> failures = cz::FinishPendingFlushes(timeoutMs);
  // An exit that asks nothing (a signal) shows no popup: the lines go to
  // standard error as well.
  for (const cz::FlushFailure& f : failures)
    std::fprintf(stderr, "*** Cannot flush '%s' to the disk: %s.\n", f.target.c_str(), f.reason.c_str());
  return SayFlushFailures(failures);
}

int LowScreenResolution(int clientWidth, int screenHeight) {
  return screenHeight < 720 || clientWidth < 1000 ? 1 : 0;
}

void ReadCommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    if (!line.empty()) line += ' ';
    line += argv[i];
  }
  StartupEcho = line.find("--dstartup") != std::string::npos ? 1 : 0;
  SkipProjectLoad = line.find("--no-load-project") != std::string::npos ? 1 : 0;
  SkipScreenTest = line.find("--no-screen-test") != std::string::npos ? 1 : 0;
}

int InitApplication() {
  Exit_Reset();
  const StartupRunning running;
  const StartupInputHeld held;
  // The close box and File > Exit pressed while a command runs are noted.
  SetDeferredEventHook(&Exit_NoteDeferredEvent);
  // A change put back, or a press dropped, while a command runs is told in
  // the status line.
  SetRefusedInputHook(&Progress_InputNotTaken);
  char info[kIdentifyInfoSize] = "";
  RandomSeedUniformAtStartup();

  if (!SkipScreenTest) CheckScreen();
  if (!BuildMainWindow()) return 0;
  // The close box and File > Exit take what the window shows as the exit
  // does: a number beyond its range stops them rather than be saved cut.
  SetEndingCommands(PANEL_MAIN, MBAR_FILE_EXIT);
  if (!BuildDialogs()) return 0;
  int menuStates[kMenuItemsHeld] = {};
  HoldMenus(1, menuStates);
  PrepareControls();

  Log_SetLogSink(LogWindowSink);
  Log_SetStatusSink(StatusLineSink);
  SetUserCommandHook(&UserCommandStarts);
  SetUserEntryHook(&StatusLineEntryNotice);
  // Long computations poll the Sequence Editor's Stop button and drive the
  // task bar of the main window from now on.
  const EngineHost windowHost = MainWindowEngineHost();
  SetEngineHost(&windowHost);
  // A build hands its temporary I/Q file to the Sequence View and draws it.
  SequenceView_InstallBuildHost();
  // Report entries, the report close and filler lines go to the report driver.
  Report_InstallEngineHooks();
  // The build's entry rows and summary line go to the Sequence Editor.
  SequenceEditor_InstallBuildHost();

  Echo("Initializing low level file I/O driver...\n");
  Log_Status(1, "Initializing...");
  char error[256] = "";
  if (!WaveLib_Init(error, kWaveLibVersion)) return Fail(error);

  Echo("Initializing VISA interface...\n");
  if (!VisaDev_Init(error, sizeof error)) return Fail(error);
  // Waits on an instrument and the waveform writer's blocks keep the window
  // painted.
  EnableWindowLive(1);
  VisaDev_SetWaitHook(&KeepWindowLive);
  WaveLib_SetIdleHook(&KeepWindowLive);
  // A waveform file's flush that fails after its rename is said when it
  // happens, and a file beyond one upload when its build ends.
  WatchFlushFailures(1);
  BuildWaveform_SetTransferLimit(VisaDev_MaxTransferBytes());
  Pause();

  Echo("Loading program settings...\n");
  Log_Status(1, "Loading settings...");
  LoadSettings(g_Settings);
  g_settingsRead = true;
  MakeHomeFolders();
  // The temporary files are one program's: a second program on the same
  // temporary folder stops here, before it touches them or the project.
  const int tempLock = LockTempFolder(g_Settings.TempDir.c_str());
  if (tempLock == 0) {
    MessagePopup(kTitle, "Another instance of this application is already running.");
    return 0;
  }
  SetControls(1);
  ResetProject();
  Pause();

  Echo("Loading plugins...\n");
  Log_Status(1, "Loading plugins...");
  LoadPlugins();

  Echo("Initializing user interface...\n");
  FillPluginTree();
  FillModulationTypeTree();
  FillReportTypeRing();
  FillFilterTree();
  ResetPulseDataTable();
  ResetInstrumentCapabilities();

  SetUpPrbs();
  LoadLastProject();
  // What runs that are gone left beside the files the program keeps.
  RemoveTempsOfDeadRuns(g_loadedProject);
  WarnAboutMissingPlugins();
  ShowProjectHeader();
  RebuildLibraryTree();
  CloseTempFiles();
  CurrentSequence = -1;

  SetUpTempFiles(tempLock == 1);
  CheckInstrumentLink(info, sizeof info);
  // The editors' idle state follows here, in this order: instrument tree,
  // Transfer tab, Sequence Editor, Transfer busy flag, Multi Segment page,
  // Instrument Manager; each as its page or dialog is part of the program.
  RebuildInstrumentTree();
  RefreshTransferTab();
  SetSequenceEditorBusy(0);
  SetTransferBusy(0);
  InitMultiSegmentPage();
  DimInstrumentManagerControls(0);
  InstrumentManager_ShowInterfaceFields(g_Settings.If);
  Pause();

  Echo("--- Startup complete ---\n");
  Log_Status(1, "");
  HoldMenus(0, menuStates);
  return 1;
}

void TearDownApplication() {
  SetEndingCommands(0, 0);
  SetDeferredEventHook(nullptr);
  SetUserCommandHook(nullptr);
  SetUserEntryHook(nullptr);
  SetRefusedInputHook(nullptr);
  VisaDev_CloseAll();
  VisaDev_SetWaitHook(nullptr);
  WaveLib_SetIdleHook(nullptr);
  WatchFlushFailures(0);
  EnableWindowLive(0);
  CloseTempFiles();
  if (g_settingsRead) SaveSettings(g_Settings);
  g_settingsRead = false;
  // The waveform files written last reach the disk before the program ends;
  // one that did not is said while the window is still there.
  SayFlushFailuresAtExit(kExitFlushWaitMs);
  ShutdownPlugins();
  Log_SetLogSink(nullptr);
  Log_SetStatusSink(nullptr);
  SetEngineHost(nullptr);  // the window's Stop button and bars go with the panels
  for (int* panel : kDiscardedPanels) {
    if (*panel > 0) DiscardPanel(*panel);
    *panel = 0;
  }
  // The pages and the Preferences pages went with their panels.
  for (const PageHandle& p : kPageHandles) *p.handle = 0;
  GENERAL = 0;
  GENWV = 0;
  T_IMP = T_ENV = T_IQ = T_VIEW = 0;  // the custom-envelope pages went with P_TIM
  DeleteTempFiles();
}
