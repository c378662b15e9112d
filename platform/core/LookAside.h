// Looks at the file system that may never end. A folder on a network share
// or a FUSE mount whose server has stopped answering blocks every call that
// reaches it, with no time limit, and a thread blocked there can neither be
// stopped nor be left behind by its process's exit (the process ends only
// once each of its threads has). Such looks run in a child process of their
// own: it keeps no descriptor of the program's (no lock, no pipe that a
// caller reads to its end), reports through a pipe, and the program waits
// for it a bounded time only.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cz {

// What becomes of a child still at work when the wait ends.
enum class LateLook {
  kLeave,  // it goes on alone (its work is worth finishing later)
  kKill,   // it is killed (its report is wanted by nobody any more)
};

// How a wait for a child ended.
enum class AsideEnd {
  kEnded,    // the child ended in time
  kLate,     // the wait ended first (the child as LateLook says)
  kNoChild,  // no child could be started
  kStopped,  // a termination was asked for (StopLooks): no child was started, or the one at work was given up
  kBroken,   // the child could not set up its descriptors and did no work: as good as no answer
};

// Runs work(fd) in a child process (fd: the pipe its report goes to, as
// descriptor 3; the standard descriptors are on /dev/null, no other one is
// open, SIGPIPE is ignored; a child that cannot set them so ends at once,
// without the work, for it would write into a descriptor of the program's)
// and waits for
// it to end: at most waitMs, and no longer than quietMs after the last
// report it wrote. *report holds what it wrote by the end of the wait (all
// of it when it ended). work must not rely on locks that another thread of
// the program may hold: the child has one thread. It works from the root
// folder, so that a child left waiting keeps no folder of the user's busy
// (a stick that could not be unmounted): work names absolute paths.
AsideEnd RunAside(const std::function<void(int fd)>& work, int waitMs, int quietMs, LateLook late,
                  std::string* report);

// What look() returns, found aside as RunAside finds it and waited for at
// most waitMs (its child killed when late). False, with *result "", when
// the look has not ended by then (a share that does not answer), when its
// child could not set up its descriptors, and once looks are stopped.
// Where no child can be started, look() runs here.
bool LookAsideFor(const std::function<std::string()>& look, int waitMs, std::string* result);

// How long a look at a place the user named (a project, a temporary or an
// output folder) waits before its share is taken for one that does not
// answer: a disk waking up answers well within it.
constexpr int kPlaceLookMs = 3000;

// Whether the file system answers, within waitMs, a look at path as the
// program will use it: its attributes with every link on the way followed,
// then the folder it names, or else the folder that holds it, listed, and
// a file named opened (so that a share root whose own attributes still
// come from a cache while nothing inside it answers is no answer). True
// also where path does not exist or cannot be reached for any other
// reason: false means a share that does not answer, for which every use of
// path would wait without an end (or looks stopped).
bool PathAnswers(const std::string& path, int waitMs);

// A termination was asked for: the look under way ends at once as one not
// answered (its child as its LateLook says), and every later one is taken
// for one not answered without a child, so that an ending program waits on
// no share and leaves at most the one child that was at work. Safe to call
// from a signal handler.
void StopLooks();
bool LooksStopped();
// Looks run again (a new run of the program in the same process).
void ResumeLooks();

// A report's items: fields ended by a NUL byte, an item by an empty field
// (so no field may be empty). An item cut off by the end of the wait is no
// item.
void PutReportItem(int fd, const std::vector<std::string>& fields);
std::vector<std::vector<std::string>> ReportItems(const std::string& report);

// One sub-folder of a folder.
struct SubFolder {
  std::string name;
  bool hasSubFolders = true;  // true also when it could not be looked into in time
};

// The sub-folders of the folder path that may be read (hidden ones left
// out, links to folders in), sorted by name, each with whether it has such
// sub-folders itself; looked at aside, waiting at most waitMs. A sub-folder
// that the wait ended before it could be looked into (a mount that does not
// answer) is given as one with sub-folders; a link that could not be
// followed in time is left out. Nothing when path itself does not answer.
std::vector<SubFolder> ListSubFolders(const std::string& path, int waitMs);

}  // namespace cz
