// The window's one way up to the shell: a table of the shell's commands and
// services that the panel builders, editors and instrument pages call (the
// menus' and buttons' callbacks, the library tree, the progress bars and
// dialog, the Stop polls, a waiting exit), installed by the shell when the
// program starts (shell/core/ShellHooks.cpp), as the model's ModelHost is.
//
// The functions below keep the names the shell's headers declare them by,
// so that a builder installs the same callback and a test calls the same
// function either way; each forwards to the installed shell and, until one
// is installed, does nothing and returns 0 (no progress, no Stop, no exit
// waiting, No to a question).
#pragma once

#include <cstdint>

// What a waiting exit is (Exit_Pending).
enum ExitKind {
  kExitNone = 0,
  kExitAsked = 1,  // File > Exit or the close box: the exit asks its questions
  kExitQuiet = 2,  // a termination signal: no questions, every popup declined
};

// The event loop runs at most once per kProgressPumpIntervalMs, whoever asks
// (shell/core/Progress.h).
inline constexpr double kProgressPumpIntervalMs = 15.0;
inline constexpr int kProgressMaxEventsPerBar = 50;  // events a bar update takes at most

// A control's and a menu item's callback, as the run-time calls them.
#define CZ_CONTROL_CB_PARAMS (int panel, int control, int event, void* callbackData, int eventData1, int eventData2)
#define CZ_CONTROL_CB_ARGS (panel, control, event, callbackData, eventData1, eventData2)
#define CZ_MENU_CB_PARAMS (int menuBar, int menuItem, void* callbackData, int panel)
#define CZ_MENU_CB_ARGS (menuBar, menuItem, callbackData, panel)

// The shell's functions the window reaches, in one list: X(result, name,
// (parameters), (arguments)). The shell's own headers declare them too
// (shell/core/LibraryCommands.h, ProjectCommands.h, MainCommands.h, LibraryTree.h,
// Progress.h, ExitRequest.h); the shell defines them as shell::name
// (shell/core/ShellImpl.h).
#define CZ_SHELL_FUNCTIONS(X)                                                                     \
  X(int, AddPulseButtonCb, CZ_CONTROL_CB_PARAMS, CZ_CONTROL_CB_ARGS)                              \
  X(int, AddSequenceButtonCb, CZ_CONTROL_CB_PARAMS, CZ_CONTROL_CB_ARGS)                           \
  X(bool, ConfirmDelete, (const char* kind, const char* name), (kind, name))                      \
  X(int, CopyLibraryItemCb, CZ_CONTROL_CB_PARAMS, CZ_CONTROL_CB_ARGS)                             \
  X(int, DeleteLibraryItemCb, CZ_CONTROL_CB_PARAMS, CZ_CONTROL_CB_ARGS)                           \
  X(int, MoveLibraryItemDownCb, CZ_CONTROL_CB_PARAMS, CZ_CONTROL_CB_ARGS)                         \
  X(int, MoveLibraryItemUpCb, CZ_CONTROL_CB_PARAMS, CZ_CONTROL_CB_ARGS)                           \
  X(void, NewMultiSegmentCb, CZ_MENU_CB_PARAMS, CZ_MENU_CB_ARGS)                                  \
  X(void, NewPulseCb, CZ_MENU_CB_PARAMS, CZ_MENU_CB_ARGS)                                         \
  X(void, NewRfListCb, CZ_MENU_CB_PARAMS, CZ_MENU_CB_ARGS)                                        \
  X(void, NewSequenceCb, CZ_MENU_CB_PARAMS, CZ_MENU_CB_ARGS)                                      \
  X(int, ClearLogCb, CZ_CONTROL_CB_PARAMS, CZ_CONTROL_CB_ARGS)                                    \
  X(void, ImportPulsesCb, CZ_MENU_CB_PARAMS, CZ_MENU_CB_ARGS)                                     \
  X(void, LoadProjectCb, CZ_MENU_CB_PARAMS, CZ_MENU_CB_ARGS)                                      \
  X(void, NewProjectCb, CZ_MENU_CB_PARAMS, CZ_MENU_CB_ARGS)                                       \
  X(void, ShowAboutCb, CZ_MENU_CB_PARAMS, CZ_MENU_CB_ARGS)                                        \
  X(int, CloseAboutCb, CZ_CONTROL_CB_PARAMS, CZ_CONTROL_CB_ARGS)                                  \
  X(void, ExitCb, CZ_MENU_CB_PARAMS, CZ_MENU_CB_ARGS)                                             \
  X(int, MainPanelCb, (int panel, int event, void* callbackData, int eventData1, int eventData2), \
    (panel, event, callbackData, eventData1, eventData2))                                         \
  X(int, PreferencesAcceptCb, CZ_CONTROL_CB_PARAMS, CZ_CONTROL_CB_ARGS)                           \
  X(int, PreferencesCancelCb, CZ_CONTROL_CB_PARAMS, CZ_CONTROL_CB_ARGS)                           \
  X(int, ProjectInfoCb, CZ_CONTROL_CB_PARAMS, CZ_CONTROL_CB_ARGS)                                 \
  X(void, SaveProjectAsCb, CZ_MENU_CB_PARAMS, CZ_MENU_CB_ARGS)                                    \
  X(void, SaveProjectCb, CZ_MENU_CB_PARAMS, CZ_MENU_CB_ARGS)                                      \
  X(void, ShowInstrumentManagerCb, CZ_MENU_CB_PARAMS, CZ_MENU_CB_ARGS)                            \
  X(void, ShowPreferencesCb, CZ_MENU_CB_PARAMS, CZ_MENU_CB_ARGS)                                  \
  X(void, DimGenerateButton, (int dimmed), (dimmed))                                              \
  X(void, DimLibraryControls, (int32_t dimmed), (dimmed))                                         \
  X(void, HideTreeEntriesCb, CZ_MENU_CB_PARAMS, CZ_MENU_CB_ARGS)                                  \
  X(int, LibraryTreeCb, CZ_CONTROL_CB_PARAMS, CZ_CONTROL_CB_ARGS)                                 \
  X(void, RebuildLibraryTree, (), ())                                                             \
  X(void, SelectPulseTreeItem, (uint32_t id), (id))                                               \
  X(void, SelectRfListTreeItem, (uint32_t id), (id))                                              \
  X(void, SelectSequenceTreeItem, (uint32_t id), (id))                                            \
  X(void, DrainUserEvents, (), ())                                                                \
  X(int, KeepWindowLive, (), ())                                                                  \
  X(int, MultiSegmentStopPressed, (), ())                                                         \
  X(int, ProgressDialogHook, (double value), (value))                                             \
  X(int, Progress_Close, (), ())                                                                  \
  X(int, Progress_EnableCancel, (int enable), (enable))                                           \
  X(int, Progress_Open, (const char* text), (text))                                               \
  X(int, Progress_SetTotal, (double total), (total))                                              \
  X(void, SetTaskProgress, (double percent), (percent))                                           \
  X(void, SetTotalProgress, (double percent), (percent))                                          \
  X(void, ShowProgressBars, (int visible), (visible))                                             \
  X(int, Exit_Pending, (), ())

// The shell's functions, one member each (null: not installed).
struct ShellHost {
#define CZ_SHELL_MEMBER(R, N, P, A) R(*N) P = nullptr;
  CZ_SHELL_FUNCTIONS(CZ_SHELL_MEMBER)
#undef CZ_SHELL_MEMBER
};

// Installs a copy of host (nullptr: none, every function doing nothing).
void SetShellHost(const ShellHost* host);

// The forwarders, by the names the shell's headers declare.
#define CZ_SHELL_FORWARDER(R, N, P, A) R N P;
CZ_SHELL_FUNCTIONS(CZ_SHELL_FORWARDER)
#undef CZ_SHELL_FORWARDER
