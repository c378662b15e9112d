// The record each run of the program keeps of the temporary entries it
// makes where others could meet them (a replacing file's temporary name, a
// run folder), so that a later run can tell what a run that ended without
// cleaning up (a kill, a crash, a power cut) left behind from anything else
// that merely has a name like it.
//
// A run is named by its mark: the machine's boot ID, its process ID and the
// time its process started (clock ticks since the boot), so that a process
// ID given again to another program is never taken for the run; both as
// /proc shows them, so that a run in a process-ID space of its own is read
// the same way by a later run outside it. Its record
// is a file in the user's private state folder ($XDG_STATE_HOME/cadenza/runs,
// else ~/.local/state/cadenza/runs; folders of the user's own, mode 0700,
// never reached through a link, made only inside folders of the user's own
// or shared sticky ones such as /tmp, never in another user's home) that the
// run holds an advisory lock on for its whole life. The record starts with
// the mark and holds one line for each entry made (its absolute path,
// device, inode and birth time; a run folder with the names its run writes
// there) and one for each entry done with (renamed into place or removed).
// It goes at the end of a run that left nothing behind.
//
// A line is written as soon as its entry exists (a file made without a
// name: before it gets one; a run folder: before it is made, and flushed
// to the disk then, so that neither a kill nor a power cut leaves a run
// folder, which may hold gigabytes, that no record names). Nothing else is
// flushed. A run killed between a named file's making and its line, or a
// line lost to a power cut or a full disk, leaves an entry that no record
// names, and such an entry stays where it is. A line the disk cut short is
// taken back, so that the record holds whole lines only, and a record the
// disk had no room for is made at the next note. A record named after its
// run ("<boot ID>-<pid>-<start>.run") is known by its name also when its
// mark line is missing (a kill before it was written, a power cut).
#pragma once

#include <sys/types.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace cz {

struct RunMark {
  std::string boot;              // the boot ID; "" where the system gives none
  long pid = 0;
  unsigned long long start = 0;  // clock ticks from the boot; 0 when unknown
  bool operator==(const RunMark&) const = default;
};

// This process's mark (taken anew in a child after a fork).
RunMark ThisRunMark();
// The mark of the process that has the ID pid now; false when there is none.
bool MarkOfProcess(long pid, RunMark* mark);
// False only when the run of mark is shown to be over: it ran before this
// machine's last start (another boot ID), or no process has its ID, or the
// process that has it started at another time (as /proc shows them; true
// for every run of this boot where /proc cannot be read).
bool RunMayBeAlive(const RunMark& mark);
// The mark a record's file name holds; false for a name of another form.
bool MarkOfRecordName(const std::string& name, RunMark* mark);
// Whether a file last changed changedNs after the epoch dates from before
// this machine's last start (false when that is not known).
bool BeforeThisBoot(long long changedNs);

// path as an absolute path (a relative one taken from the working folder),
// as records name their entries; "" for "" or when the working folder is
// not known (errno then tells why).
std::string AbsolutePath(const std::string& path);

// The folder the records are kept in (a host path); with make, made when
// missing. "" when there is none that is the user's own, or when it does
// not answer within a few seconds (a share whose server is gone: looked at
// aside, and not waited for again by this process); *answers then false.
std::string RunRecordFolder(bool make, bool* answers = nullptr);

// One entry of a record.
struct RunEntry {
  enum Kind { kFile, kFolder };
  Kind kind = kFile;
  std::string path;                // absolute host path (a relative one in a record is no entry)
  dev_t device = 0;
  ino_t inode = 0;
  long long born = 0;              // birth time in ns; 0 when the system gives none
  std::vector<std::string> names;  // a run folder: the names its run writes there
  // A run folder noted before it was made: it has no device and inode yet
  // (0), and born holds the time of the note.
  bool ToBeMade() const { return kind == kFolder && inode == 0; }
};

// Reads a record's text: its mark and the entries it still names. False
// when its first line is no mark line (*entries then holds what its lines
// name, *mark is left).
bool ParseRunRecord(const std::string& text, RunMark* mark, std::vector<RunEntry>* entries);

// The record of one run. This process's own is ThisRunRecord(); the notes
// are safe from any thread.
class RunRecord {
 public:
  // Nothing is written before the first note. folder "": no record is kept
  // (the notes are dropped).
  RunRecord(RunMark mark, std::string folder);
  // Closes the record (its lock goes with it); the file stays.
  ~RunRecord();
  RunRecord(const RunRecord&) = delete;
  RunRecord& operator=(const RunRecord&) = delete;

  // The file open at fd is about to get the name path (a relative one is
  // noted as taken from the working folder now). A path noted again for
  // another file names both until it is gone.
  // True when the record holds the line (false: no record could be made,
  // or the disk had no room for the line).
  bool NoteFile(int fd, const std::string& path);
  // The folder path is about to be made (nothing has that name yet); its
  // run writes the given names in it. True when the line is in the record
  // and on the disk.
  bool NoteFolderToBe(const std::string& path, const std::vector<std::string>& names);
  // The folder path has been made; its run writes the given names in it.
  void NoteFolder(const std::string& path, const std::vector<std::string>& names);
  // The entry path noted before is renamed into place or removed.
  void NoteGone(const std::string& path);
  // Closes the record, removing its file when no entry it names is left.
  void Finish();
  // The record's file (a host path); "" before the first note.
  std::string Path();
  // Whether the record names path (absolute) as a run folder of this run
  // that is not gone.
  bool NamesFolder(const std::string& path);

 private:
  friend RunRecord& ThisRunRecord();
// Whether this process's record, if it has made one, names hostPath as a
// run folder of its own (ThisRunRecord's NamesFolder without making the
// record).
bool ThisRunMadeFolder(const std::string& hostPath);
  bool Open();  // with mutex_ held
  bool Append(const std::string& line);  // true when the line is in the record whole
  std::mutex mutex_;
  RunMark mark_;
  std::string folder_, path_;
  int fd_ = -1;
  bool finished_ = false;  // notes are dropped from now on
  bool nameFlushed_ = false;  // the record's name is on the disk
  off_t headerBytes_ = 0;
  std::map<std::string, RunEntry> open_;  // entries noted and not gone, by path
};

// This process's record (made at the first call; a new one in a child
// after a fork). It is finished at a normal exit.
RunRecord& ThisRunRecord();
// Whether this process's record, if it has made one, names hostPath as a
// run folder of its own (ThisRunRecord's NamesFolder without making the
// record).
bool ThisRunMadeFolder(const std::string& hostPath);

}  // namespace cz
