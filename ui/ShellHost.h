// The window's one way up to the shell: a table of the shell's commands and
// services that the panel builders, editors and instrument pages call (the
// menus' and buttons' callbacks, the library tree, the progress bars and
// dialog, the Stop polls, a waiting exit), installed by the shell when the
// program starts (app/ShellHooks.cpp), as the model's ModelHost is.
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
// (app/Progress.h).
inline constexpr double kProgressPumpIntervalMs = 15.0;
inline constexpr int kProgressMaxEventsPerBar = 50;  // events a bar update takes at most

// A control's and a menu item's callback, as the run-time calls them.
using ShellControlCb = int (*)(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
using ShellMenuCb = void (*)(int menuBar, int menuItem, void* callbackData, int panel);

// The shell's functions, one member each (null: not installed).
struct ShellHost {
  ShellControlCb AddPulseButtonCb = nullptr;
  ShellControlCb AddSequenceButtonCb = nullptr;
  bool (*ConfirmDelete)(const char* kind, const char* name) = nullptr;
  ShellControlCb CopyLibraryItemCb = nullptr;
  ShellControlCb DeleteLibraryItemCb = nullptr;
  ShellControlCb MoveLibraryItemDownCb = nullptr;
  ShellControlCb MoveLibraryItemUpCb = nullptr;
  ShellMenuCb NewMultiSegmentCb = nullptr;
  ShellMenuCb NewPulseCb = nullptr;
  ShellMenuCb NewRfListCb = nullptr;
  ShellMenuCb NewSequenceCb = nullptr;
  ShellControlCb ClearLogCb = nullptr;
  ShellMenuCb ImportPulsesCb = nullptr;
  ShellMenuCb LoadProjectCb = nullptr;
  ShellMenuCb NewProjectCb = nullptr;
  ShellMenuCb ShowAboutCb = nullptr;
  ShellControlCb CloseAboutCb = nullptr;
  ShellMenuCb ExitCb = nullptr;
  int (*MainPanelCb)(int panel, int event, void* callbackData, int eventData1, int eventData2) = nullptr;
  ShellControlCb PreferencesAcceptCb = nullptr;
  ShellControlCb PreferencesCancelCb = nullptr;
  ShellControlCb ProjectInfoCb = nullptr;
  ShellMenuCb SaveProjectAsCb = nullptr;
  ShellMenuCb SaveProjectCb = nullptr;
  ShellMenuCb ShowInstrumentManagerCb = nullptr;
  ShellMenuCb ShowPreferencesCb = nullptr;
  void (*DimGenerateButton)(int dimmed) = nullptr;
  void (*DimLibraryControls)(int32_t dimmed) = nullptr;
  ShellMenuCb HideTreeEntriesCb = nullptr;
  ShellControlCb LibraryTreeCb = nullptr;
  void (*RebuildLibraryTree)() = nullptr;
  void (*SelectPulseTreeItem)(uint32_t id) = nullptr;
  void (*SelectRfListTreeItem)(uint32_t id) = nullptr;
  void (*SelectSequenceTreeItem)(uint32_t id) = nullptr;
  void (*DrainUserEvents)() = nullptr;
  int (*KeepWindowLive)() = nullptr;
  int (*MultiSegmentStopPressed)() = nullptr;
  int (*ProgressDialogHook)(double value) = nullptr;
  int (*Progress_Close)() = nullptr;
  int (*Progress_EnableCancel)(int enable) = nullptr;
  int (*Progress_Open)(const char* text) = nullptr;
  int (*Progress_SetTotal)(double total) = nullptr;
  void (*SetTaskProgress)(double percent) = nullptr;
  void (*SetTotalProgress)(double percent) = nullptr;
  void (*ShowProgressBars)(int visible) = nullptr;
  int (*Exit_Pending)() = nullptr;
};

// Installs a copy of host (nullptr: none, every function doing nothing).
void SetShellHost(const ShellHost* host);

// Declared by the shell in app/LibraryCommands.h as well:
int AddPulseButtonCb(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int AddSequenceButtonCb(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
bool ConfirmDelete(const char* kind, const char* name);
int CopyLibraryItemCb(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int DeleteLibraryItemCb(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int MoveLibraryItemDownCb(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int MoveLibraryItemUpCb(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
void NewMultiSegmentCb(int menuBar, int menuItem, void* callbackData, int panel);
void NewPulseCb(int menuBar, int menuItem, void* callbackData, int panel);
void NewRfListCb(int menuBar, int menuItem, void* callbackData, int panel);
void NewSequenceCb(int menuBar, int menuItem, void* callbackData, int panel);

// Declared by the shell in app/ProjectCommands.h as well:
int ClearLogCb(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
void ImportPulsesCb(int menuBar, int menuItem, void* callbackData, int panel);
void LoadProjectCb(int menuBar, int menuItem, void* callbackData, int panel);
void NewProjectCb(int menuBar, int menuItem, void* callbackData, int panel);
void ShowAboutCb(int menuBar, int menuItem, void* callbackData, int panel);

// Declared by the shell in app/MainCommands.h as well:
int CloseAboutCb(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
void ExitCb(int menuBar, int menuItem, void* callbackData, int panel);
int MainPanelCb(int panel, int event, void* callbackData, int eventData1, int eventData2);
int PreferencesAcceptCb(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int PreferencesCancelCb(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ProjectInfoCb(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
void SaveProjectAsCb(int menuBar, int menuItem, void* callbackData, int panel);
void SaveProjectCb(int menuBar, int menuItem, void* callbackData, int panel);
void ShowInstrumentManagerCb(int menuBar, int menuItem, void* callbackData, int panel);
void ShowPreferencesCb(int menuBar, int menuItem, void* callbackData, int panel);

// Declared by the shell in app/LibraryTree.h as well:
void DimGenerateButton(int dimmed);
void DimLibraryControls(int32_t dimmed);
void HideTreeEntriesCb(int menuBar, int menuItem, void* callbackData, int panel);
int LibraryTreeCb(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
void RebuildLibraryTree();
void SelectPulseTreeItem(uint32_t id);
void SelectRfListTreeItem(uint32_t id);
void SelectSequenceTreeItem(uint32_t id);

// Declared by the shell in app/Progress.h as well:
void DrainUserEvents();
int KeepWindowLive();
int MultiSegmentStopPressed();
int ProgressDialogHook(double value);
int Progress_Close();
int Progress_EnableCancel(int enable);
int Progress_Open(const char* text);
int Progress_SetTotal(double total);
void SetTaskProgress(double percent);
void SetTotalProgress(double percent);
void ShowProgressBars(int visible);

// Declared by the shell in app/ExitRequest.h as well:
int Exit_Pending();
