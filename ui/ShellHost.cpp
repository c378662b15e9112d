// The forwarders of the window's calls up to the shell.
#include "ui/ShellHost.h"

namespace {
// constinit makes this table constant-initialised with every member null, so a forwarder called
// during another file's static initialisation finds nothing installed instead of an unbuilt
// object.
constinit ShellHost g_host{};
}  // namespace

// Stores a copy, so the caller's table need not outlive the call; nullptr puts back the empty
// table, and every forwarder again does nothing.
void SetShellHost(const ShellHost* host) { g_host = host != nullptr ? *host : ShellHost{}; }

int AddPulseButtonCb(int a0, int a1, int a2, void* a3, int a4, int a5) {
  // Each control callback forwards all six arguments unchanged and answers 0 while none is
  // installed.
  return g_host.AddPulseButtonCb != nullptr ? g_host.AddPulseButtonCb(a0, a1, a2, a3, a4, a5) : 0;
}

int AddSequenceButtonCb(int a0, int a1, int a2, void* a3, int a4, int a5) {
  return g_host.AddSequenceButtonCb != nullptr ? g_host.AddSequenceButtonCb(a0, a1, a2, a3, a4, a5) : 0;
}

bool ConfirmDelete(const char* a0, const char* a1) {
  // With no shell installed the answer is false, a No to the question.
  return g_host.ConfirmDelete != nullptr ? g_host.ConfirmDelete(a0, a1) : 0;
}

int CopyLibraryItemCb(int a0, int a1, int a2, void* a3, int a4, int a5) {
  return g_host.CopyLibraryItemCb != nullptr ? g_host.CopyLibraryItemCb(a0, a1, a2, a3, a4, a5) : 0;
}

int DeleteLibraryItemCb(int a0, int a1, int a2, void* a3, int a4, int a5) {
  return g_host.DeleteLibraryItemCb != nullptr ? g_host.DeleteLibraryItemCb(a0, a1, a2, a3, a4, a5) : 0;
}

int MoveLibraryItemDownCb(int a0, int a1, int a2, void* a3, int a4, int a5) {
  return g_host.MoveLibraryItemDownCb != nullptr ? g_host.MoveLibraryItemDownCb(a0, a1, a2, a3, a4, a5) : 0;
}

int MoveLibraryItemUpCb(int a0, int a1, int a2, void* a3, int a4, int a5) {
  return g_host.MoveLibraryItemUpCb != nullptr ? g_host.MoveLibraryItemUpCb(a0, a1, a2, a3, a4, a5) : 0;
}

void NewMultiSegmentCb(int a0, int a1, void* a2, int a3) {
  // Menu callbacks return nothing, so with no shell the menu item has no effect.
  if (g_host.NewMultiSegmentCb != nullptr) g_host.NewMultiSegmentCb(a0, a1, a2, a3);
}

void NewPulseCb(int a0, int a1, void* a2, int a3) {
  if (g_host.NewPulseCb != nullptr) g_host.NewPulseCb(a0, a1, a2, a3);
}

void NewRfListCb(int a0, int a1, void* a2, int a3) {
  if (g_host.NewRfListCb != nullptr) g_host.NewRfListCb(a0, a1, a2, a3);
}

void NewSequenceCb(int a0, int a1, void* a2, int a3) {
  if (g_host.NewSequenceCb != nullptr) g_host.NewSequenceCb(a0, a1, a2, a3);
}

int ClearLogCb(int a0, int a1, int a2, void* a3, int a4, int a5) {
  return g_host.ClearLogCb != nullptr ? g_host.ClearLogCb(a0, a1, a2, a3, a4, a5) : 0;
}

void ImportPulsesCb(int a0, int a1, void* a2, int a3) {
  if (g_host.ImportPulsesCb != nullptr) g_host.ImportPulsesCb(a0, a1, a2, a3);
}

void LoadProjectCb(int a0, int a1, void* a2, int a3) {
  if (g_host.LoadProjectCb != nullptr) g_host.LoadProjectCb(a0, a1, a2, a3);
}

void NewProjectCb(int a0, int a1, void* a2, int a3) {
  if (g_host.NewProjectCb != nullptr) g_host.NewProjectCb(a0, a1, a2, a3);
}

void ShowAboutCb(int a0, int a1, void* a2, int a3) {
  if (g_host.ShowAboutCb != nullptr) g_host.ShowAboutCb(a0, a1, a2, a3);
}

int CloseAboutCb(int a0, int a1, int a2, void* a3, int a4, int a5) {
  return g_host.CloseAboutCb != nullptr ? g_host.CloseAboutCb(a0, a1, a2, a3, a4, a5) : 0;
}

void ExitCb(int a0, int a1, void* a2, int a3) {
  if (g_host.ExitCb != nullptr) g_host.ExitCb(a0, a1, a2, a3);
}

int MainPanelCb(int a0, int a1, void* a2, int a3, int a4) {
  // The panel callback takes no control argument, five in all, and like the control callbacks it
  // answers 0 with no shell.
  return g_host.MainPanelCb != nullptr ? g_host.MainPanelCb(a0, a1, a2, a3, a4) : 0;
}

int PreferencesAcceptCb(int a0, int a1, int a2, void* a3, int a4, int a5) {
  return g_host.PreferencesAcceptCb != nullptr ? g_host.PreferencesAcceptCb(a0, a1, a2, a3, a4, a5) : 0;
}

int PreferencesCancelCb(int a0, int a1, int a2, void* a3, int a4, int a5) {
  return g_host.PreferencesCancelCb != nullptr ? g_host.PreferencesCancelCb(a0, a1, a2, a3, a4, a5) : 0;
}

int ProjectInfoCb(int a0, int a1, int a2, void* a3, int a4, int a5) {
  return g_host.ProjectInfoCb != nullptr ? g_host.ProjectInfoCb(a0, a1, a2, a3, a4, a5) : 0;
}

void SaveProjectAsCb(int a0, int a1, void* a2, int a3) {
  if (g_host.SaveProjectAsCb != nullptr) g_host.SaveProjectAsCb(a0, a1, a2, a3);
}

void SaveProjectCb(int a0, int a1, void* a2, int a3) {
  if (g_host.SaveProjectCb != nullptr) g_host.SaveProjectCb(a0, a1, a2, a3);
}

void ShowInstrumentManagerCb(int a0, int a1, void* a2, int a3) {
  if (g_host.ShowInstrumentManagerCb != nullptr) g_host.ShowInstrumentManagerCb(a0, a1, a2, a3);
}

void ShowPreferencesCb(int a0, int a1, void* a2, int a3) {
  if (g_host.ShowPreferencesCb != nullptr) g_host.ShowPreferencesCb(a0, a1, a2, a3);
}

void DimGenerateButton(int a0) {
  // Dimming requests are dropped while no shell is installed.
  if (g_host.DimGenerateButton != nullptr) g_host.DimGenerateButton(a0);
}

void DimLibraryControls(int32_t a0) {
  if (g_host.DimLibraryControls != nullptr) g_host.DimLibraryControls(a0);
}

void HideTreeEntriesCb(int a0, int a1, void* a2, int a3) {
  // Although it sits with the tree functions, this one has the menu-callback shape and forwards
  // the four menu arguments.
  if (g_host.HideTreeEntriesCb != nullptr) g_host.HideTreeEntriesCb(a0, a1, a2, a3);
}

int LibraryTreeCb(int a0, int a1, int a2, void* a3, int a4, int a5) {
  return g_host.LibraryTreeCb != nullptr ? g_host.LibraryTreeCb(a0, a1, a2, a3, a4, a5) : 0;
}

void RebuildLibraryTree() {
  // With no shell the library tree is not rebuilt.
  if (g_host.RebuildLibraryTree != nullptr) g_host.RebuildLibraryTree();
}

void SelectPulseTreeItem(uint32_t a0) {
  // Selection is by record id and is dropped with no shell.
  if (g_host.SelectPulseTreeItem != nullptr) g_host.SelectPulseTreeItem(a0);
}

void SelectRfListTreeItem(uint32_t a0) {
  if (g_host.SelectRfListTreeItem != nullptr) g_host.SelectRfListTreeItem(a0);
}

void SelectSequenceTreeItem(uint32_t a0) {
  if (g_host.SelectSequenceTreeItem != nullptr) g_host.SelectSequenceTreeItem(a0);
}

void DrainUserEvents() {
  // A no-op with no shell: no events are pumped.
  if (g_host.DrainUserEvents != nullptr) g_host.DrainUserEvents();
}

int KeepWindowLive() { return g_host.KeepWindowLive != nullptr ? g_host.KeepWindowLive() : 0; }

int MultiSegmentStopPressed() {
  // 0 with no shell reads as Stop not pressed, so a loop polling it does not end early on its
  // account.
  return g_host.MultiSegmentStopPressed != nullptr ? g_host.MultiSegmentStopPressed() : 0;
}

// Progress calls go nowhere with no shell, and those that answer give 0.
int ProgressDialogHook(double a0) { return g_host.ProgressDialogHook != nullptr ? g_host.ProgressDialogHook(a0) : 0; }

int Progress_Close() { return g_host.Progress_Close != nullptr ? g_host.Progress_Close() : 0; }

int Progress_EnableCancel(int a0) {
  return g_host.Progress_EnableCancel != nullptr ? g_host.Progress_EnableCancel(a0) : 0;
}

int Progress_Open(const char* a0) { return g_host.Progress_Open != nullptr ? g_host.Progress_Open(a0) : 0; }

int Progress_SetTotal(double a0) { return g_host.Progress_SetTotal != nullptr ? g_host.Progress_SetTotal(a0) : 0; }

void SetTaskProgress(double a0) {
  // Bar updates are dropped with no shell.
  if (g_host.SetTaskProgress != nullptr) g_host.SetTaskProgress(a0);
}

void SetTotalProgress(double a0) {
  if (g_host.SetTotalProgress != nullptr) g_host.SetTotalProgress(a0);
}

void ShowProgressBars(int a0) {
  if (g_host.ShowProgressBars != nullptr) g_host.ShowProgressBars(a0);
}

// 0 with no shell is kExitNone: no exit is waiting.
int Exit_Pending() { return g_host.Exit_Pending != nullptr ? g_host.Exit_Pending() : 0; }
