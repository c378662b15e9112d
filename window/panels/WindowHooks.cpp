// The window's side of the hook tables of the layers below it: popups,
// waits and window updates that the project model, the engine and the
// instrument's device layer ask for through ModelHost.
//
// Every program that links the window layer takes this file in (its anchor,
// window/panels/CMakeLists.txt), and it installs the hooks while the program's statics
// are made: whatever runs the window's code, the program or a test, finds
// the calls going to the window as soon as it starts. A program without the
// window (cadenza-genwave) keeps the console behaviour.
#include "model/ModelHost.h"
#include "window/editors/DataSourceEditor.h"
#include "window/editors/ParamTable.h"
#include "window/pages/InstrumentManager.h"
#include "window/toolkit/UserInterface.h"
#include "window/panels/PanelIds.h"

namespace {

void WindowPopup(const char* title, const char* text) { MessagePopup(title, text); }
int WindowConfirm(const char* title, const char* text) { return ConfirmPopup(title, text); }
void WindowDelay(double seconds) { Delay(seconds); }

// The main window's title, while the main window is there.
void WindowProjectTitle(const char* title) {
  if (PANEL_MAIN > 0) SetPanelAttribute(PANEL_MAIN, ATTR_TITLE, title);
}

// The Data Source Editor's tree items carry the IDs: an open editor is
// rebuilt, and keeps showing the source it showed.
void WindowDataSourcesRenumbered(const DataSourceRecord* shown) {
  KeepShownDataSource(shown);
  RebuildDataSourceTree();
}

struct Installer {
  Installer() {
    // Read, changed and written back: the shell sets its own members.
    ModelHost host = GetModelHost();
    host.popup = WindowPopup;
    host.confirm = WindowConfirm;
    host.delay = WindowDelay;
    host.setProjectTitle = WindowProjectTitle;
    host.shownDataSource = ShownDataSource;
    host.dataSourcesRenumbered = WindowDataSourcesRenumbered;
    host.fillModParamTable = ModParamsWindow_Fill;
    host.setModParamCaption = ModParamsWindow_SetCaption;
    host.showIdentifiedSelection = ShowIdentifiedSelection;
    SetModelHost(&host);
  }
};
const Installer g_installer;

}  // namespace

// The symbol each program linking the window asks for (window/panels/CMakeLists.txt),
// so that this file is taken from the library.
extern "C" {
extern const int cadenza_window_hooks_anchor;
const int cadenza_window_hooks_anchor = 1;
}
