// The ROM bytes of an IBM PC at the top of the first megabyte.
#include "pc/rom.h"

#include <cstring>

#include "io/platform/platform.h"

namespace seglisp::pc {

namespace {
constexpr uint16_t kRomSegment = 0xF000, kResetEntry = 0xFFF0;
constexpr uint8_t kFarJump = 0xEA, kHalt = 0xF4;
constexpr uint8_t kModelPc = 0xFF;
}  // namespace

void rom_power_on(bool unknown) {
  uint8_t* p = platform::at(kRomSegment, kResetEntry);
  // JMP F000:E05B, the BIOS's power-on entry; then the BIOS date and the model byte.
  const uint8_t entry[] = {kFarJump, 0x5B, 0xE0, 0x00, 0xF0};
  std::memcpy(p, entry, sizeof entry);
  if (unknown) p[0] = kHalt;
  std::memcpy(p + 5, "04/24/81", 8);
  p[0x0E] = kModelPc;
}

ResetVector rom_reset_vector() {
  const uint8_t* p = platform::at(kRomSegment, kResetEntry);
  return {p[0] == kFarJump, uint16_t(p[1] | p[2] << 8), uint16_t(p[3] | p[4] << 8)};
}

}  // namespace seglisp::pc
