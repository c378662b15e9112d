// The waveform writers' output thread: the bytes in order whatever the
// pieces (long runs of zeros left as holes, the file's length right when it
// ends in one), the first failure kept and everything after it dropped, a
// cancelled file left with nothing queued, and the window's idle hook run
// while the caller waits for a slow disk.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/Log.h"
#include "platform/core/FileReplace.h"
#include "tests/support/LoopDisk.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempDir.h"
#include "wavelib/WaveLib.h"
#include "wavelib/WaveLib_WriteBehind.h"

namespace {

std::string g_log;
void KeepLine(const char* text) { g_log += std::string(text) + "\n"; }

// A piece of a file: n bytes copied with Write, formed in place with Room
// (aligned to `align`), or n zeros handed on as such.
enum class How { kWrite, kRoom, kZeros };
struct Piece {
  std::size_t n;
  How how;
  std::size_t align;
};

// The bytes a run of pieces makes: byte k is k*31 + k/4093, where it is not
// one of the zeros.
unsigned char ByteAt(std::size_t k) { return static_cast<unsigned char>(k * 31 + k / 4093); }

// The names in folder, sorted.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WriteBehind, TheFileHoldsEveryPieceInOrder) {
  const std::size_t mb = kWriteBehindBlockBytes;
  const Piece w1{1, How::kWrite, 1}, w3{3, How::kWrite, 1}, z5{5, How::kZeros, 1};
  std::vector<std::vector<Piece>> runs = {
      {},
      {w1},
      {w3, {mb - 3, How::kWrite, 1}, w1},
      {{mb + 1, How::kWrite, 1}, {5 * mb + 7, How::kWrite, 1}},
      {{29, How::kWrite, 1}, {mb / 2, How::kRoom, 4}, {mb, How::kRoom, 4}, {13, How::kWrite, 1},
       {4096, How::kRoom, 4096}, {mb, How::kRoom, 64}},
      {{mb - 1, How::kWrite, 1}, {mb, How::kRoom, 4}, {mb, How::kRoom, 4}, {mb, How::kRoom, 4}, {mb, How::kRoom, 4},
       {2, How::kWrite, 1}},
      // Zeros between pieces, past a block, as the whole file.
      {{3 * mb + 5, How::kZeros, 1}},
      {w3, {7 * mb / 2, How::kZeros, 1}, {100, How::kRoom, 4}, {mb, How::kZeros, 1}, w1},
  };
  // Many short pieces between short runs of zeros in one block: more than
  // may wait at once.
  std::vector<Piece> many;
  for (int k = 0; k < 5000; ++k) many.insert(many.end(), {w3, z5});
  runs.push_back(many);
  // Short runs of zeros one after the other: one run, one hole.
  runs.push_back(std::vector<Piece>(200, {8192, How::kZeros, 1}));
  runs.back().push_back(w1);
  cz::test::TempDir dir;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const std::string path = dir.File("run" + std::to_string(r));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    WriteBehind out;
    out.Start(fd);
    std::string expected;
    for (const Piece& p : runs[r]) {
      const std::size_t at = expected.size();
      std::string bytes(p.n, '\0');
      if (p.how != How::kZeros)
        for (std::size_t k = 0; k < p.n; ++k) bytes[k] = static_cast<char>(ByteAt(at + k));
      expected += bytes;
      if (p.how == How::kWrite) {
        ASSERT_TRUE(out.Write(bytes.data(), p.n)) << r;
      } else if (p.how == How::kZeros) {
        ASSERT_TRUE(out.Zeros(static_cast<int64_t>(p.n))) << r;
      } else {
        for (std::size_t done = 0; done < p.n;) {
          std::size_t room = 0;
          unsigned char* to = out.Room(std::min<std::size_t>(p.n - done, 16), p.align, &room);
          ASSERT_NE(to, nullptr) << r;
          EXPECT_EQ(reinterpret_cast<std::uintptr_t>(to) % p.align, 0u) << r;
          const std::size_t n = std::min(room, p.n - done);
          std::memcpy(to, bytes.data() + done, n);
          out.Advance(n);
          done += n;
        }
      }
    }
    EXPECT_EQ(out.Finish(), 0) << r;
    EXPECT_EQ(out.handed(), static_cast<int64_t>(expected.size())) << r;
    ::close(fd);
    const std::string got = cz::test::ReadFileBytes(path);
    ASSERT_EQ(got.size(), expected.size()) << r;
    EXPECT_TRUE(got == expected) << r;
    // Long runs of zeros are holes: a file of zeros keeps next to nothing.
    struct stat st {};
    if ((r == 6 || r == runs.size() - 1) && ::stat(path.c_str(), &st) == 0) {
      EXPECT_LT(512 * st.st_blocks, 64 * 1024) << r << ": bytes kept";
    }
  }
}

// A file written anew over its old bytes (the builder's temporary files):
// its zeros are written where it held bytes (a hole there would keep the
// old ones), left as holes only behind its old length; bytes handed from
// the caller's own memory land in their place.
TEST(WriteBehind, ZerosOverOldBytesAreWrittenAndHandedBytesLandInPlace) {
  cz::test::TempDir dir;
  const std::string path = dir.File("again");
  const std::size_t old = 3 * kWriteBehindBlockBytes;
  ASSERT_TRUE(cz::test::WriteFileBytes(path, std::string(old, '\x5a')));
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  std::vector<unsigned char> pattern(100000);
  for (std::size_t k = 0; k < pattern.size(); ++k) pattern[k] = static_cast<unsigned char>(ByteAt(k) | 1);
  WriteBehind out;
  out.Start(fd, true, false);
  std::string expected = "IQF";
  ASSERT_TRUE(out.Write("IQF", 3));
  const std::size_t zeros[] = {2 * kWriteBehindBlockBytes, 64 * 1024, 8 * kWriteBehindBlockBytes};
  for (const std::size_t n : zeros) {
    ASSERT_TRUE(out.Zeros(static_cast<int64_t>(n)));
    expected.append(n, '\0');
    ASSERT_TRUE(out.Hand(pattern.data(), pattern.size()));
    expected.append(reinterpret_cast<const char*>(pattern.data()), pattern.size());
  }
  EXPECT_EQ(out.Finish(), 0);
  ::close(fd);
  const std::string got = cz::test::ReadFileBytes(path);
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
  // The zeros behind the old length are a hole.
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_LT(512 * static_cast<int64_t>(st.st_blocks), static_cast<int64_t>(old + 4 * kWriteBehindBlockBytes));
}

TEST(WriteBehind, AFailedWriteIsKeptAndWhatFollowsIsDropped) {
  const int full = ::open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full here";
  std::vector<unsigned char> block(3 * kWriteBehindBlockBytes, 7);
  WriteBehind out;
  out.Start(full);
  out.Write(block.data(), block.size());
  // The thread's failure reaches the caller's side: later pieces are refused.
  for (int k = 0; k < 200 && !out.failed(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(out.failed());
  EXPECT_FALSE(out.Write(block.data(), 10));
  std::size_t room = 0;
  EXPECT_EQ(out.Room(4, 4, &room), nullptr);
  EXPECT_EQ(out.Finish(), ENOSPC);
  ::close(full);

  // A waveform on a disk that fills while it is written: the file and the
  // system's reason are logged, the old file stays and no temporary file is
  // left; the next waveform, with room again, is written. The disk fills in
  // the middle of the samples, or leaves room for the samples but not for
  // the last page behind a long run of zeros at the end (the write that
  // gives the file its length), or is full before the first byte. A file
  // larger than a FAT32 disk's largest one is refused before it is written;
  // there the next one replaces a file whose permission bits that disk does
  // not keep (through fusefat, fchmod answers ENOSYS).
  struct FullDisk {
    const char* what;
    int64_t freeBytes;  // left free before the write; -1: the disk as it is
    std::function<void(WavePartFile&)> write;
    int64_t atLeast = 0;  // the size Open is told; > 0: on a FAT32 image
    const char* reason = "No space left on device";
  };
  const FullDisk rows[] = {
      {"in the middle of the samples", -1,
       [&block](WavePartFile& p) {
         for (int k = 0; k < 3; ++k) p.Write(block.data(), block.size());
       }},
      {"at the last page behind the zeros at its end", 4096,
       [&block](WavePartFile& p) {
         p.Write(block.data(), 4096);
         p.Zeros(kWriteBehindBlockBytes);
       }},
      {"before the first byte", 0, [&block](WavePartFile& p) { p.Write(block.data(), 100); }},
      {"larger than a FAT32 disk's largest file", -1, nullptr, INT64_C(1) << 32,
       "it would have 4294967296 bytes; a file on its disk holds at most 4294967295 bytes"},
  };
  for (const FullDisk& row : rows) {
    SCOPED_TRACE(row.what);
    std::optional<cz::test::SmallDisk> small;
    std::optional<cz::test::LoopDisk> fat;
    if (row.atLeast > 0) fat.emplace("vfat", 64);
    else small.emplace(1024);
    if (fat ? !fat->Ready() : !small->Mounted()) {
      std::printf("[ SKIPPED  ] %s: %s\n", row.what, (fat ? fat->Why() : small->Why()).c_str());
      continue;
    }
    const std::string folder = fat ? fat->path() : small->path(), target = folder + "/a.wv";
    ASSERT_TRUE(cz::test::WriteFileBytes(target, "old"));
    if (row.freeBytes >= 0) {
      ASSERT_TRUE(small->FillLeaving(row.freeBytes));
    }
    g_log.clear();
    Log_SetLogSink(&KeepLine);
    WavePartFile part;
    const int opened = part.Open(target.c_str(), row.atLeast);
    if (opened) row.write(part);
    EXPECT_EQ(opened && part.Commit(), 0);
    Log_SetLogSink(nullptr);
    EXPECT_NE(g_log.find("*** Cannot write '" + target + "': " + row.reason + ".\n"), std::string::npos) << g_log;
    EXPECT_EQ(cz::test::ReadFileBytes(target), "old");
    std::vector<std::string> names = Names(folder);
    std::erase(names, ".filler");
    EXPECT_EQ(names, std::vector<std::string>{"a.wv"});
    if (small) small->Empty();
    ASSERT_EQ(part.Open(target.c_str()), 1);
    part.Write(block.data(), 4096);
    part.Zeros(kWriteBehindBlockBytes);
    EXPECT_EQ(part.Commit(), 1) << g_log;
    EXPECT_EQ(cz::test::ReadFileBytes(target).size(), 4096 + kWriteBehindBlockBytes);
    cz::FinishPendingFlushes(20000);
  }
}

// A pipe read slowly stands for a slow disk: the caller waits for a free
// block, the idle hook runs meanwhile; Cancel drops what is queued and
// returns once the write under way ends.
std::atomic<int> g_idleCalls{0};
int CountIdle() {
  ++g_idleCalls;
  return 0;
}

TEST(WriteBehind, TheCallerWaitsWithTheIdleHookAndCancelDropsTheQueue) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  std::atomic<std::size_t> read{0};
  std::atomic<bool> slow{true};
  std::thread reader([&] {
    std::vector<char> buf(1 << 16);
    for (;;) {
      const ssize_t n = ::read(pipe[0], buf.data(), buf.size());
      if (n <= 0) break;
      read += static_cast<std::size_t>(n);
      if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  WaveLib_SetIdleHook(&CountIdle);
  g_idleCalls = 0;
  std::vector<unsigned char> bytes(kWriteBehindBlockBytes, 1);
  {
    WriteBehind out;
    out.Start(pipe[1]);
    // Six blocks behind a reader taking 64 KB every 10 ms: the fifth waits.
    for (int k = 0; k < 6; ++k) EXPECT_TRUE(out.Write(bytes.data(), bytes.size()));
    EXPECT_GT(g_idleCalls.load(), 0);
    slow = false;
    out.Cancel();
  }
  WaveLib_SetIdleHook(nullptr);
  // Cancel returned once the write under way had ended: the reader gets
  // whole blocks only, and not the ones still queued.
  ::close(pipe[1]);
  reader.join();
  EXPECT_EQ(read.load() % kWriteBehindBlockBytes, 0u);
  EXPECT_LT(read.load(), 6 * kWriteBehindBlockBytes);
  ::close(pipe[0]);

  // Runs of zeros still waiting for the bytes behind them when a file is
  // cancelled, on a thread of its own or not: none of them reaches the
  // next file, and a waveform discarded with them leaves the old file.
  cz::test::TempDir dir;
  for (const bool ahead : {true, false}) {
    SCOPED_TRACE(ahead ? "a thread of its own" : "the caller's thread");
    const std::string path = dir.File(ahead ? "a" : "b");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    WriteBehind out;
    out.Start(fd, ahead);
    EXPECT_TRUE(out.Write("abc", 3));
    EXPECT_TRUE(out.Zeros(3 * kWriteBehindBlockBytes));
    out.Cancel();
    ASSERT_EQ(::ftruncate(fd, 0), 0);
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    out.Start(fd, ahead);
    EXPECT_TRUE(out.Write("x", 1));
    EXPECT_EQ(out.Finish(), 0);
    ::close(fd);
    EXPECT_EQ(cz::test::ReadFileBytes(path), "x");
  }
  ASSERT_TRUE(cz::test::WriteFileBytes(dir.File("c.wv"), "old"));
  {
    WavePartFile part;
    ASSERT_EQ(part.Open(dir.File("c.wv").c_str()), 1);
    part.Write("new", 3);
    part.Zeros(kWriteBehindBlockBytes);
  }
  EXPECT_EQ(cz::test::ReadFileBytes(dir.File("c.wv")), "old");
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"a", "b", "c.wv"}));
}

// A waveform whose blocks cannot be had (the address space limited to what
// is in use and 2 MB more, in a process of its own): the file is not
// written, Commit says why, the old file stays and nothing is left beside
// it. The allocation's failure had left the library as an exception.
TEST(WriteBehind, AWaveformWithoutMemoryForItsBlocksFailsAndKeepsTheOldFile) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "not run under a sanitizer, whose shadow memory a limited address space breaks";
#endif
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  cz::test::TempDir dir;
  const std::string path = dir.File("a.wv");
  ASSERT_TRUE(cz::test::WriteFileBytes(path, "old"));
  EXPECT_EXIT(
      {
        long sizeKb = 0;
        std::FILE* status = std::fopen("/proc/self/status", "r");
        char line[256];
        while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr)
          if (std::strncmp(line, "VmSize:", 7) == 0) sizeKb = std::atol(line + 7);
        if (status != nullptr) std::fclose(status);
        g_log.clear();
        g_log.reserve(1 << 16);
        Log_SetLogSink(&KeepLine);
        rlimit old {};
        ::getrlimit(RLIMIT_AS, &old);
        rlimit tight = old;
        tight.rlim_cur = static_cast<rlim_t>(sizeKb + 2048) * 1024;
        ::setrlimit(RLIMIT_AS, &tight);
        WavePartFile part;
        const int opened = part.Open(path.c_str());
        part.Write("new", 3);
        const int committed = part.Commit();
        ::setrlimit(RLIMIT_AS, &old);
        const bool said = g_log.find("Cannot allocate memory") != std::string::npos;
        std::exit(opened == 1 && committed == 0 && said && cz::test::ReadFileBytes(path) == "old" &&
                          Names(dir.path()) == std::vector<std::string>{"a.wv"}
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// What another program (or the user) does to the file a waveform replaces
// while the waveform is written, and what the waveform's Commit then gives:
// the new file in the place of whatever stands there, or a refusal naming
// the system's reason with that left as it was; never a temporary file
// left in the folder, never a change to a file the target only named.
struct Meanwhile {
  const char* what;
  // Done between Open and Commit; "" or why the row cannot run here.
  std::function<std::string(const std::string& folder, const std::string& target)> change;
  const char* refusal;  // null: Commit succeeds
  // Checks what the folder holds afterwards.
  std::function<void(const std::string& folder, const std::string& target)> check;
};

TEST(WriteBehind, ATargetChangedWhileTheWaveformIsWrittenIsReplacedWholeOrLeft) {
  using cz::test::ReadFileBytes;
  using cz::test::WriteFileBytes;
  std::string mounted;
  const Meanwhile rows[] = {
      {"nothing", [](const std::string&, const std::string&) { return std::string(); }, nullptr,
       [](const std::string& f, const std::string&) { EXPECT_EQ(Names(f), std::vector<std::string>{"a.wv"}); }},
      {"the old file replaced by another program's save (renamed over it)",
       [](const std::string& f, const std::string& t) {
         WriteFileBytes(f + "/other.tmp", "another program's");
         return ::rename((f + "/other.tmp").c_str(), t.c_str()) == 0 ? std::string() : std::strerror(errno);
       },
       nullptr, [](const std::string& f, const std::string&) { EXPECT_EQ(Names(f), std::vector<std::string>{"a.wv"}); }},
      {"the old file removed", [](const std::string&, const std::string& t) { return ::unlink(t.c_str()) == 0 ? "" : "no"; },
       nullptr, [](const std::string& f, const std::string&) { EXPECT_EQ(Names(f), std::vector<std::string>{"a.wv"}); }},
      {"a second name given to the old file",
       [](const std::string& f, const std::string& t) {
         return ::link(t.c_str(), (f + "/second").c_str()) == 0 ? std::string() : std::strerror(errno);
       },
       nullptr,
       [](const std::string& f, const std::string&) {
         EXPECT_EQ(Names(f), (std::vector<std::string>{"a.wv", "second"}));
         EXPECT_EQ(ReadFileBytes(f + "/second"), "old");
       }},
      {"a link to another file put in its place",
       [](const std::string& f, const std::string& t) {
         WriteFileBytes(f + "/linked", "the user's");
         ::unlink(t.c_str());
         return ::symlink("linked", t.c_str()) == 0 ? std::string() : std::strerror(errno);
       },
       nullptr,
       [](const std::string& f, const std::string&) {
         EXPECT_EQ(Names(f), (std::vector<std::string>{"a.wv", "linked"}));
         EXPECT_EQ(ReadFileBytes(f + "/linked"), "the user's");
       }},
      {"a folder put in its place",
       [](const std::string&, const std::string& t) {
         ::unlink(t.c_str());
         ::mkdir(t.c_str(), 0700);
         return WriteFileBytes(t + "/inside", "the user's") ? std::string() : std::string("no folder");
       },
       "Is a directory",
       [](const std::string& f, const std::string& t) {
         EXPECT_EQ(Names(f), std::vector<std::string>{"a.wv"});
         EXPECT_EQ(ReadFileBytes(t + "/inside"), "the user's");
       }},
      {"a file of another file system mounted over it",
       [&mounted](const std::string& f, const std::string& t) {
         WriteFileBytes(f + "/../mounted", "mounted");
         if (::mount((f + "/../mounted").c_str(), t.c_str(), nullptr, MS_BIND, nullptr) != 0)
           return std::string("cannot mount: ") + std::strerror(errno);
         mounted = t;
         return std::string();
       },
       "Device or resource busy",
       [&mounted](const std::string& f, const std::string& t) {
         EXPECT_EQ(Names(f), std::vector<std::string>{"a.wv"});
         EXPECT_EQ(ReadFileBytes(t), "mounted");
         ::umount2(mounted.c_str(), MNT_DETACH);
         mounted.clear();
         EXPECT_EQ(ReadFileBytes(t), "old");
       }},
  };
  cz::test::TempDir dir;
  std::vector<unsigned char> samples(3 * kWriteBehindBlockBytes + 5, 9);
  for (std::size_t r = 0; r < std::size(rows); ++r) {
    SCOPED_TRACE(rows[r].what);
    const std::string folder = dir.File("f" + std::to_string(r)), target = folder + "/a.wv";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_TRUE(WriteFileBytes(target, "old"));
    g_log.clear();
    Log_SetLogSink(&KeepLine);
    WavePartFile part;
    ASSERT_EQ(part.Open(target.c_str()), 1);
    part.Write(samples.data(), samples.size());
    part.Zeros(5 * kWriteBehindBlockBytes);
    part.WriteText("}");
    const std::string skipped = rows[r].change(folder, target);
    if (!skipped.empty()) {
      std::printf("[ SKIPPED  ] %s: %s\n", rows[r].what, skipped.c_str());
      Log_SetLogSink(nullptr);
      continue;
    }
    const int committed = part.Commit();
    cz::FinishPendingFlushes(20000);
    Log_SetLogSink(nullptr);
    if (rows[r].refusal == nullptr) {
      EXPECT_EQ(committed, 1) << g_log;
      struct stat st {};
      EXPECT_EQ(::lstat(target.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_size, static_cast<off_t>(samples.size() + 5 * kWriteBehindBlockBytes + 1));
    } else {
      EXPECT_EQ(committed, 0);
      EXPECT_NE(g_log.find(rows[r].refusal), std::string::npos) << g_log;
      EXPECT_NE(g_log.find(target), std::string::npos) << g_log;
    }
    rows[r].check(folder, target);
  }
}

}  // namespace
