// Three long commands of the window beside the work they stand for, in one
// program started offscreen (InitApplication, no plug-ins), each pair run in
// turns, three turns, and compared by their medians in the same minutes:
//
//   U: Upload on the Transfer page (path A, "load") of a 499 MB waveform to
//      an instrument that keeps up, beside the device layer's
//      VisaDev_UploadFile of the same file on a session of its own (limit
//      1.25). The instrument is a sink on 127.0.0.1 of this process's own:
//      it answers the queries a Kaldra answers and discards the block.
//   G: Generate on the Sequence Editor of 256,000 samples at 100 MHz from
//      128 entries of one 20 us pulse, beside Generate of the same samples
//      as one entry of 128 repetitions (limit 3).
//   V: the first show of the whole waveform on the Sequence View right
//      after a Generate of 10^8 samples, beside a warm read of its
//      temporary I/Q file (800 MB, read twice, the second timed; limit 2).
//   B: Generate on the Sequence Editor of 10^8 samples (a 100 us pulse,
//      10,000 repetitions), beside the engine's own build of the same
//      sequence without the view, BuildWaveform(seq, 0, 1, -1, 0, 0)
//      (limit 1.5), and Generate right after a Generate (button_again);
//      with CADENZA_BENCH_LARGE=1 also of 10^9 samples (ten such entries:
//      a 4 GB waveform file and its 8 GB temporary file).
//   C: the first show of the whole of that file of 10^8 samples opened
//      without the summary its build made (a cold open: the summary made
//      from the file), beside a warm read of the file (limit 2).
//
// Each case prints its medians, their ratio and its limit as counters.
// The files live in a folder of the benchmark's own ($TMPDIR, else /tmp).
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fileio/FileIOBufferedIO.h"
#include "viewsummary/ViewSummaryMaker.h"
#include "window/panels/PanelIds.h"
#include "window/panels/PulsePanelIds.h"
#include "model/PluginLoader.h"
#include "model/Records.h"
#include "model/Settings.h"
#include "shell/core/Startup.h"
#include "window/editors/SequenceTable.h"
#include "window/editors/SequenceView.h"
#include "engine/Tessera_GenerateWave.h"
#include "instrument/InstrumentTransfer.h"
#include "window/pages/TransferTab.h"
#include "instrument/VisaDev.h"
#include "window/toolkit/TestDriver.h"
#include "window/toolkit/UserInterface.h"
#include "tests/support/LargeFiles.h"
#include "window/panels/main/SequenceEditorPage.h"
#include "window/panels/main/TransferPage.h"
#include "window/panels/pulse/TimingPanel.h"

namespace {

constexpr int kTurns = 3;
constexpr int64_t kUploadSamples = 124800000;  // 499.2 MB of I/Q

// ---- an instrument that keeps up ------------------------------------------

// Answers every query of a message (commands joined by ';', the message
// ended by a line feed) in one reply, the answers joined by ';'; a
// definite-length block ("#<n><length><bytes>") is skipped as it arrives.
class ScpiSink {
 public:
  ~ScpiSink() {
    stop_ = true;
    if (listen_ >= 0) {
      shutdown(listen_, SHUT_RDWR);
      close(listen_);
    }
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread& t : sessions_) t.join();
  }
  bool Start() {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_, 4) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return false;
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] {
      for (;;) {
        const int fd = accept(listen_, nullptr, nullptr);
        if (fd < 0 || stop_) {
          if (fd >= 0) close(fd);
          return;
        }
        sessions_.emplace_back([this, fd] { Serve(fd); });
      }
    });
    return true;
  }
  std::string Resource() const { return "TCPIP0::127.0.0.1::" + std::to_string(port_) + "::SOCKET"; }

 private:
  static std::string Answer(std::string q) {
    while (!q.empty() && (q.front() == ' ' || q.front() == ':')) q.erase(q.begin());
    if (q.rfind("*IDN?", 0) == 0) return "Torvane,Kaldra,100001,1.0";
    if (q.rfind("*OPT?", 0) == 0) return "KLD-M64,KLD-M16,KLD-RFA30,KLD-RFB30";
    if (q.find("*OPC?") != std::string::npos) return "1";
    if (q.rfind("SYST:ERR?", 0) == 0) return "0,\"No error\"";
    if (q.rfind("MMEM:CAT?", 0) == 0) return "0,0";
    return "0";
  }
  void Serve(int fd) {
    std::vector<char> buffer(1 << 20);
    std::string message;
    int64_t skip = 0;  // block bytes still to come
    for (;;) {
      const ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
      if (got <= 0) break;
      for (ssize_t k = 0; k < got;) {
        if (skip > 0) {
          const int64_t n = std::min<int64_t>(skip, got - k);
          skip -= n;
          k += n;
          continue;
        }
        const char c = buffer[static_cast<size_t>(k++)];
        if (c == '\n') {
          Reply(fd, message);
          message.clear();
          continue;
        }
        message += c;
        // "#<n><n digits>": the length is complete once its digits are.
        const size_t hash = message.rfind('#');
        if (hash != std::string::npos && message.size() >= hash + 2 && message[hash + 1] >= '1' &&
            message[hash + 1] <= '9' && message.size() == hash + 2 + static_cast<size_t>(message[hash + 1] - '0')) {
          skip = std::stoll(message.substr(hash + 2));
          message += "<block>";
        }
      }
    }
    close(fd);
  }
  static void Reply(int fd, const std::string& message) {
    std::string reply;
    size_t at = 0;
    while (at <= message.size()) {
      size_t end = message.find(';', at);
      if (end == std::string::npos) end = message.size();
      const std::string part = message.substr(at, end - at);
      if (part.find('?') != std::string::npos) reply += (reply.empty() ? "" : ";") + Answer(part);
      at = end + 1;
    }
    if (reply.empty()) return;
    reply += '\n';
    if (send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) return;
  }
  int listen_ = -1;
  unsigned port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::vector<std::thread> sessions_;
};

// ---- the started program ---------------------------------------------------

struct Program {
  std::string dir, home;
  ScpiSink sink;
  bool ok = false;
  // The folder goes first: the program's tear-down ends the process.
  ~Program() {
    if (!dir.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
    if (ok) TearDownApplication();
  }
};

bool WriteText(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

// Started once with the sink selected; null when that failed.
Program* Started() {
  static std::unique_ptr<Program> p;
  static bool tried = false;
  if (tried) return p && p->ok ? p.get() : nullptr;
  tried = true;
  p = std::make_unique<Program>();
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/bench-long-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr || !p->sink.Start()) return nullptr;
  p->dir = pattern;
  p->home = p->dir + "/home";
  const std::string work = p->dir + "/work", plugins = p->dir + "/plugins";
  for (const std::string& d : {p->home, work, plugins}) mkdir(d.c_str(), 0755);
  const std::string resource = p->sink.Resource();
  if (!WriteText(work + "/settings.ini", "[General]\r\nHomePath = \"" + p->home + "/\"\r\n") ||
      !WriteText(p->home + "/settings.ini", "[INSTR]\r\nSelect = \"" + resource + "\"\r\n[DEV]\r\nDevice1 = \"" +
                                                resource + "\"\r\n[PRG]\r\nTempDir = \"" + p->home +
                                                "/Temp\"\r\nLastPrj = \"\"\r\nSavePrjOnExit = False\r\n") ||
      chdir(work.c_str()) != 0)
    return nullptr;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  InitUserInterface(0, nullptr);
  UiTest_Reset();
  // The run-time's own clock, as the program has it: the event loop runs
  // at its pace through the commands.
  UiTest_UseFakeClock(false);
  SetPluginFolder(plugins);
  SkipScreenTest = 1;
  StartupEcho = 0;
  SkipProjectLoad = 1;
  p->ok = InitApplication() == 1;
  return p->ok ? p.get() : nullptr;
}

int Bar() { return GetPanelMenuBar(PANEL_MAIN); }

std::string StatusText() {
  char text[1024] = "";
  GetCtrlVal(PANEL_MAIN, PANEL_MAIN_TXT_ERR, text, sizeof text);
  return text;
}

double Seconds(const std::function<void()>& run) {
  const auto t0 = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// Runs a and b in turns; counters with both medians (ms), their ratio b / a
// and the limit of that ratio.
void InTurns(benchmark::State& state, const char* a, const char* b, double limit,
             const std::function<double()>& runA, const std::function<double()>& runB) {
  std::vector<double> ta, tb;
  for (auto _ : state)
    for (int turn = 0; turn < kTurns; ++turn) {
      ta.push_back(runA());
      tb.push_back(runB());
    }
  const double ma = Median(ta), mb = Median(tb);
  state.counters[std::string(a) + "_ms"] = 1e3 * ma;
  state.counters[std::string(b) + "_ms"] = 1e3 * mb;
  state.counters["ratio"] = ma > 0.0 ? mb / ma : 0.0;
  state.counters["limit"] = limit;
}

// ---- U: Upload -----------------------------------------------------------

void BM_UploadPageBesideDeviceLayer(benchmark::State& state) {
  Program* p = Started();
  if (p == nullptr) {
    state.SkipWithError("the program did not start");
    return;
  }
  const std::string wave = p->dir + "/large.wv";
  if (!cz::test::WriteLargeWaveFile(wave, kUploadSamples)) {
    state.SkipWithError("the waveform file cannot be written");
    return;
  }
  g_Settings.BBModeA = 1;
  g_Settings.BBLinkFA = 0;
  g_Settings.RFSetFA = g_Settings.RFSetLA = 0;
  g_Settings.BBModeB = g_Settings.RFSetFB = g_Settings.RFSetLB = 0;
  g_Settings.RemoteFileA = "D:\\large.wv";
  RefreshTransferTab();
  UpdateLinkedRemoteFiles(wave.c_str(), "");
  bool failed = false;
  const auto device = [&] {
    return Seconds([&] {
      failed = failed || VisaDev_Open(0, g_Settings.Select.c_str()) != 1 ||
               VisaDev_UploadFile(0, wave.c_str(), "D:\\large.wv") != 1;
      VisaDev_Close(0);
    });
  };
  const auto page = [&] {
    return Seconds([&] {
      failed = failed || UiTest_ClickCtrl(TAB_INSTR, TAB_INSTR_CMD_UPLOAD) != 1 || StatusText() != "Transfer Complete.";
    });
  };
  InTurns(state, "device_layer", "page", 1.25, device, page);
  if (failed) state.SkipWithError("an upload failed");
  std::remove(wave.c_str());
  state.counters["MB"] = 4.0 * kUploadSamples / 1e6;
}
BENCHMARK(BM_UploadPageBesideDeviceLayer)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- G and V: Generate ---------------------------------------------------

// A new pulse of rise 1, on 10, fall 1 us and `blank` us off, and a new
// sequence of it written to `wave`; the sequence's index.
int PulseSequence(double blankUs, const std::string& wave) {
  UiTest_ChooseMenuItem(Bar(), MBAR_PULSE_PNEW);
  UiTest_EnterValue(P_TIM, P_TIM_NUM_ON, 10.0);
  UiTest_EnterValue(P_TIM, P_TIM_NUM_RISE, 1.0);
  UiTest_EnterValue(P_TIM, P_TIM_NUM_FALL, 1.0);
  UiTest_EnterValue(P_TIM, P_TIM_NUM_BLANK, blankUs);
  UiTest_ChooseMenuItem(Bar(), MBAR_PULSE_SNEW);
  UiTest_QueueFile(wave.c_str());
  UiTest_ClickCtrl(TAB_SEDIT, TAB_SEDIT_CMD_FSEL);
  return CurrentSequence;
}

// `entries` entries of the sequence's first pulse, `repetitions` each.
void Entries(int sequence, int entries, int repetitions) {
  SequenceRecord& seq = SequenceTable[sequence];
  seq.entries[0].repetitions = repetitions;
  for (int s = 1; s < entries; ++s) seq.entries[s] = seq.entries[0];
  RefreshSequenceEditor(sequence);
}

double Generate(int sequence, bool* failed) {
  RefreshSequenceEditor(sequence);
  const double t = Seconds([] { UiTest_ClickCtrl(TAB_SEDIT, TAB_SEDIT_CMD_GENERATE); });
  *failed = *failed || StatusText() != "Waveform Creation Finished Successfully.";
  return t;
}

void BM_Generate128EntriesBesideOneEntry(benchmark::State& state) {
  Program* p = Started();
  if (p == nullptr) {
    state.SkipWithError("the program did not start");
    return;
  }
  const int one = PulseSequence(8.0, p->dir + "/one.wv");
  Entries(one, 1, 128);
  const int many = PulseSequence(8.0, p->dir + "/many.wv");
  Entries(many, 128, 1);
  bool failed = false;
  InTurns(state, "one_entry", "entries128", 3.0, [&] { return Generate(one, &failed); },
          [&] { return Generate(many, &failed); });
  if (failed || LastBuildSamples != 256000) state.SkipWithError("a Generate failed");
}
BENCHMARK(BM_Generate128EntriesBesideOneEntry)->Unit(benchmark::kMillisecond)->Iterations(1);

// Every byte of the file read from the page cache in pieces of 512 KB.
double WarmRead(FILE* file) {
  std::vector<char> piece(1 << 19);
  const int fd = fileno(file);
  return Seconds([&] {
    for (off_t at = 0;;) {
      const ssize_t got = pread(fd, piece.data(), piece.size(), at);
      if (got <= 0) break;
      at += got;
    }
  });
}

void BM_FirstShowAfterGenerateBesideWarmRead(benchmark::State& state) {
  Program* p = Started();
  if (p == nullptr) {
    state.SkipWithError("the program did not start");
    return;
  }
  const int train = PulseSequence(88.0, p->dir + "/train.wv");
  Entries(train, 1, 10000);
  // Each turn: the waveform made anew, its whole shown at once (the
  // viewport set as the zoom leaves it), then its temporary file read
  // twice, the second read timed.
  bool failed = false;
  std::vector<double> show, read, generate;
  for (auto _ : state)
    for (int turn = 0; turn < kTurns; ++turn) {
      generate.push_back(Generate(train, &failed));
      const int64_t n = g_SequenceView.totalSamples;
      g_SequenceView.width = n;
      ViewNav_Position(&g_SequenceView, 0.0);
      show.push_back(Seconds([&] { failed = failed || DrawSequenceView() != 1 || g_SequenceView.lastSample != n - 1; }));
      WarmRead(TempIqFile);
      read.push_back(WarmRead(TempIqFile));
    }
  if (failed || LastBuildSamples != 100000000) state.SkipWithError("the Generate or the show failed");
  state.counters["first_show_ms"] = 1e3 * Median(show);
  state.counters["warm_read_ms"] = 1e3 * Median(read);
  state.counters["generate_ms"] = 1e3 * Median(generate);
  state.counters["ratio"] = Median(show) / std::max(Median(read), 1e-9);
  state.counters["limit"] = 2.0;
}
BENCHMARK(BM_FirstShowAfterGenerateBesideWarmRead)->Unit(benchmark::kMillisecond)->Iterations(1);

bool LargeWanted() {
  const char* on = std::getenv("CADENZA_BENCH_LARGE");
  return on != nullptr && std::strcmp(on, "1") == 0;
}

// B: the button's Generate beside the engine's own build of the same
// sequence (no view, no report), `entries` entries of 10,000 repetitions.
void GenerateBesideEngine(benchmark::State& state, int entries, const char* name) {
  Program* p = Started();
  if (p == nullptr) {
    state.SkipWithError("the program did not start");
    return;
  }
  const int train = PulseSequence(88.0, p->dir + "/" + name + ".wv");
  Entries(train, entries, 10000);
  bool failed = false;
  const auto engine = [&] {
    return Seconds([&] { failed = failed || BuildWaveform(train, 0, 1, -1, 0, 0.0) != 1; });
  };
  InTurns(state, "engine", "button", 1.5, engine, [&] { return Generate(train, &failed); });
  // The same Generate right after another: the temporary files it rewrites
  // are still in the page cache (the engine's build empties them, and this
  // machine's fresh memory costs the host's work on first touch).
  std::vector<double> again;
  for (int turn = 0; turn < kTurns; ++turn) {
    Generate(train, &failed);
    again.push_back(Generate(train, &failed));
  }
  state.counters["button_again_ms"] = 1e3 * Median(again);
  state.counters["ratio_again"] = state.counters["engine_ms"] > 0.0 ? 1e3 * Median(again) / state.counters["engine_ms"] : 0.0;
  if (failed || LastBuildSamples != 100000000LL * entries) state.SkipWithError("a build failed");
  std::remove((p->dir + "/" + name + ".wv").c_str());
  state.counters["samples"] = 1e8 * entries;
}
void BM_GenerateBesideEngineBuild1e8(benchmark::State& state) { GenerateBesideEngine(state, 1, "b8"); }
BENCHMARK(BM_GenerateBesideEngineBuild1e8)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GenerateBesideEngineBuild1e9(benchmark::State& state) {
  if (!LargeWanted()) {
    state.SkipWithError("CADENZA_BENCH_LARGE=1 runs it (a 4 GB waveform file, an 8 GB temporary file)");
    return;
  }
  GenerateBesideEngine(state, 10, "b9");
}
BENCHMARK(BM_GenerateBesideEngineBuild1e9)->Unit(benchmark::kMillisecond)->Iterations(1);

// C: the whole file shown by a view that holds no summary of it (the
// build's dropped, the file's time moved on so that it is another file to
// the view), beside a warm read of it; in turns.
void BM_ColdOpenBesideWarmRead(benchmark::State& state) {
  Program* p = Started();
  if (p == nullptr) {
    state.SkipWithError("the program did not start");
    return;
  }
  const int train = PulseSequence(88.0, p->dir + "/cold.wv");
  Entries(train, 1, 10000);
  bool failed = false;
  Generate(train, &failed);
  const int64_t n = g_SequenceView.totalSamples;
  const auto read = [&] {
    WarmRead(TempIqFile);
    return WarmRead(TempIqFile);
  };
  const auto cold = [&] {
    ViewSummaryMaker_End(nullptr, -1);
    const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    failed = failed || futimens(fileno(TempIqFile), times) != 0;
    g_SequenceView.width = n;
    ViewNav_Position(&g_SequenceView, 0.0);
    return Seconds([&] { failed = failed || DrawSequenceView() != 1 || g_SequenceView.lastSample != n - 1; });
  };
  InTurns(state, "warm_read", "cold_open", 2.0, read, cold);
  if (failed || n != 100000000) state.SkipWithError("the Generate or the show failed");
}
BENCHMARK(BM_ColdOpenBesideWarmRead)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
