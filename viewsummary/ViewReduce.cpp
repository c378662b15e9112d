// The reduction of samples for the Sequence View: the extremes of runs of
// samples (I, Q, magnitude, phase), their phase steps and the cells of the
// density grid of the I/Q plane.
#include "viewsummary/ViewReduce.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// GCC's function multi-versioning; clang 14 leaves the plain name of such a
// function undefined for the other units, so there one version is built,
// as under the thread sanitizer, whose instrumented version resolvers run
// before its run-time is set up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define VIEW_REDUCE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VIEW_REDUCE_CLONES
#endif

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr double kPiD = 3.14159265358979323846;
// Samples are limited to +-16 (16 times full scale) before they are
// reduced; a value that is not finite (no number, or infinite) counts as 0.
constexpr float kSampleBound = 16.0f;

// atan(a) = a P(a^2) on [0, 1]: a least-squares fit on Chebyshev nodes
// (numpy), error below 6e-7 rad in single precision.
constexpr float kAtan[] = {0.999999328f, -0.333263745f, 0.198798722f, -0.134804056f,
                           0.0837415566f, -0.0368986293f, 0.00782548295f};

// v - v is 0 for every finite v and no number for an infinite one or a
// value that is none.
inline float Sane(float v) {
  const float bounded = v < kSampleBound ? (v > -kSampleBound ? v : -kSampleBound) : kSampleBound;
  return v - v == 0.0f ? bounded : 0.0f;
}

// A phase difference moved into [-pi, pi].
inline double Wrap(double step) {
  if (step > kPiD) step -= 2.0 * kPiD;
  if (step < -kPiD) step += 2.0 * kPiD;
  return step;
}

inline int Cell(float v) {
  const float c = v < 0.0f ? 0.0f : v;
  return static_cast<int>(c < kViewDensityCells - 1 ? c : kViewDensityCells - 1);
}

inline int CellOf(float i, float q) {
  return Cell(40.0f * Sane(i) + 40.0f) * kViewDensityCells + Cell(40.0f * Sane(q) + 40.0f);
}

// Branch-free, so that the loops below run on vector registers.
inline float Phase(float q, float i) {
  const float ai = std::fabs(i), aq = std::fabs(q);
  const float hi = ai > aq ? ai : aq, lo = ai > aq ? aq : ai;
  const float a = hi > 0.0f ? lo / (hi > 0.0f ? hi : 1.0f) : 0.0f;
  const float s = a * a;
  float p = kAtan[6];
  for (int k = 5; k >= 0; --k) p = p * s + kAtan[k];
  float r = a * p;
  r = aq > ai ? 0.5f * kPi - r : r;
  r = i < 0.0f ? kPi - r : r;
  return q < 0.0f ? -r : r;
}

// Samples reduced at a time: their magnitudes and phases are made first,
// then the extremes and steps over them.
constexpr int64_t kBatch = kViewReduceBatch;

// The extremes of n values into *lo and *hi: eight lanes compared element
// by element (one vector register each), then across the lanes.
typedef float Lanes8 __attribute__((vector_size(32)));

inline void Extremes(const float* v, int64_t n, float* lo, float* hi) {
  constexpr int kLanes = 8;
  Lanes8 lv, hv;
  for (int j = 0; j < kLanes; ++j) {
    lv[j] = *lo;
    hv[j] = *hi;
  }
  int64_t k = 0;
  for (; k + kLanes <= n; k += kLanes) {
    Lanes8 x;
    std::memcpy(&x, v + k, sizeof x);
    lv = x < lv ? x : lv;
    hv = x > hv ? x : hv;
  }
  float l[kLanes], h[kLanes];
  std::memcpy(l, &lv, sizeof l);
  std::memcpy(h, &hv, sizeof h);
  for (; k < n; ++k) {
    l[0] = v[k] < l[0] ? v[k] : l[0];
    h[0] = v[k] > h[0] ? v[k] : h[0];
  }
  for (int j = 0; j < kLanes; ++j) {
    *lo = l[j] < *lo ? l[j] : *lo;
    *hi = h[j] > *hi ? h[j] : *hi;
  }
}

}  // namespace

float ViewPhase(float q, float i) { return Phase(q, i); }

double ViewPhaseStep(double step) { return Wrap(step); }

VIEW_REDUCE_CLONES void ViewSamples_Sane(float* values, int64_t count) {
  for (int64_t k = 0; k < count; ++k) values[k] = Sane(values[k]);
}

// Made twice, for processors with AVX2 (eight lanes, chosen when the
// program loads) and for any x86-64.
VIEW_REDUCE_CLONES void ViewExtent_Run(const float* iq, int64_t count, ViewExtent* out) {
  float loI = kSampleBound, hiI = -kSampleBound, loQ = kSampleBound, hiQ = -kSampleBound;
  float loMag = 2.0f * kSampleBound, hiMag = 0.0f, loPh = kPi, hiPh = -kPi;
  float previous = 0.0f, first = 0.0f;
  double steps = 0.0;
  float vi[kBatch], vq[kBatch], mag[kBatch], ph[kBatch];
  for (int64_t at = 0; at < count; at += kBatch) {
    const int64_t n = std::min(kBatch, count - at);
    const float* x = iq + 2 * at;
    // A batch of one pair over and over (a level whose phase stays): its
    // extremes are that sample's, and every step after its first is 0 (a
    // first step of -0 becomes +0 with the next, as the sum would make it).
    if (n > 1 && ViewSamples_AllSame(x, n)) {
      const float si = Sane(x[0]), sq = Sane(x[1]);
      const float m = std::sqrt(si * si + sq * sq);
      const float p = Phase(sq, si);
      Extremes(&si, 1, &loI, &hiI);
      Extremes(&sq, 1, &loQ, &hiQ);
      Extremes(&m, 1, &loMag, &hiMag);
      Extremes(&p, 1, &loPh, &hiPh);
      if (at == 0) first = previous = p;
      float sum = static_cast<float>(Wrap(static_cast<double>(p) - previous));
      if (sum == 0.0f) sum = 0.0f;
      steps += sum;
      previous = p;
      continue;
    }
    for (int64_t k = 0; k < n; ++k) {
      vi[k] = Sane(x[2 * k]);
      vq[k] = Sane(x[2 * k + 1]);
    }
    for (int64_t k = 0; k < n; ++k) {
      mag[k] = std::sqrt(vi[k] * vi[k] + vq[k] * vq[k]);
      ph[k] = Phase(vq[k], vi[k]);
    }
    Extremes(vi, n, &loI, &hiI);
    Extremes(vq, n, &loQ, &hiQ);
    Extremes(mag, n, &loMag, &hiMag);
    Extremes(ph, n, &loPh, &hiPh);
    if (at == 0) first = previous = ph[0];
    // The steps between the run's samples; summed in single precision over
    // a batch (256 steps of at most pi), in double across batches.
    float sum = static_cast<float>(Wrap(static_cast<double>(ph[0]) - previous));
    for (int64_t k = 1; k < n; ++k) {
      float step = ph[k] - ph[k - 1];
      step = step > kPi ? step - 2.0f * kPi : step;
      step = step < -kPi ? step + 2.0f * kPi : step;
      sum += step;
    }
    steps += sum;
    previous = ph[n - 1];
  }
  *out = ViewExtent{loI, hiI, loQ, hiQ, loMag, hiMag, loPh, hiPh, first, previous, static_cast<float>(steps)};
}

void ViewExtent_Join(ViewExtent* a, const ViewExtent& b) {
  a->stepSum = static_cast<float>(static_cast<double>(a->stepSum) + b.stepSum +
                                  Wrap(static_cast<double>(b.firstPhase) - a->lastPhase));
  a->loI = std::min(a->loI, b.loI);
  a->hiI = std::max(a->hiI, b.hiI);
  a->loQ = std::min(a->loQ, b.loQ);
  a->hiQ = std::max(a->hiQ, b.hiQ);
  a->loMag = std::min(a->loMag, b.loMag);
  a->hiMag = std::max(a->hiMag, b.hiMag);
  a->loPhase = std::min(a->loPhase, b.loPhase);
  a->hiPhase = std::max(a->hiPhase, b.hiPhase);
  a->lastPhase = b.lastPhase;
}

int ViewDensity_Cell(float i, float q) { return CellOf(i, q); }

VIEW_REDUCE_CLONES void ViewDensity_Cells(const float* iq, int64_t count, int32_t* cells) {
  for (int64_t k = 0; k < count; ++k) cells[k] = CellOf(iq[2 * k], iq[2 * k + 1]);
}

void ViewDensity_Add(const float* iq, int64_t count, double grid[kViewDensityCells][kViewDensityCells]) {
  double* cells = &grid[0][0];
  int32_t batch[kBatch];
  for (int64_t at = 0; at < count; at += kBatch) {
    const int64_t n = std::min(kBatch, count - at);
    ViewDensity_Cells(iq + 2 * at, n, batch);
    for (int64_t k = 0; k < n; ++k) cells[batch[k]] += 1.0;
  }
}

// Zero samples: I, Q, magnitude and phase 0 (Phase(0, 0) is 0), no steps.
ViewExtent ViewExtent_Zeros() { return ViewExtent{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}; }

VIEW_REDUCE_CLONES int ViewSamples_AllZero(const float* iq, int64_t count) {
  // The bits ORed in eight lanes; -0.0 and every other value leave a bit.
  uint32_t lanes[8] = {};
  const int64_t values = 2 * count;
  int64_t k = 0;
  for (; k + 8 <= values; k += 8)
    for (int j = 0; j < 8; ++j) {
      uint32_t bits;
      std::memcpy(&bits, iq + k + j, 4);
      lanes[j] |= bits;
    }
  uint32_t any = 0;
  for (; k < values; ++k) {
    uint32_t bits;
    std::memcpy(&bits, iq + k, 4);
    any |= bits;
  }
  for (uint32_t lane : lanes) any |= lane;
  return any == 0 ? 1 : 0;
}

VIEW_REDUCE_CLONES int ViewSamples_AllSame(const float* iq, int64_t count) {
  // Each pair's bits against the first's, the differences ORed in eight
  // lanes (four pairs a step).
  uint64_t first;
  std::memcpy(&first, iq, 8);
  uint64_t lanes[4] = {};
  int64_t k = 0;
  for (; k + 4 <= count; k += 4)
    for (int j = 0; j < 4; ++j) {
      uint64_t bits;
      std::memcpy(&bits, iq + 2 * (k + j), 8);
      lanes[j] |= bits ^ first;
    }
  uint64_t any = lanes[0] | lanes[1] | lanes[2] | lanes[3];
  for (; k < count; ++k) {
    uint64_t bits;
    std::memcpy(&bits, iq + 2 * k, 8);
    any |= bits ^ first;
  }
  return any == 0 ? 1 : 0;
}
