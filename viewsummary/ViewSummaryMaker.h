// The Sequence View's summary of a waveform, made while a build writes it.
//
// The build hands the final samples of its temporary I/Q file in order
// (the program installs these functions as its build host's hooks,
// engine/EngineHost.h); they are cut into pieces of kViewPieceSamples,
// which ViewSummary_Threads threads summarise while the build goes on. At
// the build's end the summary is finished for the file as it is then
// (ViewFileId), and the view takes it on its first wide draw instead of
// reading the whole file again. A build that starts again from its first
// sample (its samples normalised after the entries, say) begins anew; one
// whose samples are not the file's drops what it handed.
//
// The functions run on the thread of the build and the view (the user
// interface's); the build waits only when the threads fall more than a
// few pieces behind (a few megabytes of samples in hand).
#pragma once

#include <cstdint>
#include <cstdio>

#include "viewsummary/ViewSummary.h"

// A new summary from sample 0; one begun or made before is dropped.
void ViewSummaryMaker_Begin();
// The next count samples (I, Q float32 pairs, 8 bytes each, any
// alignment); nothing without a Begin.
void ViewSummaryMaker_Add(const void* iq, int32_t count);
// The next count samples are the pair (I, Q, 8 bytes) over and over.
void ViewSummaryMaker_AddRun(const void* pair, int64_t count);
// The samples handed since Begin are all those of file, total of them:
// the summary is finished for it. A total other than the samples handed
// drops it; a null file or a total below 0 drops whatever the maker holds
// (the file it was made of is being made anew).
void ViewSummaryMaker_End(FILE* file, int64_t total);
// The fraction made of the summary of that file with `total` samples
// (1 when it is ready), -1 when the maker holds none for it.
double ViewSummaryMaker_Progress(const ViewFileId& file, int64_t total);
// That summary moved into *out once it is made: 1; 0 when tick (called
// on this thread at least every 10 ms with the fraction made) said stop,
// the making going on for a later call; -1 when the maker holds none for
// the file (or could not finish it: no memory).
int ViewSummaryMaker_Take(const ViewFileId& file, int64_t total, ViewSummary* out, ViewTick tick, void* context);
