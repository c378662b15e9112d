// Progress displays and user break for long operations.
//
// Long operations (waveform generation, multi-segment builds, transfers) run
// inside a user-interface callback on the one UI thread. They keep the
// window painted and see the user's Stop or Cancel through these functions:
// the main window's task and total bars, the Stop polls of the Sequence
// Editor and the Multi Segment tab, and a progress dialog with a
// remaining-time estimate and a Cancel button. Nothing here starts a thread.
//
// Every drain of the run-time's user-event queue (the bars, the polls, the
// dialog hooks) looks for the commits of the two Stop buttons and of the
// dialog's Cancel and latches them; each poll reads and clears its own
// latch, so a press is never lost to another drain. The event loop runs
// (paints, collects input) through one pump, at most once per
// kProgressPumpIntervalMs whoever asks: the drains, the dialog's updates
// and KeepWindowLive. Between two runs a drain only takes what is already
// queued and a bar is set only when its value changes, so that a call per
// chunk of a transfer or per entry of a build costs next to nothing and
// the window is drawn at its own pace. Times come from the run-time's
// clock, Timer().
#pragma once

#include <string>

#include "engine/EngineHost.h"

#include "window/panels/ShellHost.h"  // kProgressPumpIntervalMs, kProgressMaxEventsPerBar

// Main-window bars (percent, 0..100).
void ShowProgressBars(int visible);
void SetTotalProgress(double percent);
void SetTaskProgress(double percent);
// Progress hook of the waveform-file writer: the same as SetTaskProgress.
void WaveWriterProgressHook(double percent);
// Progress hook of the resampler: SetTaskProgress, then 0 (= go on).
int ResamplerProgressHook(double percent);

// 1 when TAB_SEDIT CMD_STOP / TAB_MSEG CMD_STOP was pressed since the last
// poll, or while an exit waits to run (shell/core/ExitRequest.h), else 0. Other
// drained events are discarded. The dialog's Cancel polls below count a
// waiting exit as Cancel the same way. A press belongs to the command that
// runs, however early it comes (before the bars show, say).
int SequenceStopPressed();
int MultiSegmentStopPressed();
// A command of the user starts (the run-time's command hook, installed by
// the start-up): a Stop latched and not answered by the one before (pressed
// after its last poll) is dropped.
void Progress_CommandStarts();

// The progress dialog: a "Progress" panel with the slider NUMERICSLIDE
// (0..100, its label the operation's text), the button BT_CANCEL "Cancel"
// and the text ZEIT_MSG. Returns the panel handle or a negative error.
int BuildProgressPanel(int parent);

int Progress_Open(const char* text);      // 0 when already open or not built
int Progress_SetTotal(double total);      // 0 (refused) for a negative total
int Progress_SetText(const char* text);
int Progress_Update(double value);        // 0 when the total is 0
int Progress_CancelPressed();             // 1 when Cancel was pressed
int Progress_EnableCancel(int enable);    // 1 undims Cancel, other values dim it
int Progress_Close();                     // 0 when not open
// Progress_Update, then a drain; 1 when Cancel was pressed (= stop). The
// dialog is redrawn through the pump, at its pace.
int ProgressDialogHook(double value);
// The model's load progress (ModelHost::loadProgress, installed by the
// shell): with the dialog open, ProgressDialogHook (percent), its Cancel
// dimmed once the load can no longer be cancelled; without it the window
// kept painted (KeepWindowLive) and nothing cancelled.
int Progress_LoadHook(double percent, int cancellable);

// Keeps the windows painted while the program waits on something outside
// (an instrument's reply, a block it stores, a first byte that comes late):
// the event loop runs when a pump is due. Inside a callback input is queued
// as during any long command (and an exit or a termination signal noted for
// later); outside one only drawing is done, so that no callback starts in the
// middle of the wait. Returns 0 (= go on waiting). Does nothing until the
// start-up enables it (EnableWindowLive), so that the units calling it stay
// usable without a window (tests, tools).
int KeepWindowLive();
void EnableWindowLive(int on);
// KeepWindowLive for the reads and writes of a project file (the model's
// keep-alive), and whether one runs: the project's tables are then being
// filled or its file written, and nothing may save the project.
int KeepProjectFileLive();
int ProjectFileLoadProgress(double percent, int cancellable);  // Progress_LoadHook, counted the same
int ProjectFileInUse();
// Inside a long command: the pump when due, then every queued user event
// taken, Stop and Cancel latched for their polls, the rest dropped (no
// button acts while the command waits).
void DrainUserEvents();

// Input while a command runs (the run-time's refused-input hook, installed
// by the start-up): a change the user made to a control whose callback could
// not take it was put back, or a button or menu item was pressed that the
// command drops; the status line says which command was running: "The
// change was not taken: Upload was running." or "The command was not
// taken: ...". The Stop buttons, the progress dialog's Cancel and File >
// Exit, which the command answers, say nothing. The command is named by the
// long commands' own names, else by its menu item or control label ("the
// start-up" while the start-up holds the input, "a command" when it has no
// name).
void Progress_InputNotTaken(int panel, int control, int event);
// That name of the command running now.
std::string Progress_RunningCommandName();

// The remaining-time text for a fraction done (0..1) after elapsed seconds:
// "Remaining Time --:--" at 0, else "Remaining Time %02i:%02i".
void Progress_FormatRemaining(double ratio, double elapsedSeconds, char* out, int capacity);

// The engine's host whose Stop poll and task bar are the main window's (the
// Sequence Editor's Stop button and the task progress bar), reporting like
// the console host (shell/core/EngineHostWindow.cpp).
EngineHost MainWindowEngineHost();
