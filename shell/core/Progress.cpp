#include "shell/core/ShellImpl.h"
#include "shell/core/Progress.h"

#include <cmath>
#include <cstdio>
#include <thread>

#include "shell/core/ExitRequest.h"
#include "model/Log.h"
#include "window/panels/PanelIds.h"
#include "platform/core/CLocale.h"
#include "window/toolkit/UserInterface.h"
#include "window/panels/main/MultiSegmentPage.h"
#include "window/panels/main/RfListPage.h"
#include "window/panels/main/TransferPage.h"
#include "window/panels/pulse/EnvelopePages.h"

namespace {

constexpr int kBarFrameColor = 0xE0E0E0;
constexpr double kMaxRemainingSeconds = 1e9;  // keeps the minute count printable

// The progress dialog.
struct ProgressState {
  int panel = -1;          // -1 = closed
  double start = 0.0;      // Timer() when opened, seconds
  double total = 1.0;      // the value that counts as 100 %
  int slider = 0;          // NUMERICSLIDE
  int cancel = 0;          // BT_CANCEL
  int timeText = 0;        // ZEIT_MSG
};
ProgressState g_dialog;

// Presses seen by any drain, each cleared by its own poll.
bool g_sequenceStop = false;
bool g_multiSegmentStop = false;
bool g_cancel = false;

// The one pump of long commands: the event loop runs at most once per
// kProgressPumpIntervalMs, whoever asks (a bar, a poll, a dialog, a wait).
// A full run (painting, input collected) also counts as a drawing; a
// drawing alone (outside callbacks) leaves the next full run due.
bool g_pumped = false;
double g_lastPump = 0.0;
bool g_drawn = false;
double g_lastDraw = 0.0;

// The pump gives other processes the processor once, as the platform's
// cooperative loop did.
void Yield() { std::this_thread::yield(); }

bool Due(bool done, double last, double now) {
  return !done || now < last || (now - last) * 1000.0 >= kProgressPumpIntervalMs;
}

// Lets the run-time paint and collect input into the user-event queue.
void PumpIfDue() {
  const double now = Timer();
  if (!Due(g_pumped, g_lastPump, now)) return;
  g_pumped = g_drawn = true;
  g_lastPump = g_lastDraw = now;
  ProcessSystemEvents();
  Yield();
}

// Inside a callback the same as PumpIfDue (input is only queued there);
// outside one drawing only, so that no callback starts in the middle of
// the caller's work.
void DrawIfDue() {
  if (CallbackRunning()) {
    PumpIfDue();
    return;
  }
  const double now = Timer();
  if (!Due(g_drawn, g_lastDraw, now)) return;
  g_drawn = true;
  g_lastDraw = now;
  ProcessDrawEvents();
}

void Latch(int panel, int control) {
  if (panel == TAB_SEDIT && control == TAB_SEDIT_CMD_STOP) g_sequenceStop = true;
  if (panel == TAB_MSEG && control == TAB_MSEG_CMD_STOP) g_multiSegmentStop = true;
  if (g_dialog.panel > 0 && panel == g_dialog.panel && control == g_dialog.cancel) g_cancel = true;
}

// The pump when due, then up to maxEvents of the queued user events (all
// when negative), latching Stop and Cancel presses and discarding the rest.
// Between pumps only the queue is looked at: a call costs next to nothing.
void Drain(int maxEvents) {
  PumpIfDue();
  for (int n = 0; maxEvents < 0 || n < maxEvents; ++n) {
    int panel = 0, control = 0;
    const int event = TakeUserEvent(&panel, &control);
    if (event <= 0) break;
    if (event == EVENT_COMMIT) Latch(panel, control);
  }
}

bool Take(bool& latch) {
  bool pressed = latch;
  latch = false;
  return pressed;
}

// A bar is set only when its value changes (a transfer reports every
// chunk, a build every poll); the bars take at most 50 events per update
// so a burst of clicks cannot stall the sample loop; the rest waits for
// the next drain.
void SetBar(int control, double percent) {
  double shown = 0.0;
  if (GetCtrlVal(PANEL_MAIN, control, &shown) < 0 || shown != percent) SetCtrlVal(PANEL_MAIN, control, percent);
  Drain(kProgressMaxEventsPerBar);
}

}  // namespace

void shell::ShowProgressBars(int visible) {
  for (int bar : {PANEL_MAIN_PROG_TOTAL, PANEL_MAIN_PROG_TASK}) {
    SetCtrlAttribute(PANEL_MAIN, bar, ATTR_VISIBLE, visible ? 1 : 0);
    SetCtrlAttribute(PANEL_MAIN, bar, ATTR_FRAME_COLOR, kBarFrameColor);
  }
  // A Stop latched before the bars show belongs to the command that runs:
  // stale presses go when a command starts (Progress_CommandStarts).
}

void Progress_CommandStarts() {
  g_sequenceStop = false;
  g_multiSegmentStop = false;
}

void shell::SetTotalProgress(double percent) { SetBar(PANEL_MAIN_PROG_TOTAL, percent); }
void shell::SetTaskProgress(double percent) { SetBar(PANEL_MAIN_PROG_TASK, percent); }
void WaveWriterProgressHook(double percent) { SetTaskProgress(percent); }

int ResamplerProgressHook(double percent) {
  SetTaskProgress(percent);
  return 0;
}

static bool g_windowLive = false;

void EnableWindowLive(int on) { g_windowLive = on != 0; }

int shell::KeepWindowLive() {
  if (g_windowLive) DrawIfDue();
  return 0;
}

static int g_projectFilePumps = 0;

int KeepProjectFileLive() {
  ++g_projectFilePumps;
  shell::KeepWindowLive();
  --g_projectFilePumps;
  return 0;
}

int ProjectFileLoadProgress(double percent, int cancellable) {
  ++g_projectFilePumps;
  const int cancel = Progress_LoadHook(percent, cancellable);
  --g_projectFilePumps;
  return cancel;
}

int ProjectFileInUse() { return g_projectFilePumps > 0 ? 1 : 0; }

void shell::DrainUserEvents() { Drain(-1); }

// Called every 2,000 samples by the sample loops: cheap while no pump is
// due, since it then only empties the already-collected queue.
// An exit waiting to run is every long operation's Stop and Cancel.
int SequenceStopPressed() {
  Drain(-1);
  return Take(g_sequenceStop) || Exit_Pending() != kExitNone ? 1 : 0;
}

int shell::MultiSegmentStopPressed() {
  Drain(-1);
  return Take(g_multiSegmentStop) || Exit_Pending() != kExitNone ? 1 : 0;
}

// A small top-level panel, centred: the slider (percent, indicator only),
// Cancel at the bottom right and the remaining-time text beside it. The
// constant names let tests and tooltips find the three controls.
int BuildProgressPanel(int parent) {
  int panel = NewPanel(parent, "Progress", VAL_AUTO_CENTER, VAL_AUTO_CENTER, 110, 360);
  if (panel < 0) return panel;
  int slider = NewCtrl(panel, CTRL_NUMERIC_HSLIDE, "", 30, 20);
  int cancel = slider < 0 ? slider : NewCtrl(panel, CTRL_COMMAND_BUTTON, "Cancel", 72, 270);
  int text = cancel < 0 ? cancel : NewCtrl(panel, CTRL_TEXT_MSG, "", 78, 20);
  int status = text;
  if (status >= 0) status = SetCtrlAttribute(panel, slider, ATTR_DATA_TYPE, VAL_DOUBLE);
  if (status >= 0) status = SetCtrlAttribute(panel, slider, ATTR_MIN_VALUE, 0.0);
  if (status >= 0) status = SetCtrlAttribute(panel, slider, ATTR_MAX_VALUE, 100.0);
  if (status >= 0) status = SetCtrlAttribute(panel, slider, ATTR_WIDTH, 320);
  if (status >= 0) status = SetCtrlAttribute(panel, slider, ATTR_CTRL_MODE, VAL_INDICATOR);
  if (status >= 0) status = SetCtrlAttribute(panel, text, ATTR_WIDTH, 220);
  if (status >= 0) status = SetCtrlAttribute(panel, text, ATTR_CONSTANT_NAME, "ZEIT_MSG");
  if (status >= 0) status = SetCtrlAttribute(panel, slider, ATTR_CONSTANT_NAME, "NUMERICSLIDE");
  if (status >= 0) status = SetCtrlAttribute(panel, cancel, ATTR_CONSTANT_NAME, "BT_CANCEL");
  if (status < 0) {
    DiscardPanel(panel);
    return status;
  }
  g_dialog.slider = slider;
  g_dialog.cancel = cancel;
  g_dialog.timeText = text;
  return panel;
}

int shell::Progress_Open(const char* text) {
  if (g_dialog.panel > 0) return 0;
  double start = Timer();
  int panel = BuildProgressPanel(0);
  if (panel < 0) return 0;
  g_dialog.panel = panel;
  g_dialog.start = start;
  SetCtrlAttribute(panel, g_dialog.slider, ATTR_LABEL_TEXT, text ? text : "");
  SetCtrlVal(panel, g_dialog.slider, 0.0);
  SetCtrlVal(panel, g_dialog.timeText, "");
  DisplayPanel(panel);
  g_dialog.total = 1.0;
  g_cancel = false;
  return 1;
}

int shell::Progress_SetTotal(double total) {
  // A negative (or NaN) total would make every later ratio meaningless.
  if (!(total >= 0.0)) return 0;
  g_dialog.total = total;
  return 1;
}

int Progress_SetText(const char* text) {
  SetCtrlAttribute(g_dialog.panel, g_dialog.slider, ATTR_LABEL_TEXT, text ? text : "");
  DrawIfDue();
  return 1;
}

void Progress_FormatRemaining(double ratio, double elapsedSeconds, char* out, int capacity) {
  if (out == nullptr || capacity <= 0) return;
  if (!(ratio > 0.0)) {
    cz::SnprintfC(out, static_cast<std::size_t>(capacity), "Remaining Time --:--");
    return;
  }
  if (ratio > 1.0) ratio = 1.0;
  // Linear extrapolation: the whole run takes elapsed / ratio.
  double remaining = elapsedSeconds / ratio - elapsedSeconds;
  if (!(remaining > 0.0)) remaining = 0.0;
  if (remaining > kMaxRemainingSeconds) remaining = kMaxRemainingSeconds;
  int s = static_cast<int>(std::trunc(remaining));
  cz::SnprintfC(out, static_cast<std::size_t>(capacity), "Remaining Time %02i:%02i", s / 60, s % 60);
}

// The slider shows value / total in percent (at most 100); the time text is
// the linear extrapolation of the elapsed time by the fraction done. A value
// of 0 only shows "--:--": nothing can be extrapolated yet.
int Progress_Update(double value) {
  if (g_dialog.total == 0.0) return 0;
  if (g_dialog.panel <= 0) return 1;
  double ratio = value < g_dialog.total ? value / g_dialog.total : 1.0;
  char text[64];
  if (ratio > 0.0) {
    Progress_FormatRemaining(ratio, Timer() - g_dialog.start, text, sizeof text);
    SetCtrlVal(g_dialog.panel, g_dialog.slider, ratio * 100.0);
  } else {
    Progress_FormatRemaining(0.0, 0.0, text, sizeof text);  // the slider keeps its value
  }
  SetCtrlVal(g_dialog.panel, g_dialog.timeText, text);
  DrawIfDue();
  return 1;
}

// Takes one event only: other events taken on the way are dropped.
int Progress_CancelPressed() {
  Drain(1);
  if (g_dialog.panel <= 0) return 0;
  return Take(g_cancel) || Exit_Pending() != kExitNone ? 1 : 0;
}

int shell::Progress_EnableCancel(int enable) {
  SetCtrlAttribute(g_dialog.panel, g_dialog.cancel, ATTR_DIMMED, enable == 1 ? 0 : 1);
  return 1;
}

int shell::Progress_Close() {
  if (g_dialog.panel <= 0) return 0;
  DiscardPanel(g_dialog.panel);
  g_dialog.panel = -1;
  g_cancel = false;
  return 1;
}

int shell::ProgressDialogHook(double value) {
  Progress_Update(value);
  Drain(-1);
  if (g_dialog.panel <= 0) return 0;
  return Take(g_cancel) || Exit_Pending() != kExitNone ? 1 : 0;
}

int Progress_LoadHook(double percent, int cancellable) {
  if (g_dialog.panel <= 0) return KeepWindowLive();
  if (!cancellable) Progress_EnableCancel(0);
  const int cancel = ProgressDialogHook(percent);
  return cancellable ? cancel : 0;
}

namespace {

// The long commands by the control that starts them (any control of the
// panel where control is null).
struct CommandName {
  const int* panel;
  const int* control;
  const char* name;
};
const CommandName kCommandNames[] = {
    {&TAB_SEDIT, &TAB_SEDIT_CMD_GENERATE, "Generate"},
    {&TAB_MSEG, &TAB_MSEG_CMD_GENERATE, "the multi-segment build"},
    {&TAB_INSTR, &TAB_INSTR_CMD_UPLOAD, "Upload"},
    {&TAB_INSTR, &TAB_INSTR_CMD_FSEL_INSTR_A, "the instrument file browser"},
    {&TAB_INSTR, &TAB_INSTR_CMD_FSEL_INSTR_B, "the instrument file browser"},
    {&TAB_RFLIST, &TAB_RFLIST_CMD_UPLOAD, "the RF list upload"},
    {&TAB_RFLIST, &TAB_RFLIST_CMD_FSEL_RFLIST, "the instrument file browser"},
    {&T_IMP, &T_IMP_CMD_IMPORTARBENV, "the envelope import"},
    {&TAB_VIEW, nullptr, "the Sequence View"},
};

// A label as the user reads it: without the mnemonic marks and a trailing
// "..." ("Load Project..." -> "Load Project").
std::string Readable(const char* label) {
  std::string out;
  for (const char* c = label; *c; ++c) {
    if (c[0] == '_' && c[1] == '_') ++c;
    else out += *c;
  }
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  while (!out.empty() && out.front() == ' ') out.erase(out.begin());
  return out;
}

}  // namespace

std::string Progress_RunningCommandName() {
  int panel = 0, control = 0;
  const int kind = GetRunningCommand(&panel, &control);
  char label[256] = "";
  if (kind == 1) {
    for (const CommandName& c : kCommandNames)
      if (*c.panel > 0 && *c.panel == panel && (c.control == nullptr || *c.control == control)) return c.name;
    if (GetCtrlAttribute(panel, control, ATTR_LABEL_TEXT, label, sizeof label) >= 0 && !Readable(label).empty())
      return Readable(label);
  } else if (kind == 2) {
    const int bar = GetPanelMenuBar(panel);
    if (bar > 0 && GetMenuBarAttribute(bar, control, ATTR_ITEM_NAME, label, sizeof label) >= 0 &&
        !Readable(label).empty())
      return Readable(label);
  } else if (kind == 0 && Exit_StartupRunning()) {
    return "the start-up";
  }
  return "a command";
}

void Progress_InputNotTaken(int panel, int control, int event) {
  const bool answered = (panel == TAB_SEDIT && control == TAB_SEDIT_CMD_STOP) ||
                        (panel == TAB_MSEG && control == TAB_MSEG_CMD_STOP) ||
                        (g_dialog.panel > 0 && panel == g_dialog.panel) ||
                        (event == EVENT_MENU && control == MBAR_FILE_EXIT);
  if (answered) return;
  const char* what = event == EVENT_VAL_CHANGED ? "The change" : "The command";
  Log_Status(4, what, " was not taken: ", Progress_RunningCommandName().c_str(), " was running.");
}
