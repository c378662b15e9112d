// cadenza-genwave as a program: project files written by the program's own
// writer, built into waveform files; exit status, log and failure lines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "model/Keywords.h"
#include "model/ProjectFile.h"
#include "model/PulseRecord.h"
#include "model/Records.h"
#include "model/Settings.h"
#include "tests/support/LoopDisk.h"
#include "tests/support/OutsideReaders.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaveFileCheck.h"

namespace {

using cz::test::ParseWaveFile;
using cz::test::ReadFileBytes;
using cz::test::WaveTag;

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

class GenwaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProject();
    g_Settings.Project.pepLevel = 0;
    PulseRecord& p = PulseTable[0];
    InitPulseRecord(&p);
    PulseCount = 1;
    p.name = "Pulse";
    SequenceRecord& s = SequenceTable[0];
    InitSequenceRecord(&s);
    SequenceCount = 1;
    s.name = "Radar one";
    ASSERT_TRUE(s.waveFile.AssignExact(dir_.File("own.wv")));
    s.entries[0].pulseId = static_cast<int32_t>(p.id);
    s.entries[0].repetitions = 1;
  }
  void TearDown() override { ResetProject(); }

  std::string SaveProjectFile() {
    const std::string path = dir_.File("test.prj");
    EXPECT_EQ(SaveProject(PulseTable, SequenceTable, path.c_str()), 1);
    return path;
  }

  // Runs the tool with the arguments (already quoted), TMPDIR in our folder
  // (else tmp), in the working folder given (else the test's own).
  ToolRun Tool(const std::string& args, const std::string& workingFolder = "", const std::string& shellFirst = "",
               std::string tmp = "") {
    namespace fs = std::filesystem;
    std::string exe = cz::test::BuildDir() + "/tools/cadenza-genwave";
    if (tmp.empty()) tmp = dir_.File("tmp");
    fs::create_directories(tmp);
    const std::string errFile = dir_.File("stderr.txt");
    const std::string cd = workingFolder.empty() ? std::string() : "cd '" + workingFolder + "' && ";
    const std::string cmd = cd + shellFirst + "TMPDIR='" + tmp + "' '" + exe + "' " + args + " 2>'" + errFile + "'";
    ToolRun r;
    r.status = cz::test::RunShell(cmd, &r.out);
    r.err = ReadFileBytes(errFile);
    return r;
  }
  // Starts the tool on the sequence "Radar one" of the project, writing to
  // out, its output dropped, TMPDIR in our folder and signal at its default
  // action; the process's ID, or -1.
  // said, when given, takes its output (standard error in said + ".err").
  pid_t StartTool(const std::string& project, const std::string& out, int signal, const std::string& said = "") {
    const std::string exe = cz::test::BuildDir() + "/tools/cadenza-genwave";
    const std::string tmp = dir_.File("tmp");
    std::filesystem::create_directories(tmp);
    const pid_t pid = fork();
    if (pid == 0) {
      const auto to = [&](const std::string& f) {
        return ::open(said.empty() ? "/dev/null" : f.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      };
      ::dup2(to(said), STDOUT_FILENO);
      ::dup2(to(said + ".err"), STDERR_FILENO);
      ::setenv("TMPDIR", tmp.c_str(), 1);
      std::signal(signal, SIG_DFL);
      ::execl(exe.c_str(), exe.c_str(), "--project", project.c_str(), "--sequence", "Radar one", "--out", out.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  }
  bool TempFolderEmpty() const {
    return std::filesystem::is_empty(dir_.File("tmp"));
  }

  cz::test::TempDir dir_;
};

TEST_F(GenwaveTest, DefaultPulseOfANewProject) {
  const std::string project = SaveProjectFile();
  const std::string out = dir_.File("out.wv");
  const ToolRun r = Tool("--project '" + project + "' --sequence 'Radar one' --out '" + out + "'");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const cz::test::ParsedWave w = ParseWaveFile(out);
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.header, "{TYPE: Kaldra-WV,0}" + w.dateTag +
                          "{CLOCK:100000000.000}{CLOCK MARKER:100000000.000}{LEVEL OFFS:7.781513,0.000000}"
                          "{SAMPLES:60000}{CONTROL LENGTH:60000}{MARKER LIST 1: 0:1;10000:0}"
                          "{MARKER LIST 2: 0:0}{MARKER LIST 3: 0:0}{MARKER LIST 4: 0:0}{WAVEFORM-240001: #");
  EXPECT_EQ(w.dataBytes, 240000u);
  EXPECT_TRUE(w.closed);
  EXPECT_NE(r.out.find("===== Building Waveform ====="), std::string::npos);
  EXPECT_NE(r.out.find("SEQUENCE: 'Radar one'"), std::string::npos);
  EXPECT_NE(r.out.find("Waveform Creation Finished Successfully."), std::string::npos);
  EXPECT_FALSE(cz::test::FileExists(dir_.File("own.wv")));
  EXPECT_TRUE(TempFolderEmpty());  // temporary files and their folder removed
}

TEST_F(GenwaveTest, WritesTheSequencesOwnFileWithoutOut) {
  SequenceTable[0].clock = 50e6;
  const std::string project = SaveProjectFile();
  const ToolRun r = Tool("--project '" + project + "' --sequence 'Radar one'");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(WaveTag(ParseWaveFile(dir_.File("own.wv")).header, "SAMPLES"), "30000");
}

// A relative --out is taken from the home path that the working folder's
// settings.ini names, as the program takes a sequence's file name.
TEST_F(GenwaveTest, RelativeOutIsTakenFromTheHomePath) {
  const std::string project = SaveProjectFile();
  const std::string work = dir_.File("work"), home = dir_.File("home");
  std::filesystem::create_directories(work);
  std::filesystem::create_directories(home);
  ASSERT_TRUE(cz::test::WriteFileBytes(work + "/settings.ini", "[General]\r\nHomePath = \"" + home + "/\"\r\n"));
  const ToolRun r = Tool("--project '" + project + "' --sequence 'Radar one' --out 'Waveforms\\rel.wv'", work);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(WaveTag(ParseWaveFile(home + "/Waveforms/rel.wv").header, "SAMPLES"), "60000");
  EXPECT_FALSE(cz::test::FileExists(work + "/Waveforms/rel.wv"));

  // A shared working folder whose settings.ini is a pipe or a link to
  // /dev/zero: named once, not read (the open had waited for good, the
  // signal of a time-out swallowed; the read took all memory), the home's
  // default taken.
  for (const char* make : {"mkfifo settings.ini", "ln -s /dev/zero settings.ini"}) {
    SCOPED_TRACE(make);
    std::filesystem::remove(work + "/settings.ini");
    std::string said;
    ASSERT_EQ(cz::test::RunShell("cd '" + work + "' && " + make, &said), 0);
    const ToolRun odd = Tool("--project '" + project + "' --sequence 'Radar one' --out 'Waveforms\\odd.wv'", work,
                             "HOME='" + home + "' timeout -s KILL 20 env ");
    EXPECT_EQ(odd.status, 0) << odd.out << odd.err;
    EXPECT_NE(odd.err.find("settings.ini' is not read: it is not a regular file"), std::string::npos) << odd.err;
    EXPECT_EQ(odd.err.find("is not read"), odd.err.rfind("is not read")) << odd.err;
    EXPECT_TRUE(ParseWaveFile(home + "/Cadenza/Waveforms/odd.wv").ok);
  }
}

TEST_F(GenwaveTest, FailuresExitWithOneAndTheirLine) {
  const std::string project = SaveProjectFile();
  ToolRun r = Tool("--project '" + project + "' --sequence 'Nope'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("*** No sequence named 'Nope' in the project."), std::string::npos) << r.err;

  r = Tool("--project '" + dir_.File("missing.prj") + "' --sequence 'Radar one'");
  EXPECT_EQ(r.status, 1);

  r = Tool("--sequence 'Radar one'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("usage: cadenza-genwave"), std::string::npos);

  // A destination folder that cannot be made: its parent is a file.
  r = Tool("--project '" + project + "' --sequence 'Radar one' --out '" + project + "/x.wv'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error: Cannot Open Destination File."), std::string::npos) << r.err;

  // A file beyond the process's file-size limit fails its write, said with the system's reason.
  r = Tool("--project '" + project + "' --sequence 'Radar one' --out '" + dir_.File("out.wv") + "'", "", "ulimit -f 256; ");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("*** Cannot write '" + dir_.File("out.wv") + "': File too large."), std::string::npos) << r.err;
  // A failed build keeps the previous file: reuse on the first entry.
  JitterBlock& j = PulseTable[0].jitter[0];
  j.enabled = 1;
  j.distribution = 2;  // ramp
  SequenceTable[0].entries[0].jitterMode[0] = 4;  // reuse
  const std::string broken = SaveProjectFile();
  ASSERT_TRUE(cz::test::WriteFileBytes(dir_.File("out.wv"), "previous"));
  r = Tool("--project '" + broken + "' --sequence 'Radar one' --out '" + dir_.File("out.wv") + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("*** Error setting up jitter for pulse 'Pulse'"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("*** No previous jitter data available for jitter 1"), std::string::npos) << r.err;
  EXPECT_TRUE(ReadFileBytes(dir_.File("out.wv")) == "previous");
  EXPECT_TRUE(TempFolderEmpty());

  // The tool alone, without its plug-in folder: a message box of the program
  // is a line on standard error here.
  const std::string alone = dir_.File("alone");
  std::filesystem::create_directories(alone);
  std::filesystem::copy_file(cz::test::BuildDir() + "/tools/cadenza-genwave", alone + "/cadenza-genwave");
  std::string out;
  cz::test::RunShell("TMPDIR='" + dir_.File("tmp") + "' '" + alone + "/cadenza-genwave' --project '" + project +
                         "' --sequence 'Radar one' --out '" + dir_.File("alone.wv") + "' 2>&1 >/dev/null",
                     &out);
  EXPECT_NE(out.find("Error: Cannot set plugin search directory."), std::string::npos) << out;
}

// The files a project's run may not write: the project itself named by
// --out (as given, through "..", through a link), and a sequence's own file
// that is a file of the user's, no waveform (a project from someone else
// naming a key list). Each is refused with status 1, named, and left as it
// was; --out naming that file is the user's choice and writes it.
TEST_F(GenwaveTest, NeitherTheProjectNorAFileOfTheUsersIsWrittenUnasked) {
  const std::string keys = dir_.File("authorized_keys");
  const std::string own = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOwn user@host\n";
  ASSERT_TRUE(cz::test::WriteFileBytes(keys, own));
  ASSERT_TRUE(SequenceTable[0].waveFile.AssignExact(keys));
  SequenceTable[0].comment = "radar\nssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIStr stranger@elsewhere\n";
  const std::string project = SaveProjectFile(), before = ReadFileBytes(project);
  std::filesystem::create_directories(dir_.File("sub"));
  ASSERT_EQ(symlink(project.c_str(), dir_.File("link.prj").c_str()), 0);
  const struct {
    std::string out;  // "" for the sequence's own file
    std::string says;
  } rows[] = {
      {project, "*** Cannot write '" + project + "': it is the project file"},
      {dir_.File("sub/../test.prj"), "': it is the project file '" + project + "', which is read, never written."},
      {dir_.File("link.prj"), "': it is the project file"},
      {"", "*** Cannot write '" + keys + "', the waveform file of sequence 'Radar one': it is not a waveform file"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.out);
    const ToolRun r =
        Tool("--project '" + project + "' --sequence 'Radar one'" + (row.out.empty() ? "" : " --out '" + row.out + "'"));
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
    EXPECT_TRUE(ReadFileBytes(project) == before);
    EXPECT_EQ(ReadFileBytes(keys), own);
    EXPECT_TRUE(TempFolderEmpty());
  }
  // A user without a key list yet: the file is not made under that name
  // either (sshd would take the stranger's line of the comment tag).
  std::filesystem::remove(keys);
  const ToolRun none = Tool("--project '" + project + "' --sequence 'Radar one'");
  EXPECT_EQ(none.status, 1) << none.out << none.err;
  EXPECT_NE(none.err.find("authorized_keys', the waveform file of sequence 'Radar one': it is not there and its "
                          "name does not end in \".wv\""),
            std::string::npos)
      << none.err;
  EXPECT_FALSE(cz::test::FileExists(keys));
  const ToolRun r = Tool("--project '" + project + "' --sequence 'Radar one' --out '" + keys + "'");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(ParseWaveFile(keys).ok);
}

// What a user reads in a terminal: usage on request, the option that is
// wrong, each failure line once, the system's reason, the file as given.
// SIGTERM, or Ctrl-C (SIGINT), while the samples of a build with a complex
// filter (which goes through the temporary files) are computed: the build
// stops, its temporary folder (hundreds of megabytes of samples by then) is
// removed and no waveform file is left; the signal then ends the tool. The
// tool once died at once and left the folder behind.
TEST_F(GenwaveTest, ATerminationSignalStopsTheBuildAndRemovesItsTemporaryFolder) {
  namespace fs = std::filesystem;
  SequenceTable[0].entries[0].repetitions = 1000;  // 60,000,000 samples
  SequenceTable[0].filterOn = 1;
  SequenceTable[0].filterType = FILT_CXSINC;
  SequenceTable[0].cutoff = 20e6;
  const std::string project = SaveProjectFile();
  const std::string out = dir_.File("out.wv");
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    const pid_t pid = StartTool(project, out, signal);
    ASSERT_GT(pid, 0);
    // The signal comes once the build writes its marker samples.
    bool building = false;
    int status = 0;
    pid_t ended = 0;
    for (int k = 0; k < 60000 && !building && ended == 0; ++k) {
      std::error_code ec;
      for (const auto& run : fs::directory_iterator(dir_.File("tmp"), ec)) {
        const std::uintmax_t size = fs::file_size(run.path() / "MKR-DATA.TMP", ec);
        building = building || (!ec && size > 0);
      }
      if (!building) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ended = waitpid(pid, &status, WNOHANG);
      }
    }
    ASSERT_TRUE(building) << "the build did not start";
    ASSERT_EQ(kill(pid, signal), 0);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_TRUE(TempFolderEmpty());
    EXPECT_FALSE(cz::test::FileExists(out));
  }
}

TEST_F(GenwaveTest, MessagesNameTheUsersInputOnce) {
  ToolRun r = Tool("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: cadenza-genwave", 0), 0u) << r.out;
  EXPECT_EQ(r.err, "");

  r = Tool("--project x.prj --bogus");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("unknown option '--bogus'"), std::string::npos) << r.err;

  const auto count = [](const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  const std::string missing = dir_.File("missing.prj");
  r = Tool("--project '" + missing + "' --sequence 'Radar one'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(count(r.out + r.err, "*** Cannot load project '" + missing + "': No such file or directory."), 1)
      << r.out << r.err;

  // A file that is no project: every line names it as given, none the copy.
  const std::string broken = dir_.File("broken.prj");
  ASSERT_TRUE(cz::test::WriteFileBytes(broken, "<project"));
  r = Tool("--project '" + broken + "' --sequence 'Radar one'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Loading project file '" + broken + "'"), std::string::npos) << r.out;
  EXPECT_EQ(count(r.out + r.err, "*** Cannot load project '" + broken + "'."), 1) << r.err;
  EXPECT_EQ((r.out + r.err).find("cadenza-genwave-"), std::string::npos) << r.out << r.err;
}

}  // namespace

// One pulse per modulation plug-in of build/Plugins, in one sequence: each
// plug-in is found, configured and driven sample by sample by the builder.
TEST_F(GenwaveTest, PulsesOfEveryModulationPlugin) {
  const char* const plugins[] = {"Skywhisk", "Bendsweep", "Replyrun", "Roundtone"};
  SequenceRecord& s = SequenceTable[0];
  for (int k = 0; k < 4; ++k) {
    PulseRecord& p = PulseTable[k];
    InitPulseRecord(&p);
    PulseCount = k + 1;
    p.name = plugins[k];
    p.modulation = kModulationPlugin;
    p.pluginName = plugins[k];
    p.onTime = 130e-6;  // the squitter and reply plug-ins need 120 us of flat top
    p.offTime = 10e-6;
    p.dataRows[0] = {DSRC_RANDOM, 0, 112};
    s.entries[k] = SequenceEntry();
    s.entries[k].pulseId = static_cast<int32_t>(p.id);
    s.entries[k].repetitions = 1;
  }
  const std::string project = SaveProjectFile();
  const std::string out = dir_.File("plugins.wv");
  const ToolRun r = Tool("--project '" + project + "' --sequence 'Radar one' --out '" + out + "'");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("*** Module error"), std::string::npos) << r.out;
  const cz::test::ParsedWave w = ParseWaveFile(out);
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(WaveTag(w.header, "SAMPLES"), "56000");  // 4 x 140 us at 100 MHz
  // Without modulation the flat top would be one constant sample; each
  // plug-in's envelope or phase makes it vary, and full scale is reached.
  for (int k = 0; k < 4; ++k) {
    int high = 0;
    std::set<std::pair<int16_t, int16_t>> distinct;
    for (std::size_t n = k * 14000u; n < (k + 1) * 14000u - 1000u; ++n) {
      high += std::hypot(double(w.i[n]), double(w.q[n])) > 30000.0;
      distinct.emplace(w.i[n], w.q[n]);
    }
    EXPECT_GT(high, 0) << plugins[k];
    EXPECT_GE(distinct.size(), 2u) << plugins[k];
  }
}

namespace {

// cadenza-genwave --out onto each kind of disk (a small tmpfs, and
// loop-mounted xfs and ext2 images; ext2 cannot exchange two names, and the
// new file is renamed over the old one there; a FAT stick through FUSE,
// which keeps a file removed while open under a hidden name, holding the
// temporary folder too), a file made and then replaced: the bytes are those
// written to the test's own folder (the date tag aside), the file reads
// back whole and nothing else is left.
TEST_F(GenwaveTest, TheOutputIsTheSameOnEveryKindOfDisk) {
  PulseRecord& p = PulseTable[0];
  p.onTime = 10e-6;
  p.offTime = 190e-6;  // pauses of 76 KB: holes of the file
  SequenceTable[0].entries[0].repetitions = 50;
  const std::string project = SaveProjectFile();
  const std::string reference = dir_.File("reference.wv");
  ASSERT_EQ(Tool("--project '" + project + "' --sequence 'Radar one' --out '" + reference + "'").status, 0);
  auto withoutDate = [](std::string bytes) {
    const std::size_t at = bytes.find("{DATE:");
    if (at != std::string::npos) bytes.erase(at, bytes.find('}', at) + 1 - at);
    return bytes;
  };
  const std::string expected = withoutDate(ReadFileBytes(reference));
  for (const char* type : {"tmpfs", "xfs", "ext2", "vfat"}) {
    SCOPED_TRACE(type);
    std::unique_ptr<cz::test::SmallDisk> small;
    std::unique_ptr<cz::test::LoopDisk> loop;
    std::string folder;
    if (std::string(type) == "tmpfs") {
      small = std::make_unique<cz::test::SmallDisk>(16 * 1024);
      if (!small->Mounted()) {
        std::printf("[ SKIPPED  ] %s: %s\n", type, small->Why().c_str());
        continue;
      }
      folder = small->path();
    } else {
      // FUSE's FAT reads back short on a disk of larger clusters.
      loop = std::make_unique<cz::test::LoopDisk>(type, std::string(type) == "vfat" ? 64 : 320);
      if (!loop->Ready()) {
        std::printf("[ SKIPPED  ] %s: %s\n", type, loop->Why().c_str());
        continue;
      }
      folder = loop->path();
    }
    const std::string out = folder + "/out.wv";
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's run-time keeps a file of its own in TMPDIR from a
    // process's start, which the FAT driver leaves behind under names of
    // its making: the temporary files stay in our folder there.
    const bool tmpOnDisk = false;
#else
    const bool tmpOnDisk = std::string(type) == "vfat";
#endif
    for (int round = 0; round < 2; ++round) {
      const ToolRun r = Tool("--project '" + project + "' --sequence 'Radar one' --out '" + out + "'", "", "",
                             tmpOnDisk ? folder : "");
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(withoutDate(ReadFileBytes(out)) == expected) << "round " << round;
    }
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
    names.erase("lost+found");
    EXPECT_EQ(names, std::set<std::string>{"out.wv"});
    EXPECT_EQ(ParseWaveFile(out).dataBytes, 4u * 20000 * 50);
  }
}

}  // namespace

namespace {

// The size of the largest file in folder that process pid holds open (one
// made without a name too); -1 for none.
long long LargestOpenIn(pid_t pid, const std::string& folder) {
  long long largest = -1;
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
    struct stat st {};
    if (!ec && target.rfind(folder + "/", 0) == 0 && ::stat(fd.path().c_str(), &st) == 0)
      largest = std::max(largest, static_cast<long long>(st.st_size));
  }
  return largest;
}

// SIGTERM, SIGINT or SIGHUP while a build writes its waveform file (240 MB,
// most of it the holes of its pauses): the save stops before the new file
// takes the old one's place, which stays, and the signal ends the tool. One
// once the new file is in place (the tool held right after the rename)
// finds the run done: the whole file, status 0, said on standard output,
// nothing on standard error. Nothing of the build is left either way.
TEST_F(GenwaveTest, ATerminationSignalWhileTheFileIsWrittenLeavesItOldOrWhole) {
  namespace fs = std::filesystem;
  PulseTable[0].onTime = 10e-6;
  PulseTable[0].offTime = 90e-6;
  SequenceTable[0].entries[0].repetitions = 6000;  // 60,000,000 samples, 240 MB
  const std::string project = SaveProjectFile();
  const std::string folder = dir_.File("waves"), out = folder + "/out.wv", said = dir_.File("said.txt");
  fs::create_directories(folder);
  for (const auto& [signal, inPlace] : {std::pair{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGTERM, true}}) {
    SCOPED_TRACE(std::to_string(signal) + (inPlace ? ", the file in place" : ", while it is written"));
    // The signal comes once the new file is there (the tool held still
    // meanwhile), with most of its samples still to be written, or once it
    // has replaced the old one. On a busy machine the tool may pass that
    // point before it is held; such a try is let run to its end and made again.
    pid_t pid = 0;
    bool held = false;
    int status = 0;
    const auto there = [&] {
      std::error_code ec;
      return inPlace ? fs::file_size(out, ec) > 8 : LargestOpenIn(pid, folder) >= 0;
    };
    for (int attempt = 0; attempt < 5 && !held; ++attempt) {
      if (pid > 0) {  // let the missed try end on its own
        kill(pid, SIGCONT);
        waitpid(pid, &status, 0);
      }
      ASSERT_TRUE(cz::test::WriteFileBytes(out, "previous"));
      pid = StartTool(project, out, signal, said);
      ASSERT_GT(pid, 0);
      pid_t ended = 0;
      for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
           !there() && ended == 0 && std::chrono::steady_clock::now() < until;)
        ended = waitpid(pid, &status, WNOHANG);
      if (ended != 0) {  // ended before that point was seen
        pid = 0;
        continue;
      }
      ASSERT_EQ(kill(pid, SIGSTOP), 0);
      const long long size = LargestOpenIn(pid, folder);
      held = inPlace ? waitpid(pid, &status, WNOHANG) == 0 : size >= 0 && size < (100 << 20);
    }
    ASSERT_TRUE(held) << "the tool was not held at that point";
    ASSERT_EQ(kill(pid, signal), 0);
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(inPlace ? WIFEXITED(status) && WEXITSTATUS(status) == 0
                        : WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_TRUE(TempFolderEmpty());
    const std::string now = ReadFileBytes(out);
    EXPECT_TRUE(inPlace ? ParseWaveFile(out).dataBytes == 4u * 60000000 : now == "previous") << now.size() << " bytes";
    const std::string line = inPlace ? "the run is done" : "Finished Successfully";
    EXPECT_EQ(ReadFileBytes(said).find(line) != std::string::npos, inPlace) << line;
    EXPECT_TRUE(!inPlace || ReadFileBytes(said + ".err").empty()) << ReadFileBytes(said + ".err");
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"out.wv"});
  }
}

}  // namespace
