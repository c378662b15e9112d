// The host table behind the engine's Stop poll, progress and report calls.
#include "engine/EngineHost.h"

#include <chrono>

#include "model/Log.h"

namespace {

int ConsoleStopPressed() { return 0; }
void ConsoleSetTaskProgress(double) {}
// Console answer to a report entry: the error text, when given, is emptied and the entry is
// accepted.
int ConsoleReportAddEntry(char* errorText, const ReportEntryValues&) {
  if (errorText != nullptr) errorText[0] = '\0';
  return 1;
}
double SteadySeconds() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Starts as the console host, so every forwarder works before SetEngineHost is called.
EngineHost g_host = ConsoleEngineHost();

// Clock readings of the last call passed on; "never" lets the first pass.
struct PollGate {
  // While this is false, the gate opens on the next call whatever last holds.
  bool passed = false;
  double last = 0.0;
};
PollGate g_stopGate;
PollGate g_progressGate;

// A host whose clock is null is timed with the steady clock instead.
double HostNow() { return g_host.nowSeconds != nullptr ? g_host.nowSeconds() : SteadySeconds(); }

// True when the interval since the last pass has run out (or the clock went
// backwards, as an injected clock may); records the pass.
bool GateOpen(PollGate& gate) {
  const double now = HostNow();
  const double elapsedMs = (now - gate.last) * 1000.0;
  // Example with the 15 ms interval: after a pass at 10.000 s, a call at 10.010 s (10 ms later) is
  // held back. A call at 10.020 s passes and becomes the new last.
  if (gate.passed && elapsedMs >= 0.0 && elapsedMs < kEngineHostPollIntervalMs) return false;
  gate.passed = true;
  gate.last = now;
  return true;
}

}  // namespace

EngineHost ConsoleEngineHost() {
  EngineHost host;
  host.stopPressed = ConsoleStopPressed;
  host.setTaskProgress = ConsoleSetTaskProgress;
  host.reportAddEntry = ConsoleReportAddEntry;
  host.nowSeconds = SteadySeconds;
  return host;
}

void SetEngineHost(const EngineHost* host) {
  g_host = host != nullptr ? *host : ConsoleEngineHost();
  // Resetting both gates keeps a time read from the old host's clock from holding back the new
  // host.
  g_stopGate = PollGate{};
  g_progressGate = PollGate{};
}

const EngineHost& GetEngineHost() { return g_host; }

int EngineHost_StopPressed() {
  // A call held back by the gate returns 0 without asking the host. Any nonzero answer from the
  // host becomes 1.
  if (g_host.stopPressed == nullptr || !GateOpen(g_stopGate)) return 0;
  return g_host.stopPressed() != 0 ? 1 : 0;
}

void EngineHost_SetTaskProgress(double percent) {
  // A percentage that falls inside the interval is dropped, not sent later.
  if (g_host.setTaskProgress == nullptr || !GateOpen(g_progressGate)) return;
  g_host.setTaskProgress(percent);
}

namespace {
// Kept apart from the host: SetEngineHost leaves it unchanged.
bool g_userBreak = false;
}  // namespace

void EngineHost_NoteUserBreak() { g_userBreak = true; }
int EngineHost_UserBreak() { return g_userBreak ? 1 : 0; }
void EngineHost_ForgetUserBreak() { g_userBreak = false; }

int EngineHost_StopTaken(EngineBuildPhase phase) {
  if (!EngineHost_StopPressed()) return 0;
  static const char* const kLines[] = {
      "*** User break during waveform creation.",
      "*** User break during baseband filtering.",
      "*** User break during rescaling.",
      "*** User break during saving: the waveform file is left as it was.",
  };
  // The line table follows the order of EngineBuildPhase. A phase outside that order logs the
  // building line.
  Log_Message(1, kLines[phase >= kPhaseBuilding && phase <= kPhaseSaving ? phase : kPhaseBuilding]);
  EngineHost_NoteUserBreak();
  return 1;
}

int EngineHost_ReportAddEntry(char* errorText, const ReportEntryValues& values) {
  if (errorText != nullptr) errorText[0] = '\0';
  if (g_host.reportAddEntry == nullptr) return 1;
  char local[kReportErrorTextSize] = {0};
  // Without a caller buffer, the host still gets kReportErrorTextSize writable bytes.
  char* text = errorText != nullptr ? errorText : local;
  const int ok = g_host.reportAddEntry(text, values);
  // Terminated whatever the host wrote, so callers can always read the reason as a string.
  text[kReportErrorTextSize - 1] = '\0';
  return ok != 0 ? 1 : 0;
}
