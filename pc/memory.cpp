// The emulated PC's memory: 1 MiB of real-mode address space plus a guard of 64 KB so
// that every segment:offset with a 16-bit offset stays inside the array.
#include <vector>

#include "pc/interrupts.h"
#include "pc/pc.h"

namespace seglisp::platform {

uint8_t* memory() {
  static std::vector<uint8_t> bytes(kMemoryBytes + 0x10000, 0);
  static bool powered = false;
  if (!powered) {
    powered = true;
    power_on();  // the ROM and the interrupt vectors
  }
  return bytes.data();
}

Settings& settings() {
  static Settings s;
  return s;
}

}  // namespace seglisp::platform
