// A run's record read back as a later run reads it: what it names after
// every kind of line, also one cut short by a power cut or made of names
// that hold the record's own separators.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/RunRecord.h"
#include "tests/support/TempDir.h"

namespace cz::test {
namespace {

// Builds one string per entry: the path, then " +" and the entry's last name when it has names.
// For example, folder "/r" with names WV-DATA.TMP and x.prj gives "/r +x.prj".
std::vector<std::string> Paths(const std::vector<RunEntry>& entries) {
  std::vector<std::string> paths;
  for (const RunEntry& e : entries) paths.push_back(e.path + (e.names.empty() ? "" : " +" + e.names.back()));
  return paths;
}

TEST(RunRecord, ALaterRunReadsWhatTheRecordStillNames) {
  const std::string head = "run\tb00t\t42\t7\n";
  // Each case holds the text to parse, whether ParseRunRecord should accept it as a record, and
  // the paths a later run should still find named.
  struct Case {
    const char* what;
    std::string text;
    bool record;
    std::vector<std::string> paths;
  } cases[] = {
      {"no mark line", "file\t1\t2\t0\t/a\n", false, {}},
      {"a mark line cut short", "run\tb00t\t42", false, {}},
      {"a file, then done with", head + "file\t1\t2\t0\t/a\ngone\t/a\n", true, {}},
      {"a file whose gone line a power cut cut short", head + "file\t1\t2\t0\t/a\ngone\t/", true, {"/a"}},
      {"a folder with its names", head + "folder\t1\t2\t0\t/r\tWV-DATA.TMP\tx.prj\n", true, {"/r +x.prj"}},
      {"a line with a broken escape, a sign, an unknown kind",
       head + "file\t1\t2\t0\t/a\\q\nfile\t-1\t2\t0\t/b\nmove\t/c\nfile\t1\t2\t0\t/d\n", true, {"/d"}},
  };
  for (const Case& c : cases) {
    RunMark mark;
    std::vector<RunEntry> entries;
    EXPECT_EQ(ParseRunRecord(c.text, &mark, &entries), c.record) << c.what;
    // Mark and entries are compared only for accepted texts; a rejected text promises nothing
    // about them.
    if (c.record) {
      EXPECT_EQ(mark, (RunMark{"b00t", 42, 7})) << c.what;
      EXPECT_EQ(Paths(entries), c.paths) << c.what;
    }
  }
}

TEST(RunRecord, NamesWithTheRecordsSeparatorsComeBackWholeAndTheRecordGoesWhenEmpty) {
  TempDir dir;
  // The file name holds a tab, a line feed and a backslash, so it must survive the record's
  // escaping whole.
  const std::string odd = dir.File("a\tb\nc\\d.tmp");
  const int fd = ::open(odd.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  RunRecord record(RunMark{"b00t", 42, 7}, dir.path());
  record.NoteFile(fd, odd);
  record.NoteFolder(dir.path(), {"x\ty.prj"});
  RunMark mark;
  std::vector<RunEntry> entries;
  ASSERT_TRUE(ParseRunRecord(ReadFileBytes(record.Path()), &mark, &entries));
  // The expected order puts the folder ahead of the file, though the file was noted first.
  EXPECT_EQ(Paths(entries), (std::vector<std::string>{dir.path() + " +x\ty.prj", odd}));
  record.NoteGone(odd);
  record.NoteGone(dir.path());
  // Once both entries are noted gone, only the mark line is left in the record.
  EXPECT_EQ(ReadFileBytes(record.Path()), "run\tb00t\t42\t7\n") << "a record of nothing shrinks to its mark";
  // The path is taken before Finish, so the check after it does not call Path on a finished
  // record.
  const std::string path = record.Path();
  record.Finish();
  EXPECT_FALSE(FileExists(path));
  ::close(fd);
}

}  // namespace
}  // namespace cz::test
