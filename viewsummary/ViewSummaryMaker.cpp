// The summary of a build's samples, made on threads of its own as the build
// hands them.
#include "viewsummary/ViewSummaryMaker.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "viewsummary/ViewPieces.h"

namespace {

struct Maker {
  std::unique_ptr<ViewSummary> summary;
  std::unique_ptr<ViewPieceRun> run;
  std::unique_ptr<float[]> piece;  // the piece being filled
  std::vector<ViewSameRun> runs;   // its runs of one pair, not written into it
  int64_t fill = 0;                // its samples so far
  int64_t handed = 0;              // whole pieces handed to the run
  int64_t fed = 0;                 // samples since Begin
  bool feeding = false;            // between Begin and End
  bool ended = false;              // End accepted: the summary is for file
  ViewFileId file;
  int64_t total = 0;
  int buffers = 0;                 // pieces in hand at most

  ~Maker() { Drop(); }
  void Drop() {
    if (run) run->Stop();
    run.reset();
    summary.reset();
    piece.reset();
    runs.clear();
    feeding = ended = false;
  }
  // The full piece to the threads, a buffer for the next: false (all
  // dropped) when none is to be had (no memory, or a piece the threads
  // could not add): the view then makes the summary from the file when it
  // needs it.
  bool HandPiece() {
    run->Hand(handed++, fill, std::move(piece), std::move(runs));
    runs.clear();
    fill = 0;
    piece = run->TakeBuffer(buffers);
    if (piece) return true;
    Drop();
    return false;
  }
  bool Holds(const ViewFileId& id, int64_t samples) const {
    return ended && run && id == file && samples == total;
  }
};

Maker& TheMaker() {
  static Maker m;
  return m;
}

}  // namespace

void ViewSummaryMaker_Begin() {
  Maker& m = TheMaker();
  m.Drop();
  m.summary = std::make_unique<ViewSummary>();
  ViewSummary_Begin(m.summary.get());
  const int threads = ViewSummary_Threads();
  // Two pieces for each thread and two filling or waiting.
  m.buffers = 2 * threads + 2;
  m.run = std::make_unique<ViewPieceRun>(m.summary.get(), nullptr, threads);
  m.piece = m.run->TakeBuffer(m.buffers);
  m.fill = m.handed = m.fed = 0;
  m.runs.clear();
  m.feeding = m.piece != nullptr;
  if (!m.feeding) m.Drop();
}

void ViewSummaryMaker_Add(const void* iq, int32_t count) {
  Maker& m = TheMaker();
  if (!m.feeding || count <= 0) return;
  const auto* bytes = static_cast<const unsigned char*>(iq);
  m.fed += count;
  while (count > 0) {
    const int64_t n = std::min<int64_t>(count, kViewPieceSamples - m.fill);
    std::memcpy(m.piece.get() + 2 * m.fill, bytes, static_cast<size_t>(8 * n));
    m.fill += n;
    bytes += 8 * n;
    count -= static_cast<int32_t>(n);
    if (m.fill == kViewPieceSamples && !m.HandPiece()) return;
  }
}

void ViewSummaryMaker_AddRun(const void* pair, int64_t count) {
  Maker& m = TheMaker();
  if (!m.feeding || count <= 0) return;
  uint64_t bits;
  std::memcpy(&bits, pair, 8);
  m.fed += count;
  while (count > 0) {
    const int64_t n = std::min<int64_t>(count, kViewPieceSamples - m.fill);
    // Noted, not written: the worker writes what it reads of it.
    if (!m.runs.empty() && m.runs.back().at + m.runs.back().count == m.fill && m.runs.back().bits == bits)
      m.runs.back().count += n;
    else
      m.runs.push_back(ViewSameRun{m.fill, n, bits});
    m.fill += n;
    count -= n;
    if (m.fill == kViewPieceSamples && !m.HandPiece()) return;
  }
}

void ViewSummaryMaker_End(FILE* file, int64_t total) {
  Maker& m = TheMaker();
  if (file == nullptr || total < 0) {
    m.Drop();
    return;
  }
  if (!m.feeding) return;
  m.feeding = false;
  ViewFileId id;
  if (total == 0 || total != m.fed || !ViewFileId_Of(file, &id)) {
    m.Drop();
    return;
  }
  if (m.fill > 0) m.run->Hand(m.handed++, m.fill, std::move(m.piece), std::move(m.runs));
  m.runs.clear();
  m.piece.reset();
  m.ended = true;
  m.file = id;
  m.total = total;
  m.run->Close(&id);
}

double ViewSummaryMaker_Progress(const ViewFileId& file, int64_t total) {
  Maker& m = TheMaker();
  if (!m.Holds(file, total) || m.run->Failed()) return -1.0;
  if (m.run->Finished()) return 1.0;
  return static_cast<double>(m.run->Wait(0)) / static_cast<double>(total);
}

int ViewSummaryMaker_Take(const ViewFileId& file, int64_t total, ViewSummary* out, ViewTick tick, void* context) {
  Maker& m = TheMaker();
  if (!m.Holds(file, total)) return -1;
  for (;;) {
    if (m.run->Failed()) {
      m.Drop();
      return -1;
    }
    if (m.run->Finished()) {
      m.run->Stop();
      *out = std::move(*m.summary);
      m.Drop();
      return 1;
    }
    const int64_t done = m.run->Wait(10);
    if (tick != nullptr && tick(context, static_cast<double>(done) / static_cast<double>(total)) != 0) return 0;
  }
}
