// A recorder of the system calls that decide what a file on the disk holds
// after a power cut: fsync and fdatasync of a file or a folder, rename, and
// the link that names a file made without a name. Linked into a test
// program (its definitions then stand in for the C library's, for the
// program and the libraries it loads) or preloaded into a program the test
// runs (LD_PRELOAD), it appends one line per call to the file that
// $CZ_SYSCALL_LOG names, while that variable is set:
//   "S <kind> <size> <inode> <path>"  a flush: kind "file" or "dir", the
//                             file's size in bytes at that moment, its inode
//                             and the path it has then
//   "R <inode> <from>\t<to>"  a rename that succeeded, both paths absolute,
//                             the inode of the file renamed
//   "L <inode> <from>\t<to>"  a link that succeeded (from: the descriptor's
//                             path for one through /proc/self/fd)
// and then calls the C library's own function. tests/support/SyscallLog.h
// reads the lines back.
//
// Two more switches, for the tests of a run killed in the middle of a save:
//   CZ_SYSCALL_KILL="<start>|<part>"  the process kills itself (SIGKILL,
//                             as kill -9) right after the first call whose
//                             line (as above, written or not) starts with
//                             <start> and holds <part>: "L|/kept" is a kill
//                             once a file in /kept has its temporary name;
//   CZ_SYSCALL_FAIL="<start>|<part>|<errno>"  each call as above, or an
//                             fchmod "M <path>", fails with that errno (a
//                             failing disk, a FAT stick): "S file|/kept|5";
//   CZ_SYSCALL_NO_TMPFILE=1   open() refuses files without a name
//                             (O_TMPFILE) as a file system without them does;
//   CZ_SYSCALL_NO_EXCHANGE=1  renameat2() refuses to exchange two names
//                             (RENAME_EXCHANGE, EINVAL) as a network file
//                             system without it does.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>

namespace {

std::mutex g_mutex;

template <typename Fn>
Fn Real(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

bool Set(const char* name) {
  const char* value = getenv(name);
  return value != nullptr && value[0] != '\0';
}

// Whether lines are wanted: for the log, a kill or a failure.
bool Watching() { return Set("CZ_SYSCALL_LOG") || Set("CZ_SYSCALL_KILL") || Set("CZ_SYSCALL_FAIL"); }

// The kill asked for by CZ_SYSCALL_KILL, once the call of line has returned.
void KillAfter(const std::string& line) {
  if (!Set("CZ_SYSCALL_KILL") || line.empty()) return;
  const std::string wanted = getenv("CZ_SYSCALL_KILL");
  const std::size_t bar = wanted.find('|');
  const std::string start = wanted.substr(0, bar), part = bar == std::string::npos ? "" : wanted.substr(bar + 1);
  if (line.rfind(start, 0) == 0 && line.find(part) != std::string::npos) raise(SIGKILL);
}

// The errno CZ_SYSCALL_FAIL gives the call of line (0: it runs).
int FailureFor(const std::string& line) {
  if (!Set("CZ_SYSCALL_FAIL") || line.empty()) return 0;
  const std::string wanted = getenv("CZ_SYSCALL_FAIL");
  const std::size_t bar = wanted.find('|'), last = wanted.rfind('|');
  if (bar == std::string::npos || last == bar) return 0;
  const std::string start = wanted.substr(0, bar), part = wanted.substr(bar + 1, last - bar - 1);
  return line.rfind(start, 0) == 0 && line.find(part) != std::string::npos ? atoi(wanted.c_str() + last + 1) : 0;
}

void Append(const std::string& line) {
  const char* log = getenv("CZ_SYSCALL_LOG");
  if (log == nullptr || log[0] == '\0' || line.empty()) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  (void)!write(fd, text.data(), text.size());
  close(fd);
}

std::string FdPath(int fd) {
  char link[64], path[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string("?");
}

// The absolute path of `path` taken from the folder dirfd (or the working
// folder), its folder part with links resolved.
std::string Absolute(int dirfd, const char* path) {
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    std::string base;
    if (dirfd == AT_FDCWD) {
      char cwd[PATH_MAX];
      base = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?";
    } else {
      base = FdPath(dirfd);
    }
    full = base + "/" + full;
  }
  const std::size_t slash = full.rfind('/');
  char real[PATH_MAX];
  const std::string folder = slash == 0 ? "/" : full.substr(0, slash);
  if (realpath(folder.c_str(), real) == nullptr) return full;
  return std::string(real) + (std::string(real) == "/" ? "" : "/") + full.substr(slash + 1);
}

// The line of a flush as it starts (recorded then); "" when none is wanted.
std::string RecordFlush(int fd) {
  if (!Watching()) return std::string();
  struct stat st;
  if (fstat(fd, &st) != 0) return std::string();
  const std::string line = std::string("S ") + (S_ISDIR(st.st_mode) ? "dir " : "file ") +
                           std::to_string(st.st_size) + " " + std::to_string(st.st_ino) + " " + FdPath(fd);
  Append(line);
  return line;
}

std::string InodeAt(int dirfd, const char* path) {
  struct stat st;
  return fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) == 0 ? std::to_string(st.st_ino) : std::string("0");
}

void RecordRename(int fromDir, const char* from, int toDir, const char* to) {
  if (!Watching()) return;
  const std::string line = "R " + InodeAt(toDir, to) + " " + Absolute(fromDir, from) + "\t" + Absolute(toDir, to);
  Append(line);
  KillAfter(line);
}

void RecordLink(int fromDir, const char* from, int toDir, const char* to, int flags) {
  if (!Watching()) return;
  std::string source;
  if ((flags & AT_EMPTY_PATH) != 0 && from[0] == '\0') source = FdPath(fromDir);
  else if (strncmp(from, "/proc/self/fd/", 14) == 0) source = FdPath(atoi(from + 14));
  else source = Absolute(fromDir, from);
  const std::string line = "L " + InodeAt(toDir, to) + " " + source + "\t" + Absolute(toDir, to);
  Append(line);
  KillAfter(line);
}

// The mode argument of open(), present with O_CREAT or O_TMPFILE.
bool NeedsMode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

// The mode argument of an open call, where its flags give one.
mode_t ModeArgument(int flags, va_list args) { return NeedsMode(flags) ? static_cast<mode_t>(va_arg(args, int)) : 0; }

// A file without a name refused as CZ_SYSCALL_NO_TMPFILE asks.
bool RefusedTmpfile(int flags) {
  if ((flags & O_TMPFILE) != O_TMPFILE || !Set("CZ_SYSCALL_NO_TMPFILE")) return false;
  errno = EOPNOTSUPP;
  return true;
}

}  // namespace

extern "C" {

// Flushes are recorded as they start, with the size they find.
int fsync(int fd) {
  const std::string line = RecordFlush(fd);
  static auto real = Real<int (*)(int)>("fsync");
  const int result = real(fd);
  KillAfter(line);
  return result;
}

int fdatasync(int fd) {
  const std::string line = RecordFlush(fd);
  if (const int error = FailureFor(line)) {
    errno = error;
    return -1;
  }
  static auto real = Real<int (*)(int)>("fdatasync");
  const int result = real(fd);
  KillAfter(line);
  return result;
}

int fchmod(int fd, mode_t mode) {
  if (const int error = Set("CZ_SYSCALL_FAIL") ? FailureFor("M " + FdPath(fd)) : 0) {
    errno = error;
    return -1;
  }
  static auto real = Real<int (*)(int, mode_t)>("fchmod");
  return real(fd, mode);
}

// open and open64 refuse a file without a name where the test asks so.
using OpenFn = int (*)(const char*, int, ...);

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  static auto real = Real<OpenFn>("open");
  return RefusedTmpfile(flags) ? -1 : real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  static auto real = Real<OpenFn>("open64");
  return RefusedTmpfile(flags) ? -1 : real(path, flags, mode);
}

// Renames are recorded when they succeeded.
int rename(const char* from, const char* to) {
  static auto real = Real<int (*)(const char*, const char*)>("rename");
  const int result = real(from, to);
  if (result == 0) RecordRename(AT_FDCWD, from, AT_FDCWD, to);
  return result;
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  static auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
  const int result = real(fromDir, from, toDir, to);
  if (result == 0) RecordRename(fromDir, from, toDir, to);
  return result;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  if ((flags & RENAME_EXCHANGE) != 0 && Set("CZ_SYSCALL_NO_EXCHANGE")) {
    errno = EINVAL;
    return -1;
  }
  static auto real = Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  const int result = real(fromDir, from, toDir, to, flags);
  if (result == 0) RecordRename(fromDir, from, toDir, to);
  return result;
}

// Links are recorded when they succeeded.
int link(const char* from, const char* to) {
  static auto real = Real<int (*)(const char*, const char*)>("link");
  const int result = real(from, to);
  if (result == 0) RecordLink(AT_FDCWD, from, AT_FDCWD, to, 0);
  return result;
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  static auto real = Real<int (*)(int, const char*, int, const char*, int)>("linkat");
  const int result = real(fromDir, from, toDir, to, flags);
  if (result == 0) RecordLink(fromDir, from, toDir, to, flags);
  return result;
}

}  // extern "C"
