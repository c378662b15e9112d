// Anonymous mappings that grow: the engine's sample buffers, which reach
// gigabytes and grow without copying where the kernel can move the pages.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstring>

namespace cz {

// A private anonymous read-write mapping of newBytes that holds the first
// oldBytes of old (a mapping of oldBytes made here, or null for none), huge
// pages advised; old is gone once this returns a mapping. MAP_FAILED, old
// still mapped and unchanged, when there is no room.
inline void* GrowMapping(void* old, std::size_t oldBytes, std::size_t newBytes) {
  void* p = MAP_FAILED;
  if (old == nullptr) {
    p = mmap(nullptr, newBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  } else {
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer does not see pages that mremap moves: at their new
    // place it would still find what was there before (the stack of a thread
    // that has ended) and report a race with it. Copied instead, into a
    // mapping it sees made, the old one unmapped where it sees it.
    p = mmap(nullptr, newBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      std::memcpy(p, old, oldBytes);
      munmap(old, oldBytes);
    }
#else
    p = mremap(old, oldBytes, newBytes, MREMAP_MAYMOVE);
#endif
  }
  if (p != MAP_FAILED) madvise(p, newBytes, MADV_HUGEPAGE);
  return p;
}

}  // namespace cz
