// The two temporary sample files of a run, "WV-DATA.TMP" (I/Q: "IQF" tag,
// then float32 I, float32 Q per sample) and "MKR-DATA.TMP" (one marker byte
// per sample), in the temporary directory. They are made at start-up, stay
// open for the whole run and are deleted at exit together with the two
// files of the resampling pass, "WV-DATA2.TMP" and "MKR-DATA2.TMP".
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/BoundedText.h"
#include "platform/core/DeadTemps.h"
#include "platform/core/FileReplace.h"

// TempIqFile, TempMarkerFile and TestTempBuffers (the start-up self test
// of the buffered file unit) are the waveform builder's.
#include "engine/Tessera_GenerateWave.h"

// The temporary directory in use for this run: a copy of TempDir taken when
// the directory was made; empty when that failed.
extern cz::Text<256> ActiveTempDir;

// The directory the builders keep their temporary files in during this run:
// that of ActiveTempDir, or of TempDir when no directory was made at
// start-up. A TempDir accepted in Preferences later is the next run's.
// A directory this user alone can write to holds the files itself; in one
// that others can write to (sticky or not, as /tmp) they are kept in a
// folder of the user's own inside it, "cadenza-<user ID>" (mode 0700, never
// reached through a link; "cadenza-<user ID>-XXXXXX" when that name is
// someone else's or open to others), so that nothing another user leaves
// there stops this user's program. The text stays valid for the run.
const char* TempDirInUse();

// Makes the directory (with missing parents) and, when it exists, takes it
// as ActiveTempDir and creates both files anew for reading and writing as
// the user's private files (no link followed, no existing file reused) in
// the folder TempDirInUse names. 1 when both files are open, 0 otherwise
// (logged).
int CreateTempFiles(const char* tempDir);
// Whether tempDir can be the temporary folder of a later start, looked at
// as the start-up will use it: not one of the installed program's folders,
// on a file system that answers (looked at aside, at most kPlaceLookMs), a
// folder that exists or can be made (with its missing parents), in which a
// file can be made (the folder lock's name tried as a file without a name,
// or a temporary name the run's record notes, removed again). Folders made
// for the look are removed again: the disk stays as it was. 1 when it can;
// 0 otherwise, with *reason (may be null) saying why: "it does not answer",
// "'<path>' is a file, not a folder", "'<path>' is a link to a folder that is
// not there", or the system's text of the call that failed.
int CheckTempFolder(const char* tempDir, std::string* reason);
// Closes both files, each only if open.
void CloseTempFiles();
// Deletes the four temporary files of ActiveTempDir and the blank's scratch
// file that a run ended inside a multi-segment build left, each only when it
// is this user's; nothing when no directory was made. A missing file is no
// error. A folder of the user's own in a shared directory goes as well when
// it is empty then, with the folder lock, which is given up.
void DeleteTempFiles();

// Takes an advisory lock on "CADENZA-<user ID>.LCK" in the folder of the
// temporary files (the directory made when missing) and holds it for the
// rest of the run, so that two programs of one user never share the
// temporary files; programs of other users in the same directory keep their
// files and locks in folders of their own. 1 when this run holds it (also
// again), 0 when another program of the user holds it, -1 when the
// directory, the user's folder or the lock file cannot be made, or the name
// belongs to another user (logged; the folder is not used). Locking another
// directory releases the earlier one.
int LockTempFolder(const char* tempDir);

// Gives up the lock LockTempFolder holds, leaving its file: a folder is
// emptied only after its lock file is closed, since a file removed while
// open stays behind on a share (NFS, FUSE) under a hidden name.
void UnlockTempFolder();

// The name of the lock file LockTempFolder takes in a folder.
std::string TempFolderLockName();

// Removes what runs of the program that are over left behind, wherever
// their records say they made it (platform/core/DeadTemps.h): the temporary
// names of replaced files, the run folders of cadenza-genwave. Nothing that
// no record names is touched, whatever its name; a run folder that holds
// anything else stays, and the log names it and what it holds. The project
// path is no longer needed (the records name every folder) and is ignored.
void RemoveTempsOfDeadRuns(const std::string& projectPath);

// The names a run writes into a run folder of its own that serves as its
// temporary folder: the folder lock, the temporary sample files and the
// blank's scratch file.
std::vector<std::string> RunFolderNames();

// Logs that the folder kept stays and what it holds.
void LogKeptFolder(const cz::KeptFolder& kept);

// Logs each flush of a waveform file that failed after its rename ("***
// Cannot flush '<file>' to the disk: <reason>.").
void LogFlushFailures(const std::vector<cz::FlushFailure>& failures);
// Waits at most timeoutMs for the waveform files whose flush to the disk is
// still running and logs each that failed (or is still running); 1 when
// every one is on the disk, else 0.
int FinishFileFlushes(int timeoutMs);
