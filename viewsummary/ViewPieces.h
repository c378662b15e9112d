// Pieces of samples summarised on worker threads and added to one summary
// in file order: the building block of ViewSummary_Extend (pieces read
// from the file by the workers) and of the build's summary maker (pieces
// handed with their samples). Not for use outside this folder.
//
// Every change to the summary is made under the run's lock, by the worker
// that finished the next piece in order; whoever else reads the summary
// while the run goes on reads it through Wait's answer or after Stop.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "viewsummary/ViewSummary.h"

class ViewPieceRun {
 public:
  // file: where pieces handed without samples are read (null: none are).
  ViewPieceRun(ViewSummary* summary, FILE* file, int threads);
  ~ViewPieceRun();
  ViewPieceRun(const ViewPieceRun&) = delete;
  ViewPieceRun& operator=(const ViewPieceRun&) = delete;

  // Piece `piece` (counted from the file's start) of count samples, its
  // samples in a buffer of TakeBuffer or, when null, to be read from the
  // file. Pieces are handed in order, from the summary's next one on.
  void Hand(int64_t piece, int64_t count, std::unique_ptr<float[]> samples);
  // The same with runs of one pair whose samples the buffer does not hold
  // (ViewPiece_Summarise): the worker writes what it needs of them.
  void Hand(int64_t piece, int64_t count, std::unique_ptr<float[]> samples, std::vector<ViewSameRun> runs);
  // A buffer for one piece's samples; waits while `most` buffers are out
  // (null when the run was stopped meanwhile).
  std::unique_ptr<float[]> TakeBuffer(int most);
  // No piece follows; once every piece handed is added, the summary is
  // finished for file (ViewSummary_Finish).
  void Close(const ViewFileId* file);
  // The workers end after their current piece; pieces not added are
  // dropped (the summary stays whole up to the last one added). Joins.
  void Stop();
  // Waits up to ms for a piece to be added: the samples added by then.
  int64_t Wait(int ms);
  int64_t Added();    // pieces added so far
  bool Failed();      // a read came back short, or memory ran out
  bool Finished();    // closed, every piece added, the summary finished

 private:
  struct Job {
    int64_t piece;
    int64_t count;
    std::unique_ptr<float[]> samples;
    std::vector<ViewSameRun> runs;
  };
  void Work();
  // Reads (when handed without samples) and summarises one piece, then
  // adds what is next in order; scratch is the thread's read buffer.
  void Process(Job* job, std::unique_ptr<float[]>* scratch);
  // Adds the pieces that are next in order (lock held).
  void AddReady();

  ViewSummary* summary_;
  FILE* file_;
  std::mutex mutex_;
  std::condition_variable workCv_;   // jobs, or the end
  std::condition_variable doneCv_;   // pieces added, buffers back
  std::deque<Job> jobs_;
  std::map<int64_t, std::pair<int64_t, ViewPieceSummary>> ready_;
  std::vector<std::unique_ptr<float[]>> spare_;
  int buffersOut_ = 0;
  int64_t next_ = 0;       // the next piece to add
  int64_t added_ = 0;      // pieces added
  int64_t handed_ = 0;     // pieces handed
  bool closed_ = false, stopped_ = false, failed_ = false, finished_ = false;
  bool finishFile_ = false;
  ViewFileId finishId_;
  std::vector<std::thread> threads_;
};
