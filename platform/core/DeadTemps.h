// What runs of this program left behind when they ended without cleaning
// up (a kill, a crash, a power cut), and the run folders of a run.
//
// Only what a run's record names is ever removed (platform/core/RunRecord.h):
// an entry goes only when the record of a run that is over lists it and it
// is still the entry listed. A file or folder that merely has a name like
// ours, whatever the name, stays. In detail, an entry goes only when:
//  - the record's lock is free and its mark shows the run is over (another
//    boot, or its process ID gone or now another process's);
//  - a replacing file's temporary name: it is still the file noted (device,
//    inode, birth time), this user's, reached without a link, has no other
//    name, and nobody holds the lock its run held on it;
//  - a run folder: it is still the folder noted (one noted before it was
//    made and not since: the folder of that name, of this user, no mount,
//    not born before the note). It is emptied only of the names its run
//    writes there, each a regular file of this user on the
//    folder's own device (never a folder, a link or anything mounted) that
//    was not born before the folder (a file moved in keeps its birth time),
//    and then removed; nothing is removed below it. A folder that still
//    holds anything else stays and is reported with what it holds.
#pragma once

#include <string>
#include <vector>

namespace cz {

// A run folder that stays because it holds entries its run did not make.
struct KeptFolder {
  std::string path;
  std::vector<std::string> entries;  // what is left in it, by name
};

struct DeadRunSweep {
  int removed = 0;               // entries removed
  std::vector<KeptFolder> kept;  // run folders left in place
  bool finished = true;          // false: one went on alone after the wait
  bool answered = true;          // false: one waits on a share that does not answer (its record stays for later)
};

// Removes what the runs that are over left behind, as their records in the
// user's state folder name it; a record goes when nothing it names is left
// to look at later. A record without its mark line counts when it is older
// than this boot, or when its name shows a run of this boot that is over.
DeadRunSweep RemoveLeftoversOfDeadRuns();

// The same in a process of its own (platform/core/LookAside.h), waiting at most
// waitMs for it: an entry on a share that does not answer holds nobody's
// start. What it reported by then is returned; a clean-up still at work
// goes on alone, and a record it could not finish (its share answers an
// error, or never) stays for a later run, whose clean-up passes over a
// record that a clean-up still waiting holds.
DeadRunSweep SweepDeadRunsAside(int waitMs);

// Makes a run folder "<prefix><pid>-XXXXXX" (mode 0700) in hostFolder (a
// relative one taken from the working folder), noted in this run's record
// with the names the run writes into it before it is made. Its absolute
// host path; "" with *reason set to the system's text when it cannot be
// made.
std::string MakeRunFolder(const std::string& hostFolder, const std::string& prefix,
                          const std::vector<std::string>& names, std::string* reason);

// Empties a run folder of this run of the names noted with it and removes
// it, by the rules above. False, with *kept filled, when it stays.
bool RemoveRunFolder(const std::string& path, KeptFolder* kept);

// "'a', 'b' and 3 more": the names of a kept folder for a log line.
std::string KeptEntriesText(const KeptFolder& kept);

}  // namespace cz
