// The type-ahead ring (program-prefix offset 0x1D00, count and indices in the
// system-variable block) and console output through the platform back end.
#include "io/console.h"

#include "memory/core/kernel_symbols.h"
#include "memory/core/throw.h"
#include "memory/layout.h"
#include "memory/memory.h"
#include "pc/display.h"
#include "pc/pc.h"

namespace seglisp {

namespace {
uint8_t* ring() { return g_seg.psp + kTypeAheadOffset; }

void ring_put(uint8_t b) {
  uint16_t count = sysvar(sv::RING_COUNT);
  if (count >= 256) {
    console_out(kBell);
    return;
  }
  uint16_t w = sysvar(sv::RING_WRITE);
  ring()[w & 0xFF] = b;
  set_sysvar(sv::RING_WRITE, uint16_t((w + 1) & 0xFF));
  set_sysvar(sv::RING_COUNT, uint16_t(count + 1));
}

int ring_take() {
  uint16_t count = sysvar(sv::RING_COUNT);
  if (count == 0) return -1;
  uint16_t r = sysvar(sv::RING_READ);
  uint8_t b = ring()[r & 0xFF];
  set_sysvar(sv::RING_READ, uint16_t((r + 1) & 0xFF));
  set_sysvar(sv::RING_COUNT, uint16_t(count - 1));
  return b;
}

// Reads one key from the host, ending the program at the end of input.
int host_key() {
  platform::display_refresh();
  int k = platform::console().wait_key();
  if (k < 0) throw HostExit{load16(g_seg.kernel + kvar::EXIT_CODE) & 0xFF};
  return k;
}
}  // namespace

void console_poll_keyboard() {
  auto& c = platform::console();
  while (c.key_pending()) {
    int k = host_key();
    if (k == kEscape && value(sym::INTERRUPT_HOOK) != NIL) {
      set_sysbyte(sv::CONSOLE_BREAK_REQ, 1);
      continue;
    }
    if (k == 0) {
      int scan = host_key();
      if (scan == 3) {
        ring_put(0);
      } else {
        ring_put(0xFF);
        ring_put(uint8_t(scan));
      }
      continue;
    }
    ring_put(uint8_t(k));
  }
}

bool console_key_waiting() {
  return sysvar(sv::RING_COUNT) != 0 || platform::console().key_pending();
}

int console_read_key() {
  set_sysbyte(sv::CONSOLE_BREAK_REQ, 0);
  int k = ring_take();
  if (k >= 0) {
    if (k == 0xFF && sysvar(sv::RING_COUNT) != 0) return kExtendedKey + ring_take();
    return k;
  }
  k = host_key();
  if (k == 0) return kExtendedKey + host_key();
  return k;
}

void console_discard_typeahead() {
  set_sysvar(sv::RING_COUNT, 0);
  set_sysvar(sv::RING_READ, 0);
  set_sysvar(sv::RING_WRITE, 0);
  set_sysbyte(sv::CONSOLE_BREAK_REQ, 0);
}

}  // namespace seglisp
