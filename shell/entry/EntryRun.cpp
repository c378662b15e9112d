// The run of the program: start-up, event loop, tear-down, the exit that
// waits until nothing else runs, and the end when the display goes.
#include <QCoreApplication>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

#include "shell/core/ExitRequest.h"
#include "shell/core/MainCommands.h"
#include "shell/core/Progress.h"
#include "shell/core/Startup.h"
#include "shell/entry/Entry.h"
#include "model/Log.h"
#include "platform/core/LookAside.h"
#include "window/toolkit/UserInterface.h"

namespace {

// While a callback runs, the exit looks again after this long.
constexpr int kBusyRetryMs = 20;

bool g_inEventLoop = false;

// Where the run is, for an end that comes from outside it.
enum class Stage { kNone, kStartup, kLoop, kTearDown };
Stage g_stage = Stage::kNone;

void RunExitWhenIdle();

void ScheduleExit(int delayMs) { QTimer::singleShot(delayMs, &RunExitWhenIdle); }

// Runs from the event loop's timers, which also fire inside the pumps of a
// running callback and of the start-up: only at the top of the loop, with
// no callback running, does the exit go ahead. Before the loop runs,
// Entry_Run schedules it again.
void RunExitWhenIdle() {
  if (Exit_Pending() == kExitNone || Exit_Done()) return;
  if (!g_inEventLoop) return;
  if (CallbackRunning()) {
    ScheduleExit(kBusyRetryMs);
    return;
  }
  Exit_RunPending();
}

void WakeForExit() { ScheduleExit(0); }

// SIGTERM, SIGINT, SIGHUP: as File > Exit, without questions, once nothing runs.
void OnTerminationRequest() { Exit_Request(kExitQuiet); }

// ---- the display's loss
//
// When the connection to the display breaks (the X server ends, a remote
// session drops) the window system's plug-in says so and ends the process
// at once (exit), from the event loop on the window's thread, wherever
// the program is. What a closed session's SIGHUP does is done here first:
// what the window shows is taken, the project saved (save on exit on), the
// temporary files and their lock removed, each failure said on standard
// error; nothing of it reaches the window any more, and no event is
// processed (the plug-in would end the process in the middle of it). The
// project is not saved while the start-up runs or its file is being read or
// written: its tables may then hold part of it.
// A line of the log on standard error: the log window is gone, and before
// the start-up gives the log its window a line would go to standard
// output, among the start-up's echo.
void LineToStandardError(const char* text) {
  std::fputs(text, stderr);
  std::fputc('\n', stderr);
}

void EndWithoutDisplay() {
  static bool ended = false;
  QCoreApplication* app = QCoreApplication::instance();
  if (ended || g_stage == Stage::kNone || app == nullptr || QThread::currentThread() != app->thread()) return;
  ended = true;
  const Stage stage = g_stage;
  g_stage = Stage::kNone;
  SetDisplayLost(1);
  Log_SetLogSink(&LineToStandardError);
  Log_Message(1, "*** The connection to the display was lost: Cadenza ends.");
  if (stage == Stage::kStartup)
    Log_Message(1, "** The start-up had not ended: the project was not saved.");
  else if (stage == Stage::kLoop && !Exit_Done() && ProjectFileInUse())
    Log_Message(1, "** The project file was being read or written: the project was not saved.");
  else if (stage == Stage::kLoop && !Exit_Done())
    QuitWithoutQuestions();
  if (stage != Stage::kTearDown) TearDownApplication();
  Log_SetLogSink(&LineToStandardError);  // the tear-down let go of it
  std::fflush(stdout);
  std::fflush(stderr);
}

QtMessageHandler g_toolkitMessages = nullptr;

// The plug-in's last word before it ends the process: "The X11 connection
// broke ...", "The Wayland connection broke ...".
// The program then ends with the status of a closed session's SIGHUP.
void OnToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (g_toolkitMessages != nullptr) g_toolkitMessages(type, context, text);
  if (type != QtWarningMsg || !text.contains(QLatin1String("connection broke")) || g_stage == Stage::kNone) return;
  EndWithoutDisplay();
  if (g_stage == Stage::kNone) std::exit(0);
}

// The same from the process's exit, should the plug-in end it without that
// word: later than the message, as some objects of the program may be gone.
void OnProcessExit() { EndWithoutDisplay(); }

void WatchDisplayLoss() {
  static bool watching = false;
  if (watching) return;
  watching = true;
  g_toolkitMessages = qInstallMessageHandler(&OnToolkitMessage);
  std::atexit(&OnProcessExit);
}

}  // namespace

int Entry_Run(void (*started)()) {
  Exit_SetWake(&WakeForExit);
  cz::ResumeLooks();  // a signal to an earlier run in this process ended its looks
  // A signal before the start-up's first pump waits in the pipe.
  Entry_WatchTerminationSignals(&OnTerminationRequest);
  WatchDisplayLoss();
  g_stage = Stage::kStartup;
  if (!InitApplication()) {
    g_stage = Stage::kNone;
    if (StartupEcho) {
      std::fputs("Initialization of application failed.\n", stdout);
      std::fflush(stdout);
    }
    return 1;
  }
  if (started) started();
  g_stage = Stage::kLoop;
  g_inEventLoop = true;
  if (Exit_Pending() != kExitNone) ScheduleExit(0);
  RunUserInterface();
  g_inEventLoop = false;
  g_stage = Stage::kTearDown;
  TearDownApplication();
  g_stage = Stage::kNone;
  return 0;
}
