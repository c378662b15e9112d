// What the project file's reader and writer share inside model/: the summary
// of a project's saved form, the ".bak" copy of the bytes a load read, and
// the note a load leaves for the unsaved-changes check. Not for use outside
// the project file's units.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "model/PulseRecord.h"
#include "model/Records.h"
#include "platform/core/FileReplace.h"

namespace projectform {

// One step of the 64-bit hash the summaries use (not cryptographic: it
// tells edits apart, nothing more).
inline uint64_t Fold(uint64_t h, uint64_t word) {
  h = (h ^ word) * 0xBF58476D1CE4E5B9ULL;
  return h ^ (h >> 31);
}
// Eight bytes at a time, the length in the last word.
inline uint64_t FoldBytes(uint64_t h, std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    h = Fold(h, w);
  }
  uint64_t w = 0;
  for (std::size_t k = 0; i + k < s.size(); ++k) w |= static_cast<uint64_t>(static_cast<unsigned char>(s[i + k])) << (8 * k);
  return Fold(h, w ^ (static_cast<uint64_t>(s.size()) << 56));
}
// The nodes of a document: elements, attributes and runs of character
// content. The reader notes every node the writer always writes that a
// file lacks; a file that lacks none and holds as many nodes as the saved
// form of what was read from it holds no node the reader left aside.
struct NodeCount {
  uint64_t elements = 0;
  uint64_t attributes = 0;
  uint64_t texts = 0;
  friend bool operator==(const NodeCount& a, const NodeCount& b) {
    return a.elements == b.elements && a.attributes == b.attributes && a.texts == b.texts;
  }
};

// A project's saved form without its texts: the digest of what
// SaveProject writes for the tables as they stand (a number by its bits,
// which its shortest text stands for one to one; a numbered name by its
// base and number) and the count of its nodes.
struct FormSummary {
  std::size_t digest = 0;
  NodeCount nodes;
};
FormSummary SummariseProject(PulseRecord* pulses, SequenceRecord* sequences);

// The ".bak" copy of a project file as it was read. Begin takes the bytes
// read and starts a thread that copies the file beside the copy's path
// (sent on its way to the disk piece by piece) while the load goes on;
// Keep waits for it (the window kept painted: a stick may take seconds),
// flushes it and renames it over the old one (the folder flushed after),
// but only when it holds exactly the bytes read (a file changed on the
// disk meanwhile is not taken for them). Drop (which
// ends the copy at its next piece), or a copy never kept, leaves the old
// copy as it was.
class BackupCopy {
 public:
  BackupCopy() = default;
  ~BackupCopy() { Drop(); }
  BackupCopy(const BackupCopy&) = delete;
  BackupCopy& operator=(const BackupCopy&) = delete;

  // backupPath and sourcePath as host paths; the copy takes the access of
  // the project file (like). False when the copy cannot be begun (the
  // caller then saves the written form, which says why).
  bool Begin(const std::string& backupPath, const std::string& sourcePath, std::string_view bytes,
             const cz::FileAccess* like = nullptr);
  // 1 when the copy replaced the old one; 0 when it could not be renamed
  // (logged as the backup's failure); -1 when it does not hold the bytes
  // read (nothing logged or kept: the caller saves the written form).
  int Keep();
  void Drop();

 private:
  void Copy(std::string source, std::size_t size, uint64_t digest);
  void Run(std::string source, std::size_t size, uint64_t digest);

  cz::ReplacingFile file_;
  std::string backupPath_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  bool same_ = false;  // set by the thread: the copy holds the bytes read
  // Set by the thread as it ends, so that Keep can wait with the window live.
  std::mutex doneMutex_;
  std::condition_variable doneSignal_;
  bool done_ = false;
};

// The log line of a backup copy that could not be written: the project
// itself is untouched.
void LogBackupFailure(const std::string& hostPath, const std::string& reason);

// After a load: the project is what its file holds unless the load changed
// it; its digest that of the backup copy just written (backupWritten), or
// formed anew.
void NoteProjectLoaded(bool backupWritten, bool changed);
// After a load that took the file as stored: digest as SummariseProject gave it.
void NoteProjectLoaded(std::size_t digest);

// Sets "Torvane Q7 Cadenza (<file name>)" on the main window, when it exists.
void SetProjectWindowTitle(const char* path);

}  // namespace projectform
