// Lines of a text file someone else made, read in bounded time and memory.
//
// Every text import (RF lists, envelope and I/Q data, jitter values, filter
// coefficients) reads its file through a LineReader:
//  - the file is opened without waiting (a named pipe picked by mistake
//    would hold the open until a writer came) and only a regular file is
//    read; a folder opens and fails its first read (EISDIR), as a stream
//    of one would;
//  - the bytes come in pieces of kLinePieceBytes; a line ends at CR, LF or
//    CR LF (a pair is one end), whatever system wrote the file, and its
//    first `keep` characters are handed on, the rest of it passed over;
//  - a line longer than `limit` characters ends the reading at once with
//    kTooLong, its number given, so that a binary picked through "*.*" (one
//    line of gigabytes) is named after its first piece, never read whole;
//  - after every piece the progress function is called with the share of
//    the file read so far (0..1): a window keeps itself painted there, and a
//    non-zero result (its Cancel, its Stop) ends the reading with kStopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace cz {

// Bytes read from the file at a time.
inline constexpr std::size_t kLinePieceBytes = 1u << 16;
// The longest line any import reads through (characters, its end not
// counted): far beyond any row of numbers, far below what would hold the
// window or the memory.
inline constexpr std::size_t kImportLineLimit = 1u << 16;

// Called after each piece with the share of the file read (0..1); non-zero
// stops the reading.
using LineProgress = std::function<int(double fraction)>;

class LineReader {
 public:
  enum Result {
    kLine,        // *line holds the next line
    kEnd,         // the file ended (no line)
    kTooLong,     // line LineNumber() is longer than the limit
    kReadFailed,  // the file could not be read on (Error() says why)
    kStopped,     // the progress function said stop
  };

  // keep: characters of a line handed on; limit: the longest line taken.
  LineReader(std::size_t keep, std::size_t limit = kImportLineLimit, LineProgress progress = nullptr);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Opens hostPath as described above. False, with Error() set, when it
  // cannot be opened or is no regular file or folder (ENODEV for a pipe,
  // a device or a socket).
  bool Open(const std::string& hostPath);
  // Skips a UTF-8 byte-order mark (EF BB BF) at the start of the file.
  void SkipByteOrderMark();
  // The next line, without its end, cut to `keep` characters.
  Result Next(std::string* line);

  // The 1-based number of the line Next last handed on (or found too long),
  // empty lines counted.
  long long LineNumber() const { return lineNumber_; }
  // The system's error of a failed open or read (0 otherwise).
  int Error() const { return error_; }
  std::size_t Limit() const { return limit_; }
  // The share of the file handed on so far (0..1; 0 for a file of no size).
  double Fraction() const;

 private:
  bool Fill();  // the next piece; false at the end, after a failure or a stop
  int fd_ = -1;
  std::size_t keep_, limit_;
  LineProgress progress_;
  std::string buffer_;
  std::size_t at_ = 0, end_ = 0;  // the unread part of buffer_
  long long fileBytes_ = 0, readBytes_ = 0, lineNumber_ = 0;
  int error_ = 0;
  bool stopped_ = false, tooLong_ = false, ended_ = false, pendingCr_ = false, bomChecked_ = false;
};

}  // namespace cz
