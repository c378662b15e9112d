// cadenza-genwave --project FILE.prj --sequence NAME|#N [--out FILE.wv]
//
// Loads a project file with the program's own reader (modulation plug-ins
// from the program's plug-in folder, the build tree's or the install's),
// finds the sequence by its name (one that no other sequence shares) or its
// position and builds it as the Sequence Editor's Generate does, without
// drawing and without a report, into --out or else the sequence's own
// waveform file (a relative one taken from the home path, as in the
// program; never from the working folder). The random generators are
// seeded as the program's start-up seeds them. A sequence that lost
// anything on load (an entry, a value of its own, of a pulse it names or of
// a data source of their bits) is not built. The message log goes to standard output,
// its failure lines ("*** " log lines, "Error: " status texts) to standard
// error instead, each once; a run that succeeds writes nothing there.
// Exit status 0 on success (and for --help and --version), 1 on failure; a
// file option's value that looks like an option is refused. The project is
// opened as the program's reader opens it (a pipe, a device or a file
// beyond the largest project refused at once); an output that is the
// project itself is refused, and so is a sequence's own waveform file that
// exists and is no waveform file (a project from someone else may name any
// file of the user's), unless --out names it.
//
// The temporary sample files are made in a fresh folder under $TMPDIR (or
// /tmp), "cadenza-genwave-<pid>-XXXXXX", noted in the run's record, locked
// for the run and emptied of the tool's files and removed at exit; what runs
// that are over (killed, or ended by a power cut) left, as their records
// name it, goes at the next start (platform/core/DeadTemps.h). Nothing is ever
// removed below such a folder: one that holds anything else stays, and the
// log says so. The project is read from a copy there,
// which every line names by the file the user gave. The waveform file is on
// the disk when the tool ends: its flush is waited for, the build's closing
// status is said only then, and a flush that fails (the file renamed into
// place, its bytes not known to be on the disk) ends the tool with status
// 1. A file beyond one upload to an instrument is said when the build ends.
// SIGINT, SIGTERM and
// SIGHUP stop the build as the program's Stop does, so that the folder goes
// too; the signal then ends the tool as it would have (a second one at once).
// One that is ignored when the tool starts (nohup, a script's background
// job) stays ignored.
// A signal while the file is saved stops it before the new file takes the
// old one's place (which then stays); one that comes after that moment
// finds the run done: the tool says so and ends with status 0.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "model/Log.h"
#include "model/PluginLoader.h"
#include "model/ProjectFile.h"
#include "model/ProjectTargets.h"
#include "model/PulseRecord.h"
#include "model/Records.h"
#include "model/Settings.h"
#include "engine/TempFiles.h"
#include "engine/EngineHost.h"
#include "engine/Prbs.h"
#include "platform/core/CLocale.h"
#include "platform/core/Random.h"
#include "engine/Tessera_GenerateWave.h"
#include "instrument/InstrumentTransfer.h"
#include "platform/core/DeadTemps.h"
#include "platform/core/LookAside.h"
#include "platform/core/ProgramInfo.h"
#include "platform/core/RunRecord.h"
#include "wavelib/WaveLib.h"

namespace fs = std::filesystem;

namespace {

constexpr double kWaveLibVersion = 2.2;
constexpr int kSelfTestSlot = 5;
// ms the tool waits at most for its waveform file to reach the disk.
constexpr int kFlushWaitMs = 60000;
// The run folders' names: the prefix, the process ID, "-XXXXXX".
constexpr const char* kRunFolderPrefix = "cadenza-genwave-";

// The help text; its layout is the one the manual page is made from
// (cmake/manpage.py).
constexpr const char* kUsage =
    "usage: cadenza-genwave --project FILE.prj --sequence NAME|#N [--out FILE.wv]\n"
    "       cadenza-genwave --help | --version\n"
    "\n"
    "Builds one sequence of a Cadenza project file into its waveform file without\n"
    "the window, as the Sequence Editor's Generate does, without drawing. Reports\n"
    "are never written: a sequence that asks for one is built without it, and a\n"
    "line on standard output says so. The modulation plug-ins are those of the\n"
    "program, and the random data bits are seeded as the program's start-up seeds\n"
    "them. A sequence that lost anything when the project was loaded (an entry\n"
    "naming a pulse ID the file does not hold, a value of one of its pulses that\n"
    "is no number, say) is not built. The message log goes to standard output,\n"
    "its failure lines to standard error, which stays empty when all went\n"
    "well; the temporary sample files are made in a folder of their own under\n"
    "TMPDIR and removed at the end. SIGINT, SIGTERM and SIGHUP stop the build as\n"
    "the program's Stop does; one that is ignored when the tool starts (nohup, a\n"
    "script's background job) stays ignored. A signal before the new waveform file\n"
    "takes the old one's place keeps the old file; one after it finds the run done\n"
    "(status 0).\n"
    "\n"
    "Options:\n"
    "  --project FILE.prj  the project file (it is read, never written); a pipe, a\n"
    "                      device or a file larger than the largest project is\n"
    "                      refused\n"
    "  --sequence NAME     the name of the sequence to build; a name that several\n"
    "                      sequences share is refused, with their positions\n"
    "  --sequence #N       the N-th sequence of the project file, counted from 1\n"
    "  --out FILE.wv       the waveform file to write, instead of the sequence's own\n"
    "                      file; a relative name is taken from the home path, as the\n"
    "                      program takes a sequence's file name. It may not name the\n"
    "                      project. Without it, a sequence's own file that exists\n"
    "                      and is not a waveform file is refused, not replaced\n"
    "  -h, --help          print this help and exit\n"
    "  --version           print the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0                   the waveform file was written whole (or help or version\n"
    "                      shown)\n"
    "  1                   a failure, named on standard error; so are a sequence\n"
    "                      that cannot be built whole, a name that several sequences\n"
    "                      share and a home path that cannot be used\n"
    "  129                 ended by SIGHUP, after the build stopped and its temporary\n"
    "                      folder was removed (the shell's status, 128 + 1)\n"
    "  130                 ended by SIGINT (Ctrl-C) in the same way (128 + 2)\n"
    "  143                 ended by SIGTERM in the same way (128 + 15)\n"
    "\n"
    "Environment:\n"
    "  TMPDIR              the folder for the temporary sample files (else /tmp)\n"
    "  HOME                the user's folder, which holds the home path ~/Cadenza/;\n"
    "                      one that cannot be made or written fails a relative file\n"
    "  CADENZA_RANDOM_SEED\n"
    "                      a whole number that seeds the random generators instead\n"
    "                      of the time, so that runs repeat (in the program too);\n"
    "                      any other text is refused (status 1)\n"
    "  XDG_STATE_HOME      the folder of the record of each run's temporary files\n"
    "                      (else ~/.local/state), by which a later run removes what\n"
    "                      a run that was killed left behind\n";

// Whether a failure line has been written to standard error.
bool g_failureShown = false;
// The project's copy in the run's folder and the path the user gave for it.
std::string g_copyPath;
std::string g_userPath;

// The line with every mention of the project's copy replaced by the user's path.
std::string AsUserSees(const char* text) {
  std::string line = text;
  if (g_copyPath.empty()) return line;
  for (std::size_t at = line.find(g_copyPath); at != std::string::npos;
       at = line.find(g_copyPath, at + g_userPath.size()))
    line.replace(at, g_copyPath.size(), g_userPath);
  return line;
}

void ShowFailure(const std::string& line) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  g_failureShown = true;
}

// While the project is read the log is held: its failure lines are about
// records the run may not build, and reach standard error only when the
// load fails (ShowLoadLines).
bool g_loading = false;
std::vector<std::pair<bool, std::string>> g_loadLines;  // failure?, line

void ShowLogLine(bool failure, const std::string& line) {
  if (failure) {
    ShowFailure(line);
    return;
  }
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
}

void LogToStdout(const char* text) {
  const std::string line = AsUserSees(text);
  // The default home path taken is a notice, not a failure.
  const bool failure =
      line.find("*** ") != std::string::npos && line.find(kDefaultHomePathNotice) == std::string::npos;
  if (g_loading) g_loadLines.emplace_back(failure, line);
  else ShowLogLine(failure, line);
}

// The lines held while the project was read, in their order: its failure
// lines on standard error when the load failed, else with the log.
void ShowLoadLines(bool loaded) {
  for (const auto& [failure, line] : g_loadLines) ShowLogLine(failure && !loaded, line);
  g_loadLines.clear();
}

// The build's closing status, said once the file is on the disk.
std::string g_heldStatus;

void StatusToStdout(const char* text) {
  if (text[0] == '\0') return;
  const std::string line = AsUserSees(text);
  if (line.rfind("Error: ", 0) == 0) {
    ShowFailure(line);
    return;
  }
  if (line == kBuildFinishedStatus) {
    g_heldStatus = line;
    return;
  }
  std::printf("Status: %s\n", line.c_str());
}

int UsageError(const std::string& what) {
  std::fprintf(stderr, "cadenza-genwave: %s\n%s", what.c_str(), kUsage);
  return 1;
}

// N of "#N" (at most nine digits), else -1.
long SequencePosition(const char* text) {
  if (text[0] != '#' || text[1] == '\0' || std::strlen(text + 1) > 9) return -1;
  long n = 0;
  for (const char* p = text + 1; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return -1;
    n = n * 10 + (*p - '0');
  }
  return n;
}

// The sequence --sequence names: by its name, which no other sequence may
// share, or as "#N" by its position in the file (1-based). A text that fits
// two sequences (a shared name; "#2" naming one sequence and standing at
// another's position) is refused with their positions. The sequence's
// index, or -1 with the reason logged.
int FindSequence(const char* wanted) {
  std::vector<int> fits;
  for (int i = 0; i < SequenceCount; ++i)
    if (std::strcmp(SequenceTable[i].name.c_str(), wanted) == 0) fits.push_back(i);
  const long position = SequencePosition(wanted);
  if (position >= 1 && position <= SequenceCount &&
      std::find(fits.begin(), fits.end(), static_cast<int>(position - 1)) == fits.end()) {
    fits.push_back(static_cast<int>(position - 1));
    std::sort(fits.begin(), fits.end());
  }
  if (fits.size() == 1) return fits[0];
  if (fits.empty()) {
    if (position >= 0)
      Log_Message(1, cz::FormatC("*** No sequence #%ld in the project: it holds %d, from #1.", position,
                                 SequenceCount)
                         .c_str());
    else
      Log_Message(3, "*** No sequence named '", wanted, "' in the project.");
    return -1;
  }
  std::string list;
  for (int i : fits)
    list += cz::FormatC("%s#%d '%s'", list.empty() ? "" : ", ", i + 1, SequenceTable[i].name.c_str());
  Log_Message(1, cz::FormatC("*** --sequence '%s' fits %zu sequences of the project: %s. Give '#N' to build the "
                             "N-th.", wanted, fits.size(), list.c_str())
                     .c_str());
  return -1;
}

// The termination signal taken (0: none yet); the build's Stop poll. The
// signal may reach any thread (the writer's as well) while the main thread
// polls: an atomic, which a signal handler may store as it is lock-free.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnTerminationSignal(int number) { g_signal = number; }

int StopOnSignal() { return g_signal != 0 ? 1 : 0; }

// The first SIGINT, SIGTERM or SIGHUP is taken as Stop; the handler is reset
// by it, so that a second one ends the tool at once. One ignored when the
// tool starts (nohup; a background job of a shell without job control,
// SIGINT) stays ignored: its sender asked for the run to go on.
void WatchTerminationSignals() {
  struct sigaction action = {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction inherited = {};
    if (sigaction(number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    sigaction(number, &action, nullptr);
  }
  // A file beyond the process's file-size limit (ulimit -f) fails its write
  // (EFBIG), which the writer says, instead of ending the tool.
  std::signal(SIGXFSZ, SIG_IGN);
  EngineHost host = ConsoleEngineHost();
  host.stopPressed = StopOnSignal;
  SetEngineHost(&host);
}

// The temporary folder of this run; emptied of the tool's files and removed
// at exit.
struct RunTempDir {
  std::string path;
  ~RunTempDir() {
    CloseTempFiles();
    DeleteTempFiles();
    UnlockTempFolder();
    cz::KeptFolder kept;
    if (!path.empty() && !cz::RemoveRunFolder(path, &kept)) LogKeptFolder(kept);
  }
};

// Whether a termination signal that arrives during a system call resumes
// the call (SA_RESTART) or ends it with EINTR; only the handlers that are
// still this tool's are changed (one taken already is reset).
void ResumeCallsAfterSignal(bool resume) {
  sigset_t three, before;
  sigemptyset(&three);
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&three, number);
  sigprocmask(SIG_BLOCK, &three, &before);
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction now = {};
    if (sigaction(number, nullptr, &now) != 0 || now.sa_handler != OnTerminationSignal) continue;
    now.sa_flags = resume ? (now.sa_flags | SA_RESTART) : (now.sa_flags & ~SA_RESTART);
    sigaction(number, &now, nullptr);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// The project's bytes into a new file of the run's folder, readable by this
// user only. The project is opened as the program's reader opens it (a
// pipe, a device or a file larger than the largest project is refused at
// once, never waited on) and no more than the largest project is copied. A
// read from a share that stops answering may wait without an end: while
// the copy runs, a termination signal ends that wait instead of resuming
// it, and one that comes between two pieces ends the copy there (gigabytes
// of a large project are not copied first). The owner's permission bits are not copied: a folder on a disk that
// keeps none (a FAT stick) refuses them, and the copy needs none. *read
// receives the project's device and inode.
std::error_code CopyProjectBytes(const std::string& from, const std::string& to, struct stat* read) {
  long long size = 0;
  std::string reason;
  const int in = OpenProjectFile(from, &size, &reason);
  if (in < 0) {
    Log_Message(6, "*** Cannot load project '", from.c_str(), "': ", in == -1 ? "" : "it is ", reason.c_str(), ".");
    return {ENODATA, std::generic_category()};  // said
  }
  if (::fstat(in, read) != 0) *read = {};
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return {error, std::generic_category()};
  }
  ResumeCallsAfterSignal(false);
  std::vector<char> piece(1 << 20);
  long long copied = 0;
  int error = 0;
  for (;;) {
    // A read from a regular file is never interrupted: a signal that came
    // during the copy of a large project is taken here, between its pieces.
    if (g_signal != 0) {
      error = EINTR;
      break;
    }
    const ssize_t n = ::read(in, piece.data(), piece.size());
    if (n < 0 && errno == EINTR && g_signal == 0) continue;
    if (n <= 0) {
      if (n < 0) error = errno;
      break;
    }
    // The file grew while it was read: what lies beyond the largest
    // project is not taken.
    copied += n;
    if (copied > kMaxProjectFileBytes) {
      error = EFBIG;
      break;
    }
    for (ssize_t done = 0; done < n && error == 0;) {
      const ssize_t w = ::write(out, piece.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR && g_signal == 0) continue;
      if (w <= 0) error = w < 0 ? errno : EIO;
      else done += w;
    }
    if (error != 0) break;
  }
  ResumeCallsAfterSignal(true);
  ::close(in);
  if (::close(out) != 0 && error == 0) error = errno;
  return {error, std::generic_category()};
}

// Whether target names the file the project was read from: the same device
// and inode, or the same path once links, "." and ".." are resolved.
bool IsTheProject(const std::string& target, const std::string& project, const struct stat& read) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && read.st_ino != 0 && st.st_dev == read.st_dev && st.st_ino == read.st_ino)
    return true;
  std::error_code a, b;
  const fs::path t = fs::weakly_canonical(fs::absolute(target), a), p = fs::weakly_canonical(fs::absolute(project), b);
  return !a && !b && t == p;
}

// What the load left out of the sequence in slot index and of what it is
// built from (the pulses its entries name, the data sources of their bits),
// each logged as a failure; how many.
int LogBuildLosses(int index) {
  std::vector<int> pulses, sources;
  for (const SequenceEntry& entry : SequenceTable[index].entries) {
    const int p = entry.IsPulse() ? FindPulseById(static_cast<uint32_t>(entry.pulseId)) : -1;
    if (p < 0 || std::find(pulses.begin(), pulses.end(), p) != pulses.end()) continue;
    pulses.push_back(p);
    for (const ModulationDataRow& row : PulseTable[p].dataRows)
      if (row.kind == DSRC_USER && row.source >= 1 && row.source <= DataSourceCount) sources.push_back(row.source - 1);
  }
  int losses = 0;
  const auto say = [&losses](const std::vector<std::pair<int, std::string>>& lost, const std::vector<int>& slots) {
    for (const auto& [slot, what] : lost) {
      if (std::find(slots.begin(), slots.end(), slot) == slots.end()) continue;
      Log_Message(2, "*** ", what.c_str());
      ++losses;
    }
  };
  say(LastProjectLoadReport.sequenceLosses, {index});
  say(LastProjectLoadReport.pulseLosses, pulses);
  say(LastProjectLoadReport.dataSourceLosses, sources);
  return losses;
}

// Ends a failed run; the fallback names the failure when no line did.
int Fail(const char* fallback) {
  if (!g_failureShown) ShowFailure(fallback);
  std::fflush(stdout);
  return 1;
}

}  // namespace

static int Run(int argc, char** argv) {
  const char* project = nullptr;
  const char* sequence = nullptr;
  const char* out = nullptr;
  if (cz::AnswerHelpOrVersion(argc, argv, "cadenza-genwave", kUsage)) return 0;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const char** value = std::strcmp(arg, "--project") == 0    ? &project
                         : std::strcmp(arg, "--sequence") == 0 ? &sequence
                         : std::strcmp(arg, "--out") == 0      ? &out
                                                               : nullptr;
    if (value == nullptr) return UsageError(std::string("unknown option '") + arg + "'");
    if (i + 1 >= argc) return UsageError(std::string("option '") + arg + "' needs a value");
    // A file is never named by what looks like an option ("./-x.wv" is a file).
    if (value != &sequence && cz::LooksLikeOption(argv[i + 1]))
      return UsageError(std::string("option '") + arg + "' needs a file name, not '" + argv[i + 1] + "'");
    *value = argv[++i];
  }
  if (project == nullptr) return UsageError("missing option '--project'");
  if (sequence == nullptr) return UsageError("missing option '--sequence'");

  Log_SetLogSink(LogToStdout);
  Log_SetStatusSink(StatusToStdout);
  // A seed given that is no whole number would leave the run unrepeatable
  // without a word (the time seeds it): refused. An empty one is none.
  if (const char* seedText = std::getenv(kRandomSeedVariable); seedText != nullptr && seedText[0] != '\0') {
    uint64_t seed = 0;
    if (!RandomSeedFromEnvironment(&seed)) {
      ShowFailure(std::string("cadenza-genwave: ") + kRandomSeedVariable + " '" + seedText +
                  "' is no whole number; nothing is built.");
      return 1;
    }
  }
  char initError[kWaveLibErrorTextBytes + 64] = {0};
  if (!WaveLib_Init(initError, kWaveLibVersion)) return Fail(initError);
  // As the program's start-up: the uniform generator, then the bit
  // generators from it, before anything else draws from it.
  RandomSeedUniformAtStartup();
  SetUpPrbsGenerators();

  RunTempDir temp;
  const std::string tmp = std::getenv("TMPDIR") != nullptr && std::getenv("TMPDIR")[0] != '\0' ? std::getenv("TMPDIR") : "/tmp";
  RemoveTempsOfDeadRuns(std::string());
  // What the run writes there: its temporary files and lock and the
  // project's copy (read without a backup copy beside it).
  const std::string copyName = fs::path(project).filename().string();
  std::vector<std::string> names = RunFolderNames();
  names.push_back(copyName);
  // A folder on a share that does not answer would hold the tool for good.
  if (!cz::PathAnswers(tmp, cz::kPlaceLookMs)) {
    Log_Message(3, "*** Cannot create a temporary folder in '", tmp.c_str(), "': it does not answer.");
    return Fail("*** Cannot create a temporary folder.");
  }
  std::string reason;
  temp.path = cz::MakeRunFolder(tmp, kRunFolderPrefix, names, &reason);
  if (temp.path.empty()) {
    Log_Message(5, "*** Cannot create a temporary folder in '", tmp.c_str(), "': ", reason.c_str(), ".");
    return Fail("*** Cannot create a temporary folder.");
  }
  // The lock tells a later run that this folder is in use.
  if (LockTempFolder(temp.path.c_str()) != 1) return Fail("*** Cannot lock the temporary folder.");
  if (!g_Settings.TempDir.AssignExact(temp.path)) {
    Log_Message(1, "*** Temporary folder path too long.");
    return Fail("*** Temporary folder path too long.");
  }
  LoadPlugins();  // the program's own plug-in folder, as the program finds it

  // The reader leaves a ".bak" copy beside the file it loads; loading a copy
  // in the run's folder keeps the user's project folder untouched.
  const std::string copy = temp.path + "/" + copyName;
  if (!cz::PathAnswers(project, cz::kPlaceLookMs)) {
    Log_Message(3, "*** Cannot load project '", project, "': its folder does not answer.");
    return Fail("*** Cannot load project.");
  }
  struct stat projectFile {};
  if (const std::error_code copyError = CopyProjectBytes(project, copy, &projectFile)) {
    if (g_signal != 0) return Fail("*** User break.");
    // The system's reason: a failed read or copy (the open has said why
    // it could not open the file).
    if (copyError.value() != ENODATA)
      Log_Message(5, "*** Cannot load project '", project, "': ", copyError.message().c_str(), ".");
    return Fail("*** Cannot load project.");
  }
  g_copyPath = copy;
  g_userPath = project;
  SetProjectLoadBackups(0);
  g_loading = true;
  const int loaded = LoadProject(PulseTable, SequenceTable, copy.c_str(), 0);
  g_loading = false;
  ShowLoadLines(loaded != 0);
  if (!loaded) {
    Log_Message(3, "*** Cannot load project '", project, "'.");
    return Fail("*** Cannot load project.");
  }
  const int index = FindSequence(sequence);
  if (index < 0) return Fail("*** Sequence not found.");
  const SequenceRecord& chosen = SequenceTable[index];
  // Built without what the load left out, it would be another waveform.
  if (LogBuildLosses(index) > 0) {
    Log_Message(3, "*** Sequence '", chosen.name.c_str(), "' is not built: the project file holds more of it, its "
                "pulses or their data sources than was loaded.");
    return Fail("*** Sequence not built.");
  }
  if (chosen.ReportOn()) {
    const std::string asked = chosen.reportPlugin.empty()
                                  ? "the text report '" + std::string(chosen.reportFile.c_str()) + "'"
                                  : "a report through the plug-in '" + std::string(chosen.reportPlugin.c_str()) + "'";
    Log_Message(5, "No report for sequence '", chosen.name.c_str(), "': it asks for ", asked.c_str(),
                ", and cadenza-genwave writes none.");
  }
  // A relative file is taken from the home path: one that cannot be made
  // or found fails the run, rather than the file landing in the working
  // folder.
  const char* given = out != nullptr ? out : chosen.waveFile.c_str();
  if (given[0] != '\0' && !IsRootedPath(given)) {
    char home[cz::kHomePathSize];
    if (!GetHomePath(home, sizeof home)) {
      Log_Message(3, "*** '", given, "' is taken from the home path, which cannot be used: nothing is written.");
      return Fail("*** No home path.");
    }
  }
  if (out != nullptr) {
    // A relative name is taken from the home path, as the program takes
    // the sequence's own file name.
    const std::string target = ResolvedLocalPath(out);
    if (target.empty() || !SequenceTable[index].waveFile.AssignExact(target)) {
      Log_Message(3, "*** Output path '", out, "' cannot be used.");
      return Fail("*** Output path cannot be used.");
    }
  }
  // Written in its folder at the end: one on a share that does not answer
  // fails the run before the build. The name stands resolved, so that the
  // build takes the home path looked at above.
  const std::string target = ResolvedLocalPath(SequenceTable[index].waveFile.c_str());
  if (!target.empty()) SequenceTable[index].waveFile.AssignExact(target);
  if (!target.empty() && !cz::PathAnswers(target, cz::kPlaceLookMs)) {
    Log_Message(3, "*** Cannot write '", target.c_str(), "': its folder does not answer.");
    return Fail("*** Output path cannot be used.");
  }
  // The project is read, never written, whichever name leads to it.
  if (!target.empty() && IsTheProject(target, project, projectFile)) {
    Log_Message(5, "*** Cannot write '", target.c_str(), "': it is the project file '", project,
                "', which is read, never written.");
    return Fail("*** Output path cannot be used.");
  }
  // A file the project names that is no waveform file (a file of the user's
  // that a project from someone else names) is not replaced; a file the
  // user names with --out is his choice.
  if (out == nullptr && !target.empty() &&
      !ConfirmProjectTarget(target, cz::FileKind::kWaveform,
                            std::string("the waveform file of sequence '") + chosen.name.c_str() + "'", false)) {
    ShowFailure("*** Name the waveform file with --out to write it there or elsewhere.");
    return Fail("*** Output path cannot be used.");
  }

  if (!CreateTempFiles(temp.path.c_str()) || !TestTempBuffers(kSelfTestSlot)) {
    Log_Message(1, "*** Failed to open temporary files.");
    return Fail("*** Failed to open temporary files.");
  }

  BuildWaveform_SetTransferLimit(VisaDev_MaxTransferBytes());
  const int ok = BuildWaveform(index, 0, 1, -1, 0, 0.0);
  const int flushed = FinishFileFlushes(kFlushWaitMs);
  ShutdownPlugins();
  if (!ok) return Fail("*** Waveform build failed.");
  if (!flushed) return Fail("*** Waveform file not written to the disk.");
  if (!g_heldStatus.empty()) std::printf("Status: %s\n", g_heldStatus.c_str());
  std::fflush(stdout);
  return 0;
}

int main(int argc, char** argv) {
  WatchTerminationSignals();
  const int status = Run(argc, argv);
  if (g_signal != 0 && status == 0) {
    // The signal came once the new file had taken the old one's place (the
    // build's last look at it is right before that): the run is done, and
    // says so rather than ending as stopped with the new file in place.
    std::printf("The waveform file was in place when the signal (%d) came; the run is done.\n",
                static_cast<int>(g_signal));
    std::fflush(stdout);
    return 0;
  }
  if (g_signal != 0) {
    // The run's folder is gone: the signal ends the tool as it would have.
    std::fflush(stdout);
    cz::ThisRunRecord().Finish();  // the exit's own clean-up does not run
    std::signal(g_signal, SIG_DFL);
    std::raise(g_signal);
  }
  return status;
}
