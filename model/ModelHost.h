// The project model's and the headless work's one way up to the window: a
// table of host functions that the window installs when the program starts
// (window/panels/WindowHooks.cpp; the keep-alive is the shell's, shell/core/ShellHooks.cpp), as
// the engine's EngineHost table is.
//
// The model, the engine and the instrument's device layer never call the
// window directly; they call the ModelHost_* functions below. Until a host is
// installed, and for every member left null, they behave as on a console:
// a popup's title and text go to standard error, window updates do
// nothing, a question is answered No, a wait
// sleeps, KeepLive returns 0 (go on).
#pragma once

struct DataSourceRecord;
struct ModulationParamRow;

struct ModelHost {
  // A message with an OK button.
  void (*popup)(const char* title, const char* text) = nullptr;
  // A Yes/No question: 1 for Yes.
  int (*confirm)(const char* title, const char* text) = nullptr;
  // Waits seconds, keeping the window painted.
  void (*delay)(double seconds) = nullptr;
  // Called through long reads and writes so that the window stays painted;
  // returns 0 (= go on).
  int (*keepLive)() = nullptr;
  // Called through a project load with the part done (percent 0..100):
  // keeps the window painted and shows the part where a progress window is
  // open. cancellable: the load can still end with the project as it was;
  // then 1 when the user asked it to (Cancel), else 0.
  int (*loadProgress)(double percent, int cancellable) = nullptr;
  // The main window's title for the project just read or saved.
  void (*setProjectTitle)(const char* title) = nullptr;
  // The data source the Data Source Editor shows now, and the renumbering of
  // the sources (shown: that source before it, or null).
  const DataSourceRecord* (*shownDataSource)() = nullptr;
  void (*dataSourcesRenumbered)(const DataSourceRecord* shown) = nullptr;
  // The Pulse Editor's parameter table: shows these rows (ending with a
  // key-0 row), and its caption.
  void (*fillModParamTable)(ModulationParamRow* rows) = nullptr;
  void (*setModParamCaption)(const char* caption) = nullptr;
  // The instrument manager's and pages' view of a selection just identified.
  void (*showIdentifiedSelection)(const char* info) = nullptr;
};

// Installs a copy of host (nullptr: the console host, every member null).
void SetModelHost(const ModelHost* host);
const ModelHost& GetModelHost();

// Forwarders with the console behaviour for null members.
void ModelHost_Popup(const char* title, const char* text);
int ModelHost_Confirm(const char* title, const char* text);
void ModelHost_Delay(double seconds);
int ModelHost_KeepLive();
// The keep-alive (never cancelled) where no loadProgress is installed.
int ModelHost_LoadProgress(double percent, int cancellable);
void ModelHost_SetProjectTitle(const char* title);
const DataSourceRecord* ModelHost_ShownDataSource();
void ModelHost_DataSourcesRenumbered(const DataSourceRecord* shown);
void ModelHost_FillModParamTable(ModulationParamRow* rows);
void ModelHost_SetModParamCaption(const char* caption);
void ModelHost_ShowIdentifiedSelection(const char* info);
