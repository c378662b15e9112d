// Main window commands: project header fields, Save / Save As / Exit, the
// close box, and the buttons and folder browser of the Preferences and
// About dialogs.
#include "shell/core/ShellImpl.h"
#include "shell/core/MainCommands.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "shell/core/ExitRequest.h"
#include "model/Log.h"
#include "window/panels/PanelIds.h"
#include "shell/core/ProjectCommands.h"
#include "model/ProjectFile.h"
#include "model/Records.h"
#include "model/Settings.h"
#include "shell/core/Startup.h"
#include "engine/TempFiles.h"
#include "window/editors/TypedControls.h"
#include "window/editors/ReportDriver.h"
#include "window/editors/SequenceViewIds.h"
#include "platform/core/BoundedText.h"
#include "platform/core/CLocale.h"
#include "platform/core/Paths.h"
#include "platform/core/ProgramInfo.h"
#include "window/toolkit/UserInterface.h"

namespace {

// Bytes of the header's name that a proposed file name takes at most.
constexpr std::size_t kProposedNameBytes = 120;

// Result of the Save As dialog flow. kSaveDeclined: the user answered "no"
// to saving over a file whose load left records out.
enum SaveOutcome { kSaveFailed = 0, kSaved = 1, kSaveCancelled = 2, kSaveDeclined = 3 };

// Text of a control into a bounded text; false when it does not fit.
template <std::size_t N>
bool ReadText(int panel, int control, cz::Text<N>* out) {
  bool read = false;
  const std::string text = TypedCtrlText(panel, control, &read);
  return read && out->AssignExact(text);
}

int ReadFlag(int panel, int control, int fallback) {
  int value = 0;
  return GetCtrlVal(panel, control, &value) < 0 ? fallback : (value != 0 ? 1 : 0);
}

// The project file's path as the start-up resolves LastPrj; false (logged)
// when it does not fit.
bool ProjectPath(std::string* path) {
  char resolved[UI_MAX_PATH] = "";
  if (!ResolveProjectPath(g_Settings.LastPrj.c_str(), resolved, sizeof resolved)) return false;
  *path = resolved;
  return true;
}

// After a successful save to LastPrj: the file now holds this session,
// whatever it held before; the settings name it for the next start.
void ProjectSaved() {
  LastProjectLoadFailed = 0;
  LastProjectRecordsLost = 0;
  SaveSettings(g_Settings);
  Log_Status(1, "Project saved.");
}

// A save that failed: the popup names the cause where the save found one,
// and the status line no longer shows an earlier save as the latest.
void ProjectSaveFailed(const std::string& why) {
  Log_Status(1, "Error: Failed to Save Project File.");
  const std::string text = "Failed to save project file." + (why.empty() ? "" : "\n" + why);
  MessagePopup("Error", text.c_str());
}

// Whether two paths name one file: the same text, or (for files that
// exist) the same device and inode, so that a link or another spelling of
// the path is the file itself.
bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {}, sb {};
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Whether the project file's last load left anything of it out.
bool SourceIncomplete() { return LastProjectRecordsLost > 0 || LastProjectLoadFailed; }

// A save over the file whose load failed or left records out asks first;
// true to go on. Answered "no", the file keeps what it holds.
bool ConfirmOverwriteIncomplete(const std::string& path) {
  if (!SourceIncomplete()) return true;
  const std::string text =
      LastProjectLoadFailed
          ? cz::FormatC("The project file\n'%s'\n%s. "
                        "Saving writes the current project over it.\nSave anyway ?",
                        path.c_str(), SkipProjectLoad ? "was not loaded" : "could not be loaded")
          : cz::FormatC("%d record(s), sequence entries or parts of records of the project file\n'%s'\n"
                        "could not be loaded. Saving writes the file without them.\nSave anyway ?",
                        LastProjectRecordsLost, path.c_str());
  if (ConfirmPopup("Warning", text.c_str()) == 1) return true;
  Log_Message(3, "** Project file '", path.c_str(), "' was not saved over.");
  return false;
}

constexpr const char* kProjectExtension = ".prj";

bool HasProjectExtension(std::string_view name) {
  const std::size_t n = std::strlen(kProjectExtension);
  return name.size() > n && strncasecmp(name.data() + name.size() - n, kProjectExtension, n) == 0;
}

// The name Save As proposes: the project file's own name, or for a project
// without a file its header's name (a '/' or control character as '_'),
// or "NewProject"; always with ".prj".
std::string ProposedProjectName() {
  std::string name = cz::BaseName(cz::HostPath(g_Settings.LastPrj.view()));
  if (name.empty()) {
    const std::string_view title = g_Settings.Project.projectName.view();
    name.assign(title.substr(0, cz::Utf8PrefixLength(title, kProposedNameBytes)));
    for (char& c : name)
      if (c == '/' || static_cast<unsigned char>(c) < 0x20) c = '_';
    if (name.find_first_not_of(" .") == std::string::npos) name = "NewProject";
  }
  return HasProjectExtension(name) ? name : name + kProjectExtension;
}

// A name chosen without ".prj" gets it, as the dialog's filter shows only
// such files.
std::string WithProjectExtension(const char* chosen) {
  const std::string path = chosen;
  return HasProjectExtension(cz::BaseName(path)) ? path : path + kProjectExtension;
}

// The dialog asked about replacing the name as typed; a file that the
// added extension names is asked about here. False when the user keeps it.
bool ConfirmReplaceWithExtension(const std::string& chosen, const std::string& path) {
  struct stat st {};
  if (path == chosen || stat(path.c_str(), &st) != 0) return true;
  const std::string text = cz::FormatC("'%s' already exists.\nDo you want to replace it ?", path.c_str());
  return ConfirmPopup("Save Project File", text.c_str()) == 1;
}

// File > Save Project As: the dialog in the project folder, proposing the
// project's name, then the save.
SaveOutcome SaveProjectAs() {
  // The home path's folders, made again where one was removed since the
  // start-up: the dialog opens in the project folder, not wherever the
  // file dialog falls back to, and the proposed name is saved there.
  MakeHomeFolders();
  char folder[cz::kHomePathSize + 16] = "";
  GetProjectFolder(folder, sizeof folder);
  Log_Message(3, "Saving projects to path '", folder, "'");
  char chosen[UI_MAX_PATH] = "";
  const std::string proposed = ProposedProjectName();
  const int result = FileSelectPopup(folder, proposed.c_str(), "*.prj", "Save Project File", VAL_SAVE_BUTTON, 0, 0, 1,
                                     1, chosen, sizeof chosen);
  const std::string file = result > 0 ? WithProjectExtension(chosen) : std::string();
  // A path that LastPrj cannot hold is refused: cut, it would name another file.
  cz::Text<256> path;
  if (result == UI_ERR_BUFFER_TOO_SMALL || (result > 0 && !path.AssignExact(file))) {
    Log_Message(1, "*** Project file path too long.");
    MessagePopup("Error", PathTooLongText("the chosen project file",
                                          result == UI_ERR_BUFFER_TOO_SMALL ? nullptr : file.c_str(),
                                          decltype(path)::kMaxLength)
                              .c_str());
    return kSaveCancelled;
  }
  if (result <= 0 || !ConfirmReplaceWithExtension(chosen, file)) return kSaveCancelled;
  std::string current;
  if (SourceIncomplete() && ProjectPath(&current) && SameFile(current, path.str()) &&
      !ConfirmOverwriteIncomplete(current))
    return kSaveDeclined;
  Log_Message(3, "Saving project as '", path.c_str(), "'...");
  // The project changes its file only once the new one is written: after a
  // failed Save As, LastPrj, the title and the settings still name the file
  // the project had, so the next Save and the save at exit reach it.
  if (!::SaveProject(PulseTable, SequenceTable, path.c_str())) {
    ProjectSaveFailed(LastProjectSaveFailure());
    return kSaveFailed;
  }
  g_Settings.LastPrj = path;
  ProjectSaved();
  return kSaved;
}

// File > Save Project: to LastPrj, or Save As when there is none.
SaveOutcome SaveCurrentProject() {
  if (g_Settings.LastPrj.empty()) return SaveProjectAs();
  Log_Message(1, "Saving project...");
  std::string path;
  if (!ProjectPath(&path)) {
    ProjectSaveFailed("");
    return kSaveFailed;
  }
  // An example of the installed program is saved as a new file of the user's.
  if (cz::InsideInstallFolders(path)) {
    Log_Message(5, "Project file '", path.c_str(), "': ", cz::kInstallFolderReason, "; choose a file of your own.");
    return SaveProjectAs();
  }
  if (!ConfirmOverwriteIncomplete(path)) return kSaveDeclined;
  return SaveProjectToFile(path.c_str()) ? kSaved : kSaveFailed;
}

// What the window shows, taken (TakeShownEntries): the number of entries
// refused as typed, their names and why, where the status line says so (an
// error written by this take, or by the one before the running command,
// which came after the command hook cleared the line).
int TakeShown(std::string* names, std::string* why, bool ending) {
  const std::string before = Log_LastStatus();
  char refused[512] = "";
  const int count = ending ? TakeShownEntriesBeforeEnd(refused, sizeof refused) : TakeShownEntries(refused, sizeof refused);
  const std::string after = Log_LastStatus();
  *names = refused;
  const bool fresh = GetRunningCommand(nullptr, nullptr) != 0 || after != before;
  *why = count > 0 && fresh && after.rfind("Error", 0) == 0 ? after : std::string();
  return count;
}

// The event loop ends; from here on no exit request is taken, so that
// nothing saves the cleared project over its file. Report workbooks that
// still cannot be saved are said lost only now (asked: as the exit's
// question allowed).
void EndProgram(bool asked) {
  Report_SaveAtQuit(asked);
  Exit_MarkDone();
  ClearProject();
  QuitUserInterface(0);
}

}  // namespace

int ResolveProjectPath(const char* lastPrj, char* out, std::size_t capacity) {
  if (out == nullptr || capacity == 0) return 0;
  out[0] = '\0';
  const std::string_view p = lastPrj ? lastPrj : "";
  // Absolute: "X:..." (second character ':'), a leading '\' or '/'.
  const bool absolute = (p.size() > 2 && p[1] == ':') || (!p.empty() && (p[0] == '\\' || p[0] == '/'));
  std::string path(p);
  if (!absolute) {
    char home[cz::kHomePathSize] = "";
    GetHomePath(home, sizeof home);
    path = std::string(home) + cz::RelativeHostPath(p);
  }
  if (!cz::CopyTextExact(out, capacity, path)) {
    Log_Message(3, "*** Path '", path.c_str(), "' is too long. Not used.");
    return 0;
  }
  return 1;
}

int SaveProjectToFile(const char* path) {
  if (!::SaveProject(PulseTable, SequenceTable, path)) {
    ProjectSaveFailed(LastProjectSaveFailure());
    return 0;
  }
  ProjectSaved();
  return 1;
}

int TakeShownProject(const char* stopped, int ending) {
  std::string names, why;
  if (TakeShown(&names, &why, ending != 0) == 0) return 1;
  Log_Message(2, "** Not taken as typed: ", names.c_str());
  const std::string text = "Not taken as typed: " + names + "." + (why.empty() ? "" : "\n" + why) + "\n" + stopped;
  MessagePopup("Error", text.c_str());
  return 0;
}

int shell::ProjectInfoCb(int panel, int control, int event, void*, int, int) {
  (void)control;
  if (event != EVENT_COMMIT) return 0;
  ProjectHeader& h = g_Settings.Project;
  // A text the header cannot hold whole is refused with the reason on the
  // status line, and the fields show what is stored.
  bool taken = TakeTypedText(&h.projectName, TypedCtrlText(panel, PANEL_MAIN_STR_PROJECT), "Project name");
  taken = TakeTypedText(&h.author, TypedCtrlText(panel, PANEL_MAIN_STR_NAME), "Author") && taken;
  taken = TakeTypedText(&h.date, TypedCtrlText(panel, PANEL_MAIN_STR_DATE), "Date") && taken;
  taken = TakeTypedText(&h.version, TypedCtrlText(panel, PANEL_MAIN_STR_VERSION), "Version") && taken;
  // Only the four fields: an open Preferences dialog keeps what the user
  // typed there and has not accepted yet.
  if (!taken) ShowHeaderFields();
  return 0;
}

void ShowHeaderFields() {
  const ProjectHeader& h = g_Settings.Project;
  SetCtrlVal(PANEL_MAIN, PANEL_MAIN_STR_PROJECT, h.projectName.c_str());
  SetCtrlVal(PANEL_MAIN, PANEL_MAIN_STR_NAME, h.author.c_str());
  SetCtrlVal(PANEL_MAIN, PANEL_MAIN_STR_DATE, h.date.c_str());
  SetCtrlVal(PANEL_MAIN, PANEL_MAIN_STR_VERSION, h.version.c_str());
}

void ShowProjectHeader() {
  const ProjectHeader& h = g_Settings.Project;
  ShowHeaderFields();
  const int bar = GetPanelMenuBar(PANEL_MAIN);
  if (bar > 0) SetMenuBarAttribute(bar, MBAR_PRJ_HIDE, ATTR_CHECKED, h.hideEntries ? 1 : 0);
  ShowProjectSettingsPage();
  SetCtrlVal(TAB_VIEW, TAB_VIEW_RING_IQVIEW, g_Settings.ViewMode);
}

void ShowProjectSettingsPage() {
  const ProjectHeader& h = g_Settings.Project;
  SetCtrlVal(GENWV, GENWV_CHK_ZEROCRF, h.pepLevel);
  SetCtrlVal(GENWV, GENWV_CHK_MARKERS, h.allowMarkers);
  SetCtrlVal(GENWV, GENWV_CHK_IQSWAP, h.swapIq);
  SetCtrlVal(GENWV, GENWV_CHK_REMMSEG, h.removeSegments);
  SetCtrlVal(GENWV, GENWV_CHK_NOPRES, h.noArbPreset);
  SetCtrlVal(GENWV, GENWV_STR_DEF_WIN, h.pathWin.c_str());
  SetCtrlVal(GENWV, GENWV_STR_DEF_LIN, h.pathLin.c_str());
}

int shell::MainPanelCb(int panel, int event, void*, int, int) {
  if (event == EVENT_CLOSE) ExitCb(GetPanelMenuBar(panel), MBAR_FILE_EXIT, nullptr, panel);
  return 0;
}

void shell::SaveProjectAsCb(int, int menuItem, void*, int) {
  if (menuItem != MBAR_FILE_SAVEPRJAS || !TakeShownProject("The project was not saved.")) return;
  SaveProjectAs();
}

void shell::SaveProjectCb(int, int menuItem, void*, int) {
  if (menuItem != MBAR_FILE_SAVEPRJ || !TakeShownProject("The project was not saved.")) return;
  SaveCurrentProject();
}

void shell::ExitCb(int, int menuItem, void*, int) {
  if (menuItem != MBAR_FILE_EXIT) return;
  // During the start-up the project may not be loaded yet: the exit waits
  // for the start-up's end and then runs from the event loop.
  if (Exit_StartupRunning()) {
    Exit_Request(kExitAsked);
    return;
  }
  ExitWithQuestions();
}

void ExitWithQuestions() {
  // A value typed and not confirmed is the project's too; one refused as
  // typed keeps the program, so that it is not lost without a word.
  if (!TakeShownProject("Cadenza did not end.", 1)) return;
  // A report workbook that could not be saved is saved now or asked about.
  if (!Report_SaveBeforeExit()) return;
  // A project whose file holds it as it stands has nothing to save and
  // nothing to lose: the program ends without a question.
  if (!ProjectHasUnsavedChanges()) {
    // The file that failed to load may be one the user wants back intact.
    if (g_Settings.SavePrjOnExit && LastProjectLoadFailed)
      Log_Message(3, "** Project file '", g_Settings.LastPrj.c_str(), "' was not loaded; it is not saved over.");
    EndProgram(true);
    return;
  }
  if (!g_Settings.SavePrjOnExit) {
    if (ConfirmPopup("Warning", "Do you want to exit Cadenza ?\nUnsaved changes will be lost.") == 1)
      EndProgram(true);
    return;
  }
  // Work done since a start-up whose load failed is not dropped without a
  // word: the save below asks before it writes over that file.
  // Cancel in the save dialog keeps the session; a failed save asks, so
  // that the session is not lost without a word.
  const SaveOutcome saved = SaveCurrentProject();
  if (saved == kSaveCancelled) return;
  if (saved == kSaveFailed &&
      ConfirmPopup("Warning", "The project could not be saved.\nDo you want to exit Cadenza anyway ?") != 1)
    return;
  // "No" to saving over a file that lost records keeps the file; the user
  // still chooses between leaving without a save and going on (to save
  // elsewhere), rather than being asked the same at every Exit.
  if (saved == kSaveDeclined &&
      ConfirmPopup("Warning", "The project was not saved.\nDo you want to exit Cadenza anyway ?\n"
                              "Unsaved changes will be lost.") != 1)
    return;
  EndProgram(true);
}

void QuitWithoutQuestions() {
  // What the window shows is saved with the project; what it refused as
  // typed can only be named.
  std::string names, why;
  if (TakeShown(&names, &why, true) > 0)
    Log_Message(4, "** Not taken as typed at the exit, not saved: ", names.c_str(), why.empty() ? "" : ". ",
                why.c_str());
  std::string path;
  if (g_Settings.SavePrjOnExit && LastProjectRecordsLost > 0)
    Log_Message(3, "** Project file '", g_Settings.LastPrj.c_str(), "' lost records on load; it is not saved over.");
  else if (g_Settings.SavePrjOnExit && !g_Settings.LastPrj.empty() && ProjectPath(&path) &&
           cz::InsideInstallFolders(path))
    Log_Message(5, "** Project file '", path.c_str(), "': ", cz::kInstallFolderReason, "; it is not saved over.");
  else if (g_Settings.SavePrjOnExit && !LastProjectLoadFailed && !g_Settings.LastPrj.empty() &&
           ProjectHasUnsavedChanges()) {
    if (ProjectPath(&path) && ::SaveProject(PulseTable, SequenceTable, path.c_str()))
      Log_Message(1, "Project saved.");
    else
      Log_Message(1, "*** Failed to save project file.");
  } else if (ProjectHasUnsavedChanges()) {
    Log_Message(2, "** The project's unsaved changes were not saved: ",
                !g_Settings.SavePrjOnExit     ? "save on exit is off."
                : g_Settings.LastPrj.empty() ? "the project has no file yet."
                                             : "its file was not loaded, and is not saved over.");
  }
  EndProgram(false);
}

void shell::ShowPreferencesCb(int, int menuItem, void*, int) {
  if (menuItem != MBAR_OPT_PREF) return;
  // Folders made or removed since the tree was last read show as they are now.
  if (g_TempDirBrowserCtrl > 0) RefreshFolderBrowser(GENERAL, g_TempDirBrowserCtrl);
  DisplayPanel(PREFERENCE);
}

void shell::ShowInstrumentManagerCb(int, int menuItem, void*, int) {
  if (menuItem != MBAR_INSTR_INSTRSETUP) return;
  DisplayPanel(INSTRMAN);
}

int shell::PreferencesCancelCb(int, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  HidePanel(PREFERENCE);
  // Both pages show again what was last accepted: the settings (and the
  // folder in use for temporary files) and the project header.
  SetControls(0);
  ShowProjectSettingsPage();
  return 0;
}

int shell::PreferencesAcceptCb(int, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  AppSettings& s = g_Settings;
  ProjectHeader& h = s.Project;
  // A default path on the instrument is never cut (a cut path names another
  // folder): one the project cannot hold is refused before anything is
  // taken, and the dialog stays open with it.
  for (int control : {GENWV_STR_DEF_WIN, GENWV_STR_DEF_LIN}) {
    const std::string path = TypedCtrlText(GENWV, control);
    if (path.size() > decltype(h.pathWin)::kMaxLength) {
      MessagePopup("Error", PathTooLongText("the default folder on the instrument", path.c_str(),
                                            decltype(h.pathWin)::kMaxLength)
                                .c_str());
      return 0;
    }
  }
  // A temporary folder the next start could not use is refused before
  // anything is taken (the start would fail on it): the one in use passes.
  decltype(s.TempDir) tempDir;
  ReadText(GENERAL, GENERAL_STR_TEMPDIR, &tempDir);
  std::string why;
  if (!(tempDir == ActiveTempDir.view()) && !CheckTempFolder(tempDir.c_str(), &why)) {
    Log_Message(5, "*** Temporary folder '", tempDir.c_str(), "' cannot be used: ", why.c_str(), ".");
    MessagePopup("Error", cz::FormatC("The folder '%s' cannot hold the temporary files: %s.\n"
                                      "Nothing was taken; choose another folder.",
                                      tempDir.c_str(), why.c_str())
                              .c_str());
    return 0;
  }
  s.TempDir = tempDir;
  s.SavePrjOnExit = ReadFlag(GENERAL, GENERAL_CHK_AUTOSAVE, s.SavePrjOnExit);
  h.pepLevel = ReadFlag(GENWV, GENWV_CHK_ZEROCRF, h.pepLevel);
  h.allowMarkers = ReadFlag(GENWV, GENWV_CHK_MARKERS, h.allowMarkers);
  h.swapIq = ReadFlag(GENWV, GENWV_CHK_IQSWAP, h.swapIq);
  h.removeSegments = ReadFlag(GENWV, GENWV_CHK_REMMSEG, h.removeSegments);
  s.AllowTrace = ReadFlag(GENERAL, GENERAL_CHK_TRACE, s.AllowTrace);
  h.noArbPreset = ReadFlag(GENWV, GENWV_CHK_NOPRES, h.noArbPreset);
  ReadText(GENWV, GENWV_STR_DEF_WIN, &h.pathWin);
  ReadText(GENWV, GENWV_STR_DEF_LIN, &h.pathLin);
  HidePanel(PREFERENCE);
  if (!(s.TempDir == ActiveTempDir.view()))
    MessagePopup("Info", "The new settings are effective after restarting the application.");
  return 0;
}

int TempDirTreeCb(int panel, int control, int event, void*, int eventData1, int) {
  if (event != EVENT_SELECTION_CHANGE) return 0;
  int item = eventData1;
  if (item < 0 && (GetActiveTreeItem(panel, control, &item) < 0 || item < 0)) return 0;
  // The browser's item tag is the folder's full path. It only fills the
  // field: Accept takes it into the settings, Cancel drops it.
  char folder[UI_MAX_PATH] = "";
  if (GetTreeItemTag(panel, control, item, folder, sizeof folder) < 0) return 0;
  decltype(g_Settings.TempDir) chosen;
  if (!chosen.AssignExact(folder)) {
    Log_Message(3, "*** Folder path '", folder, "' is too long.");
    MessagePopup("Error", PathTooLongText("the chosen folder", folder, decltype(chosen)::kMaxLength).c_str());
    return 0;
  }
  SetCtrlVal(GENERAL, GENERAL_STR_TEMPDIR, chosen.c_str());
  return 0;
}

int shell::CloseAboutCb(int, int, int event, void*, int, int) {
  if (event == EVENT_COMMIT) HidePanel(ABOUT);
  return 0;
}
