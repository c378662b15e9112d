// Project file speed with the largest pulse a project may hold: a custom
// I/Q envelope of 1,000,000 points, saved and loaded. Loading must stay
// linear in the point count (target: under 2 s per load on one core).
// And the memory a large load leaves held: a file of 10,000 pulses (about
// 350 MB, of which the table keeps 256) loaded; the process's resident
// memory after the load is reported beside the one before and the peak.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pugixml.hpp>

#include "model/Log.h"
#include "model/ProjectFile.h"
#include "model/Records.h"
#include "platform/core/CLocale.h"

namespace {

void Quiet(const char*) {}

// One pulse with an n-point I/Q envelope; returns the project's path.
std::string PrepareProject(std::size_t n) {
  Log_SetLogSink(Quiet);
  ClearProject();
  PulseRecord& p = PulseTable[0];
  InitPulseRecord(&p);
  p.name = "envelope";
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> i(n), q(n);
  for (std::size_t k = 0; k < n; ++k) {
    i[k] = u(rng);
    q[k] = u(rng);
  }
  p.envelope.SetIq(std::move(i), std::move(q));
  p.customEnvelopeOn = 1;
  PulseCount = 1;
  char dir[] = "/tmp/cadenza-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return {};
  return std::string(dir) + "/envelope.prj";
}

void Cleanup(const std::string& path) {
  std::remove(path.c_str());
  std::remove((path + ".bak").c_str());
  std::remove(path.substr(0, path.rfind('/')).c_str());
  ClearProject();
  Log_SetLogSink(nullptr);
}

void BM_SaveEnvelopeProject(benchmark::State& state) {
  std::string path = PrepareProject(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(SaveProject(PulseTable, SequenceTable, path.c_str()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  Cleanup(path);
}
BENCHMARK(BM_SaveEnvelopeProject)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A load also writes the ".bak" copy, as it does in the program.
void BM_LoadEnvelopeProject(benchmark::State& state) {
  std::string path = PrepareProject(static_cast<std::size_t>(state.range(0)));
  SaveProject(PulseTable, SequenceTable, path.c_str());
  for (auto _ : state) {
    if (LoadProject(PulseTable, SequenceTable, path.c_str(), 0) != 1 || PulseTable[0].envelope.Count() != state.range(0))
      state.SkipWithError("load failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  Cleanup(path);
}
BENCHMARK(BM_LoadEnvelopeProject)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Resident memory of this process, MB (/proc/self/statm).
double ResidentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

// Peak resident memory of this process so far, MB (VmHWM).
double PeakMb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      double kb = 0;
      status >> kb;
      return kb / 1e3;
    }
  }
  return 0;
}

// 10,000 pulses, each with a 1,500-value envelope written as a program
// saves one: about 350 MB.
std::string WriteLargeProject() {
  char dir[] = "/tmp/cadenza-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return {};
  const std::string path = std::string(dir) + "/large.prj";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return {};
  std::fputs("<?xml version=\"1.0\"?>\r\n<TV_CZ_DB>\r\n<PROJECT/>\r\n<PULSE_DB>\r\n", f);
  for (int k = 1; k <= 10000; ++k) {
    std::fprintf(f, "<PULSE name=\"p%d\" id=\"%d\">\r\n<Env state=\"on\" count=\"1500\"", k, k);
    for (int v = 0; v < 1500; ++v) std::fprintf(f, " val%d=\"%12.11f\"", v, 0.5 + v * 1e-4);
    std::fputs("/>\r\n</PULSE>\r\n", f);
  }
  std::fputs("</PULSE_DB>\r\n<SEQUENCE_DB/>\r\n<MULTISEG_DB/>\r\n<RFLIST_DB/>\r\n<DATASRC_DB/>\r\n</TV_CZ_DB>\r\n", f);
  std::fclose(f);
  return path;
}

void BM_LoadLargeProjectMemory(benchmark::State& state) {
  Log_SetLogSink(Quiet);
  const std::string path = WriteLargeProject();
  if (path.empty()) {
    state.SkipWithError("cannot write the project");
    return;
  }
  const double before = ResidentMb();
  double after = 0;
  for (auto _ : state) {
    if (LoadProject(PulseTable, SequenceTable, path.c_str(), 0) != 1 || PulseCount != kMaxPulses)
      state.SkipWithError("load failed");
    after = ResidentMb();
  }
  state.counters["resident_before_MB"] = before;
  state.counters["resident_after_MB"] = after;
  state.counters["peak_MB"] = PeakMb();
  Cleanup(path);
}
BENCHMARK(BM_LoadLargeProjectMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// ------------------------------------------------ the largest project and its limits
//
// The largest project the tables hold as users fill them: 256 pulses with
// I/Q envelopes of 12,000 points (values of six decimals, as imported from
// text), 64 sequences of 128 entries, 100 RF lists of 10,000 points; about
// 200 MB on disk. Load and Save run beside what the same work costs at its
// limit: pugixml's own parse of the file with every attribute value read as
// a number (std::from_chars), and every value of the tables written with
// std::to_chars plus a durable write of the saved file's bytes (written
// beside the target, fdatasync, renamed over it, the folder flushed).
// scripts/bench-limits runs them in turns and gives the ratios.

namespace {

constexpr int kLargestEnvelopePoints = 12000;

double SixDecimals(double v) { return std::round(v * 1e6) / 1e6; }

void FillLargestProject() {
  Log_SetLogSink(Quiet);
  ClearProject();
  DataSourceCount = 0;
  for (int k = 0; k < kMaxPulses; ++k) {
    PulseRecord& p = PulseTable[k];
    InitPulseRecord(&p);
    p.name = cz::FormatC("pulse %03d", k).c_str();
    p.id = static_cast<uint32_t>(k + 1);
    p.riseTime = 1e-8 * (k % 7 + 1);
    p.fallTime = 2.5e-8;
    p.onTime = 1e-6 * (k + 1);
    p.offTime = 1.5e-5;
    std::vector<double> i(kLargestEnvelopePoints), q(kLargestEnvelopePoints);
    for (int n = 0; n < kLargestEnvelopePoints; ++n) {
      const double phase = 6.283185307179586 * (k + 1) * n / kLargestEnvelopePoints;
      i[static_cast<std::size_t>(n)] = SixDecimals(0.9 * std::cos(phase));
      q[static_cast<std::size_t>(n)] = SixDecimals(0.9 * std::sin(phase));
    }
    p.envelope.SetIq(std::move(i), std::move(q));
    p.customEnvelopeOn = 1;
  }
  PulseCount = kMaxPulses;
  for (int k = 0; k < kMaxSequences; ++k) {
    SequenceRecord& s = SequenceTable[k];
    InitSequenceRecord(&s);
    s.name = cz::FormatC("sequence %02d", k).c_str();
    s.id = static_cast<uint32_t>(k + 1);
    for (int e = 0; e < kMaxSequenceEntries; ++e) {
      SequenceEntry& entry = s.entries[e];
      if (e % 8 == 7) {
        entry.fillerType = 0;
        entry.fillerTime = 1e-5 * e;
        entry.markerMask = 0;
      } else {
        entry.pulseId = (k * 3 + e) % kMaxPulses + 1;
        entry.repetitions = e + 1;
      }
    }
  }
  SequenceCount = kMaxSequences;
  for (int k = 0; k < kMaxRfLists; ++k) {
    RfListRecord& r = RfListTable[k];
    InitRfListRecord(&r);
    r.name = cz::FormatC("list %02d", k).c_str();
    for (int n = 0; n < kMaxRfListPoints; ++n) r.points.Set(n, 0.5 + 0.0005 * n, -20.0 + 0.5 * (n % 40));
  }
  RfListCount = kMaxRfLists;
}

// The project's folder and file, made once per process and removed with
// the files beside it at its end.
struct LargestProject {
  std::string path;
  ~LargestProject() {
    if (path.empty()) return;
    for (const char* suffix : {"", ".bak", ".save", ".limit"}) std::remove((path + suffix).c_str());
    std::remove(path.substr(0, path.rfind('/')).c_str());
  }
};

const std::string& LargestProjectPath() {
  static LargestProject project;
  if (project.path.empty()) {
    char dir[] = "/tmp/cadenza-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) std::abort();
    project.path = std::string(dir) + "/largest.prj";
    FillLargestProject();
    if (SaveProject(PulseTable, SequenceTable, project.path.c_str()) != 1) std::abort();
  }
  return project.path;
}

long long FileBytes(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

void BM_LargestLoadLimit(benchmark::State& state) {
  const std::string& path = LargestProjectPath();
  long long numbers = 0;
  for (auto _ : state) {
    pugi::xml_document doc;
    if (!doc.load_file(path.c_str())) state.SkipWithError("parse failed");
    numbers = 0;
    double sum = 0;
    // Every attribute of every element, depth first, read as a number.
    for (pugi::xml_node n = doc.first_child(); n;) {
      for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        const char* t = a.value();
        double v = 0;
        std::from_chars(t, t + std::strlen(t), v);
        sum += v;
        ++numbers;
      }
      if (n.first_child()) {
        n = n.first_child();
        continue;
      }
      while (n && !n.next_sibling()) n = n.parent();
      if (n) n = n.next_sibling();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["file_MB"] = static_cast<double>(FileBytes(path)) / 1e6;
  state.counters["values"] = static_cast<double>(numbers);
}
BENCHMARK(BM_LargestLoadLimit)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A load from the menu: the tables replaced and the ".bak" copy written.
void BM_LargestLoad(benchmark::State& state) {
  const std::string& path = LargestProjectPath();
  for (auto _ : state)
    if (LoadProject(PulseTable, SequenceTable, path.c_str(), 0) != 1 || PulseCount != kMaxPulses ||
        RfListCount != kMaxRfLists || PulseTable[kMaxPulses - 1].envelope.Count() != kLargestEnvelopePoints)
      state.SkipWithError("load failed");
}
BENCHMARK(BM_LargestLoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every value of the tables written with std::to_chars (as the saved file
// holds them: pulse times, envelopes, sequence entries, RF points), then the
// saved file's bytes written durably beside the target and renamed over it.
void BM_LargestSaveLimit(benchmark::State& state) {
  const std::string& path = LargestProjectPath();
  const long long bytes = FileBytes(path);
  std::string text(static_cast<std::size_t>(bytes), 'x');
  std::string numbers;
  const std::string target = path + ".limit", temp = path + ".limit.tmp";
  const std::string folder = path.substr(0, path.rfind('/'));
  for (auto _ : state) {
    numbers.clear();
    numbers.reserve(static_cast<std::size_t>(bytes) / 2);
    char buf[64];
    const auto put = [&](auto v) { numbers.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr).push_back(' '); };
    for (int k = 0; k < PulseCount; ++k) {
      const PulseRecord& p = PulseTable[k];
      for (double v : {p.delay, p.riseTime, p.fallTime, p.onTime, p.offTime, p.prfValue}) put(v);
      for (double v : p.envelope.Values()) put(v);
      for (double v : p.envelope.QValues()) put(v);
    }
    for (int k = 0; k < SequenceCount; ++k)
      for (const SequenceEntry& e : SequenceTable[k].entries) {
        put(e.pulseId);
        put(e.repetitions);
        put(e.markerMask);
        put(e.fillerTime);
      }
    for (int k = 0; k < RfListCount; ++k)
      for (int n = 0, used = RfListTable[k].points.InUse(); n < used; ++n) {
        const RfListPoint pt = RfListTable[k].points.Get(n);
        put(pt.frequency);
        put(pt.level);
      }
    benchmark::DoNotOptimize(numbers.data());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    for (std::size_t at = 0; ok && at < text.size();) {
      const ssize_t n = ::write(fd, text.data() + at, std::min<std::size_t>(1u << 20, text.size() - at));
      ok = n > 0;
      at += ok ? static_cast<std::size_t>(n) : 0;
    }
    ok = ok && ::fdatasync(fd) == 0;
    if (fd >= 0) ::close(fd);
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = ok && dfd >= 0 && ::fsync(dfd) == 0;
    if (dfd >= 0) ::close(dfd);
    if (!ok) state.SkipWithError("write failed");
  }
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_LargestSaveLimit)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LargestSave(benchmark::State& state) {
  const std::string target = LargestProjectPath() + ".save";
  for (auto _ : state)
    if (SaveProject(PulseTable, SequenceTable, target.c_str()) != 1) state.SkipWithError("save failed");
  state.counters["file_MB"] = static_cast<double>(FileBytes(target)) / 1e6;
}
BENCHMARK(BM_LargestSave)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
