// Temporary sample files of the run and the buffer self test.
#include "engine/TempFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "fileio/FileIOBufferedIO.h"
#include "model/Log.h"
#include "model/Settings.h"
#include "engine/EngineHost.h"
#include "platform/core/Random.h"
#include "platform/core/CLocale.h"
#include "platform/core/FileReplace.h"
#include "platform/core/LookAside.h"
#include "platform/core/Paths.h"
#include "platform/core/PrivateFile.h"
#include "platform/core/ProgramInfo.h"

// The two file handles and the buffer self test belong to the waveform
// builder, which writes and reads these files.
cz::Text<256> ActiveTempDir;

namespace {

constexpr const char* kTempFileNames[] = {"WV-DATA.TMP", "WV-DATA2.TMP", "MKR-DATA.TMP", "MKR-DATA2.TMP"};
// The multi-segment build's scratch file of a blank segment.
constexpr const char* kBlankScratchName = "tmp_seg_blank.wv";

std::string TempPath(const char* dir, const char* name) { return cz::HostPath(cz::JoinPath(dir, name)); }

// The lock on the temporary directory of this run: the open lock file and
// the directory it was taken in.
int g_lockFd = -1;
std::string g_lockedDir;

// The user's own folder inside a chosen temporary folder that others can
// write to, and that chosen folder (host paths; both empty when none).
std::string g_privateFolder;
std::string g_privateChosen;
// TempDirInUse's text while it names the private folder; a fixed array, so
// that a name handed out earlier stays readable.
char g_inUse[PATH_MAX];

// The folder the temporary files of the chosen temporary folder tempDir go
// into (a host path). A folder this user alone can write to is used as it
// is. In one that others can write to (/tmp, a group's folder) another
// user could hold any fixed name, and every name of ours, the folder lock
// among them, would be refused there: the files go into a folder of the
// user's own inside it, "cadenza-<user ID>" (or a "cadenza-<user ID>-XXXXXX"
// when someone else holds that name), kept for the run. "" with *reason
// when no such folder can be made.
std::string FilesFolderFor(const char* tempDir, std::string* reason) {
  const std::string chosen = cz::HostPath(tempDir);
  if (!cz::OthersMayWriteIn(chosen)) return chosen;
  if (chosen == g_privateChosen && cz::IsPrivateFolder(g_privateFolder)) return g_privateFolder;
  const std::string name = cz::FormatC("cadenza-%u", static_cast<unsigned>(geteuid()));
  const std::string folder = cz::PrivateFolderIn(chosen, name, reason);
  if (folder.empty()) return folder;
  g_privateFolder = folder;
  g_privateChosen = chosen;
  return folder;
}

// The folder lock's name: the user's own in a folder others share.
std::string LockName() { return TempFolderLockName(); }

// A folder reached under two names is one key.
std::string FolderKey(const std::string& hostFolder) {
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::weakly_canonical(hostFolder, ec);
  return ec ? hostFolder : real.string();
}

// A temporary folder inside the installed program's folders is not used
// (nor made); logged.
bool InInstallFolders(const std::filesystem::path& dir) {
  if (!cz::InsideInstallFolders(dir.string())) return false;
  Log_Message(5, "*** Temporary folder '", dir.c_str(), "': ", cz::kInstallFolderReason, ".");
  return true;
}

// Makes the folders missing on the way to dir, from the outermost one in
// (each with the mode create_directories gives), noting each made in
// *made; false with *why when one cannot be made or a file stands in the
// way.
bool MakeMissingFolders(const std::filesystem::path& dir, std::vector<std::string>* made, std::string* why) {
  std::vector<std::string> missing;
  for (std::filesystem::path at = dir; !at.empty(); at = at.parent_path()) {
    struct stat st {};
    if (::stat(at.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) break;
      *why = "'" + at.string() + "' is a file, not a folder";
      return false;
    }
    // ENOTDIR: a file stands further out on the way, which the look there names.
    if (errno != ENOENT && errno != ENOTDIR) {
      *why = std::strerror(errno);
      return false;
    }
    // A link to nothing: no folder can be made in its place.
    struct stat link {};
    if (::lstat(at.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      *why = "'" + at.string() + "' is a link to a folder that is not there";
      return false;
    }
    missing.push_back(at.string());
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0777) == 0) {
      made->push_back(*it);
    } else if (errno != EEXIST) {
      *why = "cannot make '" + *it + "': " + std::strerror(errno);
      return false;
    }
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *why = "'" + dir.string() + "' is a file, not a folder";
    return false;
  }
  return true;
}

// CheckTempFolder's look; the folders it made are in *made.
bool LookAtTempFolder(const char* tempDir, std::vector<std::string>* made, std::string* why) {
  if (tempDir == nullptr || tempDir[0] == '\0') {
    *why = "no folder is given";
    return false;
  }
  // The folder as the start-up names it; a trailing '/' names no other one.
  std::filesystem::path dir = std::filesystem::path(cz::HostPath(tempDir)).lexically_normal();
  if (dir.has_relative_path() && !dir.has_filename()) dir = dir.parent_path();
  if (cz::InsideInstallFolders(dir.string())) {
    *why = cz::kInstallFolderReason;
    return false;
  }
  if (!cz::PathAnswers(dir.string(), cz::kPlaceLookMs)) {
    *why = "it does not answer";
    return false;
  }
  if (!MakeMissingFolders(dir, made, why)) return false;
  // A file is made there as the start-up makes its lock, and dropped. In a
  // folder that others may write to, the start-up makes its files in a
  // folder of the user's own inside it, whatever another user put under the
  // lock's name: a file under a name of this look's own tells that it can.
  const std::string name = cz::OthersMayWriteIn(dir.string())
                               ? cz::FormatC("cadenza-%u-look-%d", static_cast<unsigned>(geteuid()), getpid())
                               : TempFolderLockName();
  cz::ReplacingFile probe;
  if (!probe.Begin((dir / name).string())) {
    *why = probe.Reason();
    return false;
  }
  probe.Abandon();
  return true;
}

}  // namespace

int CheckTempFolder(const char* tempDir, std::string* reason) {
  std::vector<std::string> made;
  std::string why;
  const bool usable = LookAtTempFolder(tempDir, &made, &why);
  // Only the folders this look made go, innermost first, each only while
  // empty.
  for (auto it = made.rbegin(); it != made.rend(); ++it) ::rmdir(it->c_str());
  if (!usable && reason != nullptr) *reason = why;
  return usable ? 1 : 0;
}

int LockTempFolder(const char* tempDir) {
  if (tempDir == nullptr || tempDir[0] == '\0') return -1;
  std::error_code ec;
  const std::filesystem::path dir(cz::HostPath(tempDir));
  if (InInstallFolders(dir)) return -1;
  // A folder on a share that does not answer would hold the program here
  // for good; it is not used, as one that cannot be locked.
  if (!cz::PathAnswers(dir.string(), cz::kPlaceLookMs)) {
    if (cz::LooksStopped())
      Log_Message(3, "** Temporary folder '", dir.c_str(), "' not looked at: the program ends.");
    else
      Log_Message(3, "*** Cannot lock the temporary folder '", dir.c_str(), "': it does not answer.");
    return -1;
  }
  std::filesystem::create_directories(dir, ec);
  std::string reason;
  const std::string folder = FilesFolderFor(tempDir, &reason);
  if (folder.empty()) {
    Log_Message(5, "*** Cannot lock the temporary folder '", dir.c_str(), "': ", reason.c_str(), ".");
    return -1;
  }
  // One folder reached under two names is locked once.
  const std::string key = FolderKey(folder);
  if (g_lockFd >= 0 && key == g_lockedDir) return 1;
  // The lock is the user's own: its name holds the user ID, it is never
  // reached through a link, and a file of another user under the name is
  // not taken (the folder then cannot be used).
  const std::string lockName = LockName();
  const std::string lockPath = (std::filesystem::path(key) / lockName).string();
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    Log_Message(5, "*** Cannot lock the temporary folder '", dir.c_str(), "': ", std::strerror(errno), ".");
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    ::close(fd);
    Log_Message(5, "*** Cannot lock the temporary folder '", tempDir, "': '", lockName.c_str(),
                "' belongs to another user.");
    return -1;
  }
  // flock: held by the open file, released when the program ends however it
  // ends; a lock left by a crashed run is no lock.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) {
      Log_Message(3, "*** The temporary folder '", dir.c_str(), "' is in use by another program.");
      return 0;
    }
    Log_Message(5, "*** Cannot lock the temporary folder '", dir.c_str(), "': ", std::strerror(error), ".");
    return -1;
  }
  if (g_lockFd >= 0) ::close(g_lockFd);
  g_lockFd = fd;
  g_lockedDir = key;
  return 1;
}
const char* TempDirInUse() {
  const char* chosen = !ActiveTempDir.empty() ? ActiveTempDir.c_str() : g_Settings.TempDir.c_str();
  // Without a folder of the user's own the files go into the chosen one,
  // where they are still made without following a link (and refused where
  // another user's entry stands).
  const std::string folder = FilesFolderFor(chosen, nullptr);
  if (folder.empty() || folder == cz::HostPath(chosen) || folder.size() >= sizeof g_inUse) return chosen;
  std::memcpy(g_inUse, folder.c_str(), folder.size() + 1);
  return g_inUse;
}

int CreateTempFiles(const char* tempDir) {
  ActiveTempDir.Clear();
  if (tempDir == nullptr || tempDir[0] == '\0') return 0;
  std::error_code ec;
  const std::filesystem::path dir(cz::HostPath(tempDir));
  if (InInstallFolders(dir)) return 0;
  std::filesystem::create_directories(dir, ec);
  const std::error_code made = ec;  // the reason of the making, not of the look after it
  if (!std::filesystem::is_directory(dir, ec)) {
    const std::string why = made ? made.message() : ec ? ec.message() : std::string("not a folder");
    Log_Message(5, "*** Cannot create directory '", dir.c_str(), "': ", why.c_str(), ".");
    return 0;
  }
  std::string reason;
  const std::string folder = FilesFolderFor(tempDir, &reason);
  if (folder.empty()) {
    Log_Message(5, "*** Temporary folder '", dir.c_str(), "': ", reason.c_str(), ".");
    return 0;
  }
  ActiveTempDir = tempDir;
  Log_Message(3, "Creating temporary files in '", folder.c_str(), "'...");
  return ResetTempSampleFiles(TEMP_FILES_EMPTY, folder.c_str());
}

void CloseTempFiles() { ResetTempSampleFiles(TEMP_FILES_CLOSE); }

void DeleteTempFiles() {
  // Without a directory of this run there is nothing of ours to delete.
  if (ActiveTempDir.empty()) return;
  const std::string chosen = cz::HostPath(ActiveTempDir.c_str());
  const bool ownFolder = chosen == g_privateChosen && !g_privateFolder.empty();
  const std::string folder = ownFolder ? g_privateFolder : chosen;
  // Only entries of this user: a file another user put under one of the
  // names in a shared folder stays his.
  for (const char* name : kTempFileNames) cz::RemoveOwnFile(TempPath(folder.c_str(), name));
  // The blank's scratch file of a run that ended inside a multi-segment
  // build (a crash, a kill) goes too: it may hold gigabytes.
  cz::RemoveOwnFile(TempPath(folder.c_str(), kBlankScratchName));
  if (!ownFolder) return;
  // The user's own folder goes too when nothing else is left in it, with
  // the lock, which this run gives up here.
  if (g_lockFd >= 0 && g_lockedDir == FolderKey(folder)) {
    UnlockTempFolder();
    cz::RemoveOwnFile(TempPath(folder.c_str(), LockName().c_str()));
  }
  ::rmdir(folder.c_str());
  g_privateFolder.clear();
  g_privateChosen.clear();
}

void UnlockTempFolder() {
  if (g_lockFd >= 0) ::close(g_lockFd);
  g_lockFd = -1;
  g_lockedDir.clear();
}

std::string TempFolderLockName() { return cz::FormatC("CADENZA-%u.LCK", static_cast<unsigned>(geteuid())); }

void RemoveTempsOfDeadRuns(const std::string& /*projectPath*/) {
  // Done in a few milliseconds, unless a share the leftovers are on does not
  // answer: the start then goes on without them.
  constexpr int kWaitMs = 2000;
  const cz::DeadRunSweep sweep = cz::SweepDeadRunsAside(kWaitMs);
  for (const cz::KeptFolder& kept : sweep.kept) LogKeptFolder(kept);
  if (!sweep.answered)
    Log_Message(1, "** Leftovers of earlier runs lie on a folder that does not answer: they are removed once it "
                   "answers, or at a later start.");
}

std::vector<std::string> RunFolderNames() {
  std::vector<std::string> names(std::begin(kTempFileNames), std::end(kTempFileNames));
  names.push_back(kBlankScratchName);
  names.push_back(LockName());
  return names;
}

void LogKeptFolder(const cz::KeptFolder& kept) {
  Log_Message(5, "** Temporary folder '", kept.path.c_str(), "' is left in place: it holds ",
              cz::KeptEntriesText(kept).c_str(), ", which the program did not make.");
}

void LogFlushFailures(const std::vector<cz::FlushFailure>& failures) {
  for (const cz::FlushFailure& f : failures)
    Log_Message(5, "*** Cannot flush '", f.target.c_str(), "' to the disk: ", f.reason.c_str(), ".");
}

int FinishFileFlushes(int timeoutMs) {
  const std::vector<cz::FlushFailure> failures = cz::FinishPendingFlushes(timeoutMs);
  LogFlushFailures(failures);
  return failures.empty() ? 1 : 0;
}
