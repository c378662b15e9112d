// The host table behind the model's and the device layer's calls up.
#include "model/ModelHost.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace {
// Constant-initialised, so that a host installed while the program's
// statics are made finds it ready.
constinit ModelHost g_host{};
}  // namespace

// The table is copied by value, so the caller's table need not outlive the call; null resets every
// member to null, giving the console behaviour.
void SetModelHost(const ModelHost* host) { g_host = host != nullptr ? *host : ModelHost{}; }

// A reference to the live table: a later SetModelHost changes what it shows.
const ModelHost& GetModelHost() { return g_host; }

void ModelHost_Popup(const char* title, const char* text) {
  if (g_host.popup != nullptr) {
    g_host.popup(title, text);
    return;
  }
  // A console says it on standard error: the tools' failures are not lost.
  std::fprintf(stderr, "%s: %s\n", title, text);
}

int ModelHost_Confirm(const char* title, const char* text) {
  // Without a host the answer is 0, meaning No.
  return g_host.confirm != nullptr ? g_host.confirm(title, text) : 0;
}

void ModelHost_Delay(double seconds) {
  if (g_host.delay != nullptr) {
    g_host.delay(seconds);
    return;
  }
  // The negated test also returns at once for NaN, which compares false with everything.
  if (!(seconds > 0.0)) return;
  timespec left{};
  left.tv_sec = static_cast<time_t>(seconds);
  // The fractional part becomes nanoseconds: 1.25 s gives tv_sec 1 and tv_nsec 250000000.
  left.tv_nsec = static_cast<long>((seconds - static_cast<double>(left.tv_sec)) * 1e9);
  // On an interruption nanosleep writes the remaining time back into left, so the loop resumes the
  // wait with what is left.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

int ModelHost_KeepLive() { return g_host.keepLive != nullptr ? g_host.keepLive() : 0; }

int ModelHost_LoadProgress(double percent, int cancellable) {
  if (g_host.loadProgress == nullptr) {
    ModelHost_KeepLive();
    return 0;
  }
  // Cancellation is reported only when the load is cancellable, so a host's 1 during a
  // non-cancellable part is ignored and the result is 0.
  return g_host.loadProgress(percent, cancellable) != 0 && cancellable ? 1 : 0;
}

void ModelHost_SetProjectTitle(const char* title) {
  if (g_host.setProjectTitle != nullptr) g_host.setProjectTitle(title);
}

const DataSourceRecord* ModelHost_ShownDataSource() {
  return g_host.shownDataSource != nullptr ? g_host.shownDataSource() : nullptr;
}

void ModelHost_DataSourcesRenumbered(const DataSourceRecord* shown) {
  if (g_host.dataSourcesRenumbered != nullptr) g_host.dataSourcesRenumbered(shown);
}

void ModelHost_FillModParamTable(ModulationParamRow* rows) {
  if (g_host.fillModParamTable != nullptr) g_host.fillModParamTable(rows);
}

void ModelHost_SetModParamCaption(const char* caption) {
  if (g_host.setModParamCaption != nullptr) g_host.setModParamCaption(caption);
}

void ModelHost_ShowIdentifiedSelection(const char* info) {
  if (g_host.showIdentifiedSelection != nullptr) g_host.showIdentifiedSelection(info);
}
