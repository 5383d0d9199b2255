// The type-ahead ring (program-prefix offset 0x1D00, count and indices in the
// system-variable block) and console output through the platform back end.
#include "io/console.h"

#include <algorithm>

#include "memory/core/kernel_symbols.h"
#include "memory/core/throw.h"
#include "memory/layout.h"
#include "memory/memory.h"
#include "pc/bios.h"
#include "pc/bios_video.h"
#include "pc/display.h"
#include "pc/pc.h"
#include "text/text.h"

namespace seglisp {

void console_check_termination() {
  if (int s = platform::host_termination_request()) throw HostExit{128 + s};
}

namespace {
constexpr uint8_t kExtendedPrefix = 0xFF;
// The ring was found full with a key waiting behind it and the bell has sounded; it
// sounds again only after the keyboard has had nothing more.
bool g_overflow_belled = false;

uint8_t* ring() { return g_seg.psp + kTypeAheadOffset; }
uint16_t ring_count() { return sysvar(sv::RING_COUNT); }
uint16_t ring_room() { return uint16_t(256 - ring_count()); }

void ring_put(uint8_t b) {
  uint16_t w = sysvar(sv::RING_WRITE);
  ring()[w & 0xFF] = b;
  set_sysvar(sv::RING_WRITE, uint16_t((w + 1) & 0xFF));
  set_sysvar(sv::RING_COUNT, uint16_t(ring_count() + 1));
}

int ring_take() {
  uint16_t count = ring_count();
  if (count == 0) return -1;
  uint16_t r = sysvar(sv::RING_READ);
  uint8_t b = ring()[r & 0xFF];
  set_sysvar(sv::RING_READ, uint16_t((r + 1) & 0xFF));
  set_sysvar(sv::RING_COUNT, uint16_t(count - 1));
  return b;
}

[[noreturn]] void end_of_console_input() {
  throw HostExit{load16(g_seg.kernel + kvar::EXIT_CODE) & 0xFF};
}

bool interrupt_wanted(uint8_t c) {
  return is_interrupt_character(c) && value(sym::INTERRUPT_HOOK) != NIL;
}

// Stores a key read from DOS (its first byte is `k`; 0 starts an extended key) in the
// ring: the extended NUL key as one 0, other extended keys as the prefix and the scan.
void store_key(int k) {
  if (k != 0) {
    ring_put(uint8_t(k));
    return;
  }
  int scan = platform::dos_console_input_no_echo();
  if (scan < 0) end_of_console_input();
  if (scan == 3) {
    ring_put(0);
  } else {
    ring_put(kExtendedPrefix);
    ring_put(uint8_t(scan));
  }
}
}  // namespace

// Keys move from the keyboard into the ring while it has room for them (two bytes for
// an extended key). A key that finds the ring full sounds the bell, once until the
// keyboard has nothing more, and waits at the keyboard, which keeps it: no key is lost,
// however many arrive. An interrupt character is served even then, taken from among
// the waiting keys.
void console_poll_keyboard() {
  auto& c = platform::console();
  while (platform::dos_key_pending()) {
    int next = c.peek_key();  // -1 when the back end cannot tell: room for the longest
    if (ring_room() < (next > 0 ? 1 : 2)) {
      if (c.take_pending_key(interrupt_wanted)) {
        set_sysbyte(sv::CONSOLE_BREAK_REQ, 1);
        continue;
      }
      if (!g_overflow_belled) {
        console_out(kBell);
        console_flush();  // heard now, not when the running program next waits
      }
      g_overflow_belled = true;
      return;
    }
    int k = platform::dos_direct_console_input();
    if (k < 0) return;
    if (k > 0 && interrupt_wanted(uint8_t(k))) {
      set_sysbyte(sv::CONSOLE_BREAK_REQ, 1);
      continue;
    }
    store_key(k);
  }
  g_overflow_belled = false;
}

bool console_key_waiting() {
  return ring_count() != 0 || platform::dos_key_pending();
}

namespace {

// In a graphics mode the PC has no cursor of its own: while the IBM PC waits for a key,
// the cursor's scan lines blink in the picture, in exclusive-or over the character cell
// at the output page's cursor (shown 200 and hidden 100 milliseconds); the cell is as
// before when a key comes. The cursor is drawn only when its shape is visible: its end
// line not above its start line and below 14.
class GraphicsCursor {
 public:
  GraphicsCursor() {
    if (g_seg.kernel[kvar::MACHINE_TYPE] != 2 || platform::host_display() != platform::HostDisplay::rendered)
      return;
    const platform::GraphicsMode* m = platform::graphics_mode(platform::bda_byte(platform::bda::VIDEO_MODE));
    if (m == nullptr) return;
    const platform::CursorShape shape = platform::bios_cursor_shape();
    if (shape.end < shape.start || shape.end >= 14) return;
    m_page = uint8_t(sysbyte(win::OUTPUT_PAGE) & 7);
    const platform::CursorPosition at = platform::bios_cursor_position(m_page);
    if (at.row >= m->rows || at.column >= m->columns) return;
    m_x = at.column * 8u;
    m_top = at.row * m->char_height + shape.start;
    m_bottom = at.row * m->char_height + std::min<unsigned>(shape.end, m->char_height - 1u);
    // Every bit of the colour up to 15: white over black in each mode (with bit 7 clear,
    // so that the BIOS writes the value as it is).
    const unsigned colours = m->layout == platform::PixelLayout::linear ? 16 : 1u << m->bits;
    m_mask = uint8_t(colours - 1);
    m_active = m_top <= m_bottom;
  }
  bool active() const { return m_active; }
  // Blinks until a key is pending (or the input ends); the cell is then as before.
  void blink() {
    for (;;) {
      toggle();
      const bool key = platform::dos_wait_for_key(200);
      toggle();
      if (key || platform::dos_wait_for_key(100)) return;
    }
  }

 private:
  void toggle() {
    for (unsigned y = m_top; y <= m_bottom; ++y)
      for (unsigned x = m_x; x < m_x + 8; ++x) {
        const int c = platform::bios_read_pixel(m_page, x, y);
        if (c >= 0) platform::bios_write_pixel(m_page, x, y, uint8_t(c ^ m_mask));
      }
    platform::display_refresh();
  }
  bool m_active = false;
  uint8_t m_page = 0, m_mask = 0;
  unsigned m_x = 0, m_top = 0, m_bottom = 0;
};

int read_key(bool end_ok) {
  set_sysbyte(sv::CONSOLE_BREAK_REQ, 0);
  if (ring_count() == 0) {
    console_check_termination();
    if (GraphicsCursor cursor; cursor.active()) cursor.blink();
    int k = platform::dos_console_input_no_echo();
    console_check_termination();  // the wait ends at once when the host asks to end
    if (k < 0) {
      if (end_ok) return -1;
      end_of_console_input();
    }
    store_key(k);
  }
  int k = ring_take();
  if (k == kExtendedPrefix && ring_count() != 0) return kExtendedKey + ring_take();
  return k;
}
}  // namespace

int console_read_key() { return read_key(false); }
int console_read_key_or_end() { return read_key(true); }

void console_discard_typeahead() {
  set_sysvar(sv::RING_COUNT, 0);
  set_sysvar(sv::RING_READ, 0);
  set_sysvar(sv::RING_WRITE, 0);
  set_sysbyte(sv::CONSOLE_BREAK_REQ, 0);
  g_overflow_belled = false;
}

void console_discard_all_typed_keys() {
  console_discard_typeahead();
  platform::console().discard_pending_keys();
}

namespace {
std::string* g_capture = nullptr;
}  // namespace

std::string* console_capture() { return g_capture; }

ConsoleCapture::ConsoleCapture(std::string* into) : m_outer(g_capture) { g_capture = into; }
ConsoleCapture::~ConsoleCapture() { g_capture = m_outer; }

void console_error_text(const std::string& text) {
  console_flush();
  std::string out;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  for (size_t at = 0; at < out.size();) {
    uint16_t n = uint16_t(std::min<size_t>(out.size() - at, 0x8000));
    platform::DosResult r = platform::dos_write(2, reinterpret_cast<const uint8_t*>(out.data() + at), n);
    if (!r.ok() || r.value == 0) break;
    at += r.value;
  }
}

}  // namespace seglisp
