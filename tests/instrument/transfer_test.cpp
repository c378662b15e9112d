// Instrument file transfer against a loopback instrument: block uploads and
// downloads byte for byte, names with '%' and quotes, failures that leave
// the session usable, RF lists.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "instrument/Identify.h"
#include "instrument/InstrumentTransfer.h"
#include "instrument/VisaDev.h"
#include "platform/core/CLocale.h"
#include "platform/core/FileReplace.h"
#include "tests/instrument/FakeInstrument.h"
#include "tests/instrument/InstrumentTestSupport.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempDir.h"
#include "wavelib/WaveLib.h"

namespace cz::test {
namespace {

// FNV-1a of bytes, to compare large texts without printing them.
uint64_t Fnv(const std::string& bytes) {
  // Starts from the 64-bit FNV-1a offset basis, then XORs in each byte and multiplies by the FNV
  // prime; unsigned 64-bit overflow wraps, which the hash relies on.
  uint64_t h = 1469598103934665603ull;
  // Each char goes through unsigned char, so bytes above 0x7F do not sign-extend into the high
  // bits before the XOR.
  for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

// The same n and seed always give the same string, so a failing run can be reproduced; any byte
// from 0 to 255 can appear, including NUL, '\n' and '#', which a text-minded transfer would
// mangle.
std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  // Only the low 8 bits of each 32-bit draw are kept.
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

// Every test here talks to the fake over session 0, which SetUp opens; the fake and the temporary
// folder live exactly as long as one test.
class TransferTest : public InstrumentTest {
 protected:
  void SetUp() override {
    InstrumentTest::SetUp();
    ASSERT_EQ(VisaDev_Open(0, fake.Resource().c_str()), 1);
    // Clearing after the open leaves in the journal only the commands the test itself causes, so
    // journal checks and "journal is empty" checks are not polluted by the open.
    fake.ClearJournal();
  }
  // Probe that the session is still in step: a reply left unread by an earlier failed transfer
  // would come back here in place of the *OPT? answer and fail the string compare.
  bool NextCommandWorks() {
    char reply[64];
    return VisaDev_Query(0, "*OPT?", reply, sizeof reply) == 1 && std::string(reply) == "KLD-M64";
  }
  // The second string is the exact reply that NextCommandWorks compares against.
  FakeInstrument fake{"Torvane,Kaldra,1,1.0", "KLD-M64"};
  TempDir dir;
};

TEST_F(TransferTest, UploadsArriveByteIdenticalUnderTheirNames) {
  // 20 MiB is 20971520 bytes, eight digits, so the block header checked below is "#8" followed by
  // that length.
  const std::string big = RandomBytes(20 * 1024 * 1024, 7);
  ASSERT_TRUE(WriteFileBytes(dir.File("big.wv"), big));
  ASSERT_EQ(VisaDev_UploadFile(0, dir.File("big.wv").c_str(), "D:\\waves\\big.wv"), 1);
  // EXPECT_TRUE on == keeps gtest from printing 20 MB of bytes when the contents differ.
  EXPECT_TRUE(fake.File("D:\\waves\\big.wv") == big);
  auto j = fake.Journal();
  // The journal must show the drive selected, the missing folder made and the catalog queried
  // before the data block.
  EXPECT_NE(std::find(j.begin(), j.end(), ":MMEM:MSIS 'D:'"), j.end());
  EXPECT_NE(std::find(j.begin(), j.end(), ":MMEM:MDIR '\\waves\\'"), j.end()) << "missing directory created";
  EXPECT_NE(std::find(j.begin(), j.end(), ":MMEM:CAT? '*.wv'"), j.end());
  EXPECT_NE(std::find(j.begin(), j.end(), ":MMEM:DATA 'D:\\waves\\big.wv',#8" + std::to_string(big.size())),
            j.end());
  EXPECT_TRUE(Log().Has("Transfer complete."));

  // '%' and quotes reach the instrument as they are.
  ASSERT_TRUE(WriteFileBytes(dir.File("duty.wv"), "abc"));
  ASSERT_EQ(VisaDev_UploadFile(0, dir.File("duty.wv").c_str(), "D:\\50%duty.wv"), 1);
  EXPECT_EQ(fake.File("D:\\50%duty.wv"), "abc");
  ASSERT_EQ(VisaDev_UploadFile(0, dir.File("duty.wv").c_str(), "D:\\it's.wv"), 1);
  EXPECT_EQ(fake.File("D:\\it's.wv"), "abc");
  auto names = fake.Journal();
  // The quote in the name is doubled inside the SCPI string, and "abc" is 3 bytes, so the header
  // is "#1" then "3", giving "#13".
  EXPECT_NE(std::find(names.begin(), names.end(), ":MMEM:DATA 'D:\\it''s.wv',#13"), names.end());

  // A control character in the name is refused before anything is sent.
  fake.ClearJournal();
  EXPECT_EQ(VisaDev_UploadFile(0, dir.File("duty.wv").c_str(), "D:\\bad\nname.wv"), 0);
  // An empty journal proves the refusal came before any command went out, not after a partial
  // transfer.
  EXPECT_TRUE(fake.Journal().empty());
}

TEST_F(TransferTest, ExistingTargetIsReplacedAfterTheQuestion) {
  fake.PutFile("D:\\a.wv", "old");
  ASSERT_TRUE(WriteFileBytes(dir.File("a.wv"), "new data"));
  UiTest_QueueConfirm(true);
  ASSERT_EQ(VisaDev_UploadFile(0, dir.File("a.wv").c_str(), "D:\\a.wv"), 1);
  ASSERT_FALSE(UiTest_Popups().empty());
  EXPECT_EQ(UiTest_Popups().back().title, "WARNING");
  EXPECT_EQ(UiTest_Popups().back().text, "File exists on instrument. Delete ?");
  auto j = fake.Journal();
  EXPECT_NE(std::find(j.begin(), j.end(), "MMEM:DEL 'a.wv'"), j.end());
  EXPECT_EQ(fake.File("D:\\a.wv"), "new data");
}

TEST_F(TransferTest, UploadRefusesEmptyAndHugeFiles) {
  ASSERT_TRUE(WriteFileBytes(dir.File("empty.wv"), ""));
  EXPECT_EQ(VisaDev_UploadFile(0, dir.File("empty.wv").c_str(), "D:\\e.wv"), 0);
  EXPECT_TRUE(Log().Has("Input file is empty."));
  // A sparse file of exactly 1e9 bytes: its length needs ten digits.
  const std::string huge = dir.File("huge.wv");
  std::FILE* f = std::fopen(huge.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // ftruncate makes the file 1e9 bytes long without writing data; a definite-length block header
  // has one digit for the count of length digits, so at most nine length digits fit.
  ASSERT_EQ(ftruncate(fileno(f), 1000000000), 0);
  std::fclose(f);
  EXPECT_EQ(GetFileSizeBytes(huge.c_str()), 1000000000);
  EXPECT_EQ(VisaDev_UploadFile(0, huge.c_str(), "D:\\h.wv"), 0);
  EXPECT_TRUE(Log().HasPrefix("*** Input file too large: 1000000000 bytes"));
  // The size check happens before any command, so nothing reaches the instrument.
  EXPECT_TRUE(fake.Journal().empty());
}

// Relative local names are taken from the home path that the working
// folder's settings.ini names, for uploads and downloads alike.
TEST_F(TransferTest, RelativeLocalNamesAreTakenFromTheHome) {
  const std::string work = dir.File("work"), home = dir.File("home");
  ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
  // CRLF line ends and a quoted HomePath with a trailing slash are the form the settings reader
  // has to accept here.
  ASSERT_TRUE(WriteFileBytes(work + "/settings.ini", "[General]\r\nHomePath = \"" + home + "/\"\r\n"));
  ASSERT_TRUE(WriteFileBytes(home + "/up.wv", "home bytes"));
  char old[4096] = "";
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  // The destructor restores the old working folder on every way out, including a failing ASSERT
  // that returns early; otherwise later tests would run inside "work".
  struct Back {
    const char* folder;
    ~Back() { EXPECT_EQ(chdir(folder), 0); }
  } back{old};
  ASSERT_EQ(chdir(work.c_str()), 0);
  ASSERT_EQ(VisaDev_UploadFile(0, "up.wv", "D:\\up.wv"), 1);
  EXPECT_EQ(fake.File("D:\\up.wv"), "home bytes");
  ASSERT_EQ(VisaDev_DownloadFile(0, "down.wv", "D:\\up.wv"), 1);
  EXPECT_EQ(ReadFileBytes(home + "/down.wv"), "home bytes");
  // The download goes only to the home folder, never to the working folder.
  EXPECT_FALSE(FileExists(work + "/down.wv"));
}

// A download onto a link lands in the linked file; onto a read-only file it
// is refused and the file stays; a name at the limit is written.
TEST_F(TransferTest, DownloadLandsWhereTheUserPointed) {
  fake.PutFile("D:\\d.bin", "fresh bytes");
  ASSERT_TRUE(WriteFileBytes(dir.File("real.bin"), "old"));
  // The link target is relative, so it resolves against the link's own folder in dir.
  ASSERT_EQ(symlink("real.bin", dir.File("link.bin").c_str()), 0);
  ASSERT_EQ(VisaDev_DownloadFile(0, dir.File("link.bin").c_str(), "D:\\d.bin"), 1);
  EXPECT_EQ(ReadFileBytes(dir.File("real.bin")), "fresh bytes");
  struct stat st {};
  ASSERT_EQ(lstat(dir.File("link.bin").c_str(), &st), 0);
  // lstat must still see a link: the download wrote through it and did not replace the link with a
  // regular file.
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  ASSERT_TRUE(WriteFileBytes(dir.File("locked.bin"), "keep"));
  ASSERT_EQ(chmod(dir.File("locked.bin").c_str(), 0444), 0);
  Log().Clear();
  EXPECT_EQ(VisaDev_DownloadFile(0, dir.File("locked.bin").c_str(), "D:\\d.bin"), 0);
  EXPECT_EQ(ReadFileBytes(dir.File("locked.bin")), "keep");
  EXPECT_TRUE(Log().Has("*** Cannot write '" + dir.File("locked.bin") + "': the file is read-only."));
  // A refused local write must not leave the instrument's reply unread on the session.
  EXPECT_TRUE(NextCommandWorks());

  // 251 x's plus ".bin" make a 255-character file name.
  const std::string longName = dir.File(std::string(255 - 4, 'x') + ".bin");
  ASSERT_EQ(VisaDev_DownloadFile(0, longName.c_str(), "D:\\d.bin"), 1);
  EXPECT_EQ(ReadFileBytes(longName), "fresh bytes");
}

TEST_F(TransferTest, DownloadIsByteIdenticalAndLeavesTheSessionInStep) {
  std::string data = RandomBytes(100 * 1024, 3);
  // Every 997th byte is set to '#' or '\n' in turn (i/997 even gives '#', so i=0 is '#', i=997 is
  // '\n'), placing bytes inside the block that look like a new block header or a message end.
  for (std::size_t i = 0; i < data.size(); i += 997) data[i] = (i / 997) % 2 ? '\n' : '#';
  fake.PutFile("D:\\d.bin", data);
  const std::string local = dir.File("d.bin");
  ASSERT_EQ(VisaDev_DownloadFile(0, local.c_str(), "D:\\d.bin"), 1);
  EXPECT_TRUE(ReadFileBytes(local) == data);
  // The download must leave no file with the ".part" suffix next to the target after success.
  EXPECT_FALSE(FileExists(local + ".part"));
  // 100 * 1024 gives the 102400 that the log line must report.
  EXPECT_TRUE(Log().Has("Data length is : 102400 bytes."));
  EXPECT_TRUE(NextCommandWorks());

  // A missing file: the download fails, nothing is left behind, the error
  // queue is emptied and the next command is answered in step.
  Log().Clear();
  VisaDev_SetReplyTimeLimit(2000);  // no reply will come: the first byte's wait is cut short
  const std::string missing = dir.File("missing.bin");
  EXPECT_EQ(VisaDev_DownloadFile(0, missing.c_str(), "D:\\nothere.bin"), 0);
  EXPECT_TRUE(Log().Has("No data received from instrument."));
  EXPECT_FALSE(FileExists(missing));
  EXPECT_FALSE(FileExists(missing + ".part"));
  EXPECT_TRUE(NextCommandWorks());
  // A result of 1 here is the check that the failed read's error was taken off the queue, as the
  // comment above requires.
  EXPECT_EQ(VisaDev_CheckError(0), 1);
}

TEST_F(TransferTest, BlockFollowedByEndlessBytesFailsTheDownload) {
  fake.PutFile("D:\\d.bin", "abcde");
  const std::string local = dir.File("d.bin");
  // Runs twice, with every 0 and a reply limit of 0, then with every 1 and a limit of 500; in
  // both, bytes keep coming after the block, and each run must fail, leave no file and keep the
  // session usable.
  for (int every : {0, 1}) {
    VisaDev_SetReplyTimeLimit(every ? 500 : 0);
    fake.BabbleAfter(":MMEM:DATA?", every);
    Log().Clear();
    EXPECT_EQ(VisaDev_DownloadFile(0, local.c_str(), "D:\\d.bin"), 0);
    EXPECT_TRUE(Log().Has("*** No message end after the data block."));
    EXPECT_FALSE(FileExists(local));
    EXPECT_FALSE(FileExists(local + ".part"));
    EXPECT_TRUE(NextCommandWorks());
  }
}

TEST_F(TransferTest, DownloadOntoAFullDiskSaysWhy) {
  SmallDisk disk(64);
  // The test is skipped where the small disk cannot be set up; the 256 KiB download is expected
  // not to fit on it.
  CZ_SKIP_WITHOUT(disk);
  fake.PutFile("D:\\big.bin", RandomBytes(256 * 1024, 5));
  const std::string local = disk.File("big.bin");
  EXPECT_EQ(VisaDev_DownloadFile(0, local.c_str(), "D:\\big.bin"), 0);
  // Both the specific reason from the write and the general failure line must be logged, and the
  // partial file must be gone.
  EXPECT_TRUE(Log().Has("*** Cannot write '" + local + "': No space left on device."));
  EXPECT_TRUE(Log().Has("Failed to write to output file."));
  EXPECT_FALSE(FileExists(local));
  EXPECT_TRUE(NextCommandWorks());
}

TEST_F(TransferTest, ErrorsAfterSelectAndOpcZeroFailTheOperation) {
  ASSERT_TRUE(WriteFileBytes(dir.File("w.wv"), "wave"));
  fake.ErrorAfter("BB:ARB:WAV:SEL", "-241,\"Hardware missing\"");
  EXPECT_EQ(VisaDev_SendWaveformArb(0, dir.File("w.wv").c_str(), "D:\\w.wv", 1, 1, 0), 0);
  EXPECT_TRUE(Log().Has(":SYST:ERR? resports '-241,\"Hardware missing\"'"));
  EXPECT_TRUE(Log().Has("*** Error selecting waveform."));
  EXPECT_FALSE(fake.Journal().empty());
  // The error query is the last command, so the upload stopped right after the failed select.
  EXPECT_EQ(fake.Journal().back(), ":SYST:ERR?") << "nothing is started after the failed select";
  // Empty strings turn the error trigger off, so the IQ case below fails only through the zero
  // *OPC? reply.
  fake.ErrorAfter("", "");

  fake.OpcZeroOn("SOUR:WAV:SEL");
  Log().Clear();
  EXPECT_EQ(VisaDev_SendWaveformIq(0, dir.File("w.wv").c_str(), "D:\\w2.wv", 1, 1), 0);
  EXPECT_TRUE(Log().Has("Error selecting waveform."));
  // The zero the fake returned to *OPC? is recorded as session 0's last error.
  EXPECT_EQ(LastError(0), "ERROR : R Unexpected Result '0'");
}

TEST_F(TransferTest, DroppedConnectionIsReportedAndTheNextUploadWorks) {
  const std::string data = RandomBytes(8 * 1024 * 1024, 11);
  ASSERT_TRUE(WriteFileBytes(dir.File("drop.wv"), data));
  // The fake drops the connection after 300000 of the 8388608 block bytes.
  fake.DropBlockAfter(300000);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(VisaDev_UploadFile(0, dir.File("drop.wv").c_str(), "D:\\drop.wv"), 0);
  // The 6 s bound leaves 1 s over the time-out named in the message.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6)) << "within the 5 s time-out";
  EXPECT_TRUE(Log().Has("Transfer FAILED."));
  EXPECT_FALSE(fake.HasFile("D:\\drop.wv"));
  // No confirmation is queued: with no partial file left on the instrument, the same name uploads
  // without the overwrite question.
  ASSERT_EQ(VisaDev_UploadFile(0, dir.File("drop.wv").c_str(), "D:\\drop.wv"), 1);
  EXPECT_TRUE(fake.File("D:\\drop.wv") == data);
}

TEST_F(TransferTest, RfListArrivesInHertzAndBadSizesAreRefused) {
  const double freq[3] = {1.0, 2.0, 3.0};
  const double level[3] = {-10.0, -20.0, -30.0};
  RfListUpload list{3, freq, level, 1.0};
  ASSERT_EQ(VisaDev_CreateRfList(0, &list, "D:\\lists\\l1.lsw", 1, 0), 1);
  // Frequencies given as 1, 2, 3 reach the instrument multiplied by 1e9; levels pass unchanged.
  EXPECT_EQ(fake.List("FREQ"), (std::vector<double>{1e9, 2e9, 3e9}));
  EXPECT_EQ(fake.List("POW"), (std::vector<double>{-10.0, -20.0, -30.0}));
  auto j = fake.Journal();
  EXPECT_NE(std::find(j.begin(), j.end(), "SOUR1:LIST:SEL 'D:\\lists\\l1.lsw'"), j.end());
  // Three values are sent as a 24-byte binary block, 3 × 8 bytes, so the header is "#2" then "24".
  EXPECT_NE(std::find(j.begin(), j.end(), "SOUR1:LIST:FREQ #224"), j.end());
  EXPECT_NE(std::find(j.begin(), j.end(), "SOUR1:LIST:POW #224"), j.end());
  // The GHz-to-Hz change is made on a copy, not in the caller's array.
  EXPECT_EQ(freq[0], 1.0) << "the caller's frequencies stay in GHz";

  fake.ClearJournal();
  RfListUpload empty{0, freq, level, 1.0};
  EXPECT_EQ(VisaDev_CreateRfList(0, &empty, "D:\\l.lsw", 1, 0), 0);
  // A count of 0 and a count one over RfListMax are both refused before any command, as the empty
  // journal below checks.
  RfListUpload tooMany{InstrumentCapabilities.RfListMax + 1, freq, level, 1.0};
  EXPECT_EQ(VisaDev_CreateRfList(0, &tooMany, "D:\\l.lsw", 1, 0), 0);
  EXPECT_TRUE(fake.Journal().empty());
}

// A waveform whose long runs of zeros are holes of the file (as the
// builder writes them) against a copy of the same bytes written whole:
// every reader of the program takes the two alike.
struct SparseReader {
  // Label shown by SCOPED_TRACE, so a failure names the reader that disagreed.
  const char* what;
  // What the reader makes of the file at path, as a text to compare.
  std::function<std::string(const std::string& path)> read;
};

TEST_F(TransferTest, AWaveformWithHolesReadsAsItsBytesWrittenWhole) {
  // 3 << 20 is 3145728 samples of 4 bytes, 12582912 bytes; the WAVEFORM length adds 1 for the '#'
  // that starts the data.
  constexpr int64_t kSamples = 3 << 20;  // 12 MB of pairs, long runs of them zero
  const std::string head = "{TYPE: Kaldra-WV,0}{CLOCK:100000000}{SAMPLES:" + std::to_string(kSamples) +
                           "}{WAVEFORM-" + std::to_string(4 * kSamples + 1) + ": #";
  // Bytes cycle through 1..251, never 0, so a busy run can never be taken for a hole.
  std::string busy(4 * 70001, '\0');
  for (std::size_t k = 0; k < busy.size(); ++k) busy[k] = static_cast<char>(1 + k % 251);
  const std::string sparse = dir.File("sparse.wv"), whole = dir.File("whole.wv");
  {
    WavePartFile part;
    ASSERT_EQ(part.Open(sparse.c_str()), 1);
    part.WriteText(head.c_str());
    int64_t left = kSamples;
    for (int k = 0; left > 0; ++k) {
      // Even k writes a busy run of 70001 samples, odd k a zero run of 400000 + k (k=1 gives
      // 400001, k=3 gives 400003); the last run is cut to what is left.
      const int64_t n = std::min<int64_t>(left, k % 2 ? 400000 + k : 70001);
      if (k % 2) part.Zeros(4 * n);
      else part.Write(busy.data(), 4 * static_cast<std::size_t>(n));
      left -= n;
    }
    part.WriteText("}");
    ASSERT_EQ(part.Commit(), 1);
  }
  // Waits for outstanding writes so that the read below sees the committed file.
  FinishPendingFlushes(20000);
  const std::string bytes = ReadFileBytes(sparse);
  // Head (ending in '#'), 4 bytes per sample, and the closing '}'.
  ASSERT_EQ(bytes.size(), head.size() + 4 * kSamples + 1);
  ASSERT_TRUE(WriteFileBytes(whole, bytes));
  struct stat st {};
  ASSERT_EQ(::stat(sparse.c_str(), &st), 0);
  // st_blocks counts 512-byte units; if the file took half its length or more on disk, the zeros
  // were written as data and the test would prove nothing.
  EXPECT_LT(512 * st.st_blocks, static_cast<blkcnt_t>(bytes.size() / 2)) << "the zeros are no holes";
  const SparseReader readers[] = {
      {"Info",
       [](const std::string& path) {
         WaveFileInfo info;
         if (WaveLib_GetFileInfo(path.c_str(), &info) != 1) return std::string("refused");
         return FormatC("%s %lld %lld %lld %.3f %lld [%s]", info.typeText, static_cast<long long>(info.fileSize),
                        static_cast<long long>(info.samples), static_cast<long long>(info.blockLength), info.clock,
                        static_cast<long long>(info.blockStart), WaveLib_CutShortReason(info).c_str());
       }},
      {"the waveform reader (Import, the tag reader)",
       [this](const std::string& path) {
         // "w+b" truncates both files on each call, so the whole and the sparse read start alike.
         std::FILE* iq = std::fopen(dir.File("iq.tmp").c_str(), "w+b");
         std::FILE* markers = std::fopen(dir.File("markers.tmp").c_str(), "w+b");
         WaveDescriptor d;
         const int ok = WaveLib_ReadWaveform(path.c_str(), &d, nullptr, iq, markers);
         std::fclose(iq);
         std::fclose(markers);
         // The result joins the return code, the sample count and hashes of both output files, so
         // any difference between the two reads shows.
         return std::to_string(ok) + " " + std::to_string(d.samples) + " " +
                std::to_string(Fnv(ReadFileBytes(dir.File("iq.tmp")))) + " " +
                std::to_string(Fnv(ReadFileBytes(dir.File("markers.tmp"))));
       }},
      {"the upload",
       [this](const std::string& path) {
         if (VisaDev_UploadFile(0, path.c_str(), "D:\\read.wv") != 1) return std::string("refused");
         return std::to_string(Fnv(fake.File("D:\\read.wv")));
       }},
  };
  for (const SparseReader& r : readers) {
    SCOPED_TRACE(r.what);
    const std::string fromWhole = r.read(whole);
    // The second read uploads to the name the first created, which raises the overwrite question.
    UiTest_QueueConfirm(true);  // the upload replaces the file it sent before
    EXPECT_EQ(r.read(sparse), fromWhole);
    // Rules out passing because both reads were refused alike.
    EXPECT_NE(fromWhole.rfind("refused", 0), 0u);
  }
}

TEST(TransferPaths, SplitAndQuote) {
  std::string drive, dir, name, ext;
  // Only the last dot starts the extension, so "a.b.wv" splits into "a.b" and ".wv".
  SplitPathParts("D:\\waves\\a.b.wv", &drive, &dir, &name, &ext);
  EXPECT_EQ(drive, "D:");
  EXPECT_EQ(dir, "\\waves\\");
  EXPECT_EQ(name, "a.b");
  EXPECT_EQ(ext, ".wv");
  SplitPathParts("/var/user/x", &drive, &dir, &name, &ext);
  EXPECT_EQ(drive, "");
  EXPECT_EQ(dir, "/var/user/");
  EXPECT_EQ(name, "x");
  EXPECT_EQ(ext, "");
  // A dot in a folder name is not taken as the start of an extension.
  EXPECT_EQ(FileNameWithExtension("/hdd/dir.v2/wave"), "wave");
  std::string q;
  EXPECT_TRUE(ScpiQuoted("a'b", &q));
  EXPECT_EQ(q, "'a''b'");
  // Tab and DEL are refused as control characters, as the newline in the upload name was.
  EXPECT_FALSE(ScpiQuoted("a\tb", &q));
  EXPECT_FALSE(ScpiQuoted("a\x7f", &q));
}

}  // namespace
}  // namespace cz::test
