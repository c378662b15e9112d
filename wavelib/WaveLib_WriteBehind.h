// Bytes of a file handed to the disk on a thread of their own while the
// caller makes the next ones (the waveform writers' output, WavePartFile).
//
// The caller fills blocks of kWriteBehindBlockBytes; a full block goes to
// the writing thread, which writes the blocks in order with write(2) and
// gives them back. At most kWriteBehindBlocks are in use, so the caller
// waits when it is that far ahead of the disk (calling WaveLib_Idle about
// every 25 ms meanwhile, so that a window stays painted). The blocks are kept from file
// to file (no memory made and cleared for every build).
//
// A file that replaces an existing one, or grows past two stretches of
// kWriteBehindStretchBytes, has its write-back started as it goes, on the
// writing thread; every stretch but the last two, once on the disk, leaves
// the page cache (see WriteBack in the .cpp).
//
// The first failed write is kept (its errno); later blocks are dropped and
// Finish reports it. Without a thread to be had the blocks are written on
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
  // returns). replacing: the file takes the place of an existing one.
  void Start(int fd, bool replacing);
  // Copies n bytes behind those before; false once a write has failed.
  bool Write(const void* data, std::size_t n);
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
  // Drops the blocks not yet written and waits for the write under way.
  void Cancel();
  // A write has failed (seen by the caller's thread).
  bool failed() const;
  // Bytes handed over so far.
  int64_t handed() const { return handed_; }

 private:
  struct Shared;
  void Hand();  // the current block to the writing thread
  std::unique_ptr<Shared> s_;
  unsigned char* block_ = nullptr;  // being filled
  std::size_t fill_ = 0;
  int64_t handed_ = 0;
  bool started_ = false;
};
