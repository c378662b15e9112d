/*
 * Splits a file into lines, reading it in pieces of kLinePieceBytes and taking LF, CR or CR LF as
 * a line's end. Each line is handed back cut to keep_ bytes, while its whole length is checked
 * against limit_; a longer line stops the file for good. Before each read, the progress hook gets
 * the fraction used so far, and a nonzero answer stops reading. SkipByteOrderMark has effect only
 * before the first Next.
 */
#include "platform/core/LineReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace cz {

LineReader::LineReader(std::size_t keep, std::size_t limit, LineProgress progress)
    : keep_(keep), limit_(std::max(limit, keep)), progress_(std::move(progress)) {}

LineReader::~LineReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool LineReader::Open(const std::string& hostPath) {
  if (fd_ >= 0) ::close(fd_);
  // O_NONBLOCK keeps the open of a pipe from waiting for a writer; such a file is refused just
  // below.
  fd_ = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno;
    return false;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
    error_ = S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) ? errno : ENODEV;
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  // A regular file never waits; the flag goes all the same, so that every
  // read is an ordinary one.
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  fileBytes_ = S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : 0;
  buffer_.resize(kLinePieceBytes);
  return true;
}

double LineReader::Fraction() const {
  // Bytes read minus those still unparsed: 1000 read of a 4000-byte file with 600 left gives
  // 400/4000 = 0.1.
  const long long used = readBytes_ - static_cast<long long>(end_ - at_);
  return fileBytes_ > 0 ? std::min(1.0, static_cast<double>(used) / static_cast<double>(fileBytes_)) : 0.0;
}

bool LineReader::Fill() {
  if (stopped_ || error_ != 0 || ended_ || fd_ < 0) return false;
  if (progress_) {
    if (progress_(Fraction()) != 0) {
      stopped_ = true;
      return false;
    }
  }
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = errno;
      return false;
    }
    if (n == 0) {
      ended_ = true;
      return false;
    }
    at_ = 0;
    end_ = static_cast<std::size_t>(n);
    readBytes_ += n;
    return true;
  }
}

void LineReader::SkipByteOrderMark() {
  if (bomChecked_) return;
  bomChecked_ = true;
  if (at_ == end_ && !Fill()) return;
  if (end_ - at_ >= 3 && static_cast<unsigned char>(buffer_[at_]) == 0xEF &&
      static_cast<unsigned char>(buffer_[at_ + 1]) == 0xBB && static_cast<unsigned char>(buffer_[at_ + 2]) == 0xBF)
    at_ += 3;
}

LineReader::Result LineReader::Next(std::string* line) {
  line->clear();
  // Once lines are read, a later SkipByteOrderMark takes no bytes for a mark.
  bomChecked_ = true;
  if (tooLong_) return kTooLong;
  std::size_t length = 0;
  bool any = false;
  for (;;) {
    if (at_ == end_ && !Fill()) {
      if (stopped_) return kStopped;
      if (error_ != 0) return kReadFailed;
      // Only bytes after the last line end make a final line; a file ending in a line end gives
      // kEnd here.
      if (!any) return kEnd;
      ++lineNumber_;  // the last line, without an end
      return kLine;
    }
    // The LF of a CR LF split between two pieces.
    if (pendingCr_) {
      pendingCr_ = false;
      if (buffer_[at_] == '\n') {
        ++at_;
        continue;
      }
    }
    const char* p = buffer_.data() + at_;
    const std::size_t n = end_ - at_;
    std::size_t k = 0;
    while (k < n && p[k] != '\n' && p[k] != '\r') ++k;
    // The whole length is checked, not only the kept part: with keep_ 4, "abcdef" returns "abcd",
    // and its length is 6.
    if (length + k > limit_) {
      // Nothing more of this file is read: the next call says the same.
      ++lineNumber_;
      stopped_ = true;
      tooLong_ = true;
      return kTooLong;
    }
    if (line->size() < keep_) line->append(p, std::min(k, keep_ - line->size()));
    length += k;
    at_ += k;
    any = any || k > 0;
    // The piece ended inside the line, so the next piece continues it.
    if (k == n) continue;
    const char end = buffer_[at_++];
    if (end == '\r') {
      if (at_ < end_) {
        if (buffer_[at_] == '\n') ++at_;
      } else {
        // The CR was the piece's last byte; an LF opening the next piece belongs to this line end.
        pendingCr_ = true;
      }
    }
    ++lineNumber_;
    return kLine;
  }
}

}  // namespace cz
