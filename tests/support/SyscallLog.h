// Reading back what the system-call recorder (syscalls/SyscallRecorder.cpp)
// wrote, and checking the order in which a writer brought a file to the
// disk: the new bytes written and flushed, the rename over the old file,
// the folder flushed after it. The file is followed by its inode, so that a
// file made without a name (flushed under no path of its own, then linked
// to its temporary name and renamed) is the same file throughout.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace cz::test {

struct SyscallEvent {
  char kind = 0;      // 'S' flush, 'R' rename, 'L' link
  bool dir = false;   // a flush of a folder
  int64_t size = 0;   // a flushed file's size then
  uint64_t inode = 0; // the file flushed, renamed or linked
  std::string path;   // the flushed file, or the rename's or link's source
  std::string to;     // the rename's or link's target
};

inline std::vector<SyscallEvent> ReadSyscallLog(const std::string& logPath) {
  std::vector<SyscallEvent> events;
  std::ifstream in(logPath);
  std::string line;
  while (std::getline(in, line)) {
    SyscallEvent e;
    e.kind = line.empty() ? 0 : line[0];
    if (e.kind == 'S') {
      // "S <kind> <size> <inode> <path>"
      const std::size_t kindEnd = line.find(' ', 2), sizeEnd = line.find(' ', kindEnd + 1),
                        inodeEnd = line.find(' ', sizeEnd + 1);
      if (inodeEnd == std::string::npos) continue;
      e.dir = line.compare(2, kindEnd - 2, "dir") == 0;
      e.size = std::strtoll(line.c_str() + kindEnd + 1, nullptr, 10);
      e.inode = std::strtoull(line.c_str() + sizeEnd + 1, nullptr, 10);
      e.path = line.substr(inodeEnd + 1);
    } else if (e.kind == 'R' || e.kind == 'L') {
      // "R <inode> <from>\t<to>"
      const std::size_t inodeEnd = line.find(' ', 2), tab = line.find('\t');
      if (inodeEnd == std::string::npos || tab == std::string::npos || tab < inodeEnd) continue;
      e.inode = std::strtoull(line.c_str() + 2, nullptr, 10);
      e.path = line.substr(inodeEnd + 1, tab - inodeEnd - 1);
      e.to = line.substr(tab + 1);
    } else {
      continue;
    }
    events.push_back(e);
  }
  return events;
}

// How a kept file reaches the disk.
enum class DiskOrder {
  FlushRenameFlushFolder,  // write, flush, rename over the target, flush the folder
  RenameThenFlush,         // write, rename, then flush the file and the folder
  AppendFlush,             // appended in place, then flushed
};

// The index of the last rename over target in events; events.size() for none.
inline std::size_t RenameOver(const std::vector<SyscallEvent>& events, const std::string& target) {
  std::size_t r = events.size();
  for (std::size_t i = 0; i < events.size(); ++i)
    if (events[i].kind == 'R' && events[i].to == target) r = i;
  return r;
}

// What is wrong in events for the file `target` (a real path) that ends
// `size` bytes long; "" when it came to the disk in `order`.
inline std::string DiskOrderFault(const std::vector<SyscallEvent>& events, const std::string& target, int64_t size,
                                  DiskOrder order) {
  const std::string folder = target.substr(0, target.rfind('/'));
  auto flushed = [&](auto same, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to && i < events.size(); ++i)
      if (events[i].kind == 'S' && same(events[i])) return true;
    return false;
  };
  auto folderFlushed = [&](std::size_t from) {
    return flushed([&](const SyscallEvent& e) { return e.dir && e.path == folder; }, from, events.size());
  };
  if (order == DiskOrder::AppendFlush)
    return flushed([&](const SyscallEvent& e) { return !e.dir && e.path == target && e.size == size; }, 0,
                   events.size())
               ? ""
               : "the appended bytes are never flushed";
  const std::size_t r = RenameOver(events, target);
  if (r == events.size()) return "nothing is renamed over the file";
  // The file renamed, by its inode, whatever path it had when it was flushed.
  const uint64_t inode = events[r].inode;
  auto same = [&](const SyscallEvent& e) { return !e.dir && e.inode == inode && e.size == size; };
  if (order == DiskOrder::FlushRenameFlushFolder && !flushed(same, 0, r))
    return "the new bytes are not flushed before the rename of '" + events[r].path + "'";
  if (order == DiskOrder::RenameThenFlush && !flushed(same, r + 1, events.size()))
    return "the new bytes are never flushed after the rename";
  if (!folderFlushed(r + 1)) return "the folder is not flushed after the rename";
  return "";
}

// True when the file renamed over target was made without a name and linked
// to the name it was renamed from.
inline bool MadeWithoutName(const std::vector<SyscallEvent>& events, const std::string& target) {
  const std::size_t r = RenameOver(events, target);
  for (std::size_t i = 0; i < r && r < events.size(); ++i)
    if (events[i].kind == 'L' && events[i].to == events[r].path && events[i].inode == events[r].inode &&
        events[i].path.find(" (deleted)") != std::string::npos)
      return true;
  return false;
}

}  // namespace cz::test
