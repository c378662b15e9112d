// The waveform builder's host table and its console defaults.
#include <cstring>

#include "model/Log.h"
#include "engine/EngineHost.h"

namespace {

// Nobody to ask on a console: a Stop that reached the builder was meant.
int ConsoleConfirm(const char*, const char*) { return 1; }
// A null text goes to Log_Status as an empty string.
void ConsoleStatus(const char* text) { Log_Status(1, text != nullptr ? text : ""); }
int ConsoleReportClose(char* errorText, int errorSize) {
  // A buffer size of 0 or less leaves the buffer untouched.
  if (errorText != nullptr && errorSize > 0) errorText[0] = '\0';
  return 1;
}

// Only confirm, setStatus and reportClose have console functions. Every other member is null, so
// its forwarder does nothing.
EngineBuildHost g_buildHost = ConsoleEngineBuildHost();

}  // namespace

EngineBuildHost ConsoleEngineBuildHost() {
  EngineBuildHost host;
  host.confirm = ConsoleConfirm;
  host.setStatus = ConsoleStatus;
  host.reportClose = ConsoleReportClose;
  return host;
}

void SetEngineBuildHost(const EngineBuildHost* host) {
  // Unlike SetEngineHost, this resets nothing else.
  g_buildHost = host != nullptr ? *host : ConsoleEngineBuildHost();
}

const EngineBuildHost& GetEngineBuildHost() { return g_buildHost; }

int EngineHost_Confirm(const char* title, const char* message) {
  // A null confirm falls back to the console answer, yes. Any nonzero answer becomes 1.
  const auto fn = g_buildHost.confirm != nullptr ? g_buildHost.confirm : ConsoleConfirm;
  return fn(title, message) != 0 ? 1 : 0;
}

void EngineHost_ShowProgressBars(int visible) {
  if (g_buildHost.showProgressBars != nullptr) g_buildHost.showProgressBars(visible);
}

void EngineHost_SetTotalProgress(double percent) {
  if (g_buildHost.setTotalProgress != nullptr) g_buildHost.setTotalProgress(percent);
}

// The status text is never passed on as null.
void EngineHost_SetStatus(const char* text) {
  (g_buildHost.setStatus != nullptr ? g_buildHost.setStatus : ConsoleStatus)(text != nullptr ? text : "");
}

void EngineHost_FillSequenceTable(const SequenceTableRow& row) {
  if (g_buildHost.fillSequenceTable != nullptr) g_buildHost.fillSequenceTable(row);
}

void EngineHost_SetTableRowAttribute(int32_t row, int firstColumn, int lastColumn, int attribute, int value) {
  if (g_buildHost.setTableRowAttribute != nullptr)
    g_buildHost.setTableRowAttribute(row, firstColumn, lastColumn, attribute, value);
}

void EngineHost_SetSequenceInfo(const char* text) {
  // Nothing is shown without a host function. A null text is passed on as an empty string.
  if (g_buildHost.setSequenceInfo != nullptr) g_buildHost.setSequenceInfo(text != nullptr ? text : "");
}

void EngineHost_SetSequenceViewData(int64_t first, int64_t last, double sampleRate, FILE* iqFile,
                                    int64_t sampleCount) {
  if (g_buildHost.setSequenceViewData != nullptr)
    g_buildHost.setSequenceViewData(first, last, sampleRate, iqFile, sampleCount);
}

int EngineHost_DrawSequenceView() {
  // Without a host function, the view counts as drawn.
  return g_buildHost.drawSequenceView != nullptr ? (g_buildHost.drawSequenceView() != 0 ? 1 : 0) : 1;
}

void EngineHost_TempFilesClosed() {
  if (g_buildHost.tempFilesClosed != nullptr) g_buildHost.tempFilesClosed();
}

void EngineHost_SetTabPageDimmed(int page, int dimmed) {
  if (g_buildHost.setTabPageDimmed != nullptr) g_buildHost.setTabPageDimmed(page, dimmed);
}

int EngineHost_ReportClose(char* errorText, int errorSize) {
  // The reason is emptied before the call and terminated at errorSize - 1 after it. The caller
  // therefore gets a string even when the host leaves the buffer unterminated.
  if (errorText != nullptr && errorSize > 0) errorText[0] = '\0';
  const auto fn = g_buildHost.reportClose != nullptr ? g_buildHost.reportClose : ConsoleReportClose;
  const int ok = fn(errorText, errorSize);
  if (errorText != nullptr && errorSize > 0) errorText[errorSize - 1] = '\0';
  return ok != 0 ? 1 : 0;
}

void EngineHost_ReportWriteLine(const char* text) {
  if (g_buildHost.reportWriteLine != nullptr) g_buildHost.reportWriteLine(text != nullptr ? text : "");
}

// Each view-samples forwarder does nothing when its member is null.
void EngineHost_ViewSamplesBegin() {
  if (g_buildHost.viewSamplesBegin != nullptr) g_buildHost.viewSamplesBegin();
}

void EngineHost_ViewSamplesAdd(const void* iq, int32_t count) {
  if (g_buildHost.viewSamplesAdd != nullptr) g_buildHost.viewSamplesAdd(iq, count);
}

int EngineHost_ViewSamplesAddRun(const void* pair, int64_t count) {
  // A 0 tells the caller the run was not taken, so the caller has to hand the repeated pair
  // through EngineHost_ViewSamplesAdd instead.
  if (g_buildHost.viewSamplesAddRun == nullptr) return 0;
  g_buildHost.viewSamplesAddRun(pair, count);
  return 1;
}

void EngineHost_ViewSamplesEnd(FILE* iqFile, int64_t total) {
  if (g_buildHost.viewSamplesEnd != nullptr) g_buildHost.viewSamplesEnd(iqFile, total);
}
