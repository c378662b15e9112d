// The temporary files of a build that draws the Sequence View, written on
// threads of their own beside its store (TempFileTee, see BuildStore.h).
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "engine/BuildStore.h"
#include "engine/PulseKernels.h"
#include "engine/TempFiles.h"

namespace build_detail {

namespace {

// Pairs of one pattern buffer (256 KiB): a run goes to its file in pieces
// of it. At most kPatterns different pairs are kept for one build; runs of
// any other pair are copied.
constexpr int64_t kPatternPairs = int64_t{1} << 15;
constexpr size_t kPatterns = 32;

bool AllZero(const unsigned char* bytes, size_t n) {
  return n == 0 || (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, n - 1) == 0);
}

}  // namespace

TempFileTee& Tee() {
  static TempFileTee tee;
  return tee;
}

int TempFileTee::Begin(PulseSampleSink* next) {
  Cancel();
  next_ = next;
  peak_ = 1.0;
  patterns_.clear();
  if (TempIqFile == nullptr || TempMarkerFile == nullptr) return 0;
  const int iqFd = fileno(TempIqFile), markerFd = fileno(TempMarkerFile);
  if (lseek(iqFd, 0, SEEK_SET) != 0 || lseek(markerFd, 0, SEEK_SET) != 0) {
    NoteTempFileFailure(TempDirInUse(), std::strerror(errno));
    return 0;
  }
  // Both files are read again at once (the view): they stay in the page
  // cache as written.
  iq_.Start(iqFd, true, false);
  markers_.Start(markerFd, true, false);
  active_ = true;
  if (!iq_.Write("IQF", 3)) return Failed();
  return 1;
}

int TempFileTee::Failed() {
  int e = iq_.error();
  if (e == 0) e = markers_.error();
  Cancel();
  NoteTempFileFailure(TempDirInUse(), std::strerror(e != 0 ? e : EIO));
  return 0;
}

const unsigned char* TempFileTee::Pattern(const unsigned char pair[8]) {
  for (const Pattern_& p : patterns_)
    if (std::memcmp(p.pair, pair, 8) == 0) return p.bytes.get();
  if (patterns_.size() >= kPatterns) return nullptr;
  Pattern_ p;
  std::memcpy(p.pair, pair, 8);
  p.bytes.reset(new (std::nothrow) unsigned char[8 * kPatternPairs]);
  if (!p.bytes) return nullptr;
  for (int64_t k = 0; k < kPatternPairs; ++k) std::memcpy(p.bytes.get() + 8 * k, pair, 8);
  patterns_.push_back(std::move(p));
  return patterns_.back().bytes.get();
}

int TempFileTee::PutRun(const unsigned char pair[8], int64_t count) {
  const unsigned char* pattern = Pattern(pair);
  static unsigned char scratch[8 * 4096];
  if (pattern == nullptr) {
    for (int k = 0; k < 4096; ++k) std::memcpy(scratch + 8 * k, pair, 8);
  }
  const bool zero = AllZero(pair, 8);
  Feed().AddEntriesRun(pair, count, peak_);
  for (int64_t done = 0; done < count;) {
    const int64_t n = std::min(count - done, pattern != nullptr ? kPatternPairs : int64_t{4096});
    const unsigned char* from = pattern != nullptr ? pattern : scratch;
    const bool ok = zero ? iq_.Zeros(8 * n)
                         : pattern != nullptr ? iq_.Hand(from, static_cast<size_t>(8 * n))
                                              : iq_.Write(from, static_cast<size_t>(8 * n));
    if (!ok) return Failed();
    done += n;
  }
  return 1;
}

int TempFileTee::PutMarkers(const unsigned char* markers, int32_t count) {
  const bool ok = AllZero(markers, static_cast<size_t>(count)) ? markers_.Zeros(count)
                                                                : markers_.Write(markers, static_cast<size_t>(count));
  return ok ? 1 : Failed();
}

int TempFileTee::Samples(const unsigned char* iq, const unsigned char* markers, int32_t count, double peak) {
  if (next_ != nullptr && !next_->Samples(iq, markers, count, peak)) return 0;
  if (!active_ || count <= 0) return active_ ? 1 : 0;
  peak_ = peak;
  if (!iq_.Write(iq, 8 * static_cast<size_t>(count))) return Failed();
  if (!PutMarkers(markers, count)) return 0;
  Feed().AddEntries(iq, count, peak);
  return 1;
}

bool TempFileTee::TakeLevel(const PulseLevelBlock& block, const unsigned char* markers) {
  if (!active_ || (next_ != nullptr && !next_->TakeLevel(block, markers))) return false;
  peak_ = block.peak;
  PulseLevelBlock run = block;
  while (run.count > 0) {
    unsigned char pair[8];
    const int32_t same = PulseLevelRun(&run, pair);
    if (same > 0) {
      if (!PutRun(pair, same)) return false;
      continue;
    }
    // A block formed in place, in the room of the file's writer.
    size_t room = 0;
    unsigned char* at = iq_.Room(8 * kPulseBlockSamples, 1, &room);
    if (at == nullptr) {
      Failed();
      return false;
    }
    // With a phase that stays, one block: those behind it may be runs again.
    const int32_t most = run.step == 0.0 ? PulseBlockEnd(run.first, run.first + run.count, 0) - run.first
                                         : static_cast<int32_t>(room / 8);
    const int32_t formed = PulseLevelSamples(&run, at, most);
    Feed().AddEntries(at, formed, peak_);
    iq_.Advance(8 * static_cast<size_t>(formed));
  }
  // A failure here has been said and the tee cancelled; the caller then
  // forms the block and the next call fails.
  return PutMarkers(markers, block.count) != 0;
}

int TempFileTee::Constant(float i, float q, int32_t count) {
  if (next_ != nullptr && !next_->Constant(i, q, count)) return 0;
  if (!active_ || count <= 0) return active_ ? 1 : 0;
  unsigned char pair[8];
  std::memcpy(pair, &i, 4);
  std::memcpy(pair + 4, &q, 4);
  if (!PutRun(pair, count)) return 0;
  return markers_.Zeros(count) ? 1 : Failed();
}

int TempFileTee::Finish(int64_t samples) {
  if (!active_) return 0;
  active_ = false;
  const int iq = iq_.Finish(), markers = markers_.Finish();
  patterns_.clear();
  if (iq != 0 || markers != 0) {
    NoteTempFileFailure(TempDirInUse(), std::strerror(iq != 0 ? iq : markers));
    return 0;
  }
  return TrimTempSampleFiles(samples);
}

void TempFileTee::Cancel() {
  active_ = false;
  iq_.Cancel();
  markers_.Cancel();
  patterns_.clear();
}

// ---- AheadFile ----------------------------------------------------------------

namespace {

// The heads of the files written last: destination, samples, head bytes.
struct KnownHead {
  std::string path;
  int64_t samples;
  int64_t head;
};
std::vector<KnownHead>& KnownHeads() {
  static std::vector<KnownHead> heads;
  return heads;
}
constexpr size_t kKnownHeads = 64;

// Hands count int16 pairs to the file written ahead, fill(at, done, n)
// forming the n from the done-th on where the writer has room; a file that
// cannot take them is dropped (and written again the usual way).
template <class Fill>
void PutAhead(WaveFileWriter& writer, int32_t count, Fill fill) {
  for (int32_t done = 0; done < count;) {
    int32_t room = 0;
    int16_t* at = writer.Room(std::min(count - done, kWavePartRoomPairs), &room);
    if (at == nullptr) {
      writer.Abandon();
      return;
    }
    const int32_t n = std::min(count - done, room);
    fill(at, done, n);
    if (!writer.Appended(n)) {
      writer.Abandon();
      return;
    }
    done += n;
  }
}

}  // namespace

AheadFile& Ahead() {
  static AheadFile ahead;
  return ahead;
}

void AheadFile::NoteHead(const std::string& path, int64_t samples, int64_t head) {
  std::vector<KnownHead>& heads = KnownHeads();
  for (KnownHead& k : heads)
    if (k.path == path) {
      k.samples = samples;
      k.head = head;
      return;
    }
  if (heads.size() >= kKnownHeads) heads.erase(heads.begin());
  heads.push_back(KnownHead{path, samples, head});
}

int AheadFile::Begin(PulseSampleSink* next, const std::string& path, int64_t samples) {
  writer_.Abandon();
  next_ = next;
  path_ = path;
  samples_ = samples;
  if (samples <= 0 || samples > INT32_MAX) return 0;
  for (const KnownHead& k : KnownHeads())
    if (k.path == path && k.samples == samples)
      return writer_.BeginAhead(path.c_str(), static_cast<int32_t>(samples), k.head);
  return 0;
}

int AheadFile::Samples(const unsigned char* iq, const unsigned char* markers, int32_t count, double peak) {
  if (!next_->Samples(iq, markers, count, peak)) return 0;
  if (!writer_.ahead()) return 1;
  if (!PeakAtFullScale(peak)) {
    writer_.Abandon();
    return 1;
  }
  PutAhead(writer_, count, [iq](int16_t* at, int32_t done, int32_t n) {
    WaveLib_PairsToInt16(iq + 8 * static_cast<size_t>(done), at, n);
  });
  return 1;
}

bool AheadFile::TakeLevel(const PulseLevelBlock& block, const unsigned char* markers) {
  if (!next_->TakeLevel(block, markers)) return false;
  // A block the store takes converts to int16 zero for certain.
  if (writer_.ahead() && (!PeakAtFullScale(block.peak) || !writer_.AppendZeros(block.count))) writer_.Abandon();
  return true;
}

int AheadFile::Constant(float i, float q, int32_t count) {
  if (!next_->Constant(i, q, count)) return 0;
  if (!writer_.ahead()) return 1;
  const int16_t si = WaveLib_SampleToInt16(i), sq = WaveLib_SampleToInt16(q);
  if (si == 0 && sq == 0) {
    if (!writer_.AppendZeros(count)) writer_.Abandon();
    return 1;
  }
  PutAhead(writer_, count, [si, sq](int16_t* at, int32_t, int32_t n) {
    for (int32_t k = 0; k < n; ++k) at[2 * k] = si, at[2 * k + 1] = sq;
  });
  return 1;
}

int AheadFile::Finish(WaveDescriptor* d, FILE* tempMarkerFile) {
  bool again = true;
  if (!writer_.ahead()) return 0;
  const int done = writer_.FinishAhead(d, tempMarkerFile, &again);
  return done && !again ? 1 : 0;
}

}  // namespace build_detail
