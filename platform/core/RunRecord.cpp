#include "platform/core/RunRecord.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/core/LookAside.h"

namespace cz {

namespace {

// ---- the mark ------------------------------------------------------------------

// The text of a small file of the system (a few lines of /proc); "" when it
// cannot be read. Plain calls only: the clean-up runs this in a child
// process of a program with threads.
std::string ReadSmallFile(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[4096];
  while (text.size() < (1u << 16)) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// The machine's start: its boot ID and the time it started (ns since the
// epoch; 0 when unknown). The same for every process until the machine
// starts again.
struct Boot {
  std::string id;
  long long startNs = 0;
};
const Boot& ThisBoot() {
  static const Boot boot = [] {
    Boot b;
    b.id = ReadSmallFile("/proc/sys/kernel/random/boot_id");
    b.id = b.id.substr(0, b.id.find('\n'));
    const std::string stat = ReadSmallFile("/proc/stat");
    const std::size_t at = stat.find("\nbtime ");
    if (at != std::string::npos) b.startNs = std::atoll(stat.c_str() + at + 7) * 1000000000LL;
    return b;
  }();
  return boot;
}

// Field 1 (the process ID) and field 22 (the start time, clock ticks from
// the boot) of a /proc/<pid>/stat; false when the file is not there (errno
// then tells why). The command name (field 2) may hold blanks and
// parentheses: the later fields are counted from its closing parenthesis,
// the last one on the line.
bool ReadProcessStat(const std::string& path, long* pid, unsigned long long* start) {
  errno = 0;
  const std::string line = ReadSmallFile(path);
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  // Field 3 starts after the blank behind the parenthesis.
  const char* at = line.c_str() + close + 1;
  for (int field = 3; field < 22 && *at != '\0'; ++field) {
    at += std::strspn(at, " ");
    at += std::strcspn(at, " ");
  }
  at += std::strspn(at, " ");
  if (*at < '0' || *at > '9') return false;
  *start = std::strtoull(at, nullptr, 10);
  *pid = std::atol(line.c_str());
  return true;
}

// ---- the record's lines -----------------------------------------------------------

// Fields are separated by tabs and lines end in a line feed: both, and the
// backslash that marks them, are written as "\t", "\n" and "\\".
std::string Escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

bool Unescape(const std::string& text, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      *out += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    if (text[i] == '\\') *out += '\\';
    else if (text[i] == 't') *out += '\t';
    else if (text[i] == 'n') *out += '\n';
    else return false;
  }
  return true;
}

// The fields of one line; false when an escape is broken.
bool SplitFields(const std::string& line, std::vector<std::string>* fields) {
  fields->clear();
  std::size_t from = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', from);
    std::string field;
    if (!Unescape(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from), &field)) return false;
    fields->push_back(std::move(field));
    if (tab == std::string::npos) return true;
    from = tab + 1;
  }
}

// A decimal number made of digits only (no sign, no blank).
bool ReadUnsigned(const std::string& text, unsigned long long* value) {
  if (text.empty() || text.size() > 20) return false;
  unsigned long long v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const unsigned digit = static_cast<unsigned>(c - '0');
    if (v > (ULLONG_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = v;
  return true;
}

std::string EntryLine(const RunEntry& e) {
  std::string line = e.kind == RunEntry::kFolder ? "folder" : "file";
  line += "\t" + std::to_string(static_cast<unsigned long long>(e.device)) + "\t" +
          std::to_string(static_cast<unsigned long long>(e.inode)) + "\t" + std::to_string(e.born) + "\t" +
          Escaped(e.path);
  for (const std::string& name : e.names) line += "\t" + Escaped(name);
  return line + "\n";
}

// The birth time of the file open at fd in ns; 0 where the system keeps none.
long long BirthOf(int fd) {
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) != 0 || (sx.stx_mask & STATX_BTIME) == 0) return 0;
  return static_cast<long long>(sx.stx_btime.tv_sec) * 1000000000LL + sx.stx_btime.tv_nsec;
}

bool EntryOf(int fd, RunEntry::Kind kind, const std::string& path, RunEntry* e) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  e->kind = kind;
  e->path = path;
  e->device = st.st_dev;
  e->inode = st.st_ino;
  e->born = BirthOf(fd);
  return true;
}

// ---- the state folder ---------------------------------------------------------------

std::string StateBase() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return state;
  std::string home;
  if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') home = h;
  else if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_dir != nullptr) home = pw->pw_dir;
  return home.empty() ? home : home + "/.local/state";
}

// A real folder (no link) of this user that nobody else may write to.
bool OwnFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Whether this user may make a folder of his own inside the existing folder
// path: one of his own, or one shared by everyone that keeps entries to
// their owners (sticky, as /tmp). Never inside another user's folder: the
// privileged user started with another user's HOME would leave folders
// there (~/.local among them) that the user can no longer use.
bool MayMakeFolderIn(const std::string& path) {
  struct stat st {};
  return ::stat(path.empty() ? "/" : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         (st.st_uid == ::geteuid() || (st.st_mode & S_ISVTX) != 0);
}

// mkdir -p with mode 0700 for the folders it makes, each only where
// MayMakeFolderIn allows; it stops at the first one it may not make.
void MakeFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    struct stat st {};
    if (::stat(part.c_str(), &st) != 0) {
      if (errno != ENOENT || !MayMakeFolderIn(part.substr(0, part.rfind('/'))) || ::mkdir(part.c_str(), 0700) != 0)
        return;
    }
    if (slash == std::string::npos) return;
  }
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

RunMark ThisRunMark() {
  static std::mutex mutex;
  static RunMark mark;
  static long markedPid = 0;
  std::lock_guard<std::mutex> lock(mutex);
  const long pid = static_cast<long>(::getpid());
  if (markedPid != pid) {
    // As this /proc shows the process, as a later run reads its mark: in a
    // process-ID space of its own without a /proc of its own (unshare -p),
    // the process's own ID there names another process in /proc.
    long seen = 0;
    unsigned long long start = 0;
    mark = ReadProcessStat("/proc/self/stat", &seen, &start) && seen > 0 ? RunMark{ThisBoot().id, seen, start}
                                                                         : RunMark{ThisBoot().id, pid, 0};
    markedPid = pid;
  }
  return mark;
}

bool MarkOfProcess(long pid, RunMark* mark) {
  long seen = 0;
  unsigned long long start = 0;
  if (pid <= 0 || !ReadProcessStat("/proc/" + std::to_string(pid) + "/stat", &seen, &start)) return false;
  *mark = RunMark{ThisBoot().id, pid, start};
  return true;
}

bool RunMayBeAlive(const RunMark& mark) {
  const std::string& boot = ThisBoot().id;
  if (!mark.boot.empty() && !boot.empty() && mark.boot != boot) return false;
  // A number that cannot be a process is no mark of a run: never over.
  if (mark.pid <= 0 || mark.pid > INT_MAX) return true;
  // Only /proc tells, as it told the run its mark (kill() would look in
  // this process's own process-ID space). Without a /proc, nothing is over.
  if (::access("/proc/self/stat", R_OK) != 0) return true;
  RunMark now;
  if (!MarkOfProcess(mark.pid, &now)) return errno != ENOENT && errno != ESRCH;
  return mark.start == 0 || now.start == 0 || mark.start == now.start;
}

bool MarkOfRecordName(const std::string& name, RunMark* mark) {
  // "<boot>-<pid>-<start>.run", or "...<start>.<n>.run" for the n-th record
  // of one mark; the boot ID holds dashes of its own, "boot" for none.
  if (!name.ends_with(".run")) return false;
  std::string rest = name.substr(0, name.size() - 4);
  const std::size_t dot = rest.rfind('.');
  unsigned long long n = 0, pid = 0, start = 0;
  if (dot != std::string::npos) {
    if (!ReadUnsigned(rest.substr(dot + 1), &n)) return false;
    rest.resize(dot);
  }
  const std::size_t last = rest.rfind('-');
  const std::size_t before = last == std::string::npos || last == 0 ? std::string::npos : rest.rfind('-', last - 1);
  std::string boot;
  if (before == std::string::npos || before == 0 || !ReadUnsigned(rest.substr(last + 1), &start) ||
      !ReadUnsigned(rest.substr(before + 1, last - before - 1), &pid) || pid > LONG_MAX ||
      !Unescape(rest.substr(0, before), &boot))
    return false;
  *mark = RunMark{boot == "boot" ? std::string() : boot, static_cast<long>(pid), start};
  return true;
}

bool BeforeThisBoot(long long changedNs) {
  const long long boot = ThisBoot().startNs;
  return boot > 0 && changedNs > 0 && changedNs < boot;
}

// A later run, working anywhere, finds an entry by its absolute path.
std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (path.empty() || ::getcwd(cwd, sizeof cwd) == nullptr) return std::string();
  return std::string(cwd) + (cwd[1] == '\0' ? "" : "/") + path;
}

std::string RunRecordFolder(bool make, bool* answers) {
  // The state folder may lie on a share (a home on a network): a share that
  // does not answer keeps this run from keeping a record, never from its
  // work. Once found so, it is not waited for again.
  constexpr int kStateLookMs = 2000;
  static std::mutex mutex;
  static std::string silent;
  if (answers != nullptr) *answers = true;
  const std::string base = StateBase();
  if (base.empty()) return base;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (base == silent) {
      if (answers != nullptr) *answers = false;
      return std::string();
    }
  }
  const std::string own = base + "/cadenza", runs = own + "/runs";
  std::string folder;
  if (!LookAsideFor(
          [&] {
            if (make) MakeFolders(runs);
            return OwnFolder(own) && OwnFolder(runs) ? runs : std::string();
          },
          kStateLookMs, &folder) &&
      !LooksStopped()) {
    std::lock_guard<std::mutex> lock(mutex);
    silent = base;
    if (answers != nullptr) *answers = false;
  }
  return folder;
}

bool ParseRunRecord(const std::string& text, RunMark* mark, std::vector<RunEntry>* entries) {
  // A path may be noted for more than one file (a replaced file that takes
  // a temporary name's place): each is an entry, and its "gone" ends all.
  std::multimap<std::string, RunEntry> open;
  std::vector<std::string> fields;
  bool headed = false;
  // Only whole lines: the last one may have been cut off by a power cut.
  for (std::size_t from = 0, end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
    if (!SplitFields(text.substr(from, end - from), &fields)) continue;
    unsigned long long a = 0, b = 0, c = 0;
    // The mark is the first line; without it (lost to a power cut, NUL
    // bytes in its place) the lines after it still say what the run made.
    if (from == 0 && fields.size() == 4 && fields[0] == "run" && ReadUnsigned(fields[2], &a) &&
        ReadUnsigned(fields[3], &b)) {
      *mark = RunMark{fields[1], a > LONG_MAX ? 0 : static_cast<long>(a), b};
      headed = true;
      continue;
    }
    const bool file = fields[0] == "file" && fields.size() == 5, folder = fields[0] == "folder" && fields.size() >= 5;
    if ((file || folder) && ReadUnsigned(fields[1], &a) && ReadUnsigned(fields[2], &b) &&
        ReadUnsigned(fields[3], &c) && fields[4].size() > 1 && fields[4][0] == '/') {
      RunEntry e;
      e.kind = folder ? RunEntry::kFolder : RunEntry::kFile;
      e.device = static_cast<dev_t>(a);
      e.inode = static_cast<ino_t>(b);
      e.born = c > LLONG_MAX ? 0 : static_cast<long long>(c);
      e.path = fields[4];
      e.names.assign(fields.begin() + 5, fields.end());
      // A folder made takes the place of its line from before it was made.
      if (folder)
        std::erase_if(open, [&e](const auto& noted) { return noted.first == e.path && noted.second.ToBeMade(); });
      const std::string path = e.path;
      open.emplace(path, std::move(e));
    } else if (fields[0] == "gone" && fields.size() == 2) {
      open.erase(fields[1]);
    }
  }
  entries->clear();
  for (auto& [path, e] : open) entries->push_back(std::move(e));
  return headed;
}

// ---- RunRecord ---------------------------------------------------------------------

RunRecord::RunRecord(RunMark mark, std::string folder) : mark_(std::move(mark)), folder_(std::move(folder)) {}

RunRecord::~RunRecord() {
  if (fd_ >= 0) ::close(fd_);
}

bool RunRecord::Open() {
  if (fd_ >= 0) return true;
  // A record that could not be made (a full disk) is tried again at the
  // next note: the notes from then on are kept.
  if (finished_ || folder_.empty()) return false;
  const std::string name = (mark_.boot.empty() ? std::string("boot") : Escaped(mark_.boot)) + "-" +
                           std::to_string(mark_.pid) + "-" + std::to_string(mark_.start);
  int fd = -1;
  for (int attempt = 0; attempt < 10 && fd < 0; ++attempt) {
    path_ = folder_ + "/" + name + (attempt > 0 ? "." + std::to_string(attempt) : std::string()) + ".run";
    fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
    if (fd < 0) continue;
    // Held for the run's life: a later run leaves a locked record alone,
    // also one of another machine sharing the folder. A sweep that looks at
    // the new file before it is locked gives it up again at once, unless
    // its name shows a run that is over to it (a run in another process-ID
    // space with a /proc of its own): it may have removed the empty file
    // meanwhile, and a record without its name is none. Another is made.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat held {}, named {};
    if (::fstat(fd, &held) != 0 || ::lstat(path_.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) {
    path_.clear();
    return false;
  }
  const std::string header = "run\t" + Escaped(mark_.boot) + "\t" + std::to_string(mark_.pid) + "\t" +
                             std::to_string(mark_.start) + "\n";
  if (!WriteAll(fd, header)) {
    ::close(fd);
    ::unlink(path_.c_str());
    path_.clear();
    return false;
  }
  headerBytes_ = static_cast<off_t>(header.size());
  fd_ = fd;
  return true;
}

bool RunRecord::Append(const std::string& line) {
  // One write on a file opened for appending: lines of two threads never mix.
  if (fd_ < 0) return false;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return false;
  if (WriteAll(fd_, line)) return true;
  // A line cut short (a full disk) is taken back, so that the next line
  // never runs on from it: the record holds whole lines only.
  if (::ftruncate(fd_, st.st_size) != 0) {
    // It stays cut short: nothing more is written to it (a later run reads
    // its whole lines only).
    ::close(fd_);
    fd_ = -1;
    finished_ = true;
  }
  return false;
}

bool RunRecord::NoteFile(int fd, const std::string& path) {
  RunEntry e;
  if (!EntryOf(fd, RunEntry::kFile, AbsolutePath(path), &e) || e.path.empty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Open()) return false;
  const bool noted = Append(EntryLine(e));
  open_[path] = std::move(e);
  return noted;
}

bool RunRecord::NoteFolderToBe(const std::string& path, const std::vector<std::string>& names) {
  RunEntry e;
  e.kind = RunEntry::kFolder;
  e.path = AbsolutePath(path);
  e.names = names;
  timespec now {};
  // The file systems' own clock, which stamps the folder's birth.
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  e.born = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
  if (e.path.empty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Open() || !Append(EntryLine(e))) return false;
  open_[path] = std::move(e);
  // On the disk before the folder exists. The record's own name too, the
  // first time: a record made since the last boot may not be there yet.
  const bool flushed = ::fdatasync(fd_) == 0;
  if (flushed && !nameFlushed_) {
    const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    nameFlushed_ = dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0) ::close(dir);
  }
  return flushed;
}

void RunRecord::NoteFolder(const std::string& path, const std::vector<std::string>& names) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  RunEntry e;
  const bool ok = EntryOf(fd, RunEntry::kFolder, AbsolutePath(path), &e);
  ::close(fd);
  if (!ok || e.path.empty()) return;
  e.names = names;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Open()) return;
  Append(EntryLine(e));
  open_[path] = std::move(e);
}

bool RunRecord::NamesFolder(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [key, e] : open_)
    if (e.kind == RunEntry::kFolder && e.path == path) return true;
  return false;
}

void RunRecord::NoteGone(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = open_.find(path);
  if (fd_ < 0 || found == open_.end()) return;
  // The path the record holds: a relative one was made absolute when noted.
  const std::string noted = found->second.path;
  open_.erase(found);
  Append("gone\t" + Escaped(noted) + "\n");
  // Nothing left to name: the record shrinks back to its mark, so that it
  // stays small over a long run.
  if (fd_ >= 0 && open_.empty() && ::ftruncate(fd_, headerBytes_) != 0) {
    // It keeps its lines: a later run reads them as naming nothing.
  }
}

void RunRecord::Finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ >= 0) {
    if (open_.empty()) ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
  }
  finished_ = true;  // later notes (a thread still at work at exit) are dropped
}

std::string RunRecord::Path() {
  std::lock_guard<std::mutex> lock(mutex_);
  return path_;
}

namespace {

std::mutex g_ownMutex;
RunRecord* g_own = nullptr;  // never destroyed: threads may note until the end
long g_ownPid = 0;

void FinishOwnRecord() {
  std::lock_guard<std::mutex> lock(g_ownMutex);
  if (g_own != nullptr && g_ownPid == static_cast<long>(::getpid())) g_own->Finish();
}

}  // namespace

RunRecord& ThisRunRecord() {
  std::lock_guard<std::mutex> lock(g_ownMutex);
  const long pid = static_cast<long>(::getpid());
  if (g_own == nullptr || g_ownPid != pid) {
    // A child after a fork keeps a record of its own. Its copy of the
    // parent's descriptor is closed, so that the parent's lock ends with the
    // parent (the object itself is left: its mutex may be held by a thread
    // that did not come along).
    if (g_own == nullptr) std::atexit(FinishOwnRecord);
    else if (g_own->fd_ >= 0) ::close(g_own->fd_);
    g_own = new RunRecord(ThisRunMark(), RunRecordFolder(true));
    g_ownPid = pid;
  }
  return *g_own;
}

bool ThisRunMadeFolder(const std::string& hostPath) {
  RunRecord* own = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_ownMutex);
    if (g_own == nullptr || g_ownPid != static_cast<long>(::getpid())) return false;
    own = g_own;
  }
  const std::string path = AbsolutePath(hostPath);
  return !path.empty() && own->NamesFolder(path);
}

}  // namespace cz
