// DOS console input over the console back end: the back end holds every key the host
// delivered until the kernel takes it.
#include "pc/display.h"
#include "pc/pc.h"

namespace seglisp::platform {

int dos_direct_console_input() {
  ConsoleBackend& c = console();
  return c.key_pending() ? c.wait_key() : -1;
}

// The screen is drawn on the host before the program waits for a key.
int dos_console_input_no_echo() {
  display_refresh();
  return console().wait_key();
}

bool dos_key_pending() { return console().key_pending(); }

}  // namespace seglisp::platform
