// The reduction of samples to the Sequence View's display points: where the
// points of a viewport begin, and the points summed from the extents of
// their runs (viewsummary/ViewReduce.h).
#include <algorithm>
#include <cmath>

#include "window/editors/SequenceView.h"

namespace {

constexpr double kPiD = 3.14159265358979323846;

inline double Wrap(double step) { return ViewPhaseStep(step); }

}  // namespace

int32_t ViewPoints_Bounds(int64_t first, int64_t span, int64_t blockAlign, int64_t start[kViewPointSlots + 1]) {
  const int64_t n = std::min<int64_t>(span, kViewPointSlots);
  start[0] = first;
  start[n] = first + span;
  for (int64_t i = 1; i < n; ++i) {
    int64_t b = first + i * span / n;
    if (blockAlign > 1) b = (b + blockAlign / 2) / blockAlign * blockAlign;
    // Every point keeps at least one sample, whatever the alignment did.
    start[i] = std::clamp(b, start[i - 1] + 1, first + span - (n - i));
  }
  return static_cast<int32_t>(n);
}

void ViewPointSum_Add(ViewPointSum* sum, const ViewExtent& run, int64_t samples) {
  if (samples <= 0) return;
  if (sum->samples == 0) {
    sum->extent = run;
    sum->steps = run.stepSum + (sum->hasPrevious ? Wrap(static_cast<double>(run.firstPhase) - sum->previousPhase) : 0.0);
  } else {
    sum->steps += Wrap(static_cast<double>(run.firstPhase) - sum->extent.lastPhase) + run.stepSum;
    ViewExtent_Join(&sum->extent, run);
  }
  sum->samples += samples;
}

void ViewPointSum_Close(ViewPointSum* sum, ViewPicture* p, int index) {
  const ViewExtent& e = sum->extent;
  p->maxI[index] = e.hiI;
  p->minI[index] = e.loI;
  p->maxQ[index] = e.hiQ;
  p->minQ[index] = e.loQ;
  p->maxMag[index] = e.hiMag;
  p->minMag[index] = e.loMag;
  p->maxPhase[index] = e.hiPhase / kPiD;
  p->minPhase[index] = e.loPhase / kPiD;
  p->meanFreq[index] = sum->samples > 0 ? sum->steps / static_cast<double>(sum->samples) / kPiD : 0.0;
  sum->hasPrevious = sum->samples > 0 || sum->hasPrevious;
  if (sum->samples > 0) sum->previousPhase = e.lastPhase;
  sum->samples = 0;
  sum->steps = 0.0;
}
