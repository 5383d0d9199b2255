// DOS console input over the console back end: the back end holds every key the host
// delivered until the kernel takes it. Each key taken is also what the keyboard sent last,
// which port 60h reads.
#include "pc/bios.h"
#include "pc/bus.h"
#include "pc/display.h"
#include "pc/pc.h"

namespace seglisp::platform {
namespace {

bool g_after_zero = false;  // the next byte is an extended key's scan code

int taken(int k) {
  if (k < 0) return k;
  if (g_after_zero) set_keyboard_scan_code(uint8_t(k));
  else if (k != 0) set_keyboard_scan_code(bios_scan_code(uint8_t(k)));
  g_after_zero = k == 0 && !g_after_zero;
  return k;
}

}  // namespace

int dos_direct_console_input() {
  ConsoleBackend& c = console();
  return c.key_pending() ? taken(c.wait_key()) : -1;
}

// The screen is drawn on the host before the program waits for a key.
int dos_console_input_no_echo() {
  display_refresh();
  return taken(console().wait_key());
}

bool dos_key_pending() { return console().key_pending(); }

bool dos_wait_for_key(unsigned ms) { return console().wait_for_key(int(ms)); }

}  // namespace seglisp::platform
