// The console output routine: every console character goes through console_out, which
// writes it into the current window and keeps the window's cursor. How the screen is
// reached depends on the machine type: the BIOS video services on the IBM PC (type 2),
// DOS console output with the type's escape sequences on the others, nothing but bytes
// on the generic machine (type 1). On a plain stream the stream receives the characters
// themselves; the window arithmetic goes on all the same, so ROW and COLUMN are right.
//
// Invariant: the window lies inside the screen and the cursor inside the window (a
// window of no rows or no columns has its cursor at 0, 0 and shows nothing), except that
// on a plain stream a line may go on past the window's width.
#include "eval/eval.h"
#include "io/console.h"
#include "pc/pc.h"
#include "memory/layout.h"
#include "pc/bios.h"
#include "pc/bios_video.h"
#include "pc/display.h"
#include "pc/dos_console.h"
#include "pc/terminal_emulation.h"

namespace seglisp {

namespace {

constexpr Ptr kPrinterEcho = 0x39C, kBlink = 0x410, kHighIntensity = 0x412;
constexpr uint8_t kCR = 0x0D, kLF = 0x0A, kBS = 0x08;

uint8_t machine() { return g_seg.kernel[kvar::MACHINE_TYPE]; }
bool can_position() { return machine() >= 2 && machine() <= 10; }
bool on_stream() { return platform::display_is_stream(); }
unsigned word(uint16_t off) { return sysvar(off); }
void set_word(uint16_t off, unsigned v) { set_sysvar(off, uint16_t(v)); }
uint8_t output_page() { return sysbyte(win::OUTPUT_PAGE) & 7; }

// Device-level DOS output (the characters of other types, their escape sequences): on a
// plain stream it reaches only the emulated screen, since the stream gets the console
// characters themselves.
void send(uint8_t c) { console_send(c); }
void send_text(const char* s) {
  while (*s) send(uint8_t(*s++));
}
// A decimal number of one digit below 10, else two (three above 99).
void send_decimal(unsigned v) {
  if (v >= 100) send(uint8_t('0' + v / 100));
  if (v >= 10) send(uint8_t('0' + v / 10 % 10));
  send(uint8_t('0' + v % 10));
}

// Moves the screen cursor to an absolute position with the type's method.
void move_screen_cursor(unsigned row, unsigned column) {
  switch (machine()) {
    case 2:
      platform::bios_set_cursor_position(output_page(), uint8_t(row), uint8_t(column));
      break;
    case 3:
      send(0x1B); send('[');
      send_decimal(row + 1);
      send(';');
      send_decimal(column + 1);
      send('H');
      break;
    case 4:
      platform::ti_video_set_cursor(uint8_t(row), uint8_t(column));
      break;
    case 5:
      send(0x1B); send('Y');
      send(uint8_t(row + 32)); send(uint8_t(column + 32));
      break;
    case 6: case 7:
      send_text("\x1b&a");
      send_decimal(column);
      send('c');
      send_decimal(row + (machine() == 6 ? 24 : 32));
      send('R');
      break;
    default:  // 8, 9, 10
      send(0x1B); send('=');
      send(uint8_t(row + 32)); send(uint8_t(column + 32));
      break;
  }
}

// The fill of scrolled-in lines on the IBM PC: the text attribute in text modes, the
// background as pixels in graphics modes.
uint8_t scroll_fill() {
  const uint8_t mode = platform::bda_byte(platform::bda::VIDEO_MODE) & 0x7F;
  const uint8_t bg = sysbyte(win::BACKGROUND);
  if (platform::is_text_mode(mode)) return console_attribute();
  if (mode == 4 || mode == 5) return uint8_t((bg & 3) * 0x55);
  if (mode == 6) return (bg & 1) ? 0xFF : 0x00;
  return bg;
}

bool scroll_bios(unsigned r, unsigned n, bool up) {
  const unsigned top = word(win::TOP) + r, bottom = word(win::TOP) + word(win::HEIGHT) - 1;
  const unsigned left = word(win::LEFT), right = left + word(win::WIDTH) - 1;
  if (n >= bottom - top + 1) n = 0;
  const uint16_t page_size = platform::bda_word(platform::bda::PAGE_SIZE);
  const uint16_t saved = platform::bda_word(platform::bda::PAGE_OFFSET);
  const bool other_page = output_page() != platform::bda_byte(platform::bda::ACTIVE_PAGE);
  if (other_page) platform::set_bda_word(platform::bda::PAGE_OFFSET, uint16_t(output_page() * page_size));
  platform::bios_scroll(up, uint8_t(n), scroll_fill(), uint8_t(top), uint8_t(left), uint8_t(bottom),
                  uint8_t(right));
  if (other_page) platform::set_bda_word(platform::bda::PAGE_OFFSET, saved);
  return true;
}

// Type 2, a visible character: written at the cursor with the BIOS; in graphics modes the
// colours are drawn as pixels by writing glyphs in colour and in exclusive-or.
void write_bios_character(uint8_t c) {
  const uint8_t page = output_page();
  const uint8_t mode = platform::bda_byte(platform::bda::VIDEO_MODE) & 0x7F;
  if (mode == 7 || mode < 4) {
    platform::bios_write_cell(c, console_attribute(), page, 1);
    return;
  }
  const uint8_t fg = sysbyte(win::FOREGROUND), bg = sysbyte(win::BACKGROUND);
  constexpr uint8_t kFullBlock = 0xDB, kXor = 0x80;
  if (mode == 6) {
    const bool b = bg & 1, f = fg & 1;
    if (!b && !f) platform::bios_write_cell(' ', 1, page, 1);
    else if (!b) platform::bios_write_cell(c, 1, page, 1);
    else if (f) platform::bios_write_cell(kFullBlock, 1, page, 1);
    else {
      platform::bios_write_cell(kFullBlock, 1, page, 1);
      platform::bios_write_cell(c, 1 | kXor, page, 1);
    }
    return;
  }
  if (bg == 0) {
    platform::bios_write_cell(c, fg, page, 1);
    return;
  }
  platform::bios_write_cell(7, bg, page, 1);
  platform::bios_write_cell(8, uint8_t(bg | kXor), page, 1);
  platform::bios_write_cell(c, uint8_t((bg ^ fg) | kXor), page, 1);
}

bool has_area() { return word(win::HEIGHT) > 0 && word(win::WIDTH) > 0; }

void line_feed() {
  const unsigned height = word(win::HEIGHT);
  if (height == 0) return;
  unsigned row = word(win::ROW) + 1;
  const uint8_t t = machine();
  if (t == 2 || t == 9 || window_is_full_screen()) {
    if (row < height) {
      set_word(win::ROW, row);
      if (!console_position(row, word(win::COLUMN))) send(kLF);
    } else {
      set_word(win::ROW, height - 1);
      console_scroll(0, 1, true);
    }
    return;
  }
  // A smaller window on a type that cannot scroll part of the screen wraps to its top;
  // the new row is blanked first.
  if (row >= height) row = 0;
  const unsigned column = word(win::COLUMN);
  set_word(win::ROW, row);
  if (console_position(row, 0)) {
    console_write_spaces(word(win::WIDTH));
    console_position(row, column);
  } else {
    send(kLF);
  }
}

// After a character was written: the cursor advances, or stays on the last column (under
// *AUTO-NEWLINE*, a new line follows).
void end_of_character(unsigned column) {
  const unsigned width = word(win::WIDTH);
  if (on_stream() && column >= width) {
    // A stream has no right edge: the line goes on as the text has it.
    set_word(win::COLUMN, column > 0xFFFF ? 0xFFFF : column);
    return;
  }
  if (column < width) {
    set_word(win::COLUMN, column);
    if (machine() == 2)
      platform::bios_set_cursor_position(output_page(), uint8_t(word(win::TOP) + word(win::ROW)),
                                         uint8_t(word(win::LEFT) + column));
    return;
  }
  set_word(win::COLUMN, width - 1);
  if (value(sym::AUTO_NEWLINE) != NIL) console_newline();
  else console_position(word(win::ROW), width - 1);
}

}  // namespace

void console_send(uint8_t c) {
  if (on_stream()) platform::screen_output(c);
  else platform::dos_console_out(c);
}

uint8_t console_attribute() {
  uint8_t a = uint8_t(sysbyte(win::BACKGROUND) * 16 + sysbyte(win::FOREGROUND));
  if (value(kHighIntensity) != NIL) a |= 0x08;
  if (value(kBlink) != NIL) a |= 0x80;
  return a;
}

unsigned console_row() { return word(win::ROW); }
unsigned console_column() { return word(win::COLUMN); }
unsigned console_window_width() { return word(win::WIDTH); }
unsigned console_height() { return word(win::HEIGHT); }

bool window_is_full_screen() {
  return word(win::TOP) == 0 && word(win::LEFT) == 0 &&
         word(win::HEIGHT) == word(win::SCREEN_ROWS) &&
         word(win::WIDTH) == word(win::SCREEN_COLUMNS);
}

bool console_position(unsigned row, unsigned column) {
  if (row >= word(win::HEIGHT) || column >= word(win::WIDTH) || !can_position()) return false;
  set_word(win::ROW, row);
  set_word(win::COLUMN, column);
  move_screen_cursor(word(win::TOP) + row, word(win::LEFT) + column);
  return true;
}

bool console_scroll(unsigned r, unsigned n, bool up) {
  if (n == 0) return true;
  const unsigned height = word(win::HEIGHT);
  if (!has_area() || r >= height) return false;
  set_sysbyte(win::SCROLL_DOWN, up ? 0 : 1);
  switch (machine()) {
    case 2:
      return scroll_bios(r, n, up);
    case 9: {
      const unsigned top = word(win::TOP) + r, left = word(win::LEFT);
      platform::nec_text_scroll(top, word(win::TOP) + height - 1, left, left + word(win::WIDTH) - 1,
                          n, up);
      return true;
    }
    default:
      if (!up || r != 0 || word(win::ROW) != height - 1 || !window_is_full_screen())
        return false;
      for (unsigned i = 0; i < n; ++i) send(kLF);
      return true;
  }
}

void console_write_spaces(unsigned n) {
  for (unsigned i = 0; i < n; ++i) send(' ');
}

void console_line_shown() {
  set_word(win::COLUMN, 0);
  const unsigned height = word(win::HEIGHT);
  if (word(win::ROW) + 1 < height) set_word(win::ROW, word(win::ROW) + 1);
}

void console_newline() {
  console_out(kCR);
  console_out(kLF);
}

namespace {
// Captured output: the bytes go into the string, and only the column moves.
void capture(std::string& into, uint8_t c) {
  into.push_back(char(c));
  const unsigned column = word(win::COLUMN);
  if (c == kCR) set_word(win::COLUMN, 0);
  else if (c == kBS && column > 0) set_word(win::COLUMN, column - 1);
  else if (c != kLF && c != 0x07 && column < 0xFFFF) set_word(win::COLUMN, column + 1);
}
}  // namespace

void console_out(uint8_t c) {
  if (std::string* into = console_capture()) {
    capture(*into, c);
    return;
  }
  if (on_stream()) platform::stream_output(c);
  if (value(kPrinterEcho) != NIL) platform::dos_printer_output(c);
  switch (c) {
    case kCR:
      set_word(win::COLUMN, 0);
      if (!console_position(word(win::ROW), 0)) send(kCR);
      return;
    case kLF:
      line_feed();
      return;
    case kBS: {
      unsigned column = word(win::COLUMN);
      if (column == 0) return;
      set_word(win::COLUMN, column - 1);
      if (!console_position(word(win::ROW), column - 1)) send(kBS);
      return;
    }
    case 0x07:
      // The PC's beep (a tone of divisor 0x533 for 250 counts) is the terminal's bell.
      if (machine() == 2) {
        if (!on_stream()) platform::display_bell();
      } else {
        send(0x07);
      }
      return;
    default:
      break;
  }
  if (!has_area()) return;
  const unsigned column = word(win::COLUMN) + 1;
  if (machine() != 2) {
    send(c);
  } else if (column < word(win::WIDTH) &&
             platform::bios_write_cell_and_move(c, console_attribute(), output_page(),
                                                uint8_t(word(win::TOP) + word(win::ROW)),
                                                uint8_t(word(win::LEFT) + column))) {
    // The usual character, on a text page with the cursor staying inside the window.
    set_word(win::COLUMN, column);
    return;
  } else {
    write_bios_character(c);
  }
  end_of_character(column);
}

void console_flush() {
  platform::display_refresh();
  platform::console().flush();
}

}  // namespace seglisp
