// A run's record read back as a later run reads it: what it names after
// every kind of line, also one cut short by a power cut or a full disk, or
// made of names that hold the record's own separators. And where the record
// is kept: only in folders of the user's own.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/LookAside.h"
#include "platform/core/RunRecord.h"
#include "tests/support/DeadRun.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempDir.h"

namespace cz::test {
namespace {

std::vector<std::string> Paths(const std::vector<RunEntry>& entries) {
  std::vector<std::string> paths;
  for (const RunEntry& e : entries) paths.push_back(e.path + (e.names.empty() ? "" : " +" + e.names.back()));
  return paths;
}

TEST(RunRecord, ALaterRunReadsWhatTheRecordStillNames) {
  const std::string head = "run\tb00t\t42\t7\n";
  struct Case {
    const char* what;
    std::string text;
    bool record;
    std::vector<std::string> paths;
  } cases[] = {
      {"no mark line", "file\t1\t2\t0\t/a\n", false, {"/a"}},
      {"NUL bytes over the mark line and into the next (a power cut)",
       std::string(30, '\0') + "file\t1\t2\t0\t/a\nfolder\t1\t2\t0\t/r\tx\n", false, {"/r +x"}},
      {"a folder noted before it was made", head + "folder\t0\t0\t5\t/r\tx\n", true, {"/r +x"}},
      {"a folder noted before it was made, then made", head + "folder\t0\t0\t5\t/r\tx\nfolder\t1\t2\t0\t/r\tx\n",
       true, {"/r +x"}},
      {"a mark line cut short", "run\tb00t\t42", false, {}},
      {"a file, then done with", head + "file\t1\t2\t0\t/a\ngone\t/a\n", true, {}},
      {"a file whose gone line a power cut cut short", head + "file\t1\t2\t0\t/a\ngone\t/", true, {"/a"}},
      {"a folder with its names", head + "folder\t1\t2\t0\t/r\tWV-DATA.TMP\tx.prj\n", true, {"/r +x.prj"}},
      {"a name noted for two files (a replaced one exchanged into it)",
       head + "file\t1\t2\t0\t/a\nfile\t1\t3\t0\t/a\n", true, {"/a", "/a"}},
      {"a name noted for two files, then done with", head + "file\t1\t2\t0\t/a\nfile\t1\t3\t0\t/a\ngone\t/a\n", true, {}},
      {"a line with a broken escape, a sign, an unknown kind",
       head + "file\t1\t2\t0\t/a\\q\nfile\t-1\t2\t0\t/b\nmove\t/c\nfile\t1\t2\t0\t/d\n", true, {"/d"}},
  };
  for (const Case& c : cases) {
    RunMark mark;
    std::vector<RunEntry> entries;
    EXPECT_EQ(ParseRunRecord(c.text, &mark, &entries), c.record) << c.what;
    EXPECT_EQ(mark, (c.record ? RunMark{"b00t", 42, 7} : RunMark{})) << c.what;
    EXPECT_EQ(Paths(entries), c.paths) << c.what;
  }
  // A record without its mark line is known by its name.
  const std::pair<const char*, RunMark> names[] = {
      {"b00t-42-7.run", {"b00t", 42, 7}}, {"a7-1b-42-7.3.run", {"a7-1b", 42, 7}}, {"boot-42-7.run", {"", 42, 7}},
      {"42-7.run", {}}, {"-42-7.run", {}}, {"b00t-4x-7.run", {}}, {"b00t-42-7.run.bak", {}}};
  for (const auto& [name, wanted] : names) {
    RunMark mark;
    EXPECT_EQ(MarkOfRecordName(name, &mark), wanted.pid != 0) << name;
    EXPECT_EQ(mark, wanted) << name;
  }
}

TEST(RunRecord, NamesWithTheRecordsSeparatorsComeBackWholeAndTheRecordGoesWhenEmpty) {
  TempDir dir;
  const std::string odd = dir.File("a\tb\nc\\d.tmp");
  const int fd = ::open(odd.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  RunRecord record(RunMark{"b00t", 42, 7}, dir.path());
  record.NoteFile(fd, odd);
  record.NoteFolder(dir.path(), {"x\ty.prj"});
  RunMark mark;
  std::vector<RunEntry> entries;
  ASSERT_TRUE(ParseRunRecord(ReadFileBytes(record.Path()), &mark, &entries));
  EXPECT_EQ(Paths(entries), (std::vector<std::string>{dir.path() + " +x\ty.prj", odd}));
  record.NoteGone(odd);
  record.NoteGone(dir.path());
  EXPECT_EQ(ReadFileBytes(record.Path()), "run\tb00t\t42\t7\n") << "a record of nothing shrinks to its mark";
  const std::string path = record.Path();
  record.Finish();
  EXPECT_FALSE(FileExists(path));
  ::close(fd);
}

// The record on a disk that fills up while it is written: it names exactly
// the entries whose lines were written whole, and the notes made once there
// is room again are kept.
TEST(RunRecord, AFullDiskLeavesOnlyWholeLinesAndLaterNotesAreKept) {
  SmallDisk disk;
  CZ_SKIP_WITHOUT(disk);
  TempDir dir;
  const int fd = ::open(dir.File("f").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  struct Case {
    const char* what;
    std::size_t room;  // bytes left in the record's last block when the disk is full; 0: not made yet
    std::vector<std::string> paths;
  } cases[] = {
      {"the first note on a full disk, the next once there is room", 0, {"/next"}},
      {"a folder's line cut short, a file's line once there is room", 40, {"/first" , "/next"}},
      {"a file's line cut short, a file's line once there is room", 10, {"/first", "/next"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = disk.File("r" + std::to_string(n++));
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    RunRecord record(RunMark{"b00t", 42, 7}, folder);
    if (c.room > 0) {
      // The first line fills the record's first block (a page of the
      // tmpfs) but room bytes.
      const std::size_t block = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
      record.NoteFile(fd, "/first");
      const std::size_t used = ReadFileBytes(record.Path()).size();
      record.NoteGone("/first");
      record.NoteFile(fd, "/first" + std::string(block - c.room - used, '_'));
      ASSERT_EQ(ReadFileBytes(record.Path()).size(), block - c.room);
    }
    ASSERT_TRUE(disk.Fill());
    if (std::string(c.what).rfind("a folder", 0) == 0) record.NoteFolder(dir.path(), {"WV-DATA.TMP", "MKR-DATA.TMP"});
    else record.NoteFile(fd, "/cut-short" + std::string(100, '_'));
    disk.Empty();
    record.NoteFile(fd, "/next");
    RunMark mark;
    std::vector<RunEntry> entries;
    EXPECT_TRUE(ParseRunRecord(ReadFileBytes(record.Path()), &mark, &entries)) << "no record";
    std::vector<std::string> paths;
    for (const RunEntry& e : entries) paths.push_back(e.path.substr(0, e.path.find('_')));
    EXPECT_EQ(paths, c.paths);
    EXPECT_TRUE(ReadFileBytes(record.Path()).ends_with("\n")) << "a line cut short";
    record.Finish();
  }
  ::close(fd);
}

// Where the record is kept, by whose folders the state folder's path
// passes: made only in the user's own folders and in shared ones that keep
// entries to their owners (as /tmp); never in another user's (the
// privileged user started with that user's HOME).
TEST(RunRecord, TheRecordsFolderIsMadeOnlyInFoldersOfTheUsersOwn) {
  TempDir dir;
  struct Case {
    const char* what;
    std::function<std::string()> home;  // the HOME (XDG_STATE_HOME unset)
    bool privileged;                     // the case needs the privileged user
    bool made;
  } cases[] = {
      {"a home of the user's own", [&] { return dir.File("own"); }, false, true},
      {"another user's home",
       [&] {
         const std::string home = dir.File("other");
         ::mkdir(home.c_str(), 0700);
         (void)!::chown(home.c_str(), 4321, 4321);
         return home;
       },
       true, false},
      {"a home in another user's shared folder that keeps entries to their owners",
       [&] {
         const std::string shared = dir.File("shared");
         ::mkdir(shared.c_str(), 0777);
         ::chmod(shared.c_str(), 01777);
         (void)!::chown(shared.c_str(), 4321, 4321);
         return shared + "/home";
       },
       true, true},
  };
  const ScopedEnvironment noState("XDG_STATE_HOME", nullptr), keptHome("HOME", std::getenv("HOME"));
  ::mkdir(dir.File("own").c_str(), 0700);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.privileged && ::geteuid() != 0) {
      std::printf("[ SKIPPED  ] %s: needs the privileged user\n", c.what);
      continue;
    }
    const std::string home = c.home();
    ::setenv("HOME", home.c_str(), 1);
    const std::string folder = RunRecordFolder(true);
    EXPECT_EQ(folder, c.made ? home + "/.local/state/cadenza/runs" : std::string());
    struct stat st {};
    EXPECT_EQ(::lstat((home + "/.local").c_str(), &st) == 0, c.made);
  }
}

// A look's child when the program has two descriptors free, which its
// report's pipe takes: it never writes into the program's descriptor 3 (in
// cadenza-genwave, the run's record), and the look answers.
TEST(RunRecord, ALookWithTwoDescriptorsFreeWritesNothingIntoTheProgramsOwn) {
  TempDir dir;
  std::string said, result;
  RunThatDies(
      [&] {
        LookAsideFor([] { return std::string(); }, kPlaceLookMs, &result);  // the looks' own pipe made
        ::dup2(::open(dir.File("record").c_str(), O_RDWR | O_CREAT, 0600), 3);
        const rlimit limit{64, 64};
        ::setrlimit(RLIMIT_NOFILE, &limit);
        std::vector<int> taken;
        for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) taken.push_back(fd);
        ::close(taken.back()), ::close(taken[taken.size() - 2]);
        const bool answered = LookAsideFor([] { return std::string("looked"); }, kPlaceLookMs, &result);
        return std::to_string(answered) + result + std::to_string(PathAnswers(dir.path(), kPlaceLookMs));
      },
      &said);
  EXPECT_EQ(said, "1looked1");
  EXPECT_EQ(ReadFileBytes(dir.File("record")), "");
}

}  // namespace
}  // namespace cz::test
