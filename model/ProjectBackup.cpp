// The ".bak" copy of a project file as a load read it: the file copied
// beside the copy's path on a thread of its own while the load parses it
// (the disk takes it meanwhile); kept only when it holds exactly the bytes
// the load read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "model/Log.h"
#include "model/ModelHost.h"
#include "model/ProjectForm.h"

namespace {

constexpr std::size_t kPiece = 1u << 20;  // bytes read and written at a time

// A digest of a byte stream in four lanes of eight bytes (several times the
// speed of one): pieces of a multiple of 32 bytes give the digest of their
// whole, the last one of any length.
class StreamDigest {
 public:
  void Add(std::string_view s) {
    std::size_t i = 0;
    for (; i + 32 <= s.size(); i += 32) {
      uint64_t w[4];
      std::memcpy(w, s.data() + i, sizeof w);
      for (int k = 0; k < 4; ++k) lane_[k] = projectform::Fold(lane_[k], w[k]);
    }
    if (i < s.size()) lane_[0] = projectform::FoldBytes(lane_[0], s.substr(i));
    bytes_ += s.size();
  }
  uint64_t Value() const {
    uint64_t h = bytes_;
    for (uint64_t l : lane_) h = projectform::Fold(h, l);
    return h;
  }

 private:
  uint64_t lane_[4] = {1, 2, 3, 4};
  uint64_t bytes_ = 0;
};

int WriteAll(int fd, const char* data, std::size_t n) {
  for (std::size_t done = 0; done < n;) {
    const ssize_t w = ::write(fd, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return w < 0 ? errno : EIO;
    done += static_cast<std::size_t>(w);
  }
  return 0;
}

}  // namespace

namespace projectform {

bool BackupCopy::Begin(const std::string& backupPath, const std::string& sourcePath, std::string_view bytes,
                       const cz::FileAccess* like) {
  Drop();
  backupPath_ = backupPath;
  if (!file_.Begin(backupPath, like)) return false;
  StreamDigest digest;
  digest.Add(bytes);
  stop_ = false;
  same_ = false;
  done_ = false;
  try {
    thread_ = std::thread(&BackupCopy::Run, this, sourcePath, bytes.size(), digest.Value());
  } catch (const std::system_error&) {
    file_.Abandon();
    return false;
  }
  return true;
}

// On the thread: the file read anew, piece by piece, into the copy, each
// piece sent on its way to the disk at once; same_ when it ends with the
// bytes the load read. Only its own descriptors and buffer: no log, no
// window.
void BackupCopy::Copy(std::string source, std::size_t size, uint64_t expected) {
  const int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return;
  const int out = file_.Descriptor();
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kPiece]);
  StreamDigest digest;
  struct stat st {};
  bool ok = buffer != nullptr && ::fstat(in, &st) == 0 && S_ISREG(st.st_mode);
  std::size_t done = 0;
  while (ok && !stop_) {
    // A full piece, as the digest takes them, unless the file ends first.
    std::size_t got = 0;
    while (got < kPiece) {
      const ssize_t n = ::read(in, buffer.get() + got, kPiece - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (!ok || got == 0) break;
    digest.Add(std::string_view(buffer.get(), got));
    ok = done + got <= size && WriteAll(out, buffer.get(), got) == 0;
    // On its way to the disk at once: the flush before the rename finds
    // little left to wait for.
    if (ok) ::sync_file_range(out, static_cast<off_t>(done), static_cast<off_t>(got), SYNC_FILE_RANGE_WRITE);
    done += got;
    if (got < kPiece) break;
  }
  ::close(in);
  same_ = ok && !stop_ && done == size && digest.Value() == expected;
}

void BackupCopy::Run(std::string source, std::size_t size, uint64_t expected) {
  Copy(std::move(source), size, expected);
  const std::lock_guard<std::mutex> lock(doneMutex_);
  done_ = true;
  doneSignal_.notify_one();
}

int BackupCopy::Keep() {
  if (!thread_.joinable()) return -1;
  // The copy goes at the disk's pace, which on a stick is well behind the
  // parse: the window is kept painted until it ends.
  {
    std::unique_lock<std::mutex> lock(doneMutex_);
    while (!doneSignal_.wait_for(lock, std::chrono::milliseconds(10), [this] { return done_; })) {
      lock.unlock();
      ModelHost_KeepLive();
      lock.lock();
    }
  }
  thread_.join();
  if (!same_) {
    file_.Abandon();
    return -1;
  }
  Log_Message(3, "Saving project file '", backupPath_.c_str(), "'");
  // Flushed, renamed, the folder flushed: a power cut leaves the old copy
  // or the whole new one, as for every project file.
  if (file_.Commit(cz::FlushTiming::BeforeRename, &ModelHost_KeepLive)) return 1;
  LogBackupFailure(backupPath_, file_.Reason());
  return 0;
}

void BackupCopy::Drop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  file_.Abandon();
}

}  // namespace projectform
