#include "platform/core/FileReplace.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstring>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/core/CLocale.h"
#include "platform/core/Paths.h"
#include "platform/core/ProgramInfo.h"
#include "platform/core/RunRecord.h"

namespace cz {

namespace {

// Links followed before giving up (the kernel's own limit for one lookup).
constexpr int kMaxLinks = 40;

// Numbers the temporary files of this process.
std::atomic<unsigned> g_tempCounter{0};

std::string SystemText(int error) {
  // strerror_r (GNU form) returns a pointer that may or may not be buf.
  char buf[256];
  const char* text = strerror_r(error, buf, sizeof buf);
  return text != nullptr ? text : "unknown error";
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// One flush left by a commit with FlushTiming::AfterRename: the new file
// (open, the flush's to close), the replaced one held over the rename (an
// O_PATH descriptor, -1 for none) and the target.
struct Flush {
  int fd;
  int replaced;
  std::string target;
};

// A flush that failed and the file it failed for (device and inode).
struct FailedFlush {
  FlushFailure failure;
  dev_t device;
  ino_t inode;
};

// The flushes waiting and the one under way, done one at a time by a
// short-lived thread that ends when none is left. Made once and never
// destroyed: a flush may still be running while the process ends.
struct PendingFlushes {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Flush> waiting;
  std::string current;  // the target being flushed; empty when none
  bool working = false;
  std::vector<FailedFlush> failures;
};

PendingFlushes& Pending() {
  static PendingFlushes* pending = new PendingFlushes;
  return *pending;
}

std::atomic<FlushFailureHook> g_flushFailureHook{nullptr};

// True when target is still the file fd holds: one replaced again since
// (the next build of the same waveform) is no file anyone keeps, and its
// flush is left to that of the file now there.
bool StillTheTarget(int fd, const std::string& target) {
  struct stat held, now;
  return ::fstat(fd, &held) == 0 && ::stat(target.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
         held.st_ino == now.st_ino;
}

// Flushes the file and its folder, then lets go of the replaced file:
// freeing its disk space may wait for the disk too (file systems that
// discard freed blocks at once), and nothing needs to wait for that.
int RunFlush(const Flush& f) {
  int error = StillTheTarget(f.fd, f.target) ? FlushFileToDisk(f.fd) : -1;
  if (::close(f.fd) != 0 && error == 0) error = errno;
  if (error == 0) error = FlushFolderOf(f.target);
  if (f.replaced >= 0) ::close(f.replaced);
  return error < 0 ? 0 : error;
}

void FlushWorker() {
  PendingFlushes& p = Pending();
  std::unique_lock<std::mutex> lock(p.mutex);
  while (!p.waiting.empty()) {
    const Flush f = p.waiting.front();
    p.waiting.pop_front();
    p.current = f.target;
    lock.unlock();
    struct stat st {};  // inode 0: not known
    ::fstat(f.fd, &st);
    const int error = RunFlush(f);
    lock.lock();
    p.current.clear();
    if (error != 0) p.failures.push_back({{f.target, SystemText(error)}, st.st_dev, st.st_ino});
    p.changed.notify_all();
    const FlushFailureHook hook = error != 0 ? g_flushFailureHook.load() : nullptr;
    if (hook != nullptr) {
      lock.unlock();
      hook();
      lock.lock();
    }
  }
  p.working = false;
  p.changed.notify_all();
}

// The failures kept, taken out, but those of files replaced since: a file
// made again (the next build of the same waveform) has a flush of its own.
// One whose target cannot be looked at (removed, a stick pulled) is said.
std::vector<FlushFailure> TakeKept(PendingFlushes& p) {
  std::vector<FlushFailure> failures;
  for (const FailedFlush& f : p.failures) {
    struct stat now {};
    if (f.inode == 0 || ::stat(f.failure.target.c_str(), &now) != 0 ||
        (now.st_dev == f.device && now.st_ino == f.inode))
      failures.push_back(f.failure);
  }
  p.failures.clear();
  return failures;
}

// Queues the flush of a file just renamed into place; the build goes on at
// once.
void FlushLater(int fd, int replaced, const std::string& target) {
  PendingFlushes& p = Pending();
  std::unique_lock<std::mutex> lock(p.mutex);
  p.waiting.push_back({fd, replaced, target});
  if (p.working) return;
  p.working = true;
  try {
    std::thread(FlushWorker).detach();
  } catch (const std::system_error&) {
    lock.unlock();
    FlushWorker();  // no thread to be had: flushed here
  }
}

// Flushes fd; with whileWaiting, on a short-lived thread while whileWaiting
// is called about every kWaitSliceMs. 0, or errno.
constexpr int kWaitSliceMs = 25;

int FlushWhileWaiting(int fd, int (*whileWaiting)()) {
  if (whileWaiting == nullptr) return FlushFileToDisk(fd);
  try {
    std::packaged_task<int()> task([fd] { return FlushFileToDisk(fd); });
    std::future<int> done = task.get_future();
    std::thread worker(std::move(task));
    while (done.wait_for(std::chrono::milliseconds(kWaitSliceMs)) != std::future_status::ready) whileWaiting();
    worker.join();
    return done.get();
  } catch (const std::system_error&) {
    return FlushFileToDisk(fd);  // no thread to be had: flushed here
  }
}

// A temporary name not used before in this run.
std::string NextTempName() {
  char name[48];
  std::snprintf(name, sizeof name, ".cz%x-%x.tmp", static_cast<unsigned>(::getpid()), ++g_tempCounter);
  return name;
}

std::string FdLink(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Whether a file made without a name can be given one later: its entry in
// /proc/self/fd is there.
bool CanBeNamed(int fd) {
  struct stat st;
  return ::lstat(FdLink(fd).c_str(), &st) == 0;
}

// A file system that keeps no permission bits or owners (FAT, through a
// driver that has no such call at all or one that refuses it): the new file
// has the bits that file system gives every file.
bool KeepsNoModes(int error) { return error == ENOSYS || error == EPERM || error == ENOTSUP; }

// FAT's largest file: its folder entries hold a 32-bit size.
constexpr int64_t kFatLargestFile = INT64_C(0xFFFFFFFF);

// Names under which drivers outside the kernel mount a FAT disk: the mount
// table's type "fuse.<name>" or "fuseblk.<name>".
constexpr const char* kFuseFatDrivers[] = {"fusefat", "vfat", "msdos", "fat", "fat32"};

// Whether the mount of device dev is a FAT disk mounted through a driver
// outside the kernel, whose limits the kernel does not know
// (/proc/self/mountinfo: "<id> <parent> <major>:<minor> ... - <type> ...").
bool FuseFatMount(dev_t dev) {
  std::FILE* table = std::fopen("/proc/self/mountinfo", "re");
  if (table == nullptr) return false;
  const std::string device = std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
  bool fat = false;
  char* line = nullptr;
  std::size_t size = 0;
  while (!fat && ::getline(&line, &size, table) > 0) {
    const std::string text = line;
    std::size_t field = text.find(' ');
    field = field == std::string::npos ? field : text.find(' ', field + 1);
    if (field == std::string::npos || text.compare(field + 1, device.size() + 1, device + " ") != 0) continue;
    const std::size_t dash = text.find(" - ");
    if (dash == std::string::npos) continue;
    const std::string type = text.substr(dash + 3, text.find(' ', dash + 3) - dash - 3);
    const std::size_t dot = type.find('.');
    if (dot == std::string::npos || (type.compare(0, dot, "fuse") != 0 && type.compare(0, dot, "fuseblk") != 0)) continue;
    for (const char* name : kFuseFatDrivers) fat = fat || type.compare(dot + 1, std::string::npos, name) == 0;
  }
  std::free(line);
  std::fclose(table);
  return fat;
}

bool HasWriteBit(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0; }

// Whether the link at path (st its lstat) may be followed. In a folder that
// everyone may write and that keeps its entries to their owners (sticky,
// as /tmp), a link is followed only when it is this user's or the folder
// owner's, as the system's own protection of such folders has it: anyone
// else's link there may have been planted to make this user write a file
// of his own.
//
// A folder this run made for itself (a run folder its record names) holds
// only the entries the run puts there, none of them a link: a link there
// that leads out of the folder (its text names anything but an entry of
// the same folder) is not followed either.
bool MayFollow(const std::string& path, const struct stat& st) {
  const std::string dir = FolderOf(path);
  struct stat folder;
  if (::stat(dir.c_str(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  if (shared && st.st_uid != ::geteuid() && st.st_uid != folder.st_uid) return false;
  if (!ThisRunMadeFolder(dir)) return true;
  char text[256];
  const ssize_t n = ::readlink(path.c_str(), text, sizeof text);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof text) return false;
  const std::string_view name(text, static_cast<std::size_t>(n));
  return name.find('/') == std::string_view::npos && name != "." && name != "..";
}

// A link under path that is not followed (see MayFollow).
bool ForeignLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !MayFollow(path, st);
}

// Why the file a writer of hostPath writes (links followed as far as they
// may be, into *target) is refused before anything is made: 0 when it is
// not, EACCES when the links end at one that may not be followed (see
// MayFollow), kInsideInstall for a file in the installed program's folders.
// The one check of links for every replaced and every appended file.
constexpr int kInsideInstall = -1;
int RefusedTarget(std::string_view hostPath, std::string* target);

}  // namespace

std::string ResolveLinks(std::string_view hostPath) {
  std::string path(hostPath);
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || !MayFollow(path, st)) return path;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return path;
    target.resize(static_cast<std::size_t>(n));
    path = target[0] == '/' ? target : FolderOf(path) + "/" + target;
  }
  return std::string(hostPath);
}

namespace {

int RefusedTarget(std::string_view hostPath, std::string* target) {
  *target = ResolveLinks(hostPath);
  // Another user's link in a shared folder is neither followed nor written.
  if (ForeignLink(*target)) return EACCES;
  // An installed program leaves its own folders as they were installed.
  if (InsideInstallFolders(*target)) return kInsideInstall;
  return 0;
}

}  // namespace

bool AccessOf(int fd, FileAccess* access) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  access->mode = static_cast<unsigned>(st.st_mode & 0777);
  access->owner = st.st_uid;
  access->group = st.st_gid;
  return true;
}

bool IsReadOnlyFile(std::string_view hostPath) {
  const std::string target = ResolveLinks(hostPath);
  struct stat st;
  if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // The privileged user may write anything; a file without write bits is
  // still one its owner marked read-only.
  return !HasWriteBit(st) || ::access(target.c_str(), W_OK) != 0;
}

std::vector<FlushFailure> FinishPendingFlushes(int timeoutMs) {
  PendingFlushes& p = Pending();
  std::unique_lock<std::mutex> lock(p.mutex);
  p.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !p.working; });
  std::vector<FlushFailure> failures = TakeKept(p);
  if (!p.current.empty()) failures.push_back({p.current, "still being written to the disk"});
  for (const Flush& f : p.waiting) failures.push_back({f.target, "still being written to the disk"});
  return failures;
}

std::vector<FlushFailure> TakeFlushFailures() {
  PendingFlushes& p = Pending();
  std::lock_guard<std::mutex> lock(p.mutex);
  return TakeKept(p);
}

void SetFlushFailureHook(FlushFailureHook hook) { g_flushFailureHook.store(hook); }

int64_t LargestFileOn(int fd) {
  struct statfs fs {};
  struct stat st {};
  if (::fstatfs(fd, &fs) == 0 &&
      (fs.f_type == MSDOS_SUPER_MAGIC ||
       (fs.f_type == FUSE_SUPER_MAGIC && ::fstat(fd, &st) == 0 && FuseFatMount(st.st_dev))))
    return kFatLargestFile;
  // The kernel refuses to move a file's offset past the largest file its
  // file system takes (for this file: ext4 has another limit for files
  // without extents). The C library's pathconf(_PC_FILESIZEBITS) is a table
  // by file-system type that answers 32 bits for any it does not know
  // (tmpfs, exFAT), which would refuse files those disks take.
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0) return INT64_MAX;
  int64_t taken = 0, refused = INT64_MAX;
  if (::lseek(fd, static_cast<off_t>(refused), SEEK_SET) >= 0) taken = refused;
  while (refused - taken > 1) {
    const int64_t middle = taken + (refused - taken) / 2;
    (::lseek(fd, static_cast<off_t>(middle), SEEK_SET) >= 0 ? taken : refused) = middle;
  }
  ::lseek(fd, at, SEEK_SET);
  return taken;
}

int FlushFileToDisk(int fd) {
  // fdatasync: the bytes and what reading them back needs (the size), not
  // the times.
  while (::fdatasync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int FlushFolderOf(const std::string& hostPath) {
  const int dir = ::open(FolderOf(hostPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return errno;
  int error = 0;
  while (::fsync(dir) != 0) {
    if (errno == EINTR) continue;
    // Some file systems cannot flush a folder (they keep no folder data of
    // their own to flush).
    if (errno != EINVAL && errno != ENOTSUP && errno != EROFS) error = errno;
    break;
  }
  ::close(dir);
  return error;
}

ReplacingFile::~ReplacingFile() { Abandon(); }

bool ReplacingFile::Fail(int error) {
  reason_ = SystemText(error);
  Abandon();
  return false;
}

bool ReplacingFile::Begin(std::string_view hostPath, const FileAccess* like) {
  Abandon();
  reason_.clear();
  readOnly_ = false;
  const int refused = RefusedTarget(hostPath, &target_);
  if (refused == EACCES) return Fail(EACCES);
  if (refused == kInsideInstall) {
    reason_ = kInstallFolderReason;
    return false;
  }
  struct stat st {};
  existed_ = ::stat(target_.c_str(), &st) == 0;
  if (existed_ && S_ISDIR(st.st_mode)) return Fail(EISDIR);
  if (existed_ && S_ISREG(st.st_mode) && (!HasWriteBit(st) || ::access(target_.c_str(), W_OK) != 0)) {
    readOnly_ = true;
    reason_ = kReadOnlyReason;
    return false;
  }
  setMode_ = existed_ || like != nullptr;
  mode_ = like != nullptr ? like->mode & 0777 : existed_ ? static_cast<unsigned>(st.st_mode & 07777) : 0;
  const uid_t owner = like != nullptr ? static_cast<uid_t>(like->owner) : st.st_uid;
  const gid_t group = like != nullptr ? static_cast<gid_t>(like->group) : st.st_gid;
  folder_ = FolderOf(target_);
  // No name at all while the bytes are written, where the file system can
  // make such a file and it can be named later (through /proc/self/fd,
  // which needs no privilege).
  fd_ = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd_ >= 0 && !CanBeNamed(fd_)) {
    ::close(fd_);
    fd_ = -1;
  }
  unnamed_ = fd_ >= 0;
  if (!unnamed_) {
    const int error = MakeNamed();
    if (error != 0) return Fail(error);
  }
  // Held until the file is complete: a later run leaves a locked one alone.
  // A file system without these locks leaves the file unlocked (and the
  // run's mark still keeps a live run's file).
  (void)::flock(fd_, LOCK_EX | LOCK_NB);
  if (setMode_) {
    // Owner and group first: changing them may clear set-id bits.
    if (::fchown(fd_, owner, group) != 0) {
      // Only the privileged user may give a file away; the bits still follow.
    }
    if (::fchmod(fd_, static_cast<mode_t>(mode_)) != 0 && !KeepsNoModes(errno)) return Fail(errno);
  }
  return true;
}

bool ReplacingFile::Holds(int64_t bytes) {
  if (fd_ < 0) return false;
  const int64_t largest = LargestFileOn(fd_);
  if (bytes <= largest) return true;
  reason_ = FormatC("it would have %lld bytes; a file on its disk holds at most %lld bytes",
                    static_cast<long long>(bytes), static_cast<long long>(largest));
  Abandon();
  return false;
}

// The temporary file under a name of its own from the start, noted in the
// run's record; 0, or errno.
int ReplacingFile::MakeNamed() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = folder_ + "/" + NextTempName();
    // 0666 less the umask, as any new file; an existing target's bits follow.
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      ThisRunRecord().NoteFile(fd_, temp_);
      return 0;
    }
    const int error = errno;
    temp_.clear();
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

// Gives the complete file made without a name its temporary name, noted in
// the run's record before it exists; 0, or errno. A new name cannot replace
// an existing one: the rename over the target follows.
int ReplacingFile::GiveName(int fd) {
  const std::string link = FdLink(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = folder_ + "/" + NextTempName();
    ThisRunRecord().NoteFile(fd, temp_);
    if (::linkat(AT_FDCWD, link.c_str(), AT_FDCWD, temp_.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    const int error = errno;
    ThisRunRecord().NoteGone(temp_);
    temp_.clear();
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

// What follows the bytes: the replaced file's permission bits again (a
// write clears set-id bits), and a name for a file made without one.
int ReplacingFile::FinishBytes(int fd) {
  if (setMode_ && ::fchmod(fd, static_cast<mode_t>(mode_)) != 0 && !KeepsNoModes(errno)) return errno;
  return unnamed_ ? GiveName(fd) : 0;
}

FILE* ReplacingFile::Stream() {
  if (stream_ == nullptr && fd_ >= 0) {
    stream_ = ::fdopen(fd_, "wb");
    if (stream_ == nullptr) reason_ = SystemText(errno);
  }
  return stream_;
}

bool ReplacingFile::Commit(FlushTiming timing, int (*whileFlushing)()) {
  if (fd_ < 0) {
    if (reason_.empty()) reason_ = SystemText(EBADF);
    return false;
  }
  if (timing == FlushTiming::AfterRename) return CommitFlushedLater();
  int error = 0;
  const int fd = stream_ != nullptr ? fileno(stream_) : fd_;
  if (stream_ != nullptr && (std::fflush(stream_) != 0 || std::ferror(stream_))) error = errno != 0 ? errno : EIO;
  if (error == 0) error = FlushWhileWaiting(fd, whileFlushing);
  if (error == 0) error = FinishBytes(fd);
  const int closed = stream_ != nullptr ? std::fclose(stream_) : ::close(fd_);
  if (closed != 0 && error == 0) error = errno;
  stream_ = nullptr;
  fd_ = -1;
  if (error != 0) return Fail(error);
  // rename() replaces the target in one step: readers see either the old
  // file or the complete new one.
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return Fail(errno);
  ThisRunRecord().NoteGone(temp_);
  temp_.clear();
  // The rename itself reaches the disk with the folder. Should that fail,
  // the new file is in place but may not outlive a power cut: the save is
  // not reported as done.
  const int folderError = FlushFolderOf(target_);
  if (folderError != 0) {
    reason_ = SystemText(folderError);
    return false;
  }
  return true;
}

// The rename first, the flushes on their thread (FlushLater). A power cut
// before they end may leave the target cut short: its readers refuse such
// a file (a waveform's data block runs past its end).
bool ReplacingFile::CommitFlushedLater() {
  int error = 0;
  const int fd = stream_ != nullptr ? fileno(stream_) : fd_;
  if (stream_ != nullptr && (std::fflush(stream_) != 0 || std::ferror(stream_))) error = errno != 0 ? errno : EIO;
  // The flush's own descriptor outlives the stream.
  const int kept = error == 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  if (error == 0 && kept < 0) error = errno;
  if (error == 0) error = FinishBytes(fd);
  const int closed = stream_ != nullptr ? std::fclose(stream_) : ::close(fd_);
  if (closed != 0 && error == 0) error = errno;
  stream_ = nullptr;
  fd_ = -1;
  // The replaced file is held open over the rename and let go of by the
  // flush's thread.
  const int replaced = error == 0 && existed_ ? ::open(target_.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW) : -1;
  // The new file takes the target's place in one step either way. Renamed
  // over an existing file, some file systems (ext4) write the new one's
  // data back within the rename, which then takes as long as the disk needs
  // for it (tens of milliseconds for 40 MB); exchanged with it, the flush's
  // thread does that, and the old file, now under the temporary name, is
  // removed at once. Where the system cannot exchange two names, the rename.
  // Only a file the next start's clean-up would remove under the temporary
  // name is exchanged: this user's, without another name (a hard link keeps
  // the old bytes, and another user's file stays where the clean-up finds
  // it); should the run end between the exchange and the removal, no file
  // of the user's is left under that name. Any other is renamed over.
  bool exchanged = false;
  struct stat old;
  if (error == 0 && replaced >= 0 && ::fstat(replaced, &old) == 0 && S_ISREG(old.st_mode) && old.st_nlink == 1 &&
      old.st_uid == ::geteuid()) {
    // The temporary name is noted for the old file too before it takes
    // that name, so that a run that ends between the exchange and the
    // removal leaves it to the next start to remove; where the record
    // cannot take the note (no room on its disk), the rename.
    exchanged = ThisRunRecord().NoteFile(replaced, temp_) &&
                ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0;
    // Should the old file's name not go, the record keeps naming it.
    if (exchanged && ::unlink(temp_.c_str()) != 0) temp_.clear();
  }
  if (error == 0 && !exchanged && ::rename(temp_.c_str(), target_.c_str()) != 0) error = errno;
  if (error != 0) {
    if (kept >= 0) ::close(kept);
    if (replaced >= 0) ::close(replaced);
    return Fail(error);
  }
  if (!temp_.empty()) ThisRunRecord().NoteGone(temp_);
  temp_.clear();
  FlushLater(kept, replaced, target_);
  return true;
}

void ReplacingFile::Abandon() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
    fd_ = -1;
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  // A file made without a name went with its descriptor.
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    ThisRunRecord().NoteGone(temp_);
    temp_.clear();
  }
  unnamed_ = false;
}

FILE* OpenForAppend(std::string_view hostPath, std::string* target, bool* created, std::string* reason,
                    bool* readOnly) {
  if (created) *created = false;
  if (readOnly) *readOnly = false;
  const auto refuse = [&](const std::string& why) -> FILE* {
    if (reason) *reason = why;
    return nullptr;
  };
  std::string file;
  const int refused = RefusedTarget(hostPath, &file);
  if (target) *target = file;
  if (refused == EACCES) return refuse(SystemText(EACCES));
  if (refused == kInsideInstall) return refuse(kInstallFolderReason);
  if (IsReadOnlyFile(file)) {
    if (readOnly) *readOnly = true;
    return refuse(kReadOnlyReason);
  }
  // Without waiting: a pipe without a reader is refused at once (ENXIO).
  constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = ::open(file.c_str(), kFlags);
  bool made = false;
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(file.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
    made = fd >= 0;
  }
  // A link that was not there at the check is not written through.
  if (fd < 0) return refuse(SystemText(errno == ELOOP ? EACCES : errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = errno;
    ::close(fd);
    return refuse(S_ISREG(st.st_mode) ? SystemText(error) : std::string("not a regular file"));
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FILE* f = ::fdopen(fd, "a");
  if (f == nullptr) {
    const int error = errno;
    ::close(fd);
    if (made) ::unlink(file.c_str());
    return refuse(SystemText(error));
  }
  if (created) *created = made;
  return f;
}

bool FileFits(std::string_view hostPath, int64_t bytes, std::string* reason) {
  ReplacingFile file;
  if (!file.Begin(hostPath) || file.Holds(bytes)) return true;
  if (reason) *reason = file.Reason();
  return false;
}

bool ReplaceFileContents(std::string_view hostPath, std::string_view bytes, std::string* reason, bool* readOnly,
                         int (*between)()) {
  ReplacingFile file;
  bool ok = file.Begin(hostPath) && file.Holds(static_cast<int64_t>(bytes.size()));
  FILE* f = ok ? file.Stream() : nullptr;
  if (ok && f == nullptr) ok = false;
  const std::size_t piece = between != nullptr ? kReplacePieceBytes : bytes.size();
  bool written = true;
  for (std::size_t at = 0; ok && written && at < bytes.size(); at += piece) {
    const std::size_t n = std::min(piece, bytes.size() - at);
    written = std::fwrite(bytes.data() + at, 1, n, f) == n;
    if (written && between != nullptr) {
      // The write-back of this piece starts now, without waiting for it.
      if (std::fflush(f) == 0) ::sync_file_range(fileno(f), static_cast<off_t>(at), static_cast<off_t>(n),
                                                 SYNC_FILE_RANGE_WRITE);
      between();
    }
  }
  if (ok && !written) {
    const int error = errno;
    file.Abandon();
    if (reason) *reason = SystemText(error != 0 ? error : EIO);
    if (readOnly) *readOnly = false;
    return false;
  }
  if (ok) ok = file.Commit(FlushTiming::BeforeRename, between);
  if (reason) *reason = ok ? std::string() : file.Reason();
  if (readOnly) *readOnly = file.ReadOnly();
  return ok;
}

}  // namespace cz
