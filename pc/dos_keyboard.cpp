// DOS console input over the console back end: the back end holds every key the host
// delivered until the kernel takes it.
#include "pc/pc.h"

namespace seglisp::platform {

int dos_direct_console_input() {
  ConsoleBackend& c = console();
  return c.key_pending() ? c.wait_key() : -1;
}

int dos_console_input_no_echo() { return console().wait_key(); }

bool dos_key_pending() { return console().key_pending(); }

}  // namespace seglisp::platform
