// Bytes of a file handed to the disk on a thread of their own while the
// caller makes the next ones (the waveform writers' output, WavePartFile).
//
// The caller fills blocks of kWriteBehindBlockBytes; what it has filled goes
// to the writing thread, which writes it in order (writev(2), several pieces
// a call) and gives each block back once the last of it is written. At most
// kWriteBehindBlocks are in use, so the caller waits when it is that far
// ahead of the disk (calling WaveLib_Idle about every 25 ms meanwhile, so
// that a window stays painted). The blocks are kept from file to file (no
// memory made and cleared for every build). Runs of zero bytes are handed
// on without being formed at all: a long one is left as a hole of the file
// (which reads as zeros: the same bytes, neither copied nor kept on the
// disk), a short one is written from one zero region that nobody writes.
// A hole is only left behind the file's length at the start: a file that
// is written anew over its old bytes (the builder's temporary files) gets
// its zeros written where it held bytes before.
//
// A file whose written bytes pass four stretches of kWriteBehindStretchBytes
// has its write-back started as it goes, on the writing thread; every stretch but
// the last two, once on the disk, leaves the page cache (see WriteBack in
// the .cpp). A file that is read again at once (the builder's temporary
// files, which the Sequence View reads) is started without it.
//
// The first failed write is kept (its errno, error()); later pieces are
// dropped and Finish returns it too. Without a thread to be had the pieces are written on
// the caller's thread, with the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

inline constexpr std::size_t kWriteBehindBlockBytes = std::size_t{1} << 20;
inline constexpr int kWriteBehindBlocks = 4;
inline constexpr int64_t kWriteBehindStretchBytes = int64_t{256} << 20;

class WriteBehind {
 public:
  WriteBehind();
  ~WriteBehind();  // Cancel
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Starts writing to fd (kept open by the caller until Finish or Cancel
  // returns) from where it stands: on a thread of its own with `ahead`,
  // else on the caller's (several pieces a call either way); writeBack:
  // a large file goes to the disk as it is written (see above). Without
  // memory for the blocks every write fails and Finish returns ENOMEM.
  void Start(int fd, bool ahead = true, bool writeBack = true);
  // Copies n bytes behind those before; false once a write has failed.
  bool Write(const void* data, std::size_t n);
  // n bytes behind those before, written from data itself: the caller keeps
  // them unchanged until Finish or Cancel has returned (a pattern written
  // many times, samples held for the whole file). false once a write has
  // failed.
  bool Hand(const void* data, std::size_t n);
  // n zero bytes behind those before; false once a write has failed.
  bool Zeros(int64_t n);
  // Room for at least `least` contiguous bytes (least <=
  // kWriteBehindBlockBytes) at an offset of the block that is a multiple of
  // `align` (a power of two up to 4096); *room receives how many there are.
  // The caller fills some of them and calls Advance with that count. Null
  // once a write has failed.
  unsigned char* Room(std::size_t least, std::size_t align, std::size_t* room);
  void Advance(std::size_t n);
  // The bytes so far to the disk's cache, waited for: 0, or the errno of
  // the first failed write.
  int Finish();
  // Drops the pieces not yet written and waits for the write under way.
  void Cancel();
  // A write has failed (seen by the caller's thread).
  bool failed() const;
  // The errno of the first failed write (ENOMEM: no memory for the blocks);
  // 0 while none failed.
  int error() const;
  // Bytes handed over so far.
  int64_t handed() const { return handed_; }
  // Bytes taken so far: those handed over, those in the block being filled
  // and the zeros waiting.
  int64_t taken() const { return handed_ + static_cast<int64_t>(fill_ - queued_) + zeros_; }

  // A run of bytes to write: data (null for zeros) and length; `done` is
  // the block that goes back once it is written.
  struct Piece {
    const unsigned char* data;
    int64_t n;
    unsigned char* done;
  };

 private:
  struct Shared;
  // What is filled and not yet queued to the writing thread; with `last`,
  // the block goes back once it is written and a new one is taken.
  void Queue(bool last);
  // Hands a piece on; with takeBlock, a free block becomes the one filled.
  void Push(const Piece& piece, bool takeBlock);
  void WriteWaiting();
  // The zeros waiting for the bytes behind them, handed on.
  void HandZeros();
  std::unique_ptr<Shared> s_;
  unsigned char* block_ = nullptr;  // being filled
  std::size_t fill_ = 0;
  std::size_t queued_ = 0;  // bytes of block_ already queued
  int64_t zeros_ = 0;       // zeros behind those, not yet handed on
  int64_t handed_ = 0;
  int startError_ = 0;  // why the last Start could not start (ENOMEM)
  bool started_ = false;
};
