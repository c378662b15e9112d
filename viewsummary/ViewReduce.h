// The reduction of I/Q samples that the Sequence View draws from: the
// extremes of runs of samples (I, Q, magnitude, phase) with their phase
// steps, and the cells of the I/Q plane's density grid. Computation only,
// no window: the waveform's summary (ViewSummary.h) is made from it on
// threads of its own while a build writes the samples.
//
// Samples are float32 I, Q pairs as the temporary I/Q file holds them
// (full scale 1.0). A value that is not finite counts as 0, values beyond
// +-16 (16 times full scale) as +-16, so that whatever a damaged or
// foreign file holds, everything drawn from it is one finite waveform.
#pragma once

#include <cstdint>

inline constexpr int kViewDensityCells = 81;  // density grid, -1..+1 per axis
// Samples ViewExtent_Run takes at a time: a run of one sample repeated
// has the extent of this many of it, however long it is.
inline constexpr int64_t kViewReduceBatch = 256;

// Called between steps of long work with the fraction done; non-zero stops.
typedef int (*ViewTick)(void* context, double fraction);

// Extremes of a run of consecutive samples. Phases are radians in
// (-pi, pi]; the step from one sample to the next is the phase difference
// moved into [-pi, pi].
struct ViewExtent {
  float loI, hiI, loQ, hiQ, loMag, hiMag, loPhase, hiPhase;
  float firstPhase, lastPhase;  // of the run's first and last sample
  float stepSum;                // the steps between the run's samples
};
// The run's extent; count >= 1, iq holds I, Q pairs.
void ViewExtent_Run(const float* iq, int64_t count, ViewExtent* out);
// The extent of a run of zeros (every bit of every value 0), as
// ViewExtent_Run gives it.
ViewExtent ViewExtent_Zeros();
// The sample rule above on count values in place: every sample the view
// shows passes through it, so that the traces, the I/Q plane, the
// readouts and the spectrum show one and the same finite waveform.
void ViewSamples_Sane(float* values, int64_t count);
// The extent of a run followed directly by the run of b (the step between
// them is counted).
void ViewExtent_Join(ViewExtent* a, const ViewExtent& b);
// Phase of (i, q) in radians, (-pi, pi], within 6e-7 of atan2.
float ViewPhase(float q, float i);
// A phase difference (rad) moved into [-pi, pi].
double ViewPhaseStep(double step);
// Adds the samples to the density grid: cell row trunc(40 I + 40), column
// trunc(40 Q + 40), each limited to 0 .. 80.
void ViewDensity_Add(const float* iq, int64_t count, double grid[kViewDensityCells][kViewDensityCells]);
// The cell of one sample in that grid, row * 81 + column; of count samples
// into cells.
int ViewDensity_Cell(float i, float q);
void ViewDensity_Cells(const float* iq, int64_t count, int32_t* cells);
// 1 when every bit of the count pairs is 0 (a run of zero samples).
int ViewSamples_AllZero(const float* iq, int64_t count);
// 1 when every one of the count pairs holds the bits of the first (a run of
// one sample: an off level whose phase stays, a filler).
int ViewSamples_AllSame(const float* iq, int64_t count);
