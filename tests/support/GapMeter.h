// Event-loop gap meter: how long the window goes without repainting or taking
// a click while a long command runs inside a callback.
//
// A 10 ms timer of the test's own fires only when the event loop runs (the
// command's ProcessSystemEvents/ProcessDrawEvents, a Delay, a dialog); the
// meter records the longest time between two firings, counting from its
// start and up to the moment it is read. Header-only: the test folder links
// the user-interface run-time, which brings Qt.
//
//   cz::test::GapMeter meter;                    // starts measuring
//   meter.At(500, [&] { UiTest_ClickCtrl(dlg, cancel); });  // optional
//   UiTest_ClickCtrl(panel, CMD_UPLOAD);         // the long callback
//   EXPECT_LT(meter.LongestMs(), 250.0);
//   EXPECT_LT(meter.ElapsedMs() - meter.ActionMs(), 1000.0);  // Cancel taken
//
// The program's event pumps are paced by the run-time's clock, so the meter
// switches the run-time to the real clock for its lifetime (with the fake
// clock the pumps would never fall due) and back to the fake clock after.
// An action given to At() runs once, from the first firing at or after that
// time, in the event loop as a user's click would (a driver click there is
// queued for the running callback, as real input is).
//
// A gap is the program's own: the time the UI thread stood ready to run
// while other processes had every core (the kernel's scheduler statistics,
// /proc/thread-self/schedstat) is taken out of it, so that a machine busy
// with other work does not count as a frozen window; time the thread is
// blocked (a wait on a socket, the disk) or computing counts whole. The
// gaps as the wall clock saw them are kept too. Where the kernel keeps no
// such statistics the two are the same.
//
// LiveRun measures a command against a bound, and a second run of it when
// the first went over: a step of the program that holds the event loop
// holds it on every run, while a stall of the machine under the test
// (memory taken back from files other commands wrote, a virtual machine
// paused) does not come back at the same moment. The lesser gap counts.
//
//   const cz::test::LiveMeasure m = cz::test::LiveRun(250.0, [&](int run) {
//     UiTest_ClickCtrl(panel, CMD_UPLOAD);  // run 1 may need a new name
//   }, &Report);
//   EXPECT_LT(m.gap, 250.0);
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include "window/toolkit/TestDriver.h"

namespace cz::test {

class GapMeter : public QObject {
 public:
  static constexpr int kIntervalMs = 10;

  GapMeter() {
    UiTest_UseFakeClock(false);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kIntervalMs);
    QObject::connect(&timer_, &QTimer::timeout, this, &GapMeter::Tick);
    Restart();
  }
  ~GapMeter() override {
    timer_.stop();
    UiTest_UseFakeClock(true);
    if (schedstat_ >= 0) ::close(schedstat_);
  }
  GapMeter(const GapMeter&) = delete;
  GapMeter& operator=(const GapMeter&) = delete;

  // Forgets what was measured and starts again now (the action stays armed
  // only if it has not run yet; its time counts from the new start).
  void Restart() {
    clock_.start();
    lastTickMs_ = 0.0;
    lastWaitMs_ = WaitedToRunMs();
    longestMs_ = longestWallMs_ = 0.0;
    ticks_ = 0;
    timer_.start();
  }

  // Longest time without the event loop running, in ms, up to now, less
  // the time the thread waited for a core (see above).
  double LongestMs() const {
    return std::max(longestMs_, ElapsedMs() - lastTickMs_ - (WaitedToRunMs() - lastWaitMs_));
  }
  // The same by the wall clock alone.
  double LongestWallMs() const { return std::max(longestWallMs_, ElapsedMs() - lastTickMs_); }
  // Time since the start, in ms.
  double ElapsedMs() const { return double(clock_.nsecsElapsed()) * 1e-6; }
  // Firings so far.
  int Ticks() const { return ticks_; }

  // Runs action once, from the first firing at least atMs after the start.
  void At(double atMs, std::function<void()> action) {
    actionAtMs_ = atMs;
    action_ = std::move(action);
    actionRanMs_ = -1.0;
  }
  // When the action ran (ms after the start), -1 while it has not.
  double ActionMs() const { return actionRanMs_; }

 private:
  // How long the calling thread has stood ready to run without a core
  // since it started, in ms; 0 without the kernel's statistics.
  double WaitedToRunMs() const {
    char text[96];
    const ssize_t n = schedstat_ < 0 ? -1 : ::pread(schedstat_, text, sizeof text - 1, 0);
    if (n <= 0) return 0.0;
    text[n] = '\0';
    unsigned long long ranNs = 0, waitedNs = 0;
    return std::sscanf(text, "%llu %llu", &ranNs, &waitedNs) == 2 ? double(waitedNs) * 1e-6 : 0.0;
  }

  void Tick() {
    const double now = ElapsedMs(), waited = WaitedToRunMs();
    longestWallMs_ = std::max(longestWallMs_, now - lastTickMs_);
    longestMs_ = std::max(longestMs_, now - lastTickMs_ - (waited - lastWaitMs_));
    lastTickMs_ = now;
    lastWaitMs_ = waited;
    ++ticks_;
    if (action_ && now >= actionAtMs_) {
      std::function<void()> action = std::move(action_);
      action_ = nullptr;
      actionRanMs_ = now;
      action();
    }
  }

  // The UI thread's scheduler statistics (the meter lives on that thread).
  int schedstat_ = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
  QTimer timer_;
  QElapsedTimer clock_;
  double lastTickMs_ = 0.0, lastWaitMs_ = 0.0;
  double longestMs_ = 0.0, longestWallMs_ = 0.0;
  int ticks_ = 0;
  double actionAtMs_ = 0.0;
  double actionRanMs_ = -1.0;
  std::function<void()> action_;
};

// One measured run: its longest gap (as LongestMs), the same by the wall
// clock, and how long it took, all in ms; -1 before a run.
struct LiveMeasure {
  double gap = -1.0, wall = -1.0, ms = -1.0;
  void Read(const GapMeter& meter) {
    gap = meter.LongestMs();
    wall = meter.LongestWallMs();
    ms = meter.ElapsedMs();
  }
};

// run(0) under a meter, and run(1) as well when its gap was not below
// boundMs and the test has not failed so far; each run's figures go to
// report. The run with the lesser gap.
inline LiveMeasure LiveRun(double boundMs, const std::function<void(int)>& run,
                           const std::function<void(const LiveMeasure&)>& report) {
  LiveMeasure best;
  for (int round = 0; round < 2; ++round) {
    if (round > 0 && (best.gap < boundMs || ::testing::Test::HasFailure())) break;
    LiveMeasure m;
    {
      GapMeter meter;
      run(round);
      m.Read(meter);
    }
    if (report) report(m);
    if (best.gap < 0.0 || m.gap < best.gap) best = m;
  }
  return best;
}

}  // namespace cz::test
