// Project commands: New Project, Load Project, Import Pulses From Project,
// Clear Log and About.
#include "shell/core/ShellImpl.h"
#include "shell/core/ProjectCommands.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "shell/core/LibraryTree.h"
#include "model/Log.h"
#include "shell/core/MainCommands.h"
#include "shell/core/Progress.h"
#include "window/panels/PanelIds.h"
#include "model/ProjectFile.h"
#include "model/Records.h"
#include "model/Settings.h"
#include "model/TypedText.h"
#include "window/editors/BasebandFilter.h"
#include "window/editors/DataSourceEditor.h"
#include "window/editors/PulseEditor.h"
#include "window/editors/SequenceFilter.h"
#include "window/editors/ReportDialog.h"
#include "window/editors/SequenceView.h"
#include "model/ModulationTypes.h"
#include "window/editors/ParamTable.h"
#include "platform/core/CLocale.h"
#include "window/toolkit/UserInterface.h"
#include "window/panels/dialogs/DataSourceDialog.h"

int LastProjectLoadFailed = 0;
int LastProjectRecordsLost = 0;

namespace {

constexpr const char* kProgramTitle = "Torvane Q7 Cadenza";
constexpr const char* kDiscardQuestion = "Unsaved changes will be lost.\nContinue ?";

// Asks before the project is discarded; true to go on.
bool ConfirmDiscard(const char* title) {
  if (!ProjectHasUnsavedChanges()) return true;
  return ConfirmPopup(title, kDiscardQuestion) == 1;
}

// The project file dialog in the project folder. True with path filled when
// a file was chosen whose path fits LastPrj; a longer path is refused with a
// message, never cut into the name of another file.
bool ChooseProjectFile(const char* title, const std::string& folder, std::string* path) {
  char chosen[UI_MAX_PATH] = "";
  const int result = FileSelectPopup(folder.c_str(), "*.prj", "*.prj", title, VAL_LOAD_BUTTON, 0, 0, 1, 1,
                                     chosen, sizeof chosen);
  if (result == UI_ERR_BUFFER_TOO_SMALL ||
      (result > 0 && std::string(chosen).size() > decltype(g_Settings.LastPrj)::kMaxLength)) {
    Log_Message(1, "*** Project file path too long.");
    MessagePopup("Error", PathTooLongText("the chosen project file", result == UI_ERR_BUFFER_TOO_SMALL ? nullptr : chosen,
                                          decltype(g_Settings.LastPrj)::kMaxLength)
                              .c_str());
    return false;
  }
  if (result <= 0) return false;
  *path = chosen;
  return true;
}

// Home path + "Projects"; empty when no home path is known (the dialog then
// opens in its own default folder).
std::string ProjectFolder() {
  char folder[cz::kHomePathSize + 16] = "";
  GetProjectFolder(folder, sizeof folder);
  return folder;
}

// The neutral state after the project was replaced: editor pages hidden,
// Generate dimmed, the Log page in front, the tree and header redrawn.
void ShowReplacedProject() {
  HideEditorPages();
  // No record is shown any more: the editors hold the old project's records,
  // and no edit may reach a record that now has their place. The dialogs of
  // the old project's sequence close, and none of their buttons can reach
  // the sequence that now has its place.
  SetCurrentPulse(-1);
  CurrentSequence = -1;
  CurrentMultiSegment = -1;
  CurrentRfList = -1;
  if (DATALOG > 0) HidePanel(DATALOG);
  if (FILTER > 0) HidePanel(FILTER);
  DimGenerateButton(1);
  ActivateMainPage(PAGE_LOG);
  ClearLibraryTree();
  RebuildLibraryTree();
  ShowProjectHeader();
  ClearSequenceView();
  // The Report and Baseband Filter dialogs held a sequence of the old project.
  CloseSequenceDialogs();
  // An open Data Source Editor must not keep showing a record of the old project.
  if (DATAEDIT > 0) {
    RebuildDataSourceTree();
    SelectDataSource(DATAEDIT, DATAEDIT_TREE_DATA, -1);
  }
}

// LoadProject with the progress window open: its Cancel ends the load while
// the project is untouched (LastProjectLoadReport.cancelled), and is dimmed
// from the moment the file is parsed whole.
int LoadWithProgress(const std::string& path, int importMode) {
  const int opened = Progress_Open(importMode ? "Importing Pulses..." : "Loading Project...");
  if (opened) {
    Progress_SetTotal(100.0);
    Progress_EnableCancel(1);
  }
  const int loaded = LoadProject(PulseTable, SequenceTable, path.c_str(), importMode);
  if (opened) Progress_Close();
  return loaded;
}

}  // namespace

void ReportProjectLoad(int importMode) {
  const ProjectLoadReport& r = LastProjectLoadReport;
  const std::string values =
      cz::FormatC("\n%d value(s) that are no finite numbers were refused; their fields keep the defaults.",
                  r.valuesRefused);
  if (importMode != 0) {
    if (r.refused == 0 && r.valuesRefused == 0) return;
    std::string text = r.refused > 0 ? cz::FormatC("%d pulse(s) of the file were not imported.", r.refused)
                                     : std::string("Not every pulse of the file could be imported as stored:");
    if (r.refused > 0 && PulseCount >= kMaxPulses)
      text += cz::FormatC("\nThe project holds the maximum of %d pulses.", kMaxPulses);
    if (r.valuesRefused > 0) text += values;
    text += "\nSee log window for details.";
    MessagePopup("Warning", text.c_str());
    return;
  }
  LastProjectRecordsLost = r.refused + r.entriesRefused + r.recordsCut;
  if (r.renumbered == 0 && r.valuesRefused == 0 && r.pathsRefused == 0 && !r.Lost()) return;
  std::string text = "Not every record of the project file could be loaded as stored:";
  if (r.renumbered > 0)
    text += cz::FormatC("\n%d record(s) got a new ID (their ID was in use or out of range).", r.renumbered);
  if (r.refused > 0) text += cz::FormatC("\n%d record(s) were refused.", r.refused);
  if (r.entriesRefused > 0) text += cz::FormatC("\n%d sequence entries were refused.", r.entriesRefused);
  // Each record that kept only part of itself, by name (the first few).
  constexpr std::size_t kCutLines = 8;
  for (std::size_t k = 0; k < r.cuts.size() && k < kCutLines; ++k) text += "\n" + r.cuts[k];
  if (r.cuts.size() > kCutLines)
    text += cz::FormatC("\n... and %zu more record(s) that were not loaded whole.", r.cuts.size() - kCutLines);
  if (r.valuesRefused > 0) text += values;
  if (r.pathsRefused > 0)
    text += cz::FormatC("\n%d path(s) too long for their fields were not taken; a file named by one must be "
                        "chosen again.", r.pathsRefused);
  if (r.Lost()) text += "\nThe project file is not saved over without a question.";
  text += "\nSee log window for details.";
  MessagePopup("Warning", text.c_str());
}

int GetProjectFolder(char* out, int capacity) {
  if (out == nullptr || capacity <= 0) return 0;
  out[0] = '\0';
  char home[cz::kHomePathSize] = "";
  if (!GetHomePath(home, sizeof home)) return 0;
  const std::string folder = std::string(home) + "Projects";
  if (!cz::CopyTextExact(out, static_cast<std::size_t>(capacity), folder)) return 0;
  return 1;
}

void shell::NewProjectCb(int menuBar, int menuItem, void* callbackData, int panel) {
  (void)menuBar;
  (void)callbackData;
  (void)panel;
  if (menuItem != MBAR_FILE_NEWPRJ || !TakeShownProject("The project was not replaced.")) return;
  if (!ConfirmDiscard("New Project")) return;
  Log_Message(1, "Setting up new project...");
  ResetProject();
  g_Settings.LastPrj.Clear();
  LastProjectLoadFailed = 0;
  LastProjectRecordsLost = 0;
  SetPanelAttribute(PANEL_MAIN, ATTR_TITLE, kProgramTitle);

  SetCurrentPulse(0);
  InitModParams(0);
  if (!LoadPulseModParams(0)) Log_Status(1, "Error: Cannot update pulse parameters.");
  if (!ShowModParamTable()) Log_Status(1, "Error: Cannot update parameter table.");
  ShowPulseInEditor();
  InitSequenceRecord(&SequenceTable[0]);
  ShowReplacedProject();
}

void shell::LoadProjectCb(int menuBar, int menuItem, void* callbackData, int panel) {
  (void)menuBar;
  (void)callbackData;
  (void)panel;
  if (menuItem != MBAR_FILE_LOADPRJ || !TakeShownProject("The project was not replaced.")) return;
  const std::string folder = ProjectFolder();
  Log_Message(3, "Loading projects from path '", folder.c_str(), "'");
  std::string path;
  if (!ChooseProjectFile("Load Project File", folder, &path)) return;
  if (!ConfirmDiscard("Load Project")) return;

  Log_Message(1, "Loading new project...");
  // The project is replaced only once the file is read and parsed whole;
  // up to then the progress window's Cancel leaves it as it was.
  const int loaded = LoadWithProgress(path, 0);
  if (!loaded && LastProjectLoadReport.cancelled) {
    Log_Status(1, "User break");
    return;
  }
  g_Settings.LastPrj.AssignExact(path);
  LastProjectLoadFailed = 0;
  LastProjectRecordsLost = 0;
  if (!loaded) {
    ResetProject();
    // The status line says it too (it still told of the command before).
    Log_Status(1, "Error: Failed to Load Project File. See Log.");
    MessagePopup("Error", "Failed to load project file.");
    // The file is not taken as the project's file, so that no save writes
    // an empty project over it; the project starts afresh.
    g_Settings.LastPrj.Clear();
    SetPanelAttribute(PANEL_MAIN, ATTR_TITLE, kProgramTitle);
    ShowReplacedProject();
    MarkProjectUnchanged();  // nothing is left to lose
    return;
  }
  ShowReplacedProject();
  ReportProjectLoad(0);
}

void shell::ImportPulsesCb(int menuBar, int menuItem, void* callbackData, int panel) {
  (void)menuBar;
  (void)callbackData;
  (void)panel;
  if (menuItem != MBAR_PULSE_PIMPORT) return;
  const std::string folder = ProjectFolder();
  Log_Message(3, "Importing projects from path '", folder.c_str(), "'");
  std::string path;
  if (!ChooseProjectFile("Import pulses from project file", folder, &path)) return;
  Log_Message(3, "Reading '", path.c_str(), "'...");
  // Reading a plug-in pulse lets its plug-in describe its parameters in the
  // working parameter table, which belongs to the pulse the editor shows:
  // that pulse keeps its table.
  const std::vector<ModulationParamRow> working(std::begin(ModulationParamTable), std::end(ModulationParamTable));
  const int loaded = LoadWithProgress(path, 1);
  std::copy(working.begin(), working.end(), std::begin(ModulationParamTable));
  if (!loaded && LastProjectLoadReport.cancelled) {
    Log_Status(1, "User break");
    return;
  }
  if (!loaded) {
    Log_Status(1, "Error: Failed to Load Project File. See Log.");
    MessagePopup("Error", "Failed to load project file.");
    return;
  }
  CloseSequenceDialogs();
  RebuildLibraryTree();
  ReportProjectLoad(1);
  // The data sources the pulses brought along appear in an open editor.
  if (DATAEDIT > 0) RebuildDataSourceTree();
}

void shell::ShowAboutCb(int menuBar, int menuItem, void* callbackData, int panel) {
  (void)menuBar;
  (void)callbackData;
  (void)panel;
  if (menuItem != MBAR_HELP_ABOUT) return;
  DisplayPanel(ABOUT);
}

int shell::ClearLogCb(int panel, int control, int event, void* callbackData, int eventData1,
               int eventData2) {
  (void)panel;
  (void)control;
  (void)callbackData;
  (void)eventData1;
  (void)eventData2;
  if (event == EVENT_COMMIT) ResetTextBox(TAB_LOG, TAB_LOG_TEX_LOG, "");
  return 0;
}
