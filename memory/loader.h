// The loader: what runs before the kernel on every start of the program. It finds the
// machine type (fixed by a setting, detected from the ROM, or asked), prints the banner,
// fixes the screen size, measures the processor's speed and sets the first-run flag.
#pragma once
#include <cstdint>

namespace seglisp {

// What the loader held before it ran, put back into its own copy once the kernel has its
// variables, so that an executable saved later detects and measures again.
struct LoaderDefaults {
  uint8_t machine_type;
  uint16_t calibration;
};

// Runs the loader on its variables (program-prefix offsets 0x100..0x3FF, `vars` being
// offset 0x100) and on the loader bytes of the program-prefix segment.
LoaderDefaults run_loader(uint8_t* vars, uint8_t* psp);

// The banner and notice lines, for a loader run that was made without them (the option
// byte is set as the banner's run would have left it).
void print_loader_banner(uint8_t* vars, uint8_t* psp);

}  // namespace seglisp
