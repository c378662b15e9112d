// The waveform file's data formed while a build writes its temporary files
// (PreparedWave, see BuildInternal.h), and the final samples handed to the
// Sequence View's summary (ViewFeed).
#include <sys/mman.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/BuildInternal.h"
#include "engine/EngineHost.h"
#include "platform/core/Mapping.h"

namespace build_detail {

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// The CPU is queried once, on the first call, and the answer kept; __builtin_cpu_init has to run
// before __builtin_cpu_supports can be relied on.
bool HaveAvx2() {
  static const bool have = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
  return have;
}

// The first j >= from (in steps of 32, below count - 31) whose 32 bytes do
// not all hold `value` in the bits of mask.
__attribute__((target("avx2"))) int32_t SkipSame32(const unsigned char* bytes, int32_t from, int32_t count,
                                                    unsigned value, unsigned mask) {
  const __m256i m = _mm256_set1_epi8(static_cast<char>(mask));
  const __m256i v = _mm256_set1_epi8(static_cast<char>(value));
  int32_t j = from;
  // A block is skipped only when all 32 masked bytes equal value, which makes movemask all ones
  // (-1). The loop stops at the first block with a change, or when fewer than 32 bytes remain, and
  // the caller scans the rest byte by byte. Example: from 1, count 70 checks 1..32 and 33..64,
  // then returns 65.
  for (; j + 32 <= count; j += 32) {
    const __m256i w = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + j)), m);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(w, v)) != -1) break;
  }
  return j;
}
#endif

// The int16 buffer grows in steps of 2 MiB (the size of a huge page, which
// the buffer may use: fewer faults for the first build).
constexpr int64_t kGrowSamples = (int64_t{2} << 20) / 4;

}  // namespace

PreparedWave::~PreparedWave() {
  // Two int16 values per sample, so the mapping holds 4 bytes per sample of capacity.
  if (int16_ != nullptr) munmap(int16_, static_cast<size_t>(4 * capacity_));
}

bool PreparedWave::Reserve(int64_t samples) {
  if (samples <= capacity_) return true;
  if (samples > kPreparedSamplesMax) return false;
  // Rounds up to whole 2 MiB steps of 524288 samples. Example: 600000 samples gives a capacity of
  // 1048576. On failure the old buffer and capacity stay as they were.
  const int64_t capacity = (samples + kGrowSamples - 1) / kGrowSamples * kGrowSamples;
  void* p = cz::GrowMapping(int16_, static_cast<size_t>(4 * capacity_), static_cast<size_t>(4 * capacity));
  if (p == MAP_FAILED) return false;
  int16_ = static_cast<int16_t*>(p);
  capacity_ = capacity;
  return true;
}

void PreparedWave::Begin(int64_t planned, bool markers, bool samples) {
  taken_ = 0;
  sum_ = SquareSum{};
  changes_.Begin(0x0F);
  open_ = markers || samples;
  markersOn_ = markers;
  // Samples are taken only if room for the planned count can be had up front; markers need no
  // buffer.
  samplesOn_ = samples && Reserve(planned);
}

void PreparedWave::Close() { open_ = false; }

void PreparedWave::Stop() {
  // The int16 buffer is not unmapped here, so the next build can reuse it.
  open_ = markersOn_ = samplesOn_ = false;
  taken_ = 0;
  changes_.Begin(0x0F);
}

void PreparedWave::Add(const unsigned char* iq, const unsigned char* markers, int32_t count, double peak) {
  if (!open_ || count <= 0) return;
  // The change indices are int32, so past INT32_MAX samples neither kind can be kept. Once a kind
  // is off, it stays off until the next Begin.
  if (taken_ + count > INT32_MAX) markersOn_ = samplesOn_ = false;
  if (markersOn_) {
    changes_.Add(markers, count);
    if (changes_.overflowed()) markersOn_ = false;
  }
  if (samplesOn_) {
    if (!PeakAtFullScale(peak) || !Reserve(taken_ + count)) {
      samplesOn_ = false;
    } else {
      WaveLib_PairsToInt16(iq, int16_ + 2 * taken_, count);
      sum_.Add(iq, count);
    }
  }
  // taken_ counts every block, taken or not, so Sums, Samples and MarkerChanges can tell whether
  // the data covers the whole file.
  taken_ += count;
}

const SquareSum* PreparedWave::Sums(int64_t samples) const {
  return samplesOn_ && taken_ == samples ? &sum_ : nullptr;
}

const int16_t* PreparedWave::Samples(int64_t samples) const {
  return samplesOn_ && taken_ == samples ? int16_ : nullptr;
}

const std::vector<WaveMarkerChange>* PreparedWave::MarkerChanges(int64_t samples) const {
  // With samples of 0 there is no first change giving the starting value, so no list is handed
  // out.
  return markersOn_ && taken_ == samples && samples > 0 ? &changes_.changes() : nullptr;
}

// ---- MarkerChangeList ------------------------------------------------------------

void MarkerChangeList::Begin(unsigned mask) {
  changes_.clear();
  mask_ = mask;
  current_ = 0;
  fed_ = 0;
  overflow_ = false;
}

void MarkerChangeList::Note(int64_t index, unsigned value) {
  // current_ is still updated after an overflow, so later comparisons stay right even though
  // nothing more is stored.
  current_ = value;
  if (overflow_) return;
  if (static_cast<int64_t>(changes_.size()) >= kPreparedChangesMax || index > INT32_MAX) {
    overflow_ = true;
    changes_.clear();
    return;
  }
  changes_.push_back(WaveMarkerChange{static_cast<int32_t>(index), static_cast<uint8_t>(value)});
}

void MarkerChangeList::Add(const unsigned char* markers, int32_t count) {
  if (count <= 0) return;
  // Runs are skipped eight bytes at a time, as the writer's run lists do.
  const uint64_t lanes = 0x0101010101010101ull * (mask_ & 0xFFu);
  int32_t j = 0;
  // The very first byte is always noted at index 0, so the list starts with the initial value.
  if (fed_ == 0) {
    Note(0, markers[0] & mask_);
    j = 1;
  }
  while (j < count) {
    const uint64_t same = 0x0101010101010101ull * current_;
#if defined(__x86_64__) && defined(__GNUC__)
    if (HaveAvx2()) j = SkipSame32(markers, j, count, current_, mask_);
#endif
    while (j + 8 <= count) {
      uint64_t w;
      std::memcpy(&w, markers + j, 8);
      if ((w & lanes) != same) break;
      j += 8;
    }
    // After at most 8 single bytes (or the tail), the loop returns to the bulk skips with the
    // updated current_.
    const int32_t end = count - j < 8 ? count : j + 8;
    for (; j < end; ++j) {
      const unsigned v = markers[j] & mask_;
      if (v != current_) Note(fed_ + j, v);
    }
  }
  fed_ += count;
}

void MarkerChangeList::AddRun(unsigned byte, int64_t count) {
  if (count <= 0) return;
  const unsigned v = byte & mask_;
  // A run adds at most one change: at its start, if its value differs or nothing was fed yet.
  if (fed_ == 0 || v != current_) Note(fed_, v);
  fed_ += count;
}

PreparedWave& Prepared() {
  static PreparedWave prepared;
  return prepared;
}

void ViewFeed::Want(bool on) {
  Drop();
  wanted_ = on;
}

// A summary handed before (made or being made) is of samples that are gone.
void ViewFeed::FilesMadeAnew() {
  // Ends the host's summary even when no feed is active, because its earlier samples no longer
  // exist.
  active_ = false;
  EngineHost_ViewSamplesEnd(nullptr, -1);
}

void ViewFeed::Begin() {
  // A feed starts only when the build asked for one and the host installed its add hook.
  if (!wanted_ || GetEngineBuildHost().viewSamplesAdd == nullptr) return;
  active_ = true;
  EngineHost_ViewSamplesBegin();
}

void ViewFeed::Add(const void* iq, int32_t count) {
  if (active_) EngineHost_ViewSamplesAdd(iq, count);
}

void ViewFeed::AddEntries(const void* iq, int32_t count, double peak) {
  if (!active_) return;
  if (PeakAtFullScale(peak)) EngineHost_ViewSamplesAdd(iq, count);
  else Drop();
}

void ViewFeed::AddEntriesRun(const void* pair, int64_t count, double peak) {
  if (!active_ || count <= 0) return;
  if (!PeakAtFullScale(peak)) {
    Drop();
    return;
  }
  // A true answer means the host took the run whole.
  if (EngineHost_ViewSamplesAddRun(pair, count)) return;
  // A host without runs takes them as samples.
  constexpr int32_t kPairs = 4096;
  static unsigned char pairs[8 * kPairs];
  for (int32_t k = 0; k < kPairs; ++k) std::memcpy(pairs + 8 * k, pair, 8);
  // Sent in chunks from a block of 4096 copies of the pair. Example: 10000 copies go as 4096, 4096
  // and 1808.
  for (int64_t done = 0; done < count; done += kPairs)
    EngineHost_ViewSamplesAdd(pairs, static_cast<int32_t>(std::min<int64_t>(kPairs, count - done)));
}

void ViewFeed::End(FILE* file, int64_t samples) {
  if (!active_) return;
  // active_ is cleared first, so a second End or Drop does nothing.
  active_ = false;
  EngineHost_ViewSamplesEnd(file, samples);
}

void ViewFeed::Drop() { End(nullptr, -1); }

ViewFeed& Feed() {
  static ViewFeed feed;
  return feed;
}

}  // namespace build_detail
