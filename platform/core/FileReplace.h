// Replacing a file the user keeps.
//
// Every writer that replaces a user's file goes through ReplacingFile:
//  - a target that is a symbolic link (or a chain of them) is followed first,
//    so the link stays a link and the file it names gets the new bytes; in a
//    sticky folder that everyone may write (/tmp), a link of another user
//    than this one or the folder's owner is not followed and the file is
//    refused ("Permission denied"), as the system's protection has it;
//  - the new bytes go to a file of the real target's folder that has no
//    name while it is written (O_TMPFILE) where the file system offers
//    such files; when it is complete it is given a short unique temporary
//    name (".cz<pid>-<n>.tmp", pid and n in hex, always far below the name
//    limit) and renamed over the target at once (a new name cannot replace
//    an existing one). Elsewhere the file has that temporary name from the
//    start. Every temporary name is noted in the run's record
//    (platform/core/RunRecord.h), a file made without a name before it gets one,
//    a named one as soon as it is made, so that a later run removes it if
//    this one ends before the rename, and nothing else (platform/core/DeadTemps.h);
//  - the bytes are flushed to the disk (fdatasync) before the rename and the
//    folder is flushed after it, so that after a power cut the target is the
//    old file or the whole new one, and a save that succeeded stays done;
//    a file derived from others (a waveform, made again from its project)
//    may be flushed after the rename instead, on a short-lived thread, so
//    that the build does not wait for the disk;
//  - the temporary file carries an advisory lock (flock) while it is being
//    made, so that a later run never removes one still being written, also
//    by a program it cannot see (another machine on a shared disk);
//  - an existing target that is read-only is refused and left as it was;
//  - a target inside the installed program's own folders is refused
//    (platform/core/ProgramInfo.h);
//  - a replaced file keeps its permission bits (and, where the process may
//    set them, its owner and group); a file system that keeps none (a FAT
//    stick, through a driver of the kernel or one outside it) is written
//    all the same;
//  - a file larger than the largest one the target's file system takes is
//    refused before its bytes are written (Holds);
//  - in a folder this run made for itself (a run folder its record names,
//    platform/core/RunRecord.h), a link that leads out of the folder is not
//    followed and the file is refused: nothing but the run puts entries
//    there.
// A file added to (OpenForAppend) passes the same check of its links.
// Failures keep the reason the system gave (strerror text, C locale) for the
// caller's log line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace cz {

// The file a host path names once symbolic links are followed, also when the
// last link points at a file that does not exist yet. A relative link target
// is taken from the link's folder. More than 40 links: the path as given. A
// link that is not followed (another user's in a shared folder) ends it.
std::string ResolveLinks(std::string_view hostPath);

// True when hostPath (links followed) is an existing file without any write
// permission bit, or one this process may not write.
bool IsReadOnlyFile(std::string_view hostPath);

// When a replacing file's bytes are flushed to the disk.
enum class FlushTiming {
  BeforeRename,  // flushed, renamed, the folder flushed: the target is old or new
  AfterRename,   // renamed at once; file and folder flushed on a thread of their own
};

// A flush left to its thread that failed: the file and the system's text.
struct FlushFailure {
  std::string target;
  std::string reason;
};

// Waits at most timeoutMs for the flushes that commits with AfterRename left
// running; the failures since the last call, a flush still running at the
// timeout among them ("still being written to the disk"). A failure of a
// file that another has replaced since is left out: that file has a flush
// of its own.
std::vector<FlushFailure> FinishPendingFlushes(int timeoutMs);
// The failures of flushes left to their thread since the last call, at once
// (the flushes still running are not waited for).
std::vector<FlushFailure> TakeFlushFailures();
// Called on the flush's thread right after a failure is kept for
// TakeFlushFailures, so that a program learns of it when it happens. The
// hook only wakes the thread that says it (a window's event loop); nullptr
// removes it.
using FlushFailureHook = void (*)();
void SetFlushFailureHook(FlushFailureHook hook);

// The largest file, in bytes, that the file system of the open file fd
// takes: FAT's 4 GiB - 1 for a FAT disk (the kernel's driver, or one run
// outside the kernel, named in the mount table), else the kernel's own
// limit for that file (the largest offset it lets a file have).
int64_t LargestFileOn(int fd);

// Flushes the bytes of an open file to the disk (fdatasync); 0, or errno.
int FlushFileToDisk(int fd);
// Flushes the folder of hostPath (its entries: a file made, renamed or
// removed there); 0, or errno. A file system that cannot flush a folder
// counts as flushed.
int FlushFolderOf(const std::string& hostPath);

// Permission bits and owner that a file made through ReplacingFile takes
// instead of the target's own: a copy that must stay as private as the
// file it copies (a project's ".bak").
struct FileAccess {
  unsigned mode = 0;  // permission bits (0777)
  unsigned owner = 0, group = 0;
};
// The access of the file open at fd; false when it cannot be looked at.
bool AccessOf(int fd, FileAccess* access);

class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile();  // a file not committed is removed
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Resolves the target and creates the temporary file beside it; false with
  // Reason() set when the target is read-only or the file cannot be made.
  // With like, the new file gets like's permission bits (and its owner and
  // group where the process may set them), whether the target exists or not.
  bool Begin(std::string_view hostPath, const FileAccess* like = nullptr);
  // The temporary file opened for binary writing ("wb"); null before Begin
  // or when the stream cannot be made.
  FILE* Stream();
  // The temporary file's descriptor, for a writer that does without the
  // stream (written at its end; -1 before Begin).
  int Descriptor() const { return fd_; }
  // The real target (links followed).
  const std::string& Target() const { return target_; }
  // Whether a file of `bytes` fits the target's file system (LargestFileOn);
  // false with Reason() naming both sizes (the temporary file is then
  // removed and the target stays as it was).
  bool Holds(int64_t bytes);

  // Flushes the stream, renames the temporary file over the target and
  // flushes the folder, the file's bytes flushed as `timing` says; false
  // with Reason() set otherwise (the temporary file is then removed and the
  // target stays as it was). With AfterRename the result is that of the
  // rename; the flush's own failure is told by FinishPendingFlushes. With
  // BeforeRename and whileFlushing given, the bytes are flushed on a thread
  // of their own and whileFlushing is called about every 25 ms until that
  // ends (a window kept painted while hundreds of MB go to the disk).
  bool Commit(FlushTiming timing = FlushTiming::BeforeRename, int (*whileFlushing)() = nullptr);
  // Closes and removes the temporary file.
  void Abandon();

  // Why the last step failed: "the file is read-only" or the system's text.
  const std::string& Reason() const { return reason_; }
  bool ReadOnly() const { return readOnly_; }

 private:
  bool Fail(int error);
  bool CommitFlushedLater();
  int MakeNamed();
  int GiveName(int fd);
  int FinishBytes(int fd);
  int fd_ = -1;
  FILE* stream_ = nullptr;
  std::string target_, folder_, temp_, reason_;  // temp_: the temporary name, once it has one
  bool unnamed_ = false;                         // made with O_TMPFILE
  bool readOnly_ = false;
  bool existed_ = false;
  bool setMode_ = false;  // mode_ is set on the new file (an existing target's, or like's)
  unsigned mode_ = 0;
};

// Replaces hostPath with bytes through a ReplacingFile (flushed before the
// rename); false with *reason set otherwise. With `between`, the bytes go
// out in pieces of kReplacePieceBytes, each handed on to the disk as soon as
// it is written, and between is called after each piece and while the
// flush before the rename waits (a user interface keeps its windows painted
// there; its result is not used).
inline constexpr std::size_t kReplacePieceBytes = 1u << 20;
bool ReplaceFileContents(std::string_view hostPath, std::string_view bytes, std::string* reason,
                         bool* readOnly = nullptr, int (*between)() = nullptr);

// False, with *reason saying why (ReplacingFile::Holds), when a file of
// `bytes` is larger than the largest file that the file system hostPath
// would be written to takes; true otherwise, also where no file can be made
// there (the writer says why). Nothing is left in the folder.
bool FileFits(std::string_view hostPath, int64_t bytes, std::string* reason);

// Opens hostPath for adding to its end (an open file's "a" stream), after
// the same check of its links as a replaced file (ReplacingFile::Begin): the
// links that may be followed are, one that may not be is refused
// ("Permission denied"), and so are a target in the installed program's
// folders, a read-only file and anything but a regular file (a pipe or a
// device is never waited on). The open itself follows no link, so that one
// put under the name after the check is not written through. A missing file
// is made (0666 less the umask); *created (may be null) says whether it was.
// *target (may be null) receives the file written. nullptr, with *reason
// and *readOnly (each may be null) set, when it cannot be opened.
FILE* OpenForAppend(std::string_view hostPath, std::string* target, bool* created, std::string* reason,
                    bool* readOnly = nullptr);

// The text of a read-only refusal, shared by the writers' messages.
inline constexpr const char* kReadOnlyReason = "the file is read-only";

}  // namespace cz
