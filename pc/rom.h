// The emulated PC's ROM: the processor's reset entry at F000:FFF0 (a far jump into the
// BIOS, the form by which programs tell an IBM PC), the BIOS date and the model byte.
#pragma once
#include <cstdint>

namespace seglisp::platform {

struct ResetVector {
  bool far_jump;             // the byte at F000:FFF0 is 0xEA
  uint16_t offset, segment;  // the jump's target
};
ResetVector rom_reset_vector();

}  // namespace seglisp::platform
