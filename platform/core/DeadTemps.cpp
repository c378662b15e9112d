#include "platform/core/DeadTemps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>

#include "platform/core/LookAside.h"
#include "platform/core/RunRecord.h"

namespace cz {

namespace {

// A record larger than this is no record of ours (one holds a few lines).
constexpr off_t kMaxRecordBytes = 16 << 20;
// Names of a kept folder given in its log line.
constexpr std::size_t kNamesShown = 8;
// The longest a clean-up aside may go without a word before it is taken
// for one that waits on a share that does not answer (a record takes
// milliseconds).
constexpr int kQuietMs = 500;
// How far a file system's time stamp may lag the clock read before it.
constexpr long long kClockSlackNs = 1000000000LL;

enum class Outcome {
  kDone,   // removed, or nothing of the run's is there any more
  kLater,  // it could not be looked at now (or its lock is held): the record stays
};

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}
std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// An entry that cannot be opened for one of these reasons is none of the
// run's (gone, a link or something else now stands there, or it is not the
// user's to open); any other failure may pass.
bool NothingOfTheRun(int error) {
  return error == ENOENT || error == ENOTDIR || error == ELOOP || error == EACCES || error == EPERM ||
         error == EISDIR || error == ENXIO;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool Listed(const struct stat& st, const RunEntry& e) { return st.st_dev == e.device && st.st_ino == e.inode; }

// The birth time in ns of the entry name of the folder dirFd (of dirFd
// itself for ""), no link followed; 0 where the system keeps none.
long long BornAt(int dirFd, const char* name) {
  struct statx sx {};
  const int flags = name[0] == '\0' ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW;
  if (::statx(dirFd, name, flags, STATX_BTIME, &sx) != 0 || (sx.stx_mask & STATX_BTIME) == 0) return 0;
  return static_cast<long long>(sx.stx_btime.tv_sec) * 1000000000LL + sx.stx_btime.tv_nsec;
}

// Whether the folder open at fd is the root of a mount (where the system tells).
bool MountRoot(int fd) {
  struct statx sx {};
  return ::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE, &sx) == 0 && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// True unless both birth times are known and differ: an inode number given
// again to a new file is not taken for the one noted.
bool SameBirth(int fd, long long born) {
  const long long now = born == 0 ? 0 : BornAt(fd, "");
  return born == 0 || now == 0 || now == born;
}

// The names in the folder open at fd, sorted.
std::vector<std::string> ListFolder(int fd) {
  std::vector<std::string> names;
  const int copy = ::dup(fd);
  DIR* listing = copy >= 0 ? ::fdopendir(copy) : nullptr;
  if (listing == nullptr) {
    if (copy >= 0) ::close(copy);
    return names;
  }
  ::rewinddir(listing);
  while (const dirent* entry = ::readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  std::sort(names.begin(), names.end());
  return names;
}

// The folder that holds path, as a place to name entries in: a folder
// this user may write in and pass through but not list (a drop box
// of a temporary folder) is one too.
int OpenParent(const std::string& path) {
  return ::open(FolderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// A replacing file's temporary name: removed when it still names the file
// noted, a regular file of this user with no other name, whose lock nobody
// holds.
Outcome RemoveListedFile(const RunEntry& e, int* removed) {
  const int dir = OpenParent(e.path);
  if (dir < 0) return NothingOfTheRun(errno) ? Outcome::kDone : Outcome::kLater;
  const std::string name = NameOf(e.path);
  Outcome outcome = Outcome::kDone;
  struct stat seen {};
  // Looked at before it is opened: nothing but a regular file (no device,
  // no pipe) is ever opened.
  if (::fstatat(dir, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
    outcome = NothingOfTheRun(errno) ? Outcome::kDone : Outcome::kLater;
  } else if (S_ISREG(seen.st_mode) && Listed(seen, e)) {
    int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // A file whose mode gives its owner writing only (a replaced file's bits).
    if (fd < 0 && errno == EACCES) fd = ::openat(dir, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && SameFile(st, seen) && st.st_uid == ::geteuid() &&
        st.st_nlink == 1 && SameBirth(fd, e.born)) {
      // A lock still held: a writer this machine cannot see (another machine
      // on a shared disk, another process-ID space) may be at work.
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        outcome = Outcome::kLater;
      } else {
        struct stat now {};
        if (::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, st) &&
            ::unlinkat(dir, name.c_str(), 0) == 0)
          ++*removed;
      }
    }
    if (fd >= 0) ::close(fd);
  }
  ::close(dir);
  return outcome;
}

// A run folder: emptied of the names its run writes there, each a regular
// file of this user on the folder's own device, then removed. *kept is
// filled when it stays because it holds anything else.
Outcome EmptyRunFolder(const RunEntry& e, int* removed, KeptFolder* kept, bool* keptIt) {
  *keptIt = false;
  const int parent = OpenParent(e.path);
  if (parent < 0) return NothingOfTheRun(errno) ? Outcome::kDone : Outcome::kLater;
  const std::string name = NameOf(e.path);
  const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    ::close(parent);
    return NothingOfTheRun(error) ? Outcome::kDone : Outcome::kLater;
  }
  struct stat folder {};
  // Anything mounted over the folder is another folder (device, inode). One
  // noted before it was made is known by the name its run chose, and was
  // not born before the note.
  const long long folderBorn = BornAt(fd, "");
  if (::fstat(fd, &folder) == 0 && S_ISDIR(folder.st_mode) && folder.st_uid == ::geteuid() &&
      (e.ToBeMade() ? !MountRoot(fd) && (folderBorn == 0 || folderBorn >= e.born - kClockSlackNs)
                    : Listed(folder, e) && SameBirth(fd, e.born))) {
    for (const std::string& n : e.names) {
      if (n.empty() || n == "." || n == ".." || n.find('/') != std::string::npos) continue;
      struct stat st {};
      // A file born before the folder was not made in it by its run: one
      // the user moved in under one of the run's names (a project of the
      // same name) stays. Where birth times are not kept, the name decides.
      const long long born = BornAt(fd, n.c_str());
      if (folderBorn != 0 && born != 0 && born < folderBorn) continue;
      // unlinkat without AT_REMOVEDIR never removes a folder, and the
      // system refuses to remove anything mounted.
      if (::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
          st.st_dev == folder.st_dev && st.st_uid == ::geteuid() && ::unlinkat(fd, n.c_str(), 0) == 0)
        ++*removed;
    }
    struct stat now {};
    if (::fstatat(parent, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, folder) &&
        ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0) {
      ++*removed;
    } else {
      kept->path = e.path;
      kept->entries = ListFolder(fd);
      *keptIt = true;
    }
  }
  ::close(fd);
  ::close(parent);
  return Outcome::kDone;
}

// The run folders this run made, with what it noted of them.
std::mutex g_foldersMutex;
std::map<std::string, RunEntry> g_runFolders;

bool ReadAll(int fd, std::string* text) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size > kMaxRecordBytes) return false;
  text->assign(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < text->size()) {
    const ssize_t n = ::pread(fd, text->data() + done, text->size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  text->resize(done);
  return true;
}

using KeptReport = std::function<void(KeptFolder&&)>;

// Whether the run of the record name is over, by its mark line. A record
// without one (a kill before it was written, a power cut) is over when it
// is older than this boot, or when its name holds the mark of a run of this
// boot that is over; a name of another boot alone is not enough: another
// machine sharing the folder may be making that record right now.
bool RecordOfRunThatIsOver(const char* name, const struct stat& st, bool headed, RunMark mark,
                           const RunMark& own) {
  if (headed) return !(mark == own) && !RunMayBeAlive(mark);
  const long long changed = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return BeforeThisBoot(changed) ||
         (MarkOfRecordName(name, &mark) && mark.boot == own.boot && !(mark == own) && !RunMayBeAlive(mark));
}

// One record of the folder dir: what it names goes when its run is over.
void SweepRecord(int dir, const char* name, const RunMark& own, DeadRunSweep* sweep, const KeptReport& report) {
  const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  std::string text;
  RunMark mark;
  std::vector<RunEntry> entries;
  // Held while the record is worked through: another program sweeping at
  // the same time leaves it to this one. A folder without locks leaves the
  // decision to the mark.
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  const bool read = !held && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                    ReadAll(fd, &text);
  const bool headed = read && ParseRunRecord(text, &mark, &entries);
  if (!read || !RecordOfRunThatIsOver(name, st, headed, mark, own)) {
    ::close(fd);
    return;
  }
  bool later = false;
  // The files first: a replacing file may stand in a run folder.
  for (const RunEntry& e : entries)
    if (e.kind == RunEntry::kFile) later = RemoveListedFile(e, &sweep->removed) == Outcome::kLater || later;
  for (const RunEntry& e : entries) {
    if (e.kind != RunEntry::kFolder) continue;
    KeptFolder kept;
    bool keptIt = false;
    later = EmptyRunFolder(e, &sweep->removed, &kept, &keptIt) == Outcome::kLater || later;
    if (keptIt) report(std::move(kept));
  }
  struct stat now {};
  if (!later && ::fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, st)) ::unlinkat(dir, name, 0);
  ::close(fd);
}

// Every record of the folder, for a run whose own mark is own; done is
// called after each.
void SweepRecords(const std::string& folder, const RunMark& own, DeadRunSweep* sweep, const KeptReport& report,
                  const std::function<void()>& done) {
  DIR* listing = folder.empty() ? nullptr : ::opendir(folder.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> records;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".run") == 0) records.push_back(name);
  }
  for (const std::string& name : records) {
    SweepRecord(::dirfd(listing), name.c_str(), own, sweep, report);
    done();
  }
  ::closedir(listing);
}

// Six characters of a temporary name, as mkdtemp chooses them.
std::string RandomSuffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(now.tv_nsec >> (5 * i));
  }
  std::string suffix;
  for (const unsigned char b : bytes) suffix += kChars[b % (sizeof kChars - 1)];
  return suffix;
}

}  // namespace

DeadRunSweep RemoveLeftoversOfDeadRuns() {
  DeadRunSweep sweep;
  SweepRecords(RunRecordFolder(false), ThisRunMark(), &sweep,
               [&sweep](KeptFolder&& kept) { sweep.kept.push_back(std::move(kept)); }, [] {});
  return sweep;
}

DeadRunSweep SweepDeadRunsAside(int waitMs) {
  DeadRunSweep sweep;
  // Taken here: the child has one thread, and must not wait for a lock
  // that another thread of the program held at the fork.
  bool answers = true;
  const std::string folder = RunRecordFolder(false, &answers);
  const RunMark own = ThisRunMark();
  // The records' own folder on a share that does not answer: they are all
  // left for later.
  sweep.finished = sweep.answered = answers;
  if (folder.empty()) return sweep;
  const auto work = [&](int out) {
    DeadRunSweep aside;
    SweepRecords(
        folder, own, &aside,
        [out](KeptFolder&& kept) {
          kept.entries.insert(kept.entries.begin(), {"kept", kept.path});
          PutReportItem(out, kept.entries);
        },
        [out] { PutReportItem(out, {"swept"}); });  // a word for the one waiting
    PutReportItem(out, {"removed", std::to_string(aside.removed)});
  };
  // A clean-up that reports nothing for a while waits on a share that does
  // not answer, holding the lock of the record it is at: another one goes
  // on with the records after it, passing over that one. One still at work
  // when the wait is over (thousands of records, files that take long to
  // remove) finishes alone.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(waitMs);
  for (long long left = waitMs; left > 0;
       left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count()) {
    std::string report;
    const AsideEnd end = RunAside(work, static_cast<int>(left), kQuietMs, LateLook::kLeave, &report);
    if (end == AsideEnd::kNoChild) {
      // No process could be started (the system out of them): the clean-up
      // runs here, as it did before it ran aside.
      DeadRunSweep here = RemoveLeftoversOfDeadRuns();
      sweep.removed += here.removed;
      for (KeptFolder& kept : here.kept) sweep.kept.push_back(std::move(kept));
      break;
    }
    for (std::vector<std::string>& item : ReportItems(report)) {
      if (item[0] == "kept" && item.size() >= 2)
        sweep.kept.push_back(KeptFolder{item[1], std::vector<std::string>(item.begin() + 2, item.end())});
      else if (item[0] == "removed" && item.size() == 2)
        sweep.removed += std::atoi(item[1].c_str());
    }
    if (end == AsideEnd::kEnded) break;
    sweep.finished = false;
    // The program ends (the records stay for a later start), or no child
    // could set itself up: no other is started.
    if (end == AsideEnd::kStopped) break;
    if (end == AsideEnd::kBroken) {
      sweep.answered = false;
      break;
    }
    if (Clock::now() < until) sweep.answered = false;  // silent before the end of the wait
  }
  return sweep;
}

std::string MakeRunFolder(const std::string& hostFolder, const std::string& prefix,
                          const std::vector<std::string>& names, std::string* reason) {
  // An absolute path: the run's record names the folder by it, and a later
  // run, working in another folder, finds it there.
  const std::string base = hostFolder.empty() ? AbsolutePath(".") : AbsolutePath(hostFolder);
  if (base.empty()) {
    if (reason != nullptr) *reason = std::strerror(errno);
    return std::string();
  }
  // The name is chosen here, not by mkdtemp: the record names the folder
  // before it exists, so that no kill leaves a folder that no record names.
  std::string path;
  for (int attempt = 0; path.empty(); ++attempt) {
    const std::string candidate =
        base + (base.back() != '/' ? "/" : "") + prefix + std::to_string(::getpid()) + "-" + RandomSuffix();
    ThisRunRecord().NoteFolderToBe(candidate, names);
    if (::mkdir(candidate.c_str(), 0700) == 0) {
      path = candidate;
      break;
    }
    const int error = errno;
    ThisRunRecord().NoteGone(candidate);  // somebody else's, or none
    if (error != EEXIST || attempt >= 100) {
      if (reason != nullptr) *reason = std::strerror(error);
      return std::string();
    }
  }
  RunEntry e;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0) {
    e.kind = RunEntry::kFolder;
    e.path = path;
    e.device = st.st_dev;
    e.inode = st.st_ino;
    e.born = 0;
    e.names = names;
  }
  if (fd >= 0) ::close(fd);
  ThisRunRecord().NoteFolder(path, names);
  std::lock_guard<std::mutex> lock(g_foldersMutex);
  g_runFolders[path] = std::move(e);
  return path;
}

bool RemoveRunFolder(const std::string& path, KeptFolder* kept) {
  RunEntry e;
  {
    std::lock_guard<std::mutex> lock(g_foldersMutex);
    const auto found = g_runFolders.find(path);
    if (found == g_runFolders.end()) return true;  // none of this run's
    e = found->second;
    g_runFolders.erase(found);
  }
  int removed = 0;
  bool keptIt = false;
  EmptyRunFolder(e, &removed, kept, &keptIt);
  // The run is done with it either way: a folder that stays is the user's.
  ThisRunRecord().NoteGone(path);
  return !keptIt;
}

std::string KeptEntriesText(const KeptFolder& kept) {
  std::string text;
  for (std::size_t i = 0; i < kept.entries.size() && i < kNamesShown; ++i)
    text += (i == 0 ? "'" : ", '") + kept.entries[i] + "'";
  if (kept.entries.size() > kNamesShown) text += " and " + std::to_string(kept.entries.size() - kNamesShown) + " more";
  return text.empty() ? std::string("entries that cannot be listed") : text;
}

}  // namespace cz
