// Every writer of a file the user keeps, under a recorder of its system
// calls: the new bytes flushed before the rename over the old file and the
// folder flushed after it (a waveform, made again from its project, renamed
// first and flushed after); an appended text report flushed before the
// build says it is done; where the file system can, the new file has no
// name until it is whole. And what runs that are over left: only what their
// records name goes, nothing of a live run, another user or the user's own.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/CLocale.h"
#include "platform/core/DeadTemps.h"
#include "platform/core/RunRecord.h"
#include "tests/support/DeadRun.h"
#include "tests/support/KeptFileWriters.h"
#include "shell/core/Startup.h"
#include "engine/TempFiles.h"
#include "tests/support/SmallDisk.h"

namespace cz::test {
namespace {

std::string RealPath(const std::string& path) {
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) != nullptr ? real : path;
}

int64_t SizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

TEST_F(KeptFilesTest, EveryWriterFlushesItsBytesAroundTheRenameAndFlushesTheFolder) {
  const std::string folder = RealPath(dir_.path()) + "/kept";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const std::string log = dir_.File("calls.log");
  genwaveEnvironment_ = RecorderEnvironment();
  for (const KeptFileWriter& w : Writers()) {
    // Round 0 makes the file, round 1 replaces it.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(std::string(w.name) + ", round " + std::to_string(round));
      ::unlink(log.c_str());
      ::setenv("CZ_SYSCALL_LOG", log.c_str(), 1);
      const bool written = w.write(folder, round);
      // A waveform's flush runs on after the writer returns.
      const std::vector<FlushFailure> failures = FinishPendingFlushes(20000);
      ::unsetenv("CZ_SYSCALL_LOG");
      ASSERT_TRUE(written) << LastLine() << ReadFileBytes(dir_.File("genwave.err"));
      EXPECT_TRUE(failures.empty());
      const std::string target = folder + "/" + w.file;
      const std::vector<SyscallEvent> events = ReadSyscallLog(log);
      EXPECT_EQ(DiskOrderFault(events, target, SizeOf(target), w.order), "");
      // Where the file system can, the new file has no name until it is whole.
      if (w.order != DiskOrder::AppendFlush) {
        EXPECT_EQ(MadeWithoutName(events, target), MakesUnnamedFiles(folder));
      }
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_NE(entry.path().filename().string().rfind(".cz", 0), 0u) << entry.path();
}

// Whether the file at path is whole as its writer makes it: a waveform its
// reader takes without calling it cut short, a project up to its closing
// tag naming one of the rounds, any other file not empty.
bool Whole(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  if (path.size() > 3 && path.compare(path.size() - 3, 3, ".wv") == 0) {
    WaveFileInfo info;
    return WaveLib_GetFileInfo(path.c_str(), &info) == 1 && WaveLib_CutShortReason(info).empty();
  }
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".prj") == 0)
    return bytes.ends_with("</TV_CZ_DB>\r\n") &&
           (bytes.find("round 0") != std::string::npos || bytes.find("round 1") != std::string::npos);
  return !bytes.empty();
}

// The names in folder that start with prefix.
std::vector<std::string> NamesIn(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  return names;
}

// What the user's file is besides its name, made before the killed save;
// the steps at which the save is killed; whether its file system exchanges
// two names; the state folder of the killed run's record (empty: the
// test's; cadenza-genwave's run folder, which no record then names, is not
// looked at there).
struct KilledTarget {
  const char* what;
  std::function<void(const std::string& target)> make;
  std::vector<const char*> steps;
  bool exchanges = true;
  std::string stateHome = std::string();
  // Not killed: each step fails with `fails`, and the save fails naming the
  // file and `reason` (null: it succeeds), in `folder` (empty: the test's).
  int fails = 0;
  const char* reason = nullptr;
  std::string folder = std::string();
  bool again = false;  // a waveform made twice, and the program ending before its notice
};

// A save killed (kill -9) right after each of its steps, on a file system
// that makes files without a name and on one that does not, then the
// clean-up of the next start: nothing of the killed run is left beside the
// file or in the temporary folder, its record is gone, and the file is the
// old one or the new one, whole. The file may have a second name (a hard
// link, which keeps the old bytes), or be another user's that this one may
// write; a file that takes the place of either by an exchange of names
// would be left under the temporary name, which the clean-up leaves alone
// as the user's.
TEST_F(KeptFilesTest, ASaveKilledAtEachStepLeavesNothingAfterTheNextStart) {
  const PrivateStateFolder state(dir_.File("state"));
  const std::string folder = RealPath(dir_.path()) + "/killed", runs = dir_.File("state") + "/cadenza/runs";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  genwaveEnvironment_ = RecorderEnvironment();
  // The bytes flushed, the temporary name given (a file made without a
  // name only), the rename, the folder flushed.
  const std::vector<const char*> steps = {"S file", "L", "R", "S dir"};
  SmallDisk fullDisk(64), smallDisk(4096);
  const std::string second = dir_.File("killed-second");
  const KilledTarget targets[] = {
      {"a file of its own", [](const std::string&) {}, steps},
      {"a file with a second name",
       [&second](const std::string& t) { ::unlink(second.c_str()), (void)!::link(t.c_str(), second.c_str()); }, steps},
      // The privileged user gives a new file the old one's owner: its
      // temporary file is then another user's from the start, and only the
      // rename is looked at.
      {"another user's file this one may write",
       [](const std::string& t) { (void)!::chown(t.c_str(), 4321, 4321), ::chmod(t.c_str(), 0666); },
       ::geteuid() == 0 ? std::vector<const char*>{"R"} : std::vector<const char*>{}},
      {"a file on a file system that cannot exchange two names (a network one)", [](const std::string&) {}, steps,
       false},
      // The record cannot take the replaced file's note: renamed over, it
      // leaves no file under the temporary name that no record names.
      {"a file whose run's record has no room on its disk", [](const std::string&) {},
       fullDisk.Mounted() && fullDisk.Fill() ? std::vector<const char*>{"R"} : std::vector<const char*>{}, true,
       fullDisk.path()},
      {.what = "a disk whose flush fails", .make = [](const std::string&) {}, .steps = {"S file"}, .fails = EIO,
       .reason = "Input/output error"},
      {.what = "a disk whose flush fails twice, the program ending before it is said", .make = [](const std::string&) {},
       .steps = {"S file"}, .fails = EIO, .reason = "Input/output error", .again = true},
      {.what = "a file system that keeps no permission bits", .make = [](const std::string&) {}, .steps = {"M"},
       .fails = ENOSYS},
      {.what = "a small disk that fills while the file is written (halfway, a waveform)",
       .make = [&smallDisk](const std::string& t) { ASSERT_TRUE(smallDisk.FillLeaving(SizeOf(t) / 2 / 4096 * 4096)); },
       .steps = smallDisk.Mounted() ? std::vector<const char*>{""} : std::vector<const char*>{},
       .reason = "No space left on device", .folder = smallDisk.path()},
  };
  const std::string kept[] = {"project", "waveform file", "cadenza-genwave --out"};
  for (const KeptFileWriter& w : Writers()) {
    if (std::find(std::begin(kept), std::end(kept), w.name) == std::end(kept)) continue;
    for (const KilledTarget& t : targets)
    for (const bool unnamed : {true, false}) {
      if (!t.stateHome.empty() && std::string(w.name) == "cadenza-genwave --out") continue;
      const std::string where = t.folder.empty() ? folder : t.folder, target = where + "/" + w.file;
      const bool fault = t.fails != 0 || t.reason != nullptr;
      for (const char* step : t.steps) {
        SCOPED_TRACE(std::string(w.name) + ", " + t.what + (unnamed ? ", without a name" : ", named") +
                     ", killed after " + step);
        const bool reached = unnamed || std::string(step) != "L";
        ::unlink(target.c_str());
        smallDisk.Empty();
        ASSERT_TRUE(w.write(where, 0)) << LastLine();
        FinishPendingFlushes(20000);
        t.make(target);
        const std::string old = ReadFileBytes(target), said = dir_.File("child.log");
        const bool renamed = fault && std::string(step) == "S file" && w.order == DiskOrder::RenameThenFlush,
                   inProcess = std::string(w.name) == "waveform file";
        ::unlink(said.c_str()), ::unlink(dir_.File("genwave.err").c_str());  // of the step before
        if (!fault) ::setenv("CZ_SYSCALL_KILL", (std::string(step) + "|" + where).c_str(), 1);
        if (t.fails != 0) ::setenv("CZ_SYSCALL_FAIL", cz::FormatC("%s|%s|%d", step, where.c_str(), t.fails).c_str(), 1);
        ::setenv("CZ_SYSCALL_NO_TMPFILE", unnamed ? "" : "1", 1);
        ::setenv("CZ_SYSCALL_NO_EXCHANGE", t.exchanges ? "" : "1", 1);
        if (!t.stateHome.empty()) ::setenv("XDG_STATE_HOME", t.stateHome.c_str(), 1);
        const pid_t child = ::fork();
        if (child == 0) {
          // The program says a failed flush from its event loop.
          WatchFlushFailures(1);
          UiTest_QueueMessageOk();
          const bool ok = w.write(where, 1) && (!t.again || w.write(where, 2));
          for (int k = 0; k < 250 && renamed && inProcess && !t.again && UiTest_Popups().empty(); ++k) ProcessSystemEvents(), ::usleep(20000);
          const bool flushed = SayFlushFailuresAtExit(20000) == 1 && UiTest_Popups().empty();
          std::string lines;
          for (const std::string& line : Lines()) lines += line + "\n";
          for (const UiTest_PopupRecord& popup : UiTest_Popups()) lines += popup.text + "\n";
          WriteFileBytes(said, lines);
          ::_exit(ok && flushed ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ::unsetenv("CZ_SYSCALL_KILL");
        ::unsetenv("CZ_SYSCALL_FAIL");
        ::unsetenv("CZ_SYSCALL_NO_TMPFILE");
        ::unsetenv("CZ_SYSCALL_NO_EXCHANGE");
        ::setenv("XDG_STATE_HOME", dir_.File("state").c_str(), 1);
        // cadenza-genwave is the one killed there; the test's child ends
        // with its failure.
        const bool toolKilled = std::string(w.name) == "cadenza-genwave --out" && WIFEXITED(status) &&
                                WEXITSTATUS(status) == 1;
        if (fault) {
          // The failure names the file and the system's reason; a file
          // whose flush follows its rename is the new one, any other the old.
          EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (t.reason != nullptr ? 1 : 0)) << status;
          const std::string lines = ReadFileBytes(said) + ReadFileBytes(dir_.File("genwave.err"));
          if (t.reason != nullptr) {
            EXPECT_NE(lines.find("'" + target + "'"), std::string::npos) << lines;
            EXPECT_NE(lines.find(t.reason), std::string::npos) << lines;
          }
          if (renamed && inProcess) {
            EXPECT_NE(lines.find("The file on the disk is not known to be whole:\n" + target), std::string::npos) << lines;
            EXPECT_EQ(lines.find(target + " (", lines.find(target + " (") + 1), std::string::npos) << "the file made last";
          }
          EXPECT_EQ(ReadFileBytes(target) == old, t.reason != nullptr && !renamed);
        } else if (reached) {
          EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) || toolKilled) << status;
        }
        RemoveLeftoversOfDeadRuns();
        EXPECT_EQ(NamesIn(where, ".cz"), std::vector<std::string>{});
        EXPECT_EQ(NamesIn(dir_.File("tmp"), "cadenza-genwave-"), std::vector<std::string>{});
        std::vector<std::string> records = NamesIn(runs, "");
        std::erase_if(records, [](const std::string& name) { return ThisRunRecord().Path().ends_with("/" + name); });
        EXPECT_EQ(records, std::vector<std::string>{}) << "records of killed runs";
        const std::string now = ReadFileBytes(target);
        EXPECT_TRUE(now == old || Whole(target)) << now.size() << " bytes";
        if (t.what == targets[1].what) {
          EXPECT_TRUE(ReadFileBytes(second) == old) << "the second name";
        }
      }
    }
  }
}

// One entry a run that is over made and noted, what happened to it since,
// and whether it goes.
struct LeftEntry {
  const char* what;
  std::function<void(const std::string& path)> after;  // done to the noted file after the run
  bool removed;
};

TEST_F(KeptFilesTest, OnlyWhatTheRecordOfARunThatIsOverNamesIsRemoved) {
  const PrivateStateFolder state(dir_.File("state"));
  const std::string folder = dir_.File("left");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  int heldLock = -1;
  const LeftEntry entries[] = {
      {"a file of a run that is over", [](const std::string&) {}, true},
      {"a write-only file of a run that is over", [](const std::string& p) { ::chmod(p.c_str(), 0200); }, true},
      {"a file still locked by its writer (another machine, another process-ID space)",
       [&heldLock](const std::string& p) {
         heldLock = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
         ::flock(heldLock, LOCK_EX);
       },
       false},
      {"a link put in its place",
       [this](const std::string& p) { ::unlink(p.c_str()), (void)!::symlink(dir_.File("linked").c_str(), p.c_str()); },
       false},
      {"a file with a second name", [this](const std::string& p) { (void)!::link(p.c_str(), dir_.File("second").c_str()); },
       false},
      {"another user's file", [](const std::string& p) { (void)!::chown(p.c_str(), 4321, 4321); }, ::geteuid() != 0},
      {"a folder put in its place", [](const std::string& p) { ::unlink(p.c_str()), ::mkdir(p.c_str(), 0700); }, false},
      {"the user's own file made under the name since",
       [](const std::string& p) { ::unlink(p.c_str()), WriteFileBytes(p, "the user's"); }, false},
  };
  ASSERT_TRUE(WriteFileBytes(dir_.File("linked"), "kept"));
  std::vector<std::string> names;
  for (std::size_t i = 0; i < std::size(entries); ++i) names.push_back(cz::FormatC(".czdead-%zx.tmp", i + 1));
  const pid_t dead = RunThatDies([&] {
    for (const std::string& name : names) MakeNotedFile(folder + "/" + name, "part");
    return std::string();
  });
  for (std::size_t i = 0; i < std::size(entries); ++i) entries[i].after(folder + "/" + names[i]);
  // Names of replacing files that no record names: a run that is over and
  // this live one, as their numbers go.
  const std::string unnamed[] = {cz::FormatC(".cz%x-1.tmp", static_cast<unsigned>(dead)),
                                 cz::FormatC(".cz%x-1.tmp", static_cast<unsigned>(::getpid())), ".cz.tmp"};
  for (const std::string& other : unnamed) ASSERT_TRUE(WriteFileBytes(folder + "/" + other, "x"));
  RemoveLeftoversOfDeadRuns();
  for (std::size_t i = 0; i < std::size(entries); ++i) {
    struct stat st {};
    EXPECT_EQ(::lstat((folder + "/" + names[i]).c_str(), &st) != 0, entries[i].removed) << entries[i].what;
  }
  for (const std::string& other : unnamed) EXPECT_TRUE(FileExists(folder + "/" + other)) << other;
  EXPECT_EQ(ReadFileBytes(dir_.File("linked")), "kept");
  ::close(heldLock);

  // A run of another machine sharing the folders: the lock on its record
  // keeps what it names, whatever its mark says; once the lock is gone,
  // the other boot shows that the run is over.
  const std::string other = folder + "/.czother-1.tmp";
  {
    RunRecord record(RunMark{"another-machine", 1, 1}, RunRecordFolder(true));
    const int fd = ::open(other.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    record.NoteFile(fd, other);
    ::close(fd);
    RemoveLeftoversOfDeadRuns();
    EXPECT_TRUE(FileExists(other));
  }
  RemoveLeftoversOfDeadRuns();
  EXPECT_FALSE(FileExists(other));

  // This run's own run folder goes at its end, emptied of its names only:
  // what the user put in it meanwhile stays (the tests of the start-up and
  // cadenza-genwave meet those of runs that are over).
  const std::string ours = MakeRunFolder(folder, "run-", {"WV-DATA.TMP"}, nullptr);
  ASSERT_TRUE(WriteFileBytes(ours + "/WV-DATA.TMP", "samples"));
  ASSERT_TRUE(WriteFileBytes(ours + "/notes.txt", "the user's"));
  RemoveLeftoversOfDeadRuns();
  EXPECT_TRUE(FileExists(ours + "/WV-DATA.TMP")) << "a live run's folder";
  KeptFolder left;
  EXPECT_FALSE(RemoveRunFolder(ours, &left));
  EXPECT_FALSE(FileExists(ours + "/WV-DATA.TMP"));
  EXPECT_EQ(left.entries, std::vector<std::string>{"notes.txt"});
}

}  // namespace
}  // namespace cz::test
