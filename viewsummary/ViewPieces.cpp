// Pieces summarised on worker threads, added to the summary in file order.
#include "viewsummary/ViewPieces.h"

#include <chrono>
#include <new>
#include <system_error>
#include <utility>

// next_ starts at the first piece the summary does not yet hold whole: with done at 3 pieces'
// worth of samples it is 3, and with done one sample short of that it is 2.
ViewPieceRun::ViewPieceRun(ViewSummary* summary, FILE* file, int threads)
    : summary_(summary), file_(file), next_(summary->done / kViewPieceSamples) {
  // The file is read piece by piece, never mapped: a file cut short
  // meanwhile (by another program) is then a short read that ends the run,
  // where a mapping would take the process down with SIGBUS.
  // Without a thread (none could be had) every piece is done where it is
  // handed.
  try {
    // A thread that cannot be started ends the loop with fewer workers, or none, in which case
    // Hand does each piece itself.
    for (int t = 0; t < threads; ++t) threads_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
  }
}

namespace {

// Piece buffers kept from run to run (a build's summary takes a dozen of
// them): fresh memory costs its first touch, on some machines far more than
// the copy into it.
constexpr size_t kKeptBuffers = 32;
std::mutex g_keptMutex;
std::vector<std::unique_ptr<float[]>>& KeptBuffers() {
  static auto* kept = new std::vector<std::unique_ptr<float[]>>;  // never destroyed: runs may end at exit
  return *kept;
}

}  // namespace

ViewPieceRun::~ViewPieceRun() {
  // Stop comes first so that no worker still touches spare_; the pool then takes at most
  // kKeptBuffers of this run's buffers, and the rest are freed with spare_.
  Stop();
  std::lock_guard<std::mutex> lock(g_keptMutex);
  std::vector<std::unique_ptr<float[]>>& kept = KeptBuffers();
  for (std::unique_ptr<float[]>& b : spare_)
    if (kept.size() < kKeptBuffers) kept.push_back(std::move(b));
}

void ViewPieceRun::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock so a worker between its check and its wait cannot miss the wake-up; both
    // conditions are signalled so TakeBuffer and Wait return too.
    stopped_ = true;
  }
  workCv_.notify_all();
  doneCv_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void ViewPieceRun::Hand(int64_t piece, int64_t count, std::unique_ptr<float[]> samples) {
  Hand(piece, count, std::move(samples), {});
}

void ViewPieceRun::Hand(int64_t piece, int64_t count, std::unique_ptr<float[]> samples,
                        std::vector<ViewSameRun> runs) {
  Job job{piece, count, std::move(samples), std::move(runs)};
  // With no workers, the piece is read and summarised on the caller's thread with a scratch buffer
  // of its own; handed_ is still counted so Close's finish check balances.
  if (threads_.empty()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++handed_;
    }
    std::unique_ptr<float[]> scratch;
    Process(&job, &scratch);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
    ++handed_;
  }
  workCv_.notify_one();
}

std::unique_ptr<float[]> ViewPieceRun::TakeBuffer(int most) {
  std::unique_lock<std::mutex> lock(mutex_);
  // buffersOut_ counts buffers given out and not yet returned by Process; a spare buffer is reused
  // even when `most` are out.
  doneCv_.wait(lock, [&] { return stopped_ || failed_ || !spare_.empty() || buffersOut_ < most; });
  if (stopped_ || failed_) return nullptr;
  std::unique_ptr<float[]> buffer;
  if (!spare_.empty()) {
    buffer = std::move(spare_.back());
    spare_.pop_back();
  } else {
    {
      std::lock_guard<std::mutex> keptLock(g_keptMutex);
      std::vector<std::unique_ptr<float[]>>& kept = KeptBuffers();
      if (!kept.empty()) {
        buffer = std::move(kept.back());
        kept.pop_back();
      }
    }
    // Order of preference: this run's spares, then the pool kept between runs, then fresh memory
    // sized like every buffer here.
    if (!buffer) buffer.reset(new (std::nothrow) float[2 * kViewPieceSamples]);
    // Running out of memory gives null without counting a buffer out.
    if (!buffer) return nullptr;
  }
  ++buffersOut_;
  return buffer;
}

void ViewPieceRun::Close(const ViewFileId* file) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
    closed_ = true;
    if (file != nullptr) {
      finishFile_ = true;
      finishId_ = *file;
    }
    // Run here so that a run whose pieces are all added already, or that was handed none, finishes
    // at once: with 0 handed and 0 added, the finish is tried now.
    AddReady();
  }
  workCv_.notify_all();
  doneCv_.notify_all();
}

int64_t ViewPieceRun::Wait(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  const int64_t before = next_;
  doneCv_.wait_for(lock, std::chrono::milliseconds(ms),
                   [&] { return next_ != before || failed_ || finished_ || stopped_; });
  // Returns the summary's sample count, not a piece count, whether or not the wait timed out.
  return summary_->done;
}

int64_t ViewPieceRun::Added() {
  std::lock_guard<std::mutex> lock(mutex_);
  return next_;
}

bool ViewPieceRun::Failed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

bool ViewPieceRun::Finished() {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_;
}

void ViewPieceRun::Work() {
  std::unique_ptr<float[]> scratch;
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      workCv_.wait(lock, [&] { return stopped_ || failed_ || closed_ || !jobs_.empty(); });
      // After Close, the workers keep taking jobs until the queue is empty and then return; a stop
      // or a failure ends them at once.
      if (stopped_ || failed_ || jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    Process(&job, &scratch);
  }
}

void ViewPieceRun::Process(Job* job, std::unique_ptr<float[]>* scratch) {
  const float* samples = job->samples.get();
  bool read = true;
  if (samples == nullptr) {
    if (!*scratch) scratch->reset(new (std::nothrow) float[2 * kViewPieceSamples]);
    // A short read or missing scratch memory marks the piece unread, which fails the whole run.
    read = *scratch && ViewFile_Read(file_, job->piece * kViewPieceSamples, job->count, scratch->get()) == 1;
    samples = scratch->get();
  }
  ViewPieceSummary piece;
  if (read && !job->runs.empty()) ViewPiece_FillRunEdges(job->samples.get(), job->count, job->runs);
  if (read) ViewPiece_Summarise(samples, job->count, &piece, job->runs.empty() ? nullptr : &job->runs);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (job->samples) {
      // The handed buffer goes back to spare_ and frees a slot for a TakeBuffer waiting on `most`.
      spare_.push_back(std::move(job->samples));
      --buffersOut_;
    }
    if (!read) {
      failed_ = true;
    } else if (!stopped_ && !failed_) {
      // Keyed by piece number, so a piece finished early waits in ready_ until those before it are
      // added.
      ready_.emplace(job->piece, std::make_pair(job->count, std::move(piece)));
      AddReady();
    }
  }
  doneCv_.notify_all();
  // Other workers are woken to see failed_ and exit.
  if (!read) workCv_.notify_all();
}

void ViewPieceRun::AddReady() {
  // Example: with next_ at 3 and pieces 3 and 5 ready, 3 is added and 5 waits for 4.
  while (!failed_ && !ready_.empty() && ready_.begin()->first == next_) {
    auto& [count, piece] = ready_.begin()->second;
    if (!ViewSummary_AddPiece(summary_, piece, count)) failed_ = true;
    ready_.erase(ready_.begin());
    ++next_;
    ++added_;
  }
  // After a failure nothing more is added, so pending pieces are dropped.
  if (failed_) ready_.clear();
  if (closed_ && finishFile_ && !finished_ && !failed_ && added_ == handed_)
    finished_ = ViewSummary_Finish(summary_, finishId_) == 1;
  // A finish that did not succeed marks the run failed, so once a file was given to Close and
  // every piece is added, Finished or Failed turns true.
  if (closed_ && finishFile_ && !finished_ && added_ == handed_ && !failed_) failed_ = true;
}
