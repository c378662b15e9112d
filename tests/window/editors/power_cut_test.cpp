// A power cut right after the program said a file was written, on ext4 and
// xfs disks (loop-mounted images, cut off by the file system's shutdown
// call): every file the user keeps comes back as the program wrote it last,
// whether the cut keeps the journal of the names (then any data not flushed
// is lost) or not (then any rename not flushed is undone). A waveform cut
// off before its flush on the short-lived thread ended comes back old, new
// or refused as cut short, also where the system had written back part of
// it before the cut and the program was gone before its flush began.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/KeptFileWriters.h"
#include "tests/support/LoopDisk.h"

namespace cz::test {
namespace {

class PowerCutTest : public KeptFilesTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // Each writer's file written once and settled on the disk, then written
  // again; what the program left in the files (read back before the cut).
  std::map<std::string, std::string> WriteTwice(const std::vector<KeptFileWriter>& writers, LoopDisk& disk) {
    for (const KeptFileWriter& w : writers) EXPECT_TRUE(w.write(disk.path(), 0)) << w.name << ": " << LastLine();
    EXPECT_TRUE(disk.Settle());
    std::map<std::string, std::string> written;
    for (const KeptFileWriter& w : writers) {
      EXPECT_TRUE(w.write(disk.path(), 1)) << w.name << ": " << LastLine();
      EXPECT_TRUE(FinishPendingFlushes(20000).empty()) << w.name;
      written[w.file] = ReadFileBytes(disk.path() + "/" + w.file);
    }
    return written;
  }
  void ExpectAsWritten(const std::map<std::string, std::string>& written, LoopDisk& disk, const char* cut) {
    for (const auto& [file, bytes] : written) {
      const std::string now = ReadFileBytes(disk.path() + "/" + file);
      EXPECT_TRUE(now == bytes) << GetParam() << ", " << cut << ": " << file << " holds " << now.size()
                                << " bytes, the program wrote " << bytes.size();
    }
  }
};

// The journal kept: all writers at once.
TEST_P(PowerCutTest, EveryKeptFileHoldsWhatWasWrittenWhenTheNamesSurvive) {
  LoopDisk disk(GetParam(), 320);
  if (!disk.Ready()) GTEST_SKIP() << "power-cut case not run: " << disk.Why();
  const std::map<std::string, std::string> written = WriteTwice(Writers(), disk);
  ASSERT_TRUE(disk.PowerCut(true));
  ASSERT_TRUE(disk.Remount()) << disk.Why();
  ExpectAsWritten(written, disk, "journal kept");
}

// The journal lost: one writer per cut, so that no later flush of another
// file commits what this one did not.
TEST_P(PowerCutTest, EveryKeptFileHoldsWhatWasWrittenWhenTheJournalIsLost) {
  LoopDisk disk(GetParam(), 320);
  if (!disk.Ready()) GTEST_SKIP() << "power-cut case not run: " << disk.Why();
  for (const KeptFileWriter& w : Writers()) {
    const std::map<std::string, std::string> written = WriteTwice({w}, disk);
    ASSERT_TRUE(disk.PowerCut(false));
    ASSERT_TRUE(disk.Remount()) << disk.Why();
    ExpectAsWritten(written, disk, "journal lost");
  }
}

// A waveform whose flush the cut overtakes: the old file, the new one, or a
// file its readers refuse as cut short; never one taken as whole.
TEST_P(PowerCutTest, AWaveformCutOffBeforeItsFlushIsOldNewOrRefused) {
  LoopDisk disk(GetParam(), 320);
  if (!disk.Ready()) GTEST_SKIP() << "power-cut case not run: " << disk.Why();
  const std::string path = disk.path() + "/cut.wv";
  ASSERT_TRUE(WriteWaveform(path, 0));
  ASSERT_TRUE(disk.Settle());
  const std::string old = ReadFileBytes(path);
  ASSERT_TRUE(WriteWaveform(path, 1));
  const std::string written = ReadFileBytes(path);
  ASSERT_TRUE(disk.PowerCut(true));
  FinishPendingFlushes(20000);  // the flush fails on the stopped disk
  ASSERT_TRUE(disk.Remount()) << disk.Why();
  const std::string now = ReadFileBytes(path);
  WaveFileInfo info;
  ASSERT_EQ(WaveLib_GetFileInfo(path.c_str(), &info), 1);
  EXPECT_TRUE(now == old || now == written || !WaveLib_CutShortReason(info).empty())
      << GetParam() << ": " << now.size() << " bytes taken as a whole waveform";
}

// A waveform the program had renamed into place and no more (killed right
// after the rename, so that its flush never began), of which the system had
// written back the first part by the time of the cut, as its own write-back
// of a file's oldest pages does: the file is the old one, the new one, or
// one its readers refuse as cut short. Its length on the disk never runs
// ahead of the bytes written there: zeros in place of samples would be
// taken for a whole waveform.
struct CutWaveform {
  const char* what;
  const char* file;
  // Writes the file of `round` in folder; killed after the rename where
  // the recorder's CZ_SYSCALL_KILL asks for it.
  std::function<bool(const std::string& folder, int round)> write;
};

TEST_P(PowerCutTest, AWaveformWrittenBackInPartBeforeTheCutIsOldNewOrRefused) {
  const CutWaveform waveforms[] = {
      {"samples throughout (8 MB)", "part.wv",
       [](const std::string& folder, int round) {
         std::vector<float> i(1 << 21), q(1 << 21);
         for (std::size_t k = 0; k < i.size(); ++k) {
           i[k] = static_cast<float>(std::sin(0.001 * static_cast<double>(k) * (round + 1)));
           q[k] = 0.5f;
         }
         WaveDescriptor d;
         d.arbClock = d.markerClock = 1e6;
         d.samples = static_cast<int32_t>(i.size());
         d.iData = i.data();
         d.qData = q.data();
         return WaveLib_WriteWaveform(&d, (folder + "/part.wv").c_str(), nullptr, nullptr) == 1;
       }},
      {"pulses between long pauses left as holes (cadenza-genwave)", "holes.wv",
       [this](const std::string& folder, int round) {
         ClearProject();
         SequenceRecord& s = AddSequence(100e6 + round);
         s.name = "S";
         SetPulseEntry(s, 0, AddPulse("P", 10e-6, 90e-6), 200);
         // The project beside the test, not on the disk: only the tool is killed.
         const std::string project = dir_.File("holes.prj");
         const char* kill = std::getenv("CZ_SYSCALL_KILL");
         return SaveProject(PulseTable, SequenceTable, project.c_str()) == 1 &&
                Genwave("--project '" + project + "' --sequence S --out '" + folder + "/holes.wv'",
                        RecorderEnvironment() +
                            (kill != nullptr ? std::string(" CZ_SYSCALL_KILL='") + kill + "'" : "")) == 0;
       }},
  };
  LoopDisk disk(GetParam(), 320);
  if (!disk.Ready()) GTEST_SKIP() << "power-cut case not run: " << disk.Why();
  for (const CutWaveform& w : waveforms) {
    SCOPED_TRACE(w.what);
    const std::string path = disk.path() + "/" + w.file;
    ASSERT_TRUE(w.write(disk.path(), 0)) << LastLine();
    FinishPendingFlushes(20000);
    ASSERT_TRUE(disk.Settle());
    const std::string old = ReadFileBytes(path);
    // Round 1, killed right after its rename.
    ::setenv("CZ_SYSCALL_KILL", ("R|" + disk.path()).c_str(), 1);
    const pid_t child = ::fork();
    if (child == 0) {
      const bool ok = w.write(disk.path(), 1);
      ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::unsetenv("CZ_SYSCALL_KILL");
    const std::string written = ReadFileBytes(path);
    ASSERT_TRUE(written != old) << "round 1 was not written";
    // The system's write-back of the first part of the new file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::sync_file_range(fd, 0, static_cast<off_t>(written.size() / 2),
                                SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER),
              0);
    ::close(fd);
    ASSERT_TRUE(disk.PowerCut(true));
    ASSERT_TRUE(disk.Remount()) << disk.Why();
    const std::string now = ReadFileBytes(path);
    WaveFileInfo info;
    const bool refused = WaveLib_GetFileInfo(path.c_str(), &info) != 1 || !WaveLib_CutShortReason(info).empty();
    EXPECT_TRUE(now == old || now == written || refused)
        << GetParam() << ": " << now.size() << " bytes taken as a whole waveform, "
        << std::count(now.begin(), now.end(), '\0') << " of them zeros (" << std::count(written.begin(), written.end(), '\0')
        << " written)";
  }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, PowerCutTest, ::testing::Values("ext4", "xfs"));

}  // namespace
}  // namespace cz::test
