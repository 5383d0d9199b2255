// The emulated PC's ROM and interrupt vector table at power-on.
//
// ROM entry n (F000:1000 + n) holds HLT: the processor stops there, and the platform
// serves interrupt n as the ROM's code would, then returns as IRET does. A vector the
// program points elsewhere (its own code, or another ROM entry) is followed as a real
// PC follows it. The reset vector at F000:FFF0 is the far jump of an IBM PC's BIOS,
// followed by the BIOS date and the model byte; when the machine is to be asked for
// (--machine ask) it is no jump, so that nothing can tell the kind of computer.
#include <cstring>

#include "pc/pc.h"
#include "pc/bios.h"
#include "pc/bus.h"
#include "pc/interrupts.h"
#include "pc/rom.h"

namespace seglisp::platform {
namespace {
constexpr uint8_t kHlt = 0xF4, kFarJump = 0xEA, kModelPc = 0xFF;
constexpr uint32_t kResetEntry = 0xFFF0;
}

void power_on() {
  uint8_t* rom = memory() + kRomStart;
  std::memset(rom + kRomEntries, kHlt, 0x100);
  rom[kRomReturnTrap] = kHlt;
  const uint8_t reset[] = {kFarJump, 0x5B, 0xE0, 0x00, 0xF0};  // JMP F000:E05B
  std::memcpy(rom + kResetEntry, reset, sizeof reset);
  if (settings().ask_machine) rom[kResetEntry] = kHlt;
  std::memcpy(rom + kResetEntry + 5, "04/24/81", 8);
  rom[kResetEntry + 0x0E] = kModelPc;
  for (unsigned n = 0; n < 256; ++n) set_vector(uint8_t(n), kRomSegment, uint16_t(kRomEntries + n));
  bios_data_area_power_on();
}

ResetVector rom_reset_vector() {
  const uint8_t* p = memory() + kRomStart + kResetEntry;
  return {p[0] == kFarJump, uint16_t(p[1] | p[2] << 8), uint16_t(p[3] | p[4] << 8)};
}

int rom_entry_at(uint16_t segment, uint16_t offset) {
  uint32_t a = linear_address(segment, offset);
  uint32_t first = linear_address(kRomSegment, kRomEntries);
  return a >= first && a < first + 0x100 ? int(a - first) : -1;
}

uint16_t vector_offset(uint8_t n) { return bus_read16(uint32_t(n) * 4); }
uint16_t vector_segment(uint8_t n) { return bus_read16(uint32_t(n) * 4 + 2); }
void set_vector(uint8_t n, uint16_t segment, uint16_t offset) {
  bus_write16(uint32_t(n) * 4, offset);
  bus_write16(uint32_t(n) * 4 + 2, segment);
}

InterruptResult issue_interrupt(uint8_t n, Registers& r, UserCodePoll poll) {
  uint16_t seg = vector_segment(n), off = vector_offset(n);
  int entry = rom_entry_at(seg, off);
  if (entry >= 0) return serve_rom_interrupt(uint8_t(entry), r);
  return run_user_interrupt(seg, off, r, poll);
}

}  // namespace seglisp::platform
