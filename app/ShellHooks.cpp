// The shell's side of the window's hook table (ui/ShellHost.h) and of the
// model's keep-alive: installed while the program's statics are made, in
// every program that links the shell (its anchor, app/CMakeLists.txt), so
// that the window's callbacks, progress calls and Stop polls reach the shell
// from the program's start, whoever starts it (the program or a test).
#include "app/ShellImpl.h"
#include "app/model/ModelHost.h"
#include "ui/ShellHost.h"

namespace {

struct Installer {
  Installer() {
    ShellHost host;
  host.AddPulseButtonCb = shell::AddPulseButtonCb;
  host.AddSequenceButtonCb = shell::AddSequenceButtonCb;
  host.ConfirmDelete = shell::ConfirmDelete;
  host.CopyLibraryItemCb = shell::CopyLibraryItemCb;
  host.DeleteLibraryItemCb = shell::DeleteLibraryItemCb;
  host.MoveLibraryItemDownCb = shell::MoveLibraryItemDownCb;
  host.MoveLibraryItemUpCb = shell::MoveLibraryItemUpCb;
  host.NewMultiSegmentCb = shell::NewMultiSegmentCb;
  host.NewPulseCb = shell::NewPulseCb;
  host.NewRfListCb = shell::NewRfListCb;
  host.NewSequenceCb = shell::NewSequenceCb;
  host.ClearLogCb = shell::ClearLogCb;
  host.ImportPulsesCb = shell::ImportPulsesCb;
  host.LoadProjectCb = shell::LoadProjectCb;
  host.NewProjectCb = shell::NewProjectCb;
  host.ShowAboutCb = shell::ShowAboutCb;
  host.CloseAboutCb = shell::CloseAboutCb;
  host.ExitCb = shell::ExitCb;
  host.MainPanelCb = shell::MainPanelCb;
  host.PreferencesAcceptCb = shell::PreferencesAcceptCb;
  host.PreferencesCancelCb = shell::PreferencesCancelCb;
  host.ProjectInfoCb = shell::ProjectInfoCb;
  host.SaveProjectAsCb = shell::SaveProjectAsCb;
  host.SaveProjectCb = shell::SaveProjectCb;
  host.ShowInstrumentManagerCb = shell::ShowInstrumentManagerCb;
  host.ShowPreferencesCb = shell::ShowPreferencesCb;
  host.DimGenerateButton = shell::DimGenerateButton;
  host.DimLibraryControls = shell::DimLibraryControls;
  host.HideTreeEntriesCb = shell::HideTreeEntriesCb;
  host.LibraryTreeCb = shell::LibraryTreeCb;
  host.RebuildLibraryTree = shell::RebuildLibraryTree;
  host.SelectPulseTreeItem = shell::SelectPulseTreeItem;
  host.SelectRfListTreeItem = shell::SelectRfListTreeItem;
  host.SelectSequenceTreeItem = shell::SelectSequenceTreeItem;
  host.DrainUserEvents = shell::DrainUserEvents;
  host.KeepWindowLive = shell::KeepWindowLive;
  host.MultiSegmentStopPressed = shell::MultiSegmentStopPressed;
  host.ProgressDialogHook = shell::ProgressDialogHook;
  host.Progress_Close = shell::Progress_Close;
  host.Progress_EnableCancel = shell::Progress_EnableCancel;
  host.Progress_Open = shell::Progress_Open;
  host.Progress_SetTotal = shell::Progress_SetTotal;
  host.SetTaskProgress = shell::SetTaskProgress;
  host.SetTotalProgress = shell::SetTotalProgress;
  host.ShowProgressBars = shell::ShowProgressBars;
  host.Exit_Pending = shell::Exit_Pending;
    SetShellHost(&host);
    // Long reads and writes of the model keep the window painted (a call
    // that does nothing until the start-up enables it).
    ModelHost model = GetModelHost();
    model.keepLive = shell::KeepWindowLive;
    SetModelHost(&model);
  }
};
const Installer g_installer;

}  // namespace

// The symbol each program linking the shell asks for (app/CMakeLists.txt),
// so that this file is taken from the library.
extern "C" {
extern const int cadenza_shell_hooks_anchor;
const int cadenza_shell_hooks_anchor = 1;
}
