// What the clean-up of runs that are over removes. A run killed (kill -9)
// in the middle of a large Generate, then a start: nothing of the run is
// left (its folder of temporary sample files, anything beside the waveform
// file it was replacing), and the old waveform file is as it was. And
// through the start-up, cadenza-genwave and a Save: only what a run that is
// over made goes; the user's files named like ours, a folder named like a
// run's, a file moved into a run's folder, a mount inside one and what a
// live run made all stay; a share that does not answer holds no start.
#include <dirent.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "shell/core/ExitRequest.h"
#include "shell/entry/Entry.h"
#include "window/panels/PanelIds.h"
#include "model/ProjectFile.h"
#include "model/Records.h"
#include "engine/TempFiles.h"
#include "platform/core/CLocale.h"
#include "platform/core/DeadTemps.h"
#include "platform/core/LookAside.h"
#include "window/toolkit/TestDriver.h"
#include "window/toolkit/UserInterface.h"
#include "tests/support/DeadRun.h"
#include "tests/support/OutsideReaders.h"
#include "tests/support/RecordBuilders.h"
#include "tests/support/StartupHome.h"
#include "tests/support/WaveFileCheck.h"

namespace {

using cz::test::ReadFileBytes;
using cz::test::WriteFileBytes;

// Whether cadenza-genwave is started with its TMPDIR on a share that does
// not answer. Not under ThreadSanitizer: its run-time makes a file of its own
// in TMPDIR as a process starts, before the program's first line, and would
// wait there for good.
#if defined(__SANITIZE_THREAD__)
constexpr bool kDeadTmpdirTried = false;
#else
constexpr bool kDeadTmpdirTried = true;
#endif

// Names in folder that start with prefix, with their sizes.
std::vector<std::pair<std::string, long long>> Entries(const std::string& folder, const std::string& prefix) {
  std::vector<std::pair<std::string, long long>> found;
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d)) {
      struct stat st {};
      const std::string name = e->d_name;
      if (name.rfind(prefix, 0) == 0 && lstat((folder + "/" + name).c_str(), &st) == 0)
        found.emplace_back(name, static_cast<long long>(st.st_size));
    }
    closedir(d);
  }
  return found;
}

// The size of the largest file in folder that process pid holds open, one
// made without a name included; -1 for none.
long long LargestOpenIn(pid_t pid, const std::string& folder) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  long long largest = -1;
  if (DIR* d = opendir(fds.c_str())) {
    while (const dirent* e = readdir(d)) {
      char target[PATH_MAX];
      const std::string link = fds + "/" + e->d_name;
      const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      struct stat st {};
      if (n > 0 && std::string(target, static_cast<std::size_t>(n)).rfind(folder + "/", 0) == 0 &&
          stat(link.c_str(), &st) == 0)
        largest = std::max(largest, static_cast<long long>(st.st_size));
    }
    closedir(d);
  }
  return largest;
}

// The children of this process that have not ended (a zombie has).
std::set<pid_t> LiveChildren() {
  std::set<pid_t> found;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = e.path().filename().string();
    const std::string stat = pid[0] >= '1' && pid[0] <= '9' ? ReadFileBytes(e.path().string() + "/stat") : "";
    char state = 0;
    int parent = 0;
    if (std::sscanf(stat.c_str() + stat.rfind(')') + 1, " %c %d", &state, &parent) == 2 && parent == getpid() && state != 'Z')
      found.insert(std::stoi(pid));
  }
  return found;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

class DeadRunTest : public cz::test::StartupHomeTest {
 protected:
  std::string Genwave() const { return cz::test::BuildDir() + "/tools/cadenza-genwave"; }
  std::string LogText() {
    static char log[1 << 16];
    log[0] = '\0';
    GetCtrlVal(TAB_LOG, TAB_LOG_TEX_LOG, log, sizeof log);
    return log;
  }
  // The records of this test's runs, out of reach of other tests' clean-ups.
  const cz::test::PrivateStateFolder state_{dir_.File("state")};
};

TEST_F(DeadRunTest, AKilledGenerateLeavesNothingOfItsRunAfterTheNextStart) {
  // 4,000 pulses of 100 us at 100 MHz: 40 M samples, a 160 MB file.
  ClearProject();
  PulseRecord& p = cz::test::AddPulse("P", 10e-6, 90e-6);
  SequenceRecord& s = cz::test::AddSequence(100e6);
  s.name = "S";
  cz::test::SetPulseEntry(s, 0, p, 4000);
  const std::string waves = home_ + "/Waveforms", wave = waves + "/keep.wv", tmp = dir_.File("tmp");
  ASSERT_TRUE(s.waveFile.AssignExact(wave));
  const std::string project = home_ + "/keep.prj";
  ASSERT_EQ(SaveProject(PulseTable, SequenceTable, project.c_str()), 1);
  ASSERT_EQ(mkdir(waves.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  ASSERT_TRUE(WriteFileBytes(wave, "{TYPE: Kaldra-WV,0}the waveform of yesterday"));
  ClearProject();

  // The build, killed once its new file for keep.wv holds a few MB (a file
  // without a name where the file system makes such files).
  const std::string exe = Genwave(), tmpdir = "TMPDIR=" + tmp, state = "XDG_STATE_HOME=" + dir_.File("state");
  char* const argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>("--project"),
                        const_cast<char*>(project.c_str()), const_cast<char*>("--sequence"),
                        const_cast<char*>("S"), nullptr};
  char* const envp[] = {const_cast<char*>(tmpdir.c_str()), const_cast<char*>(state.c_str()), nullptr};
  const pid_t run = fork();
  if (run == 0) {
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
    execve(exe.c_str(), argv, envp);
    _exit(127);
  }
  ASSERT_GT(run, 0);
  bool caught = false;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
       !caught && std::chrono::steady_clock::now() < until;) {
    caught = LargestOpenIn(run, waves) > (4 << 20);
    int status = 0;
    if (!caught && waitpid(run, &status, WNOHANG) == run) FAIL() << "the build ended before it was killed";
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  kill(run, SIGKILL);
  int status = 0;
  waitpid(run, &status, 0);
  ASSERT_TRUE(caught) << "no file for the waveform was being written";
  // A file made without a name went with the run; a named one is left.
  ASSERT_EQ(Entries(waves, ".cz").size(), cz::test::MakesUnnamedFiles(waves) ? 0u : 1u);
  ASSERT_EQ(Entries(tmp, "cadenza-genwave-").size(), 1u);

  // The next start of the program loads the project: its waveform's folder
  // holds only the old file again.
  ASSERT_TRUE(WriteFileBytes(home_ + "/settings.ini", "[PRG]\r\nTempDir = \"" + home_ + "/Temp\"\r\nLastPrj = \"" +
                                                          project + "\"\r\nSavePrjOnExit = False\r\n"));
  SkipProjectLoad = 0;
  ASSERT_EQ(InitApplication(), 1);
  EXPECT_EQ(SequenceCount, 1);
  EXPECT_TRUE(Entries(waves, ".cz").empty());
  EXPECT_EQ(ReadFileBytes(wave), "{TYPE: Kaldra-WV,0}the waveform of yesterday");

  // The next run of the tool (one that fails at once): the folder is gone.
  std::string out;
  cz::test::RunShell("TMPDIR='" + tmp + "' '" + exe + "' --project '" + dir_.File("none.prj") +
                         "' --sequence S >/dev/null 2>&1",
                     &out);
  EXPECT_TRUE(Entries(tmp, "cadenza-genwave-").empty());
}

// Where one round of the clean-up table meets its entries.
struct Scene {
  std::string folder;   // the project's folder
  std::string project;  // the project file in it
  std::string tmp;      // cadenza-genwave's TMPDIR
};
// What a row made: each path and whether a clean-up removes it; the texts
// the clean-up's log must hold.
struct Made {
  std::vector<std::pair<std::string, bool>> paths;
  std::vector<std::string> logged = {};
};
struct Row {
  const char* what;
  std::function<Made(const Scene&)> make;
};
// A program's way in to the clean-up, and whether it cleans up; what it
// does before the rows make their entries; its log.
struct Sweeper {
  const char* name;
  bool sweeps;
  std::function<void(const Scene&)> before;
  std::function<std::string(const Scene&)> run;
};

TEST_F(DeadRunTest, TheCleanUpRemovesOnlyWhatARunThatIsOverMade) {
  const std::string dead = std::to_string(cz::test::RunThatDies([] { return std::string(); }));
  const cz::test::LiveProcess live;
  std::vector<std::string> mounts;
  std::vector<std::unique_ptr<cz::test::ShareThatDoesNotAnswer>> shares;
  const std::string lock = TempFolderLockName();
  std::string runs;  // the records' folder of the round
  // A run folder of a run that is over, and its record.
  auto deadRunWithRecord = [&](const Scene& s) {
    std::string said;
    cz::test::RunThatDies(
        [&] {
          const std::string path = cz::MakeRunFolder(s.tmp, "cadenza-genwave-", RunFolderNames(), nullptr);
          return path + "\n" + cz::ThisRunRecord().Path();
        },
        &said);
    return std::pair{said.substr(0, said.find('\n')), said.substr(said.find('\n') + 1)};
  };
  // A folder of a run of cadenza-genwave that is over, with its temporary
  // sample file and lock.
  auto deadRunFolder = [&](const Scene& s) {
    std::string folder;
    cz::test::RunThatDies(
        [&] {
          const std::string path = cz::MakeRunFolder(s.tmp, "cadenza-genwave-", RunFolderNames(), nullptr);
          for (const std::string& name : {std::string("WV-DATA.TMP"), std::string("MKR-DATA.TMP"), lock})
            WriteFileBytes(path + "/" + name, "samples");
          return path;
        },
        &folder);
    return folder;
  };
  // A replacing file's temporary name beside the project, in the record of
  // a run with the given mark; the record closed, so that only its mark
  // tells whether the run lives.
  auto markedFile = [](const Scene& s, const cz::RunMark& mark, const std::string& name) {
    const std::string path = s.folder + "/" + name;
    cz::RunRecord record(mark, cz::RunRecordFolder(true));
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    record.NoteFile(fd, path);
    close(fd);
    return path;
  };
  // A file of the user's: it stays.
  auto users = [](const std::string& path) {
    WriteFileBytes(path, "the user's");
    return std::pair{path, false};
  };
  const Row rows[] = {
      {"records left without their mark line by runs over since this boot and before it, with their folders",
       [&](const Scene& s) {
         const std::string thisBoot = cz::ThisRunMark().boot;
         Made m;
         for (const std::string& boot : {thisBoot, std::string("0ther-b00t")}) {
           // Emptied (a kill before the mark line) or NUL bytes (a power
           // cut): known by their names, or by their age.
           for (const std::string& text : {std::string(), std::string(200, '\0')}) {
             m.paths.push_back({runs + boot + "-" + dead + "-" + std::to_string(m.paths.size()) + ".run", true});
             WriteFileBytes(m.paths.back().first, text);
           }
           // NUL bytes over the mark line only: the lines after it name the folder.
           const auto [folder, record] = deadRunWithRecord(s);
           const std::string text = ReadFileBytes(record);
           const std::string lost = runs + boot + record.substr(runs.size() + thisBoot.size());
           unlink(record.c_str());
           WriteFileBytes(lost, std::string(text.find('\n'), '\0') + text.substr(text.find('\n')));
           m.paths.insert(m.paths.end(), {{folder, true}, {lost, true}});
         }
         const timespec beforeThisBoot[2] = {{1, 0}, {1, 0}};
         for (std::size_t i = 4; i < m.paths.size(); ++i)
           utimensat(AT_FDCWD, m.paths[i].first.c_str(), beforeThisBoot, 0);
         return m;
       }},
      {"a run killed between its folder's making and the line it writes once the folder is there",
       [&](const Scene& s) {
         const auto [folder, record] = deadRunWithRecord(s);
         const std::string text = ReadFileBytes(record);
         WriteFileBytes(record, text.substr(0, text.rfind('\n', text.size() - 2) + 1));
         // A folder of the user's born before a run noted its name (then
         // killed before making it): it stays.
         const std::string theirs = s.tmp + "/cadenza-genwave-1-ABCDEF", noted = runs + "b00t-" + dead + "-99.run";
         mkdir(theirs.c_str(), 0700);
         const std::string later = std::to_string((time(nullptr) + 9) * 1000000000LL);
         WriteFileBytes(noted, "run\tb00t\t" + dead + "\t1\nfolder\t0\t0\t" + later + "\t" + theirs + "\tWV-DATA.TMP\n");
         return Made{{{folder, true}, {record, true}, users(theirs + "/WV-DATA.TMP"), {theirs, false}, {noted, true}}};
       }},
      {"a run killed inside a process-ID space of its own, without a /proc of its own (unshare -p -f)",
       [&](const Scene& s) {
         std::string f;
         cz::test::RunThatDies(
             [&] {
               std::string made;
               if (unshare(CLONE_NEWPID) == 0) made = deadRunWithRecord(s).first;
               return made;
             },
             &f);
         if (f.empty()) std::printf("[ SKIPPED  ] a run in a process-ID space of its own: not allowed here\n");
         return f.empty() ? Made{} : Made{{{f, true}}};
       }},
      {"a run that is over's file on a share that does not answer: its record stays for later",
       [&](const Scene& s) {
         shares.push_back(std::make_unique<cz::test::ShareThatDoesNotAnswer>(s.folder + "-share"));
         if (!shares.back()->mounted()) {
           std::printf("[ SKIPPED  ] a share that does not answer: %s\n", shares.back()->why().c_str());
           return Made{};
         }
         cz::RunRecord record(cz::RunMark{cz::ThisRunMark().boot, std::stol(dead), 1}, cz::RunRecordFolder(true));
         const int fd = open(s.project.c_str(), O_RDONLY | O_CLOEXEC);
         record.NoteFile(fd, s.folder + "-share/.cz1-1.tmp");
         close(fd);
         return Made{{{record.Path(), false}}};
       }},
      {"the user's own files named like temporary files, beside the project",
       [&](const Scene& s) {
         const std::string ofDead = cz::FormatC("/.cz%x-1.tmp", static_cast<unsigned>(std::stoul(dead)));
         return Made{{users(s.folder + "/.cz123-1.tmp"), users(s.folder + "/.czcafe-1.tmp"), users(s.folder + ofDead)}};
       }},
      {"a folder named like a run folder that no record names",
       [&](const Scene& s) {
         const std::string f = s.tmp + "/cadenza-genwave-" + dead + "-ABCDEF";
         mkdir(f.c_str(), 0700);
         return Made{{{f, false}, users(f + "/WV-DATA.TMP"), users(f + "/" + lock), users(f + "/thesis.txt")}};
       }},
      {"a file and a folder the user moved into a dead run's folder, a link under one of its names",
       [&](const Scene& s) {
         const std::string f = deadRunFolder(s);
         mkdir((f + "/photos").c_str(), 0700);
         unlink((f + "/MKR-DATA.TMP").c_str());
         const auto linked = users(s.tmp + "/linked.txt");
         EXPECT_EQ(symlink(linked.first.c_str(), (f + "/MKR-DATA.TMP").c_str()), 0);
         return Made{{{f + "/WV-DATA.TMP", true}, {f + "/" + lock, true}, users(f + "/thesis.txt"),
                      users(f + "/photos/WV-DATA.TMP"), {f + "/MKR-DATA.TMP", false}, linked},
                     {"'" + f + "' is left in place: it holds 'MKR-DATA.TMP', 'photos', 'thesis.txt'"}};
       }},
      {"a file of the user's moved into a dead run's folder under a name the run writes there",
       [&](const Scene& s) {
         // Made before the run's folder (birth times a clock tick apart).
         const auto moved = users(s.tmp + "/samples.bin");
         std::this_thread::sleep_for(std::chrono::milliseconds(30));
         const std::string f = deadRunFolder(s);
         EXPECT_EQ(rename(moved.first.c_str(), (f + "/WV-DATA2.TMP").c_str()), 0);
         return Made{{{f + "/WV-DATA.TMP", true}, {f + "/WV-DATA2.TMP", false}},
                     {"'" + f + "' is left in place: it holds 'WV-DATA2.TMP'"}};
       }},
      {"a dead run's folder made under a relative temporary folder",
       [&](const Scene& s) {
         const std::string rel = s.tmp + "/rel";
         mkdir(rel.c_str(), 0700);
         std::string f;
         cz::test::RunThatDies(
             [&] {
               if (chdir(s.tmp.c_str()) != 0) return std::string();
               const std::string path = cz::MakeRunFolder("rel", "cadenza-genwave-", RunFolderNames(), nullptr);
               WriteFileBytes(path + "/WV-DATA.TMP", "samples");
               return path;
             },
             &f);
         // Where it is, whatever the path the run had for it.
         const std::string made = !f.empty() && f[0] == '/' ? f : s.tmp + "/" + f;
         return Made{{{made + "/WV-DATA.TMP", true}, {made, true}, {rel, false}}};
       }},
      {"a file system mounted over a dead run's folder",
       [&](const Scene& s) {
         const std::string f = deadRunFolder(s);
         if (mount("tmpfs", f.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0) {
           std::printf("[ SKIPPED  ] the file system mounted over a dead run's folder: %s\n", std::strerror(errno));
           return Made{};
         }
         mounts.push_back(f);
         return Made{{users(f + "/WV-DATA.TMP"), users(f + "/work.txt")}};
       }},
      {"a folder and a file mounted inside a dead run's folder",
       [&](const Scene& s) {
         const std::string f = deadRunFolder(s), data = s.tmp + "/data";
         mkdir(data.c_str(), 0700);
         mkdir((f + "/mnt").c_str(), 0700);
         Made m{{users(data + "/a.txt"), users(data + "/b.txt"), users(data + "/WV-DATA.TMP"),
                 users(s.tmp + "/mounted.txt"), {f + "/mnt/a.txt", false}, {f + "/WV-DATA.TMP", true}},
                {"'" + f + "' is left in place: it holds 'MKR-DATA.TMP', 'mnt'"}};
         for (const auto& [from, to] : {std::pair{data, f + "/mnt"}, std::pair{s.tmp + "/mounted.txt", f + "/MKR-DATA.TMP"}}) {
           if (mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) != 0) {
             std::printf("[ SKIPPED  ] the mounts inside a dead run's folder: %s\n", std::strerror(errno));
             return Made{};
           }
           mounts.push_back(to);
         }
         return m;
       }},
      {"a live run's temporary file, by its mark",
       [&](const Scene& s) {
         cz::RunMark mark;
         EXPECT_TRUE(cz::MarkOfProcess(live.pid(), &mark));
         return Made{{{markedFile(s, mark, cz::FormatC(".cz%x-1.tmp", static_cast<unsigned>(live.pid()))), false}}};
       }},
      {"the temporary file of a run whose process ID now belongs to another program",
       [&](const Scene& s) {
         cz::RunMark mark;
         EXPECT_TRUE(cz::MarkOfProcess(live.pid(), &mark));
         mark.start += 1;
         return Made{{{markedFile(s, mark, cz::FormatC(".cz%x-2.tmp", static_cast<unsigned>(live.pid()))), true}}};
       }},
      {"a dead run's temporary files beside the project, one of them the user's since",
       [&](const Scene& s) {
         std::string p;
         cz::test::RunThatDies(
             [&] {
               const std::string prefix = s.folder + cz::FormatC("/.cz%x-", static_cast<unsigned>(getpid()));
               cz::test::MakeNotedFile(prefix + "1.tmp", "part");
               cz::test::MakeNotedFile(prefix + "2.tmp", "part");
               return prefix;
             },
             &p);
         unlink((p + "2.tmp").c_str());
         return Made{{{p + "1.tmp", true}, users(p + "2.tmp")}};
       }},
  };
  // The program's start with the given temporary folder and last project,
  // and cadenza-genwave's run with the given one and output: their logs.
  auto startUp = [&](const std::string& temp, const std::string& project) {
    WriteFileBytes(home_ + "/settings.ini",
                   "[PRG]\r\nTempDir = \"" + temp + "\"\r\nLastPrj = \"" + project + "\"\r\nSavePrjOnExit = False\r\n");
    SkipProjectLoad = 0;
    EXPECT_EQ(InitApplication(), 1);
    const std::string log = LogText();
    TearDownApplication();
    return log;
  };
  auto genwave = [&](const std::string& env, const std::string& tmp, const std::string& project,
                     const std::string& wave, int status) {
    std::string out;
    const std::string shell = env + " TMPDIR='" + tmp + "' '" + Genwave() + "' --project '" + project +
                              "' --sequence S --out '" + wave + "' 2>&1";
    EXPECT_EQ(cz::test::RunShell(shell, &out), status) << out;
    return out;
  };
  const Sweeper sweepers[] = {
      {"the start-up", true, [](const Scene&) {}, [&](const Scene& s) { return startUp(home_ + "/Temp", s.project); }},
      {"cadenza-genwave", true, [](const Scene&) {},
       [&](const Scene& s) { return genwave("", s.tmp, s.project, s.folder + "/out.wv", 0); }},
      // The program runs before the entries are made; the project is loaded
      // and saved through the File menu.
      {"a Save", false,
       [&](const Scene&) {
         WriteFileBytes(home_ + "/settings.ini", "[PRG]\r\nTempDir = \"" + home_ + "/Temp\"\r\nSavePrjOnExit = False\r\n");
         EXPECT_EQ(InitApplication(), 1);
       },
       [&](const Scene& s) {
         struct stat before {}, after {};
         lstat(s.project.c_str(), &before);
         UiTest_QueueFile(s.project.c_str());
         EXPECT_EQ(UiTest_ChooseMenuItem(GetPanelMenuBar(PANEL_MAIN), MBAR_FILE_LOADPRJ), 1);
         EXPECT_EQ(SequenceCount, 1);
         EXPECT_EQ(UiTest_ChooseMenuItem(GetPanelMenuBar(PANEL_MAIN), MBAR_FILE_SAVEPRJ), 1);
         EXPECT_EQ(UiTest_PendingAnswers(), 0);
         lstat(s.project.c_str(), &after);
         EXPECT_NE(after.st_ino, before.st_ino) << "the project was not written again";
         const std::string log = LogText();
         TearDownApplication();
         return log;
       }},
      // Each says what does not answer; the start-up reaches no record.
      {"the start-up, its temporary folder, project and state folder on a dead share", false, [](const Scene&) {},
       [&](const Scene& s) {
         const cz::test::ShareThatDoesNotAnswer share(s.folder + "-dead");
         const cz::test::PrivateStateFolder state(s.folder + "-dead/state");
         if (!share.mounted()) return std::string();
         UiTest_QueueMessageOk();  // the temporary files cannot be opened
         const std::string log = startUp(s.folder + "-dead", s.folder + "-dead/keep.prj");
         for (const char* said : {"it does not answer", "keep.prj': its folder does not", "on a folder that does not"})
           EXPECT_NE(log.find(said), std::string::npos) << said << "\n" << log;
         return log;
       }},
      {"cadenza-genwave with its TMPDIR, project, output or state folder on a dead share", true, [](const Scene&) {},
       [&](const Scene& s) {
         const std::string dead = s.folder + "-dead", out = s.folder + "/out.wv";
         const cz::test::ShareThatDoesNotAnswer share(dead);
         if (!share.mounted()) return genwave("", s.tmp, s.project, out, 0);
         std::vector<const char*> says = {"keep.prj': its folder", "out.wv': its folder", "on a folder that"};
         std::string log;
         if (kDeadTmpdirTried) {
           log = genwave("", dead, s.project, out, 1);
           says.push_back("dead': it does not");
         }
         log += genwave("", s.tmp, dead + "/keep.prj", out, 1) + genwave("", s.tmp, s.project, dead + "/out.wv", 1) +
                genwave("XDG_STATE_HOME='" + dead + "'", s.tmp, s.project, out, 0);
         for (const char* said : says) EXPECT_NE(log.find(said), std::string::npos) << said << "\n" << log;
         return log;
       }},
      // Links to a share whose root's own attributes answer from a cache
      // while nothing in it does: each followed, the folder listed.
      {"the start-up with its temporary folder and project behind links to a share root answering from a cache",
       true, [](const Scene&) {},
       [&](const Scene& s) {
         const std::string dead = s.folder + "-dead", link = s.folder + "/link";
         const cz::test::ShareThatDoesNotAnswer share(dead, true);
         if (!share.mounted()) return startUp(home_ + "/Temp", s.project);
         EXPECT_EQ(symlink(dead.c_str(), link.c_str()) + symlink((dead + "/keep.prj").c_str(), (link + ".prj").c_str()), 0);
         UiTest_QueueMessageOk();  // the temporary files cannot be opened
         const std::string log = startUp(link, link + ".prj");
         for (const char* said : {"link': it does not answer", "link.prj': its folder does not"})
           EXPECT_NE(log.find(said), std::string::npos) << said << "\n" << log;
         return log;
       }},
      {"cadenza-genwave with its TMPDIR, project and output behind such links", true, [](const Scene&) {},
       [&](const Scene& s) {
         const std::string dead = s.folder + "-dead", out = s.folder + "/out.wv", link = s.folder + "/link";
         const cz::test::ShareThatDoesNotAnswer share(dead, true);
         if (!share.mounted()) return genwave("", s.tmp, s.project, out, 0);
         for (const char* name : {"", ".prj", ".wv"})
           EXPECT_EQ(symlink((dead + (*name ? "/keep" : "") + name).c_str(), (link + name).c_str()), 0);
         std::vector<const char*> says = {"link.prj': its folder", "link.wv': its folder"};
         std::string log;
         if (kDeadTmpdirTried) {
           log = genwave("", link, s.project, out, 1);
           says.push_back("link': it does not");
         }
         log += genwave("", s.tmp, link + ".prj", out, 1) + genwave("", s.tmp, s.project, link + ".wv", 1);
         for (const char* said : says) EXPECT_NE(log.find(said), std::string::npos) << said << "\n" << log;
         return log;
       }},
      // A TMPDIR the tool may write in but not list (root's 1733 folder to
      // another user): its run's folder goes all the same.
      {"cadenza-genwave as another user, its TMPDIR a folder it cannot list", false, [](const Scene&) {},
       [&](const Scene& s) {
         const std::string box = s.folder + "-box", home = s.folder + "-other";
         if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
           std::printf("[ SKIPPED  ] a TMPDIR it cannot list: needs root and setpriv\n");
           return std::string();
         }
         chmod(dir_.path().c_str(), 0755), mkdir(box.c_str(), 0700), chmod(box.c_str(), 01733), mkdir(home.c_str(), 0700);
         EXPECT_EQ(chown(home.c_str(), 65534, 65534), 0);
         const std::string log = genwave("HOME='" + home + "' XDG_STATE_HOME='" + home +
                                             "' setpriv --reuid=65534 --regid=65534 --clear-groups -- env",
                                         box, s.project, home + "/out.wv", 0);
         EXPECT_TRUE(Entries(box, "cadenza-genwave-").empty()) << log;
         return log;
       }},
      // A termination half a second into a start-up that waits on such a
      // share: the look at work gives up, no other is made.
      {"the start-up on a dead share, ended by a termination", false, [](const Scene&) {},
       [&](const Scene& s) {
         const std::string dead = s.folder + "-dead";
         const cz::test::ShareThatDoesNotAnswer share(dead, true);
         const cz::test::PrivateStateFolder state(dead + "/state");
         if (!share.mounted()) return std::string();
         Entry_WatchTerminationSignals([] { Exit_Request(kExitQuiet); });
         const std::set<pid_t> before = LiveChildren();
         // Timed from the signal: a busy machine may take seconds for the
         // rest of the start-up, never the four looks it would wait for.
         const auto now = [] { return std::chrono::steady_clock::now().time_since_epoch(); };
         std::atomic<std::chrono::steady_clock::duration> sent{};
         std::thread terminate([&] { std::this_thread::sleep_for(std::chrono::milliseconds(500)), sent = now(), kill(getpid(), SIGTERM); });
         const std::string log = startUp(dead, dead + "/keep.prj");
         EXPECT_LT(now() - sent.load(), std::chrono::milliseconds(2 * cz::kPlaceLookMs)) << log;
         terminate.join();
         for (int number : {SIGTERM, SIGINT, SIGHUP}) signal(number, SIG_DFL);
         Exit_Reset(), cz::ResumeLooks();
         std::set<pid_t> left = LiveChildren();
         for (pid_t pid : before) left.erase(pid);
         EXPECT_LE(left.size(), 1u) << "children left waiting on the share\n" << log;
         EXPECT_NE(log.find("the program ends"), std::string::npos) << log;
         EXPECT_EQ(log.find("Failed to load project"), std::string::npos) << "a load skipped is no failure\n" << log;
         return log;
       }},
  };
  int round = 0;
  for (const Sweeper& sweeper : sweepers) {
    SCOPED_TRACE(sweeper.name);
    const Scene s{dir_.File("project" + std::to_string(round)), dir_.File("project" + std::to_string(round)) + "/keep.prj",
                  dir_.File("tmp" + std::to_string(round))};
    // Records of the round's own: a sweep an earlier round left waiting on
    // its share goes on once the share is gone.
    const cz::test::PrivateStateFolder roundState(dir_.File("state" + std::to_string(round)));
    runs = cz::RunRecordFolder(true) + "/";
    ++round;
    ASSERT_EQ(mkdir(s.folder.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(s.tmp.c_str(), 0700), 0);
    ClearProject();
    SequenceRecord& seq = cz::test::AddSequence(100e6);
    seq.name = "S";
    cz::test::SetPulseEntry(seq, 0, cz::test::AddPulse("P", 10e-6, 10e-6), 2);
    ASSERT_EQ(SaveProject(PulseTable, SequenceTable, s.project.c_str()), 1);
    sweeper.before(s);
    std::vector<Made> made;
    for (const Row& row : rows) made.push_back(row.make(s));
    const auto started = std::chrono::steady_clock::now();
    const std::string log = sweeper.run(s);
    // No look waits on a share that does not answer beyond its bound (up to
    // four in a round, on a machine that may be busy).
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
      for (const auto& [path, goes] : made[i].paths) {
        EXPECT_EQ(Exists(path), !(sweeper.sweeps && goes)) << rows[i].what << ": " << path;
      }
      for (const std::string& text : made[i].logged) {
        if (sweeper.sweeps) {
          EXPECT_NE(log.find(text), std::string::npos) << rows[i].what << ": " << text << "\n" << log;
        }
      }
    }
    for (const std::string& m : mounts) umount2(m.c_str(), MNT_DETACH);
    mounts.clear();
    shares.clear();
  }
}

// The window's Generate and cadenza-genwave under one CADENZA_RANDOM_SEED:
// the same random data bits, both seeding the bit generators as the
// start-up does (the tool's had been their start state).
class SeededRunTest : public DeadRunTest {
  std::string PluginFolder() const override { return cz::test::BuildDir() + "/Plugins"; }
};

TEST_F(SeededRunTest, TheWindowsGenerateAndCadenzaGenwaveAgreeUnderOneSeed) {
  const std::string project = home_ + "/r.prj", window = home_ + "/w.wv", tool = dir_.File("tool.wv");
  WriteFileBytes(project, "<TV_CZ_DB><PULSE_DB><PULSE name=\"S\" id=\"1\"><OnPeriod time=\"130e-6\" mod=\"ext\" "
                 "extname=\"Skywhisk\"/><DSrc1 type=\"2\" srcid=\"0\" bits=\"112\"/></PULSE><PULSE name=\"R\" id=\"2\">"
                 "<OnPeriod time=\"130e-6\" mod=\"ext\" extname=\"Replyrun\"/><DSrc1 type=\"2\" srcid=\"0\" bits=\"112\"/>"
                 "</PULSE></PULSE_DB><SEQUENCE_DB><SEQUENCE name=\"R\" id=\"1\"><Entry1 pid=\"1\" rep=\"1\"/><Entry2 "
                 "pid=\"2\" rep=\"1\"/><WvFile>w.wv</WvFile></SEQUENCE></SEQUENCE_DB></TV_CZ_DB>");
  WriteFileBytes(home_ + "/settings.ini", "[PRG]\r\nLastPrj = \"" + project + "\"\r\nSavePrjOnExit = False\r\n");
  setenv("CADENZA_RANDOM_SEED", "4242", 1);
  SkipProjectLoad = 0;
  const int started = InitApplication();
  unsetenv("CADENZA_RANDOM_SEED");
  ASSERT_EQ(started, 1);
  int root = -1, item = -1;
  GetTreeItemFromTag(PANEL_MAIN, PANEL_MAIN_TREE_PULSES, kSequenceLibraryTag, &root);
  GetTreeItemChild(PANEL_MAIN, PANEL_MAIN_TREE_PULSES, root, 0, &item);
  ASSERT_EQ(UiTest_ClickTreeItem(PANEL_MAIN, PANEL_MAIN_TREE_PULSES, item, false), 1);
  ASSERT_EQ(UiTest_ClickCtrl(TAB_SEDIT, TAB_SEDIT_CMD_GENERATE), 1);
  std::string out;
  EXPECT_EQ(cz::test::RunShell("CADENZA_RANDOM_SEED=4242 '" + Genwave() + "' --project '" + project +
                                   "' --sequence R --out '" + tool + "' 2>&1", &out), 0) << out;
  const std::vector<int16_t> fromWindow = cz::test::ParseWaveFile(window).i;
  EXPECT_EQ(fromWindow.size(), 126000u);  // two pulses of 630 us
  EXPECT_TRUE(fromWindow == cz::test::ParseWaveFile(tool).i);
}

}  // namespace
