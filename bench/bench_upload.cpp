// A file upload over VXI-11 beside its limit: VisaDev_UploadFile of a
// 500 MB file to the simulated instrument (catalogue, block header, the
// file read and sent in the link's pieces, the error queue read once the
// instrument holds it), against the same block sent from memory in 64 KiB
// device_writes over the same link to the same simulator, then the same
// error-queue read. The simulator answers in this process on 127.0.0.1
// from threads of its own, with the maxRecvSize of 65,536 it announces by
// default. scripts/bench-limits runs them in turns and gives the ratio.
// Beside them the same upload over the raw socket, where nothing but the
// simulator itself (its message framing, the journal's checksum of the
// block, the stored copy) limits the rate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "model/Log.h"
#include "instrument/InstrumentTransfer.h"
#include "instrument/VisaDev.h"
#include "platform/core/CLocale.h"
#include "platform/visa/Visa.h"
#include "tools/cadenza-sim/SimInstrument.h"
#include "tools/cadenza-sim/SimServer.h"

namespace {

constexpr std::size_t kUploadBytes = 500u * 1000 * 1000;
constexpr std::uint32_t kLimitPiece = 64 * 1024;

// The simulated instrument, the open link and the file, made once per
// process and removed at its end.
struct Rig {
  std::unique_ptr<cz::sim::SimInstrument> instrument;
  std::unique_ptr<cz::sim::SimServer> server;
  std::string folder, file, bytes;
  int uploads = 0;
  bool ok = false;
  ~Rig() {
    VisaDev_CloseAll();
    if (!file.empty()) std::remove(file.c_str());
    if (!folder.empty()) ::rmdir(folder.c_str());
  }
};

Rig& TheRig() {
  static Rig rig;
  if (rig.instrument) return rig;
  Log_SetLogSink([](const char*) {});
  Log_SetStatusSink([](const char*) {});
  rig.instrument = std::make_unique<cz::sim::SimInstrument>(cz::sim::SimConfig{});
  rig.server = std::make_unique<cz::sim::SimServer>(*rig.instrument);
  cz::sim::SimServerOptions options;
  options.vxi11 = true;
  std::string why;
  if (!rig.server->Start(options, &why)) return rig;
  Visa_SetVxi11CorePort(rig.server->Vxi11Port());
  char dir[] = "/tmp/cadenza-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return rig;
  rig.folder = dir;
  rig.file = rig.folder + "/upload.wv";
  rig.bytes.resize(kUploadBytes);
  for (std::size_t k = 0; k < rig.bytes.size(); ++k) rig.bytes[k] = static_cast<char>((k * 2654435761u) >> 13);
  std::FILE* f = std::fopen(rig.file.c_str(), "wb");
  if (f == nullptr) return rig;
  const bool written = std::fwrite(rig.bytes.data(), 1, rig.bytes.size(), f) == rig.bytes.size();
  if (std::fclose(f) != 0 || !written) return rig;
  char error[256];
  VisaDev_Init(error, sizeof error);
  rig.ok = VisaDev_Open(0, "TCPIP0::127.0.0.1::inst0::INSTR") == 1 &&
           VisaDev_Open(1, cz::FormatC("TCPIP0::127.0.0.1::%u::SOCKET", unsigned(rig.server->SocketPort())).c_str()) == 1;
  return rig;
}

// The instrument's copy goes, outside the timing, so that the next upload
// finds no file to ask about and the memory is not held twice.
void DropInstrumentFile(const std::string& target, int id = 0) {
  VisaDev_Write(id, ("MMEM:DEL '" + target + "'; *OPC?").c_str());
}

void BM_Vxi11UploadLimit(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.ok) {
    state.SkipWithError("the simulated instrument cannot be opened");
    return;
  }
  std::int32_t session = VISA_NULL;
  VisaDev_GetSession(0, &session);
  for (auto _ : state) {
    const std::string target = cz::FormatC("D:\\limit%d.wv", rig.uploads++);
    const std::string header = ":MMEM:DATA '" + target + "',#9" + std::to_string(kUploadBytes);
    Visa_SetAttribute(session, VISA_ATTR_SEND_END_EN, 0);
    bool ok = Visa_Write(session, header.data(), static_cast<std::uint32_t>(header.size()), nullptr) == VISA_SUCCESS;
    for (std::size_t at = 0; ok && at < rig.bytes.size(); at += kLimitPiece) {
      const std::size_t n = std::min<std::size_t>(kLimitPiece, rig.bytes.size() - at);
      if (at + n == rig.bytes.size()) Visa_SetAttribute(session, VISA_ATTR_SEND_END_EN, 1);
      ok = Visa_Write(session, rig.bytes.data() + at, static_cast<std::uint32_t>(n), nullptr) == VISA_SUCCESS;
    }
    Visa_SetAttribute(session, VISA_ATTR_SEND_END_EN, 1);
    ok = ok && VisaDev_CheckError(0) == 1;
    if (!ok) state.SkipWithError("the block did not arrive");
    state.PauseTiming();
    DropInstrumentFile(target);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kUploadBytes));
}
BENCHMARK(BM_Vxi11UploadLimit)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Vxi11Upload(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.ok) {
    state.SkipWithError("the simulated instrument cannot be opened");
    return;
  }
  for (auto _ : state) {
    const std::string target = cz::FormatC("D:\\upload%d.wv", rig.uploads++);
    if (VisaDev_UploadFile(0, rig.file.c_str(), target.c_str()) != 1) state.SkipWithError("the upload failed");
    state.PauseTiming();
    DropInstrumentFile(target);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kUploadBytes));
}
BENCHMARK(BM_Vxi11Upload)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SocketUpload(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.ok) {
    state.SkipWithError("the simulated instrument cannot be opened");
    return;
  }
  for (auto _ : state) {
    const std::string target = cz::FormatC("D:\\socket%d.wv", rig.uploads++);
    if (VisaDev_UploadFile(1, rig.file.c_str(), target.c_str()) != 1) state.SkipWithError("the upload failed");
    state.PauseTiming();
    DropInstrumentFile(target, 1);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kUploadBytes));
}
BENCHMARK(BM_SocketUpload)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
