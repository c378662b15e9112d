// The summary of a temporary I/Q file for the Sequence View: made piece by
// piece (level 0 and the finest density grids, in file order), the coarser
// levels joined from them at the end.
#include "viewsummary/ViewSummary.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <thread>

#include "viewsummary/ViewPieces.h"

namespace {

constexpr int kTagBytes = 3;
constexpr int kSampleBytes = 8;

int64_t Blocks(int64_t samples, int64_t block) { return (samples + block - 1) / block; }

template <typename T>
void SizeLevels(std::vector<std::vector<T>>* levels, int64_t count, int64_t fanOut, int64_t width) {
  levels->emplace_back(static_cast<size_t>(count * width));
  while (count > 1) {
    count = Blocks(count, fanOut);
    levels->emplace_back(static_cast<size_t>(count * width));
  }
}

// The coarser levels of both pyramids from the finest.
void JoinLevels(ViewSummary* s) {
  for (size_t k = 1; k < s->levels.size(); ++k) {
    const std::vector<ViewExtent>& below = s->levels[k - 1];
    std::vector<ViewExtent>& level = s->levels[k];
    for (size_t j = 0; j < level.size(); ++j) {
      const size_t from = j * kSummaryFanOut, to = std::min(below.size(), from + kSummaryFanOut);
      level[j] = below[from];
      for (size_t c = from + 1; c < to; ++c) ViewExtent_Join(&level[j], below[c]);
    }
  }
  for (size_t k = 1; k < s->density.size(); ++k) {
    const std::vector<uint32_t>& below = s->density[k - 1];
    std::vector<uint32_t>& level = s->density[k];
    const size_t grids = below.size() / kDensityGridCells;
    for (size_t g = 0; g < grids; ++g) {
      const uint32_t* from = &below[g * kDensityGridCells];
      uint32_t* to = &level[g / kDensityFanOut * kDensityGridCells];
      // Saturating: a coarse grid of more than 2^32 samples in one cell
      // keeps the largest count (the plot is relative to it).
      for (int c = 0; c < kDensityGridCells; ++c) to[c] = to[c] > UINT32_MAX - from[c] ? UINT32_MAX : to[c] + from[c];
    }
  }
}

// The cell of a zero sample: row 40, column 40 (ViewDensity_Cell).
constexpr int kZeroCell = 40 * kViewDensityCells + 40;

// Room in level 0, the finest density grids and the piece lists for
// samples up to `end` (a summary begun without its total grows).
void Grow(ViewSummary* s, int64_t end) {
  const size_t extents = static_cast<size_t>(Blocks(end, kSummaryBlock));
  const size_t grids = static_cast<size_t>(Blocks(end, kDensityBlock)) * kDensityGridCells;
  const size_t starts = static_cast<size_t>(Blocks(end, kViewPieceSamples)) + 1;
  if (s->levels[0].size() < extents) s->levels[0].resize(std::max(extents, 2 * s->levels[0].size()));
  if (s->density[0].size() < grids) s->density[0].resize(std::max(grids, 2 * s->density[0].size()));
  if (s->listStart.size() < starts) s->listStart.resize(std::max(starts, 2 * s->listStart.size()));
}

// The coarsest block of a pyramid that starts at p and ends (at the latest
// at the file's end) no later than b: its level.
size_t LevelAt(size_t levels, int64_t block, int64_t fanOut, int64_t p, int64_t b, int64_t total) {
  size_t k = 0;
  for (int64_t size = block * fanOut; k + 1 < levels && p % size == 0 && std::min(p + size, total) <= b;
       size *= fanOut)
    ++k;
  return k;
}

}  // namespace

int ViewFileId_Of(FILE* file, ViewFileId* id) {
  struct stat st;
  if (file == nullptr || fstat(fileno(file), &st) != 0) return 0;
  id->device = st.st_dev;
  id->inode = st.st_ino;
  id->size = st.st_size;
  id->modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return 1;
}

int ViewSummary_Start(ViewSummary* s, const ViewFileId& file, int64_t total) {
  *s = ViewSummary{};
  if (total <= 0) return 0;
  try {
    SizeLevels(&s->levels, Blocks(total, kSummaryBlock), kSummaryFanOut, 1);
    SizeLevels(&s->density, Blocks(total, kDensityBlock), kDensityFanOut, kDensityGridCells);
    s->listStart.assign(static_cast<size_t>(Blocks(total, kViewPieceSamples) + 1), 0);
  } catch (const std::bad_alloc&) {
    *s = ViewSummary{};
    return 0;
  }
  s->file = file;
  s->total = total;
  return 1;
}

int ViewFile_Read(FILE* file, int64_t first, int64_t count, float* dest) {
  if (file == nullptr || first < 0 || count < 0) return 0;
  const int fd = fileno(file);
  auto* bytes = reinterpret_cast<unsigned char*>(dest);
  size_t left = static_cast<size_t>(count) * kSampleBytes;
  off_t at = static_cast<off_t>(kTagBytes + kSampleBytes * first);
  while (left > 0) {
    const ssize_t got = pread(fd, bytes, left, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return 0;
    bytes += got;
    left -= static_cast<size_t>(got);
    at += got;
  }
  return 1;
}

namespace {

// The whole blocks of count samples that lie inside the run: [*first,
// *last) in blocks; empty when none does.
void RunBlocks(const ViewSameRun& r, int64_t count, int64_t* first, int64_t* last) {
  const int64_t end = std::min(r.at + r.count, count);
  *first = (r.at + kSummaryBlock - 1) / kSummaryBlock;
  *last = end / kSummaryBlock;
  if (*last < *first) *last = *first;
}

}  // namespace

namespace {

// ViewSamples_AllSame over bytes of any alignment.
bool AllSameBytes(const unsigned char* bytes, int64_t count) {
  uint64_t first;
  std::memcpy(&first, bytes, 8);
  uint64_t lanes[4] = {};
  int64_t k = 0;
  for (; k + 4 <= count; k += 4)
    for (int j = 0; j < 4; ++j) {
      uint64_t v;
      std::memcpy(&v, bytes + 8 * (k + j), 8);
      lanes[j] |= v ^ first;
    }
  uint64_t any = lanes[0] | lanes[1] | lanes[2] | lanes[3];
  for (; k < count; ++k) {
    uint64_t v;
    std::memcpy(&v, bytes + 8 * k, 8);
    any |= v ^ first;
  }
  return any == 0;
}

}  // namespace

void ViewPiece_FillRunEdges(float* iq, int64_t count, const std::vector<ViewSameRun>& runs) {
  for (const ViewSameRun& r : runs) {
    int64_t first = 0, last = 0;
    RunBlocks(r, count, &first, &last);
    const int64_t end = std::min(r.at + r.count, count);
    const int64_t holeFrom = first * kSummaryBlock, holeTo = last * kSummaryBlock;
    auto* pairs = reinterpret_cast<uint64_t*>(iq);
    if (holeTo > holeFrom) {
      std::fill(pairs + r.at, pairs + holeFrom, r.bits);
      std::fill(pairs + holeTo, pairs + end, r.bits);
    } else {
      std::fill(pairs + r.at, pairs + end, r.bits);
    }
  }
}

void ViewPiece_Summarise(const float* iq, int64_t n, ViewPieceSummary* out, const std::vector<ViewSameRun>* runs) {
  ViewPiece_SummariseBytes(reinterpret_cast<const unsigned char*>(iq), n, out, runs);
}

void ViewPiece_SummariseBytes(const unsigned char* bytes, int64_t n, ViewPieceSummary* out,
                              const std::vector<ViewSameRun>* runs) {
  // Samples where they lie need not be aligned as floats (a file mapped
  // as it is: they start behind its 3-byte tag); a block that is reduced
  // sample by sample is copied to aligned memory first.
  const bool aligned = reinterpret_cast<uintptr_t>(bytes) % alignof(float) == 0;
  alignas(32) float copy[2 * kSummaryBlock];
  out->extents.resize(static_cast<size_t>(Blocks(n, kSummaryBlock)));
  out->cells.clear();
  uint32_t counts[kDensityGridCells] = {};
  uint16_t touched[kDensityGridCells];
  int touchedCount = 0;
  int32_t cells[kSummaryBlock];
  // The last block of one pair met, with its extent and cell.
  struct {
    uint64_t bits = 0;
    ViewExtent extent;
    int cell = 0;
    bool valid = false;
  } same;
  // A whole block of one pair: the extent of its first kViewReduceBatch
  // samples (ViewExtent_Run takes that many at a time, each batch alike)
  // and one cell; pairs holds at least those samples, or is null when the
  // block lies in a run of bits.
  const auto sameBlock = [&](uint64_t bits, const float* pairs, ViewExtent* extent) {
    if (!same.valid || same.bits != bits) {
      float batch[2 * kViewReduceBatch];
      if (pairs == nullptr) {
        std::fill(reinterpret_cast<uint64_t*>(batch), reinterpret_cast<uint64_t*>(batch) + kViewReduceBatch, bits);
        pairs = batch;
      }
      same.bits = bits;
      ViewExtent_Run(pairs, kViewReduceBatch, &same.extent);
      same.cell = ViewDensity_Cell(pairs[0], pairs[1]);
      same.valid = true;
    }
    *extent = same.extent;
    if (counts[same.cell] == 0) touched[touchedCount++] = static_cast<uint16_t>(same.cell);
    counts[same.cell] += static_cast<uint32_t>(kSummaryBlock);
  };
  const auto zeroBlock = [&](int64_t m, ViewExtent* extent) {
    *extent = ViewExtent_Zeros();
    if (counts[kZeroCell] == 0) touched[touchedCount++] = static_cast<uint16_t>(kZeroCell);
    counts[kZeroCell] += static_cast<uint32_t>(m);
  };
  size_t run = 0;
  ViewExtent* extent = out->extents.data();
  for (int64_t at = 0, b = 0; at < n; at += kSummaryBlock, ++extent, ++b) {
    const int64_t m = std::min(kSummaryBlock, n - at);
    const unsigned char* blockBytes = bytes + 8 * at;
    // A whole block inside a run: its samples are that run's pair.
    if (runs != nullptr) {
      int64_t first = 0, last = 0;
      while (run < runs->size()) {
        RunBlocks((*runs)[run], n, &first, &last);
        if (last > b || (*runs)[run].at >= at + m) break;
        ++run;
      }
      if (run < runs->size() && first <= b && b < last) {
        const uint64_t bits = (*runs)[run].bits;
        if (bits == 0) zeroBlock(m, extent);
        else sameBlock(bits, nullptr, extent);
        continue;
      }
    }
    // A pulse train is mostly zeros between its pulses, or an off level
    // whose phase stays (one pair over and over): such a block is one cell
    // and the extent of its first samples, as all of them would give it.
    if (AllSameBytes(blockBytes, m)) {
      uint64_t bits;
      std::memcpy(&bits, blockBytes, 8);
      if (bits == 0) {
        zeroBlock(m, extent);
        continue;
      }
      if (m == kSummaryBlock) {
        sameBlock(bits, aligned ? reinterpret_cast<const float*>(blockBytes) : nullptr, extent);
        continue;
      }
    }
    const float* block = reinterpret_cast<const float*>(blockBytes);
    if (!aligned) {
      std::memcpy(copy, blockBytes, 8 * static_cast<size_t>(m));
      block = copy;
    }
    ViewExtent_Run(block, m, extent);
    ViewDensity_Cells(block, m, cells);
    for (int64_t k = 0; k < m; ++k)
      if (counts[cells[k]]++ == 0) touched[touchedCount++] = static_cast<uint16_t>(cells[k]);
  }
  out->cells.reserve(static_cast<size_t>(touchedCount));
  for (int c = 0; c < touchedCount; ++c) out->cells.push_back(uint32_t{touched[c]} << 17 | counts[touched[c]]);
}

void ViewSummary_Begin(ViewSummary* s) {
  *s = ViewSummary{};
  s->levels.emplace_back();
  s->density.emplace_back();
  s->listStart.assign(1, 0);
}

int ViewSummary_AddPiece(ViewSummary* s, const ViewPieceSummary& piece, int64_t count) {
  if (s->levels.empty() || count <= 0) return 0;
  try {
    Grow(s, s->done + count);
    std::copy(piece.extents.begin(), piece.extents.end(),
              s->levels[0].begin() + static_cast<std::ptrdiff_t>(s->done / kSummaryBlock));
    uint32_t* grid = &s->density[0][static_cast<size_t>(s->done / kDensityBlock * kDensityGridCells)];
    for (uint32_t e : piece.cells) grid[e >> 17] += e & 0x1FFFFu;
    // The piece's list, unless the lists are full.
    const size_t p = static_cast<size_t>(s->done / kViewPieceSamples);
    const size_t before = s->lists.size();
    s->listStart[p] = ViewSummary::kNoList;
    if (before + piece.cells.size() <= kDensityListCap) {
      try {
        s->lists.insert(s->lists.end(), piece.cells.begin(), piece.cells.end());
        s->listStart[p] = static_cast<uint32_t>(before);
      } catch (const std::bad_alloc&) {
        s->lists.resize(before);
      }
    }
    s->listStart[p + 1] = static_cast<uint32_t>(s->lists.size());
  } catch (const std::bad_alloc&) {
    return 0;
  }
  s->done += count;
  return 1;
}

int ViewSummary_Finish(ViewSummary* s, const ViewFileId& file) {
  if (s->levels.empty() || s->done <= 0) return 0;
  try {
    const int64_t total = s->done;
    std::vector<ViewExtent> extents = std::move(s->levels[0]);
    std::vector<uint32_t> grids = std::move(s->density[0]);
    extents.resize(static_cast<size_t>(Blocks(total, kSummaryBlock)));
    grids.resize(static_cast<size_t>(Blocks(total, kDensityBlock)) * kDensityGridCells);
    s->listStart.resize(static_cast<size_t>(Blocks(total, kViewPieceSamples)) + 1);
    s->levels.clear();
    s->density.clear();
    SizeLevels(&s->levels, Blocks(total, kSummaryBlock), kSummaryFanOut, 1);
    SizeLevels(&s->density, Blocks(total, kDensityBlock), kDensityFanOut, kDensityGridCells);
    s->levels[0] = std::move(extents);
    s->density[0] = std::move(grids);
    s->total = total;
  } catch (const std::bad_alloc&) {
    *s = ViewSummary{};
    return 0;
  }
  s->file = file;
  JoinLevels(s);
  return 1;
}

int ViewSummary_Threads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp<unsigned>(cores > 1 ? cores - 1 : 1, 1u, kViewSummaryThreadsMax));
}

int ViewSummary_Extend(ViewSummary* s, FILE* file, ViewTick tick, void* context) {
  if (s->levels.empty() || s->total <= 0) return -1;
  if (s->done >= s->total) return 1;
  // Read here before the workers start: the summary is theirs until Stop.
  const ViewFileId id = s->file;
  const int64_t total = s->total;
  const int64_t pieces = Blocks(total, kViewPieceSamples);
  const int threads = ViewSummary_Threads();
  // Pieces read ahead of the ones added: a few per thread, at most 16 (8 MB).
  const int64_t ahead = std::min(4 * threads, 16);
  int64_t next = s->done / kViewPieceSamples;
  const int64_t from = s->done;
  ViewPieceRun run(s, file, threads);
  for (;;) {
    const int64_t added = run.Added();
    for (; next < pieces && next < added + ahead; ++next)
      run.Hand(next, std::min(kViewPieceSamples, total - next * kViewPieceSamples), nullptr);
    if (next == pieces) run.Close(&id);
    const int64_t done = run.Wait(10);
    if (run.Failed()) return -1;
    if (run.Finished()) break;
    // Once a piece was added, between pieces and every 10 ms.
    if (done > from && tick != nullptr &&
        tick(context, static_cast<double>(done) / static_cast<double>(total)) != 0) {
      run.Stop();
      return 0;
    }
  }
  run.Stop();
  return s->Complete() ? 1 : -1;
}

ViewExtent ViewSummary_Extent(const ViewSummary& s, int64_t a, int64_t b) {
  ViewExtent sum{};
  bool any = false;
  for (int64_t p = a; p < std::min(b, s.total);) {
    const size_t k = LevelAt(s.levels.size(), kSummaryBlock, kSummaryFanOut, p, b, s.total);
    int64_t size = kSummaryBlock;
    for (size_t j = 0; j < k; ++j) size *= kSummaryFanOut;
    const ViewExtent& record = s.levels[k][static_cast<size_t>(p / size)];
    if (any) ViewExtent_Join(&sum, record);
    else sum = record;
    any = true;
    p = std::min(p + size, s.total);
  }
  return sum;
}

void ViewSummary_AddDensity(const ViewSummary& s, int64_t a, int64_t b,
                            double grid[kViewDensityCells][kViewDensityCells],
                            std::vector<std::pair<int64_t, int64_t>>* unlisted) {
  double* cells = &grid[0][0];
  b = std::min(b, s.total);
  for (int64_t p = a; p < b;) {
    if (p % kDensityBlock != 0 || std::min(p + kDensityBlock, s.total) > b) {
      // A piece of a grid the range cuts: its list, or its samples.
      const size_t piece = static_cast<size_t>(p / kViewPieceSamples);
      const int64_t end = std::min(p + kViewPieceSamples, s.total);
      if (s.listStart[piece] == ViewSummary::kNoList) {
        if (!unlisted->empty() && unlisted->back().first + unlisted->back().second == p)
          unlisted->back().second += end - p;
        else
          unlisted->emplace_back(p, end - p);
      } else {
        for (uint32_t e = s.listStart[piece]; e < s.listStart[piece + 1]; ++e)
          cells[s.lists[e] >> 17] += static_cast<double>(s.lists[e] & 0x1FFFFu);
      }
      p = end;
      continue;
    }
    const size_t k = LevelAt(s.density.size(), kDensityBlock, kDensityFanOut, p, b, s.total);
    int64_t size = kDensityBlock;
    for (size_t j = 0; j < k; ++j) size *= kDensityFanOut;
    const uint32_t* counts = &s.density[k][static_cast<size_t>(p / size * kDensityGridCells)];
    for (int c = 0; c < kDensityGridCells; ++c) cells[c] += counts[c];
    p = std::min(p + size, s.total);
  }
}
