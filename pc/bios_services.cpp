// BIOS services over the BIOS data area (0040:0000): cursor position and shape,
// keyboard, equipment, memory size and the time of day (video modes, pages, scrolling
// and characters are in bios_video.cpp).
#include <ctime>

#include "pc/pc.h"
#include "pc/bios.h"
#include "pc/bus.h"
#include "pc/display.h"

namespace seglisp::platform {
namespace {

namespace bda {
// Linear addresses for the bus functions: segment 0040h starts at 0x400, so offset 49h is 0x449.
constexpr uint32_t EQUIPMENT = 0x410, MEMORY_KB = 0x413, SHIFT_FLAGS = 0x417, VIDEO_MODE = 0x449,
                   COLUMNS = 0x44A, CURSOR_POSITIONS = 0x450, CURSOR_END = 0x460,
                   CURSOR_START = 0x461, ACTIVE_PAGE = 0x462, CRTC_PORT = 0x463, TICKS = 0x46C;
}
constexpr uint8_t kCrtcCursorStart = 0x0A, kCrtcCursorEnd = 0x0B;

}  // namespace

// Scan codes of the US keyboard for the printable characters and the control keys.
uint8_t bios_scan_code(uint8_t c) {
  // Each row lists keys whose scan codes run consecutively from its kFirst entry. The kShifted
  // strings must match kRows in length and order, since one index serves both: 'S' is at index 1
  // of row 2, giving 0x1E + 1 = 0x1F.
  static const char* const kRows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
  static const uint8_t kFirst[] = {0x02, 0x10, 0x1E, 0x2B};
  static const char* const kShifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
  switch (c) {
    case 0x1B: return 0x01;
    case 0x08: return 0x0E;
    case 0x09: return 0x0F;
    case 0x0A: case 0x0D: return 0x1C;
    case ' ': return 0x39;
    default: break;
  }
  // Must follow the switch: codes 8, 9, 10 and 13 are also Ctrl-H, I, J and M, and there they take
  // the Backspace, Tab and Enter keys. Code 3 becomes 'c' and yields 0x2E.
  if (c >= 1 && c <= 26) c = uint8_t('a' + c - 1);  // Ctrl and a letter
  for (int row = 0; row < 4; ++row) {
    for (int i = 0; kRows[row][i]; ++i)
      if (kRows[row][i] == c || kShifted[row][i] == c) return uint8_t(kFirst[row] + i);
  }
  return 0;
}

namespace {

// Extended key 0x13B becomes 0x3B00, with AL zero; 'a' becomes 0x1E61.
uint16_t bios_key_word(int key) {
  if (key >= 0x100) return uint16_t((key - 0x100) << 8);
  return uint16_t(bios_scan_code(uint8_t(key)) << 8 | uint8_t(key));
}

}  // namespace

void bios_data_area_power_on() {
  bus_write16(bda::EQUIPMENT, 0x0021);  // a diskette drive, 80-column colour display
  bus_write16(bda::MEMORY_KB, 640);
  bus_write16(bda::CRTC_PORT, 0x3D4);
  bios_set_video_mode(3);
}

uint8_t bios_video_mode() { return bus_read8(bda::VIDEO_MODE); }

uint16_t bios_screen_columns() { return bus_read16(bda::COLUMNS); }
uint8_t bios_active_page() { return bus_read8(bda::ACTIVE_PAGE); }

CursorShape bios_cursor_shape() {
  return CursorShape{bus_read8(bda::CURSOR_START), bus_read8(bda::CURSOR_END)};
}

// The shape is kept twice: bios_cursor_shape reads the data area, while the CRTC registers hold
// the adapter's copy, so both must change together.
void bios_set_cursor_shape(uint8_t start, uint8_t end) {
  bus_write8(bda::CURSOR_START, start);
  bus_write8(bda::CURSOR_END, end);
  set_crtc_register(kCrtcCursorStart, start);
  set_crtc_register(kCrtcCursorEnd, end);
  display_cursor_changed();  // the host's renderer shows the shape with the screen
}

CursorShape bios_default_cursor_shape(uint8_t mode) {
  return mode == 7 || mode >= 0x0F ? CursorShape{11, 12} : CursorShape{6, 7};
}

// One word per page, row in the high byte and column in the low. The mask keeps the address within
// eight slots, so page 9 uses that of page 1.
CursorPosition bios_cursor_position(uint8_t page) {
  uint16_t w = bus_read16(bda::CURSOR_POSITIONS + 2u * (page & 7));
  return CursorPosition{uint8_t(w >> 8), uint8_t(w)};
}

void bios_set_cursor_position(uint8_t page, uint8_t row, uint8_t column) {
  bus_write16(bda::CURSOR_POSITIONS + 2u * (page & 7), uint16_t(row << 8 | column));
  if ((page & 7) == bios_active_page()) display_cursor_changed();
}

uint16_t bios_read_key() { return bios_key_word(read_key()); }

// The negative result is tested before conversion, because bios_key_word would turn -1 into a key
// with character 0xFF.
int bios_peek_key() {
  int k = peek_key();
  return k < 0 ? -1 : bios_key_word(k);
}

uint8_t bios_shift_flags() { return bus_read8(bda::SHIFT_FLAGS); }
uint16_t bios_equipment() { return bus_read16(bda::EQUIPMENT); }
uint16_t bios_memory_kb() { return bus_read16(bda::MEMORY_KB); }

uint32_t bios_ticks_since_midnight() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  // Milliseconds since local midnight, in 64 bits because the product below exceeds 32.
  uint64_t ms = (uint64_t(tm.tm_hour) * 3600 + tm.tm_min * 60 + tm.tm_sec) * 1000 +
                uint64_t(ts.tv_nsec / 1000000);
  // Multiplying before dividing keeps the fraction: noon, 43,200,000 ms, gives 786,520 ticks,
  // stored as low word 0x0058 and high word 0x000C.
  auto ticks = uint32_t(ms * 1573040 / 86400000);
  bus_write16(bda::TICKS, uint16_t(ticks));
  bus_write16(bda::TICKS + 2, uint16_t(ticks >> 16));
  return ticks;
}

}  // namespace seglisp::platform
