// The samples of a build made again, straight into the waveform file
// (SampleStream, see BuildStore.h).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/BuildStore.h"
#include "engine/Tessera_GenerateWave.h"

namespace build_detail {

namespace {

// Pairs asked of the writer at most at once (a quarter of its block).
constexpr int32_t kStreamPairs = 1 << 16;

}  // namespace

// Hands out a slice of the writer's block for count pairs. When the slice would run past the room,
// the pairs formed so far are committed with Appended and a new room of at least count is asked
// for. After any failure it returns null from then on.
int16_t* SampleStream::Room(int32_t count) {
  if (failed_) return nullptr;
  if (fill_ + count > space_) {
    if (fill_ > 0 && !out_.Appended(fill_)) failed_ = true;
    fill_ = space_ = 0;
    room_ = failed_ ? nullptr : out_.Room(count, &space_);
    if (room_ == nullptr) {
      failed_ = true;
      return nullptr;
    }
  }
  // Each pair is two int16 values, so the slice starts 2 * fill_ values in.
  int16_t* at = room_ + 2 * static_cast<size_t>(fill_);
  fill_ += count;
  return at;
}

int SampleStream::Samples(const unsigned char* iq, const unsigned char* markers, int32_t count, double peak) {
  // Converted in pieces of at most kStreamPairs, so that each piece fits one room.
  for (int32_t done = 0; done < count;) {
    const int32_t n = std::min(count - done, kStreamPairs);
    int16_t* to = Room(n);
    if (to == nullptr) return 0;
    WaveLib_PairsToInt16(iq + 8 * static_cast<size_t>(done), to, n);
    done += n;
  }
  // The sums take the samples only while the peak is at full scale.
  if (PeakAtFullScale(peak)) sum_.Add(iq, count);
  markers_.Add(markers, count);
  samples_ += count;
  return 1;
}

bool SampleStream::TakeLevel(const PulseLevelBlock& block, const unsigned char* markers) {
  // Declining here, before anything is written or counted, leaves the caller to form the block
  // itself.
  if (!LevelBlockIsZero(block)) return false;
  double lo = 0.0, hi = 0.0;
  LevelSquares(std::fabs(block.level), 1.0, &lo, &hi);
  if (PeakAtFullScale(block.peak) && !sum_.AddBounded(block.count, lo, hi)) return false;
  // Zeros, never formed: the pairs formed before them go first.
  if (!failed_ && fill_ > 0 && !out_.Appended(fill_)) failed_ = true;
  fill_ = space_ = 0;
  if (!failed_ && !out_.AppendZeros(block.count)) failed_ = true;  // logged by the writer
  markers_.Add(markers, block.count);
  samples_ += block.count;
  return true;
}

int SampleStream::Constant(float i, float q, int32_t count) {
  const int16_t vi = WaveLib_SampleToInt16(i), vq = WaveLib_SampleToInt16(q);
  for (int32_t done = 0; done < count;) {
    const int32_t n = std::min(count - done, kStreamPairs);
    int16_t* to = Room(n);
    if (to == nullptr) return 0;
    for (int32_t k = 0; k < n; ++k) to[2 * k] = vi, to[2 * k + 1] = vq;
    done += n;
  }
  sum_.AddConstant(i, q, count);
  // A filler's samples carry marker byte 0.
  markers_.AddRun(0, count);
  samples_ += count;
  return 1;
}

int SampleStream::Finish(const SampleStore& first) {
  if (!failed_ && fill_ > 0 && !out_.Appended(fill_)) failed_ = true;
  fill_ = 0;
  if (failed_) return 0;  // the writer logged why
  const SquareSum& a = sum_;
  const SquareSum& b = first.sums();
  const std::vector<WaveMarkerChange>& x = markers_.changes();
  const std::vector<WaveMarkerChange>& y = first.markers().changes();
  // Any difference in the count, the sums or the marker changes (index and byte, one by one) logs
  // kErrEntrySlots and returns 0.
  bool same = samples_ == first.samples() && a.Total() == b.Total() && a.Peak() == b.Peak() && a.Silent() == b.Silent() &&
              x.size() == y.size();
  for (size_t k = 0; same && k < x.size(); ++k) same = x[k].index == y[k].index && x[k].byte == y[k].byte;
  if (!same) LogInternalError(kErrEntrySlots);
  return same ? 1 : 0;
}

}  // namespace build_detail
