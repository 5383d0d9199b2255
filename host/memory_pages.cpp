/*
 * Zeroes a stretch of memory by clearing its partial edge pages with memset and handing the whole
 * pages between them to madvise.
 */
#include "host/memory_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace seglisp::host {

void zero_memory(uint8_t* p, size_t bytes) {
  static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t start = uintptr_t(p), end = start + bytes;
  // With 4096-byte pages, a stretch from 5000 to 13000 gives first 8192 and last 12288.
  const uintptr_t first = (start + page - 1) & ~(page - 1), last = end & ~(page - 1);
  if (first >= last) {
    std::memset(p, 0, bytes);
    return;
  }
  std::memset(p, 0, first - start);
  std::memset(reinterpret_cast<uint8_t*>(last), 0, end - last);
  if (madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0)
    std::memset(reinterpret_cast<uint8_t*>(first), 0, last - first);
}

}  // namespace seglisp::host
