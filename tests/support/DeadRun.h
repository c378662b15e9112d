// Runs of the program for the tests of what a clean-up removes: a run that
// is over (a child process that makes its entries the way the program makes
// them, noted in its own record, and ends without cleaning up, as a kill
// ends it), a live process to lend its mark, a share that does not answer,
// and a state folder of the test's own, so that no other test's clean-up
// meets these records.
#pragma once

#include <fcntl.h>
#include <linux/fuse.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "platform/core/RunRecord.h"
#include "tests/support/TempDir.h"

namespace cz::test {

// Runs work in a child process that then ends at once (no exit handlers,
// no clean-up); its process ID, gone when this returns. What work returns
// (the paths it made) comes back in *said.
inline pid_t RunThatDies(const std::function<std::string()>& work, std::string* said = nullptr) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    const std::string text = work();
    (void)!::write(pipeFds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (said != nullptr) *said = text;
  return child;
}

// Makes path as a file of this process's run, noted in its record as a
// replacing file's temporary name is.
inline bool MakeNotedFile(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ThisRunRecord().NoteFile(fd, path);
  const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  return ok;
}

// Whether the file system of folder makes files without a name (O_TMPFILE).
inline bool MakesUnnamedFiles(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

// A child that waits until it is ended: a live process of another program.
class LiveProcess {
 public:
  LiveProcess() : pid_(::fork()) {
    if (pid_ == 0) {
      for (;;) ::pause();
    }
  }
  ~LiveProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  LiveProcess(const LiveProcess&) = delete;
  LiveProcess& operator=(const LiveProcess&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

// An environment variable set (unset, for a null value) for the object's
// life; the programs it starts inherit it.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value != nullptr) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnvironment() {
    if (had_) ::setenv(name_.c_str(), old_.c_str(), 1);
    else ::unsetenv(name_.c_str());
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_, old_;
  bool had_ = false;
};

// The test process's mounts live in a mount namespace of its own, made
// before any thread starts: a test ended however it ends (a hang cut short
// by its time limit) leaves none of them behind.
inline const bool g_ownMounts =
    ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;

// A FUSE file system at folder whose server never answers, as one whose
// server has stopped: every look into it waits. The object's end unmounts it
// and ends the connection, which every look still waiting leaves with an
// error, so that no test leaves a hung mount behind. Needs the privileged
// user and /dev/fuse; mounted() false with why() where there are none.
// cachedRoot: the server answers only the root's attributes, for a day, as
// a network share's root answers from a cache for a while after its server
// went; every look inside it waits (past the reach of SIGKILL).
class ShareThatDoesNotAnswer {
 public:
  explicit ShareThatDoesNotAnswer(const std::string& folder, bool cachedRoot = false) : folder_(folder) {
    ::mkdir(folder.c_str(), 0755);
    fd_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    const std::string options = "fd=" + std::to_string(fd_) + ",rootmode=40000,user_id=" +
                                std::to_string(::geteuid()) + ",group_id=" + std::to_string(::getegid());
    if (fd_ < 0 || ::mount("cz-share", folder.c_str(), "fuse.cz-share", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      why_ = std::string("no FUSE mount: ") + std::strerror(errno);
      if (fd_ >= 0) ::close(fd_);
      fd_ = -1;
    }
    if (fd_ >= 0 && cachedRoot) server_ = ::fork();
    if (server_ == 0) AnswerTheRootOnly(fd_);
  }
  ~ShareThatDoesNotAnswer() {
    if (fd_ < 0) return;
    ::umount2(folder_.c_str(), MNT_DETACH);
    if (server_ > 0) ::kill(server_, SIGKILL), ::waitpid(server_, nullptr, 0);
    ::close(fd_);
  }
  ShareThatDoesNotAnswer(const ShareThatDoesNotAnswer&) = delete;
  ShareThatDoesNotAnswer& operator=(const ShareThatDoesNotAnswer&) = delete;
  bool mounted() const { return fd_ >= 0; }
  const std::string& why() const { return why_; }

 private:
  // The server of cachedRoot (a child process): the handshake and the
  // root's attributes; every other request is read and left unanswered.
  [[noreturn]] static void AnswerTheRootOnly(int fd) {
    static char request[1 << 17];
    for (ssize_t n; (n = ::read(fd, request, sizeof request)) >= 0 || errno == EINTR;) {
      fuse_in_header in {};
      std::memcpy(&in, request, std::min(sizeof in, static_cast<std::size_t>(std::max<ssize_t>(n, 0))));
      struct {
        fuse_out_header head;
        union {
          fuse_init_out init;
          fuse_attr_out attr;
        };
      } reply {};
      reply.head = {static_cast<uint32_t>(sizeof reply.head), 0, in.unique};
      if (in.opcode == FUSE_INIT) {
        reply.init.major = FUSE_KERNEL_VERSION, reply.init.minor = 31, reply.init.max_write = 1 << 16;
        reply.head.len += sizeof reply.init;
      } else if (in.opcode == FUSE_GETATTR && in.nodeid == FUSE_ROOT_ID) {
        reply.attr.attr_valid = 86400, reply.attr.attr.ino = FUSE_ROOT_ID, reply.attr.attr.mode = S_IFDIR | 0755;
        reply.head.len += sizeof reply.attr;
      }
      if (reply.head.len > sizeof reply.head) (void)!::write(fd, &reply, reply.head.len);
    }
    ::_exit(0);
  }

  std::string folder_, why_;
  int fd_ = -1;
  pid_t server_ = -1;
};

// XDG_STATE_HOME set to a folder of the test for its life.
class PrivateStateFolder : public ScopedEnvironment {
 public:
  explicit PrivateStateFolder(const std::string& folder) : ScopedEnvironment("XDG_STATE_HOME", folder.c_str()) {}
};

}  // namespace cz::test
