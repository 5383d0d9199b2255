// The emulated PC's memory: 1 MiB of real-mode address space plus a guard of 64 KB so
// that every segment:offset with a 16-bit offset stays inside the array.
#include <vector>

#include "pc/interrupts.h"
#include "pc/pc.h"

namespace seglisp::platform {

uint8_t* g_memory_base = nullptr;

uint8_t* memory_at_power_on() {
  static std::vector<uint8_t> bytes(kMemoryBytes + 0x10000, 0);
  if (!g_memory_base) {
    g_memory_base = bytes.data();
    power_on();  // the ROM and the interrupt vectors
  }
  return g_memory_base;
}

Settings& settings() {
  static Settings s;
  return s;
}

}  // namespace seglisp::platform
