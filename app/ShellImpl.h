// The shell's own definitions of the functions the window reaches through
// ui/ShellHost.h; app/ShellHooks.cpp installs them.
#pragma once

#include <cstdint>


namespace shell {
// Each function here is stored into the ShellHost field of the same name by the Installer in
// app/ShellHooks.cpp. The control callbacks take the panel, the control, the event, the callback
// data and two event values.
int AddPulseButtonCb(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int AddSequenceButtonCb(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
bool ConfirmDelete(const char* kind, const char* name);
int CopyLibraryItemCb(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int DeleteLibraryItemCb(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int MoveLibraryItemDownCb(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int MoveLibraryItemUpCb(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// Menu callbacks take a different order from the control callbacks: the menu bar, the item, the
// callback data and then the panel.
void NewMultiSegmentCb(int menuBar, int menuItem, void* callbackData, int panel);
void NewPulseCb(int menuBar, int menuItem, void* callbackData, int panel);
void NewRfListCb(int menuBar, int menuItem, void* callbackData, int panel);
void NewSequenceCb(int menuBar, int menuItem, void* callbackData, int panel);
int ClearLogCb(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
void ImportPulsesCb(int menuBar, int menuItem, void* callbackData, int panel);
void LoadProjectCb(int menuBar, int menuItem, void* callbackData, int panel);
void NewProjectCb(int menuBar, int menuItem, void* callbackData, int panel);
void ShowAboutCb(int menuBar, int menuItem, void* callbackData, int panel);
int CloseAboutCb(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
void ExitCb(int menuBar, int menuItem, void* callbackData, int panel);
// Unlike the control callbacks, this one has no control argument, so it can't tell controls apart
// by an argument.
int MainPanelCb(int panel, int event, void* callbackData, int eventData1, int eventData2);
int PreferencesAcceptCb(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int PreferencesCancelCb(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ProjectInfoCb(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
void SaveProjectAsCb(int menuBar, int menuItem, void* callbackData, int panel);
void SaveProjectCb(int menuBar, int menuItem, void* callbackData, int panel);
void ShowInstrumentManagerCb(int menuBar, int menuItem, void* callbackData, int panel);
void ShowPreferencesCb(int menuBar, int menuItem, void* callbackData, int panel);
// The Generate button's flag is an int, while DimLibraryControls below takes an int32_t; both are
// copied into the host as declared.
void DimGenerateButton(int dimmed);
void DimLibraryControls(int32_t dimmed);
void HideTreeEntriesCb(int menuBar, int menuItem, void* callbackData, int panel);
int LibraryTreeCb(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
void RebuildLibraryTree();
// Each takes a record's id, not its position in a table. After a load, RF lists have slot + 1 as
// their id, while pulses and sequences keep their file ID or get a fresh one.
void SelectPulseTreeItem(uint32_t id);
void SelectRfListTreeItem(uint32_t id);
void SelectSequenceTreeItem(uint32_t id);
void DrainUserEvents();
// Installed twice: as the window's hook and as the model's keepLive. A save calls it every 16384
// values and passes it to the file replace, so a large project calls it many times.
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
int Exit_Pending();
}  // namespace shell
