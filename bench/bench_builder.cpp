// Whole waveform builds, from the sequence's entries to the waveform file,
// in one process on one core:
//   B1 FM-chirp pulse train, 1,000 repetitions of 100 us at 100 MHz
//      (10 million samples), filter off, markers on     >= 50 M samples/s
//   B2 B1 with band-limited noise on                     >=  6 M samples/s
//   B3 B1 at 400 MHz, resampled to 600 MHz               >= 10 M output samples/s
//      (one unmeasured build first: the steady state of repeated builds)
//   B1, B2 and B3 each >= 10 times its numpy peer (bench/numpy_peer_b1.py,
//   _b2.py, _b3.py), measured beside it in the same run (scripts/run-bench)
//   B4 10,000 repetitions of a 1 us BPSK Barker-13 pulse with 1 us blank
//      (2 million samples, about 70,000 log lines into a sink)   < 1 s
// The samples/s counters count the samples of the written file. Each build
// is timed until it returns; the flush of its file to the disk, which runs
// on after that, is waited for between builds outside the timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/Keywords.h"
#include "model/Log.h"
#include "model/PulseRecord.h"
#include "model/Records.h"
#include "model/Settings.h"
#include "bench/BuildBench.h"
#include "engine/Tessera_GenerateWave.h"
#include "platform/core/FileReplace.h"

namespace {

using cz::bench::g_lastError;

constexpr int kModBpsk = 1;
constexpr int kBarker13Pattern = 9;

cz::bench::BuildFolder g_folder;
long g_logLines = 0;
std::size_t g_logBytes = 0;

void CountingSink(const char* text) {
  ++g_logLines;
  g_logBytes += std::char_traits<char>::length(text);
  cz::bench::KeepLastError(text);
}

void Prepare() { g_folder.Prepare("bench-builder", CountingSink); }

// The pulse and sequence of B1 (clock and noise varied by the callers).
void SetUpChirpTrain(double clock, int noise) {
  PulseRecord& p = cz::bench::SetUpChirpTrain(clock, 1, 1000, g_folder.File("bench.wv"));
  p.noiseOn = noise;
  p.noiseAtt = 20.0;
  p.noiseBw = 10e6;
}

void SetUpBarkerTrain() {
  ResetProject();
  g_Settings.Project.pepLevel = 0;
  PulseRecord& p = PulseTable[0];
  InitPulseRecord(&p);
  PulseCount = 1;
  p.name = "barker";
  p.onTime = 1e-6;
  p.offTime = 1e-6;
  p.modulation = kModBpsk;
  p.modParams.Set(0, "LIST", "Type", "0");
  p.modParams.Set(1, "DOUBLE", "Phase [deg]", "180.00");
  p.modParams.Set(2, "DOUBLE", "Transition [%]", "10.0");
  p.modParams.Set(3, "LIST", "Trans. Shape", "0");
  p.modParams.Set(4, "LIST", "Coding", "0");
  p.dataRows[0].kind = DSRC_PATTERN;
  p.dataRows[0].source = kBarker13Pattern;
  p.dataRows[0].bits = 13;
  SequenceRecord& s = SequenceTable[0];
  InitSequenceRecord(&s);
  SequenceCount = 1;
  s.name = "B4";
  s.clock = 100e6;
  s.waveFile.AssignExact(g_folder.File("bench4.wv"));
  s.entries[0].pulseId = static_cast<int32_t>(p.id);
  s.entries[0].repetitions = 10000;
}

void RunBuilds(benchmark::State& state) {
  int64_t samples = 0;
  std::vector<double> times;  // ms per build
  g_logLines = 0;
  for (auto _ : state) {
    const auto w0 = std::chrono::steady_clock::now();
    if (!BuildWaveform(0, 0, 1, -1, 0, 0.0)) {
      state.SkipWithError(("build failed: " + g_lastError).c_str());
      return;
    }
    samples += LastBuildSamples;
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count());
    // The file's flush to the disk runs on after the build (the user sees
    // "Done." before it ends): it is waited for outside the timing, so that
    // every build starts with the disk at rest, as a user's Generate does.
    state.PauseTiming();
    cz::FinishPendingFlushes(60000);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(samples);
  state.counters["samples"] = LastBuildSamples;
  // The median build: the machine's own pauses (a journal commit, blocks
  // freed on the disk) lengthen a few builds by several times.
  std::sort(times.begin(), times.end());
  if (!times.empty()) state.counters["median_ms"] = times[times.size() / 2];
  state.counters["log_lines"] =
      benchmark::Counter(static_cast<double>(g_logLines), benchmark::Counter::kAvgIterations);
}

void BM_B1_ChirpTrain(benchmark::State& state) {
  Prepare();
  SetUpChirpTrain(100e6, 0);
  RunBuilds(state);
}

void BM_B2_ChirpTrainNoise(benchmark::State& state) {
  Prepare();
  SetUpChirpTrain(100e6, 1);
  RunBuilds(state);
}

void BM_B3_ChirpTrain400To600MHz(benchmark::State& state) {
  Prepare();
  SetUpChirpTrain(400e6, 0);
  RunBuilds(state);
}

void BM_B4_BarkerTrainWithLog(benchmark::State& state) {
  Prepare();
  SetUpBarkerTrain();
  RunBuilds(state);
}

}  // namespace

BENCHMARK(BM_B1_ChirpTrain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_B2_ChirpTrainNoise)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_B3_ChirpTrain400To600MHz)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinWarmUpTime(0.1)
    ->MinTime(2.0);
BENCHMARK(BM_B4_BarkerTrainWithLog)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
