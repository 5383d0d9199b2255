// The emulated PC's memory: 1 MiB of real-mode address space plus a guard of 64 KB so
// that every segment:offset with a 16-bit offset stays inside the array.
#include <cstring>

#include "host/memory_pages.h"
#include "pc/interrupts.h"
#include "pc/pc.h"

namespace seglisp::platform {

uint8_t* g_memory_base = nullptr;

namespace {
// Zero from the start without being written: the host maps the pages as they are touched.
alignas(4096) uint8_t g_bytes[kMemoryBytes + 0x10000];
}  // namespace

uint8_t* memory_at_power_on() {
  if (!g_memory_base) {
    g_memory_base = g_bytes;
    power_on();  // the ROM and the interrupt vectors
  }
  return g_memory_base;
}

void clear_memory(uint16_t para, size_t bytes) {
  uint8_t* p = paragraph(para);
  if (p >= g_bytes && p + bytes <= g_bytes + sizeof g_bytes) host::zero_memory(p, bytes);
  else std::memset(p, 0, bytes);
}

Settings& settings() {
  static Settings s;
  return s;
}

}  // namespace seglisp::platform
