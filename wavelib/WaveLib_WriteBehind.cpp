// The writing thread of the waveform writers' output (see
// WaveLib_WriteBehind.h).
#include "wavelib/WaveLib_WriteBehind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <pthread.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "wavelib/WaveLib.h"

namespace {

// A large file's write-back is started once it holds kWriteBackFromBytes
// (below that, the build need not wait for the disk), then every
// kWriteBackBytes.
constexpr int64_t kWriteBackFromBytes = 4 * kWriteBehindStretchBytes;
constexpr int64_t kWriteBackBytes = int64_t{16} << 20;

// Pieces waiting at most: the caller waits beyond (a block of many short
// runs between runs of zeros).
constexpr std::size_t kMostWaiting = 2048;

// Runs of zeros this long or longer are left as holes.
constexpr int64_t kHoleBytes = int64_t{16} << 10;
constexpr int64_t kPageBytes = 4096;

int64_t IoBytes(const std::vector<iovec>& io) {
  int64_t n = 0;
  for (const iovec& v : io) n += static_cast<int64_t>(v.iov_len);
  return n;
}

// Pieces of one writev call at most.
constexpr int kPiecesPerCall = 256;
// The writing thread is woken for a whole block, or once this many pieces
// wait (short runs between runs of zeros come in the thousands: a wake for
// each would cost more than their writes), and whenever the caller waits.
constexpr std::size_t kPiecesPerWake = 32;

constexpr auto kWaitSlice = std::chrono::milliseconds(25);

// The source of every run of zeros: never written, so its pages are the
// system's one zero page, and copying from it reads little memory.
unsigned char g_zeros[kWriteBehindBlockBytes];

// Blocks given back by finished writers, for the next one.
struct SpareBlocks {
  std::mutex mutex;
  std::vector<unsigned char*> blocks;
};

SpareBlocks& Spares() {
  static SpareBlocks* spares = new SpareBlocks;  // never destroyed: blocks may return at exit
  return *spares;
}

unsigned char* TakeBlock() {
  SpareBlocks& s = Spares();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.blocks.empty()) {
      unsigned char* b = s.blocks.back();
      s.blocks.pop_back();
      return b;
    }
  }
  // Page-aligned, so that a block of samples starts on a page.
  void* p = std::aligned_alloc(4096, kWriteBehindBlockBytes);
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<unsigned char*>(p);
}

void GiveBack(std::vector<unsigned char*>& blocks) {
  SpareBlocks& s = Spares();
  std::lock_guard<std::mutex> lock(s.mutex);
  try {
    s.blocks.insert(s.blocks.end(), blocks.begin(), blocks.end());
  } catch (const std::bad_alloc&) {
    // No room to keep them: they go back to the system.
    for (unsigned char* b : blocks) std::free(b);
  }
  blocks.clear();
}

}  // namespace

using Piece = WriteBehind::Piece;

struct WriteBehind::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Piece> waiting;  // in file order
  std::vector<unsigned char*> free;
  std::vector<unsigned char*> owned;
  std::thread thread;
  bool threaded = false;
  bool closing = false;   // nothing more will come
  bool dropping = false;  // pieces still waiting are not written
  bool failed = false;
  int error = 0;          // errno of the first failed write
  int fd = -1;
  int64_t written = 0;    // the file's length so far, holes counted (writing thread)
  int64_t length = 0;     // the file's length as its writes have set it
  bool seekable = false;  // a file (else a pipe or the like: no holes)
  int64_t holesFrom = 0;  // holes only from here on: the file held bytes before
  bool writeBackOn = true;
  int64_t writeBack = 0;  // bytes whose write-back has been started
  int64_t dirtied = 0;    // bytes written, holes left out
  std::vector<int64_t> stretchAt;  // the file position where each stretch of those began
  std::size_t droppedUpTo = 0;     // stretches before this one have left the cache

  // Writes the pieces in order, several a call; 0 or errno. A long run of
  // zeros is left as a hole (the file reads as zeros there, and nothing is
  // copied or kept for it); a short one is written from the zero region.
  int WriteAll(const std::vector<Piece>& pieces) {
    std::vector<iovec> io;
    const auto put = [&]() -> int {
      std::size_t first = 0;
      while (first < io.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(io.size() - first, IOV_MAX));
        const ssize_t w = seekable ? ::pwritev(fd, io.data() + first, count, static_cast<off_t>(written))
                                   : ::writev(fd, io.data() + first, count);
        if (w < 0) {
          if (errno == EINTR) continue;
          return errno;
        }
        if (w == 0) return EIO;
        written += w;
        dirtied += w;
        length = std::max(length, written);
        // Past the pieces written whole, into the one written in part.
        std::size_t left = static_cast<std::size_t>(w);
        while (first < io.size() && left >= io[first].iov_len) left -= io[first++].iov_len;
        if (left > 0) {
          io[first].iov_base = static_cast<unsigned char*>(io[first].iov_base) + left;
          io[first].iov_len -= left;
        }
      }
      io.clear();
      return 0;
    };
    // The file's length is set by its writes alone, never ahead of them
    // (see EndHole): the system writes a file's pages back in order and
    // keeps on the disk the length of what it wrote, so that a file a power
    // cut overtakes is cut short, which its readers refuse. A length set
    // ahead (ftruncate) reaches the disk at once and would leave zeros in
    // place of the samples not yet written back, read as a whole waveform.
    for (const Piece& p : pieces) {
      // The hole covers whole pages only: the zeros of the pages the bytes
      // on either side lie in are written, so that no page is written in
      // part (the system would first clear the rest of it). Where the file
      // held bytes before, the zeros are written over them.
      const int64_t start = written + IoBytes(io), end = start + p.n;
      const int64_t from = std::max((start + kPageBytes - 1) / kPageBytes * kPageBytes,
                                    (holesFrom + kPageBytes - 1) / kPageBytes * kPageBytes);
      const int64_t to = end / kPageBytes * kPageBytes;
      int64_t left = p.n;
      if (p.data == nullptr && p.n >= kHoleBytes && seekable && to - from >= kHoleBytes) {
        for (int64_t at = start; at < from;) {
          const int64_t n = std::min<int64_t>(from - at, sizeof g_zeros);
          io.push_back({g_zeros, static_cast<std::size_t>(n)});
          at += n;
        }
        if (const int e = put()) return e;
        written = to;
        left = end - to;
      }
      const unsigned char* at = p.data;
      for (; left > 0;) {
        const int64_t n = p.data != nullptr ? left : std::min<int64_t>(left, sizeof g_zeros);
        io.push_back({const_cast<unsigned char*>(p.data != nullptr ? at : g_zeros), static_cast<std::size_t>(n)});
        if (p.data != nullptr) at += n;
        left -= n;
      }
    }
    return put();
  }

  // A file that ends in a hole gets its length from a write of the hole's
  // last page (a page of zeros, the rest of the hole left): 0 or errno.
  int EndHole() {
    if (!seekable || written <= length) return 0;
    const int64_t from = std::max(length, written - kPageBytes);
    for (int64_t at = from; at < written;) {
      const ssize_t w = ::pwrite(fd, g_zeros, static_cast<std::size_t>(written - at), static_cast<off_t>(at));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return errno;
      if (w == 0) return EIO;
      at += w;
    }
    length = written;
    return 0;
  }

  // A file whose written bytes (its holes left out) pass four stretches is
  // written back to the disk as it goes, and every stretch but the last
  // two, once on the disk, leaves the page cache: while the machine's
  // memory is in demand, new page-cache memory costs several times the
  // copy into it (a 4 GB file went in at 0.5-1.3 GB/s, at 1.3-4.3 GB/s with
  // its written stretches dropped, the freed pages taking the next
  // stretch). A smaller file is left to the flush that follows its rename:
  // started while it is still being written, the write-back slows the
  // writes that follow it (a third of the speed for 240 MB on ext4). The
  // bytes are the same either way.
  void WriteBack() {
    if (!writeBackOn) return;
    // Where each stretch of written bytes began in the file.
    while (static_cast<int64_t>(stretchAt.size()) <= dirtied / kWriteBehindStretchBytes) stretchAt.push_back(written);
    if (dirtied < kWriteBackFromBytes || written - writeBack < kWriteBackBytes) return;
    ::sync_file_range(fd, writeBack, written - writeBack, SYNC_FILE_RANGE_WRITE);
    const std::size_t stretch = stretchAt.size() - 1;
    if (stretch > droppedUpTo + 1) {
      const off_t from = static_cast<off_t>(stretchAt[stretch - 2]);
      const off_t length = static_cast<off_t>(stretchAt[stretch - 1] - stretchAt[stretch - 2]);
      ::sync_file_range(fd, from, length,
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
      ::posix_fadvise(fd, from, length, POSIX_FADV_DONTNEED);
      droppedUpTo = stretch - 1;
    }
    writeBack = written;
  }

  // The pieces, on whichever thread writes; their blocks go back after.
  void Put(const std::vector<Piece>& pieces) {
    bool skip;
    {
      std::lock_guard<std::mutex> lock(mutex);
      skip = failed || dropping;
    }
    const int e = skip ? 0 : WriteAll(pieces);
    if (e == 0 && !skip) WriteBack();
    std::lock_guard<std::mutex> lock(mutex);
    if (e != 0 && !failed) {
      failed = true;
      error = e;
    }
    for (const Piece& p : pieces)
      if (p.done != nullptr) free.push_back(p.done);
    changed.notify_all();
  }

  void Run() {
    pthread_setname_np(pthread_self(), "cadenza-write");
    std::vector<Piece> pieces;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return !waiting.empty() || closing; });
      if (waiting.empty()) break;
      pieces.clear();
      while (!waiting.empty() && static_cast<int>(pieces.size()) < kPiecesPerCall) {
        pieces.push_back(waiting.front());
        waiting.pop_front();
      }
      lock.unlock();
      Put(pieces);
      lock.lock();
    }
  }
};

WriteBehind::WriteBehind() = default;

WriteBehind::~WriteBehind() { Cancel(); }

void WriteBehind::Start(int fd, bool ahead, bool writeBack) {
  Cancel();
  startError_ = 0;
  try {
    s_ = std::make_unique<Shared>();
    s_->owned.reserve(kWriteBehindBlocks);
    for (int k = 0; k < kWriteBehindBlocks; ++k) s_->owned.push_back(TakeBlock());
  } catch (const std::bad_alloc&) {
    // No memory for the blocks: the file fails as one whose first write
    // failed (Finish tells ENOMEM), and nothing leaves this unit.
    if (s_ != nullptr) GiveBack(s_->owned);
    s_.reset();
    startError_ = ENOMEM;
    return;
  }
  s_->fd = fd;
  // Written from where the descriptor stands.
  struct stat st {};
  const off_t at = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::lseek(fd, 0, SEEK_CUR) : -1;
  s_->seekable = at >= 0;
  s_->written = at >= 0 ? at : 0;
  s_->length = at >= 0 ? st.st_size : 0;
  s_->holesFrom = std::max<int64_t>(s_->length, s_->written);
  s_->writeBackOn = writeBack;
  s_->free = s_->owned;
  s_->free.pop_back();
  block_ = s_->owned.back();
  fill_ = queued_ = 0;
  handed_ = 0;
  started_ = true;
  s_->threaded = false;
  if (!ahead) return;
  try {
    s_->thread = std::thread([shared = s_.get()] { shared->Run(); });
    s_->threaded = true;
  } catch (const std::system_error&) {
    // No thread to be had: written on this one.
  }
}

bool WriteBehind::failed() const {
  if (!started_) return true;
  std::lock_guard<std::mutex> lock(s_->mutex);
  return s_->failed;
}

int WriteBehind::error() const {
  if (!started_) return startError_ != 0 ? startError_ : EBADF;
  std::lock_guard<std::mutex> lock(s_->mutex);
  return s_->failed ? s_->error : 0;
}

void WriteBehind::Queue(bool last) {
  HandZeros();
  Piece piece{block_ + queued_, static_cast<int64_t>(fill_ - queued_), last ? block_ : nullptr};
  queued_ = fill_;
  if (piece.n == 0 && !last) return;
  if (last) {
    block_ = nullptr;
    fill_ = queued_ = 0;
  }
  Push(piece, last);
}

void WriteBehind::Push(const Piece& piece, bool takeBlock) {
  Shared& s = *s_;
  handed_ += piece.n;
  std::unique_lock<std::mutex> lock(s.mutex);
  s.waiting.push_back(piece);
  if (s.threaded) {
    if (takeBlock || s.waiting.size() >= kPiecesPerWake) s.changed.notify_all();
  } else if (s.waiting.size() >= static_cast<std::size_t>(kPiecesPerCall) || (takeBlock && s.free.empty())) {
    lock.unlock();
    WriteWaiting();
    lock.lock();
  }
  // The writing thread keeps up: at most so many pieces wait, and a new
  // block is taken once the disk has given one back.
  while (s.waiting.size() > kMostWaiting || (takeBlock && s.free.empty())) {
    s.changed.notify_all();
    if (s.changed.wait_for(lock, kWaitSlice) == std::cv_status::timeout) {
      lock.unlock();
      WaveLib_Idle();
      lock.lock();
    }
  }
  if (takeBlock) {
    block_ = s.free.back();
    s.free.pop_back();
  }
}

// Without a thread of its own: the pieces waiting, written here.
void WriteBehind::WriteWaiting() {
  Shared& s = *s_;
  std::vector<Piece> pieces(s.waiting.begin(), s.waiting.end());
  s.waiting.clear();
  if (!pieces.empty()) s.Put(pieces);
}

bool WriteBehind::Write(const void* data, std::size_t n) {
  if (!started_) return false;
  if (n > 0) HandZeros();
  const unsigned char* from = static_cast<const unsigned char*>(data);
  while (n > 0) {
    if (fill_ == kWriteBehindBlockBytes) Queue(true);
    const std::size_t take = std::min(n, kWriteBehindBlockBytes - fill_);
    std::memcpy(block_ + fill_, from, take);
    fill_ += take;
    from += take;
    n -= take;
  }
  return !failed();
}

bool WriteBehind::Hand(const void* data, std::size_t n) {
  if (!started_) return false;
  if (n > 0) {
    // What the block holds so far goes first, then the caller's bytes as
    // they stand.
    if (fill_ > queued_) Queue(false);
    HandZeros();
    Push(Piece{static_cast<const unsigned char*>(data), static_cast<int64_t>(n), nullptr}, false);
  }
  return !failed();
}

bool WriteBehind::Zeros(int64_t n) {
  if (!started_) return false;
  if (n > 0) {
    // What the block holds so far goes first; the block stays in use. The
    // zeros wait for the bytes behind them, so that runs of zeros handed on
    // one after the other are one run (and one hole).
    if (fill_ > queued_) Queue(false);
    zeros_ += n;
  }
  return !failed();
}

void WriteBehind::HandZeros() {
  if (zeros_ == 0) return;
  const int64_t n = zeros_;
  zeros_ = 0;
  Push(Piece{nullptr, n, nullptr}, false);
}

unsigned char* WriteBehind::Room(std::size_t least, std::size_t align, std::size_t* room) {
  *room = 0;
  if (!started_ || least > kWriteBehindBlockBytes) return nullptr;
  HandZeros();
  if (fill_ % align != 0 || fill_ + least > kWriteBehindBlockBytes) Queue(true);
  if (failed()) return nullptr;
  *room = kWriteBehindBlockBytes - fill_;
  return block_ + fill_;
}

void WriteBehind::Advance(std::size_t n) { fill_ += n; }

int WriteBehind::Finish() {
  if (!started_) return startError_ != 0 ? startError_ : EBADF;
  Queue(false);
  Shared& s = *s_;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.closing = true;
    s.changed.notify_all();
  }
  if (s.threaded) s.thread.join();
  else WriteWaiting();
  // Nothing writes any more: a hole at the end is given its length here.
  if (!s.failed) {
    if (const int e = s.EndHole()) {
      s.failed = true;
      s.error = e;
    }
  }
  const int error = s.failed ? s.error : 0;
  GiveBack(s.owned);
  s_.reset();
  block_ = nullptr;
  started_ = false;
  return error;
}

void WriteBehind::Cancel() {
  if (!started_) return;
  zeros_ = 0;
  Shared& s = *s_;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.dropping = true;
    s.closing = true;
    s.changed.notify_all();
  }
  if (s.threaded) s.thread.join();
  GiveBack(s.owned);
  s_.reset();
  block_ = nullptr;
  fill_ = queued_ = 0;
  started_ = false;
}
