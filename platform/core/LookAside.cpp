#include "platform/core/LookAside.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <chrono>
#include <map>
#include <mutex>

#include "platform/core/Paths.h"

namespace cz {

namespace {

// The status of a child that could not set up its descriptors.
constexpr int kNoSetUpStatus = 121;

// StopLooks: the flag, and a pipe that each wait polls beside its child's
// report. The pipe is made by the first wait, never in a signal handler.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
std::atomic<bool> g_stopped{false};
std::atomic<int> g_stopWrite{-1};
int g_stopRead = -1;
std::once_flag g_stopPipeOnce;

void MakeStopPipe() {
  std::call_once(g_stopPipeOnce, [] {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    g_stopRead = fds[0];
    g_stopWrite.store(fds[1]);
  });
}

// Children left at work by an earlier wait; reaped once they have ended.
std::mutex g_lateMutex;
std::vector<pid_t> g_late;

void ReapEnded() {
  std::lock_guard<std::mutex> lock(g_lateMutex);
  std::erase_if(g_late, [](pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) != 0;
  });
}

// In the child: the standard descriptors on /dev/null, the report's pipe
// as descriptor 3 and nothing else open, so that a child stuck on a mount
// holds no lock of the program's and no pipe that a reader waits to see
// closed. Signals as a new program has them, but SIGPIPE: a report nobody
// reads any more is dropped, and the work goes on. The pipe takes its
// place first and /dev/null the one the pipe leaves, so that no descriptor
// needs to be free. False when one of them cannot be set: descriptor 3 may
// then still be the program's (a run's record, an event loop's wake-up),
// and nothing may be written.
bool KeepOnlyReport(int pipeFd) {
  if (pipeFd != 3) {
    if (::dup2(pipeFd, 3) != 3) return false;
    ::close(pipeFd);
  }
  const int null = ::open("/dev/null", O_RDWR);
  if (null < 0) return false;
  for (int fd = 0; fd < 3; ++fd)
    if (fd != null && ::dup2(null, fd) != fd) return false;
  if (null > 3) ::close(null);
  if (::chdir("/") != 0) {
    // The working folder stays: a folder of the system's cannot be missing.
  }
  if (::close_range(4, ~0U, 0) != 0) {
    for (long fd = 4, end = std::min(::sysconf(_SC_OPEN_MAX), 65536L); fd < end; ++fd) ::close(static_cast<int>(fd));
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) ::signal(number, SIG_DFL);
  ::signal(SIGPIPE, SIG_IGN);
  return true;
}

// The child's work of PathAnswers: path's attributes with every link
// followed (each step's name looked up), the folder it names or else the
// one that holds it listed, a file opened.
void LookAsUsed(const std::string& path) {
  struct stat st {};
  const bool found = ::stat(path.c_str(), &st) == 0;
  const bool folder = found && S_ISDIR(st.st_mode);
  const std::string listed = folder ? path : DirName(path);
  const int dir = ::open(listed.empty() ? "/" : listed.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (DIR* listing = dir >= 0 ? ::fdopendir(dir) : nullptr) {
    ::readdir(listing);
    ::closedir(listing);
  } else if (dir >= 0) {
    ::close(dir);
  }
  // Without waiting for a writer (a pipe) or taking a terminal.
  const int file = found && S_ISREG(st.st_mode) ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
  if (file >= 0) ::close(file);
}

// ---- the sub-folders ----------------------------------------------------------------

// The attributes as the system keeps them now, without asking the file
// system behind them (a share that does not answer would never reply).
bool CachedStat(int dir, const char* name, bool follow, struct statx* sx) {
  const int flags = AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
  return ::statx(dir, name, flags, STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID, sx) == 0;
}

// Whether this user may list the folder of sx, from its mode bits (the
// privileged user may list every folder).
bool MayRead(const struct statx& sx) {
  if (::geteuid() == 0) return true;
  if (sx.stx_uid == ::geteuid()) return (sx.stx_mode & S_IRUSR) != 0;
  bool member = sx.stx_gid == ::getegid();
  gid_t groups[256];
  const int count = ::getgroups(256, groups);
  for (int i = 0; i < count && !member; ++i) member = groups[i] == sx.stx_gid;
  return (sx.stx_mode & (member ? S_IRGRP : S_IROTH)) != 0;
}

// A readable folder (a link followed) named name in dir.
bool ReadableFolder(int dir, const char* name, bool follow) {
  struct statx sx {};
  return CachedStat(dir, name, follow, &sx) && S_ISDIR(sx.stx_mode) && MayRead(sx);
}

// Whether the folder open at fd holds a readable sub-folder (not a hidden one).
bool HasSubFolder(int fd) {
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return false;
  }
  bool found = false;
  while (const dirent* e = found ? nullptr : ::readdir(listing)) {
    if (e->d_name[0] == '.') continue;
    if (e->d_type == DT_DIR || e->d_type == DT_LNK || e->d_type == DT_UNKNOWN)
      found = ReadableFolder(fd, e->d_name, e->d_type != DT_DIR);
  }
  ::closedir(listing);
  return found;
}

// The child's work: first every readable sub-folder by name ("?"), then
// each looked into ("d", with "1" or "0" for whether it has sub-folders of
// its own), links to folders among them. Plain folders first, mount roots
// and links last: those are the ones that may lead to a share that does
// not answer.
void ReportSubFolders(const std::string& path, int out) {
  const int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int copy = dir >= 0 ? ::dup(dir) : -1;
  DIR* listing = copy >= 0 ? ::fdopendir(copy) : nullptr;
  if (listing == nullptr) return;
  std::vector<std::pair<int, std::string>> found;  // 0 a folder, 1 a mount root, 2 a link; the name
  while (const dirent* e = ::readdir(listing)) {
    struct statx sx {};
    if (e->d_name[0] == '.' || !CachedStat(dir, e->d_name, false, &sx)) continue;
    const bool mountRoot = (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    if (S_ISDIR(sx.stx_mode) && MayRead(sx)) found.emplace_back(mountRoot ? 1 : 0, e->d_name);
    else if (S_ISLNK(sx.stx_mode)) found.emplace_back(2, e->d_name);
  }
  ::closedir(listing);
  std::sort(found.begin(), found.end());
  for (const auto& [order, name] : found)
    if (order < 2) PutReportItem(out, {"?", name});
  for (const auto& [order, name] : found) {
    if (order == 2 && !ReadableFolder(dir, name.c_str(), true)) continue;
    const int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    PutReportItem(out, {"d", name, sub >= 0 && HasSubFolder(sub) ? "1" : "0"});
  }
  ::close(dir);
}

// The child's end. Under the thread sanitizer not through _exit, which the
// sanitizer takes over to look at the process once more: in a child forked
// while the program had threads it would find those threads (the parent's,
// none of them the child's) never joined, and report them.
[[noreturn]] void EndChild(int status) {
#if defined(__SANITIZE_THREAD__)
  ::syscall(SYS_exit_group, status);
#endif
  ::_exit(status);
}

}  // namespace

AsideEnd RunAside(const std::function<void(int fd)>& work, int waitMs, int quietMs, LateLook late,
                  std::string* report) {
  report->clear();
  ReapEnded();
  if (LooksStopped()) return AsideEnd::kStopped;
  MakeStopPipe();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return AsideEnd::kNoChild;
  const pid_t child = ::fork();
  if (child == 0) {
    if (!KeepOnlyReport(fds[1])) EndChild(kNoSetUpStatus);
    // Nothing the work throws may carry the child back into the program.
    try {
      work(3);
    } catch (...) {
    }
    EndChild(0);
  }
  ::close(fds[1]);
  if (child < 0) {
    ::close(fds[0]);
    return AsideEnd::kNoChild;
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(waitMs);
  bool ended = false, stopped = false;
  while (!ended && !stopped) {
    const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    pollfd p[2] = {{fds[0], POLLIN, 0}, {g_stopRead, POLLIN, 0}};
    const nfds_t count = g_stopRead >= 0 ? 2 : 1;
    const int ready = left > 0 ? ::poll(p, count, static_cast<int>(std::min<long long>(left, quietMs))) : 0;
    stopped = LooksStopped() && (ready < 0 || (count == 2 && p[1].revents != 0));
    if (stopped || (ready < 0 && errno == EINTR)) continue;
    if (ready <= 0) break;
    char buf[4096];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) report->append(buf, static_cast<std::size_t>(n));
    else ended = true;  // the end of the pipe: the child is done
  }
  ::close(fds[0]);
  int status = 0;
  if (ended) {
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoSetUpStatus) {
      report->clear();
      return AsideEnd::kBroken;
    }
    return AsideEnd::kEnded;
  }
  // A child blocked on a share that does not answer ends when the signal
  // reaches it (at once in the usual, killable wait), else once the share
  // answers; it is reaped by a later call, or by the system after our exit.
  if (late == LateLook::kKill) ::kill(child, SIGKILL);
  std::lock_guard<std::mutex> lock(g_lateMutex);
  g_late.push_back(child);
  return stopped ? AsideEnd::kStopped : AsideEnd::kLate;
}

bool LookAsideFor(const std::function<std::string()>& look, int waitMs, std::string* result) {
  std::string report;
  // The result as one item ("=" before it, so that no field is empty).
  const AsideEnd end = RunAside([&look](int out) { PutReportItem(out, {"=" + look()}); }, waitMs, waitMs,
                                LateLook::kKill, &report);
  result->clear();
  if (end == AsideEnd::kNoChild) *result = look();
  if (end != AsideEnd::kEnded) return end == AsideEnd::kNoChild;
  const auto items = ReportItems(report);
  if (items.size() == 1 && items[0].size() == 1) *result = items[0][0].substr(1);
  return true;
}

bool PathAnswers(const std::string& path, int waitMs) {
  char cwd[PATH_MAX];
  // The child looks from the root folder: a relative path is taken from here.
  const std::string absolute = path.empty() || path[0] == '/' || ::getcwd(cwd, sizeof cwd) == nullptr
                                   ? path
                                   : std::string(cwd) + "/" + path;
  std::string seen;
  return LookAsideFor(
      [&absolute] {
        LookAsUsed(absolute);
        return std::string("1");
      },
      waitMs, &seen);
}

void StopLooks() {
  g_stopped.store(true);
  const int fd = g_stopWrite.load();
  if (fd < 0) return;
  const int saved = errno;
  // One write; a full pipe already holds a stop.
  [[maybe_unused]] const ssize_t n = ::write(fd, "x", 1);
  errno = saved;
}

bool LooksStopped() { return g_stopped.load(); }

void ResumeLooks() {
  g_stopped.store(false);
  char buf[64];
  while (g_stopRead >= 0 && ::read(g_stopRead, buf, sizeof buf) > 0) {
  }
}

void PutReportItem(int fd, const std::vector<std::string>& fields) {
  std::string text;
  for (const std::string& field : fields) text += field + '\0';
  text += '\0';
  // One write for an item of at most a pipe's buffer: a reader never sees
  // half of it. A larger one may be cut off by the end of the wait, and is
  // then dropped whole.
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::vector<std::vector<std::string>> ReportItems(const std::string& report) {
  std::vector<std::vector<std::string>> items;
  std::vector<std::string> item;
  for (std::size_t from = 0, end; (end = report.find('\0', from)) != std::string::npos; from = end + 1) {
    if (end > from) {
      item.push_back(report.substr(from, end - from));
    } else if (!item.empty()) {
      items.push_back(std::move(item));
      item.clear();
    }
  }
  return items;
}

std::vector<SubFolder> ListSubFolders(const std::string& path, int waitMs) {
  std::string report;
  RunAside([&path](int out) { ReportSubFolders(path, out); }, waitMs, waitMs, LateLook::kKill, &report);
  // By name: "?" names a folder not looked into yet, "d" one looked into.
  std::map<std::string, bool> seen;
  for (const auto& item : ReportItems(report)) {
    if (item[0] == "?" && item.size() == 2) seen.emplace(item[1], true);
    else if (item[0] == "d" && item.size() == 3) seen[item[1]] = item[2] == "1";
  }
  std::vector<SubFolder> folders;
  for (const auto& [name, has] : seen) folders.push_back({name, has});
  return folders;
}

}  // namespace cz
