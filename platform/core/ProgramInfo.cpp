/*
 * Works out where the program's parts lie from the folder of its executable, which comes from
 * /proc/self/exe or from SetProgramFolder, and hands out the version texts fixed at build time. A
 * "Plugins" folder beside that folder marks a build tree. No such folder, plus a plug-in folder at
 * the build-given relative path, marks an install. DefaultPluginFolder, ProgramDataFolder and
 * InsideInstallFolders all rest on that test. InsideInstallFolders turns both the asked path and
 * each install folder into real paths before comparing them, so a link into an install folder is
 * still caught.
 */
#include "platform/core/ProgramInfo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Set by the build for this file: the project's version and release date,
// and the install's plug-in and data folders relative to its bin folder.
#ifndef CADENZA_VERSION_TEXT
#define CADENZA_VERSION_TEXT "0.0.0"
#endif
#ifndef CADENZA_VERSION_MAJOR_MINOR
#define CADENZA_VERSION_MAJOR_MINOR "0.0"
#endif
#ifndef CADENZA_RELEASE_DATE
#define CADENZA_RELEASE_DATE "01.01.1970"
#endif
#ifndef CADENZA_PLUGINS_FROM_BIN
#define CADENZA_PLUGINS_FROM_BIN "../lib/cadenza/plugins"
#endif
#ifndef CADENZA_DATA_FROM_BIN
#define CADENZA_DATA_FROM_BIN "../share/cadenza"
#endif

namespace cz {

namespace {

constexpr const char* kBuildPluginFolder = "Plugins";

std::string g_programFolder;  // set by tests; "" = the executable's own

// stat follows links, so a link to a folder counts as a folder; an empty path never does.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ExecutableFolder() {
  char buf[PATH_MAX];
  // One byte is held back because readlink does not end its text; 0 or -1 (no /proc) gives the
  // empty folder that callers take as unknown.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  const std::string exe(buf, static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  // For /usr/bin/cadenza the result is /usr/bin; an executable at the root, such as /cadenza,
  // gives "/".
  return slash == std::string::npos || slash == 0 ? std::string("/") : exe.substr(0, slash);
}

std::string ParentOf(const std::string& folder) {
  const std::size_t slash = folder.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : folder.substr(0, slash);
}

// The path with every link and "." / ".." of its existing part resolved and
// the part that does not exist yet appended as given.
std::string RealPath(const std::string& path) {
  // Walks up one part at a time: for /a/b/new/x where only /a/b exists, realpath fails twice, tail
  // grows to /new/x, and the result is the real form of /a/b followed by /new/x.
  std::string head = path, tail;
  while (!head.empty()) {
    char buf[PATH_MAX];
    if (::realpath(head.c_str(), buf) != nullptr) return std::string(buf) + tail;
    const std::size_t slash = head.rfind('/');
    if (slash == std::string::npos) break;
    tail = head.substr(slash) + tail;
    head = head.substr(0, slash);
  }
  return path;
}

// folder + "/" + relative with "." and ".." taken lexically (the executable's
// folder is a real one), without a trailing '/'.
std::string Below(const std::string& folder, const char* relative) {
  // For /opt/x/bin and ../lib/cadenza/plugins this gives /opt/x/lib/cadenza/plugins.
  std::string joined = std::filesystem::path(folder + "/" + relative).lexically_normal().string();
  while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
  return joined;
}

std::string InstallPluginFolder() { return Below(ProgramFolder(), CADENZA_PLUGINS_FROM_BIN); }

}  // namespace

const char* ProgramVersion() { return CADENZA_VERSION_TEXT; }
const char* ProgramVersionMajorMinor() { return CADENZA_VERSION_MAJOR_MINOR; }
const char* ProgramReleaseDate() { return CADENZA_RELEASE_DATE; }

std::string ProgramFolder() { return g_programFolder.empty() ? ExecutableFolder() : g_programFolder; }

void SetProgramFolder(std::string_view folder) { g_programFolder = std::string(folder); }

bool ProgramInstalled() {
  const std::string folder = ProgramFolder();
  // The build-tree test comes first, so a build tree never counts as an install even when an
  // install-shaped folder exists beside it.
  return !folder.empty() && !IsFolder(folder + "/" + kBuildPluginFolder) && IsFolder(InstallPluginFolder());
}

std::string DefaultPluginFolder() {
  const std::string folder = ProgramFolder();
  const std::string beside = folder + "/" + kBuildPluginFolder;
  // Order of the search: "Plugins" beside the executable, then the install's folder, then
  // "Plugins" one level up (tools in a subfolder). When none exists the beside path is returned
  // anyway, so the loader reports that missing path.
  if (IsFolder(beside)) return beside;
  if (ProgramInstalled()) return InstallPluginFolder();
  const std::string above = ParentOf(folder) + "/" + kBuildPluginFolder;
  if (IsFolder(above)) return above;
  return beside;
}

std::string ProgramDataFolder() {
  return ProgramInstalled() ? Below(ProgramFolder(), CADENZA_DATA_FROM_BIN) : std::string();
}

int AnswerHelpOrVersion(int argc, char** argv, const char* name, const char* usage) {
  // Only the first help or version argument is answered: with "--version -h" only the version line
  // is printed.
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg == nullptr) continue;
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      std::fputs(usage, stdout);
    } else if (std::strcmp(arg, "--version") == 0) {
      std::printf("%s %s\n", name, ProgramVersion());
    } else {
      continue;
    }
    std::fflush(stdout);
    return 1;
  }
  return 0;
}

// A lone "-" has nothing after its dash and is not taken as an option.
bool LooksLikeOption(const char* value) { return value != nullptr && value[0] == '-' && value[1] != '\0'; }

bool InsideInstallFolders(std::string_view hostPath) {
  if (hostPath.empty() || !ProgramInstalled()) return false;
  std::string path(hostPath);
  // A relative path is taken from the current folder; when that folder cannot be read, the path
  // counts as outside.
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return false;
    path = std::string(cwd) + "/" + path;
  }
  path = RealPath(path);
  // ProgramDataFolder is not empty here because ProgramInstalled held above; a listed folder that
  // does not exist is skipped rather than matched.
  const std::string folders[] = {ProgramFolder(), InstallPluginFolder(), ProgramDataFolder()};
  for (const std::string& f : folders) {
    if (!IsFolder(f)) continue;
    const std::string real = RealPath(f);
    // The separator check keeps /opt/x/binary from matching /opt/x/bin; when a folder resolves to
    // the root, every longer path lies inside it.
    if (path == real || (path.size() > real.size() && path.compare(0, real.size(), real) == 0 &&
                         (real == "/" || path[real.size()] == '/')))
      return true;
  }
  return false;
}

}  // namespace cz
