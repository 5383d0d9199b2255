// The console line editor and the console line that the reader consumes. The line lives
// in the program-prefix segment: length word at 0x1F00, read index word at 0x1F02, the
// characters from 0x1F04; the previous line is kept at 0x1E00 for recall.
#include "io/console.h"
#include "memory/core/throw.h"
#include "memory/layout.h"
#include "memory/memory.h"
#include "pc/pc.h"

namespace seglisp {

namespace {
constexpr unsigned kMaxLine = 255;
// False: no line yet, or the last one is used up; true: the line is being read.
bool g_line_open = false;
bool g_skip_lf = false;  // a CR ended the last line: a LF right after it belongs to it
// A piped line longer than the buffer goes on in the next buffer-full, with no line end
// in between, so that no byte of the input is lost.
bool g_line_cut = false;

uint8_t* line() { return g_seg.psp + kLineBufferOffset; }
uint16_t line_length() { return load16(line()); }
uint16_t read_index() { return load16(line() + 2); }
void set_read_index(uint16_t i) { store16(line() + 2, i); }
uint8_t* chars() { return line() + 4; }
}  // namespace

void edit_console_line() {
  uint16_t len = 0;
  int carried = -1;
  if (g_line_cut) {
    carried = chars()[kMaxLine];
    g_line_cut = false;
  }
  store16(line(), 0);
  set_read_index(0);
  // A host that shows typed lines itself gets no second echo.
  const bool echoed = platform::console().echoes_input();
  auto echo = [echoed](uint8_t c) {
    if (!echoed) console_out(c);
  };
  for (;;) {
    int k = carried >= 0 ? carried : console_read_key();
    carried = -1;
    if (k == '\n' && g_skip_lf) {
      g_skip_lf = false;
      continue;
    }
    g_skip_lf = false;
    if (k == '\r' || k == '\n') {
      g_skip_lf = k == '\r';
      if (echoed) {
        console_line_shown();
      } else {
        console_out('\r');
        console_out('\n');
      }
      break;
    }
    if (k == kEscape) {
      store16(line(), 0);
      g_line_open = false;
      lisp_throw(RETURN, NIL);
    }
    if (k == '\b') {
      if (len > 0) {
        --len;
        echo('\b');
        echo(' ');
        echo('\b');
      }
      continue;
    }
    if (k >= kExtendedKey) continue;
    if (len >= kMaxLine) {
      if (platform::console().is_terminal()) {
        console_out(kBell);
        continue;
      }
      chars()[len] = uint8_t(k);  // kept for the next buffer-full
      g_line_cut = true;
      break;
    }
    chars()[len++] = uint8_t(k);
    store16(line(), len);
    echo(uint8_t(k));
  }
  store16(line(), len);
  // The recall copy: a length byte and up to 255 characters fill its 256 bytes.
  uint8_t* previous = g_seg.psp + kPreviousLineOffset;
  previous[0] = uint8_t(len);
  std::memcpy(previous + 1, chars(), len);
  g_line_open = true;
}

int console_peek_char() {
  if (!g_line_open) edit_console_line();
  uint16_t i = read_index();
  while (i >= line_length() && g_line_cut) {
    edit_console_line();
    i = read_index();
  }
  if (i < line_length()) return chars()[i];
  return '\r';
}

int console_read_char() {
  int c = console_peek_char();
  uint16_t i = read_index();
  if (i < line_length()) {
    set_read_index(uint16_t(i + 1));
  } else {
    g_line_open = false;  // the CR that ends the line is delivered once
  }
  return c;
}

void console_unread_char() {
  if (!g_line_open) {
    g_line_open = true;
    set_read_index(line_length());
    return;
  }
  uint16_t i = read_index();
  if (i > 0) set_read_index(uint16_t(i - 1));
}

bool console_line_pending() { return g_line_open; }

void console_discard_line() {
  g_line_open = false;
  store16(line(), 0);
  set_read_index(0);
}

}  // namespace seglisp
