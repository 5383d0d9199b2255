// The console window: MAKE-WINDOW and the primitives that move the cursor, clear and
// scroll inside it, and the screen's set-up at start-up.
#include "eval/eval.h"
#include "io/console.h"
#include "pc/pc.h"
#include "memory/layout.h"
#include "numbers/number.h"
#include "pc/bios_video.h"
#include "pc/display.h"
#include "pc/dos_console.h"
#include "pc/terminal_emulation.h"

namespace seglisp {

namespace {

unsigned word(uint16_t off) { return sysvar(off); }
void set_word(uint16_t off, unsigned v) { set_sysvar(off, uint16_t(v)); }
uint8_t machine() { return g_seg.kernel[kvar::MACHINE_TYPE]; }

// A small non-negative integer argument.
bool small_count(Ptr p, unsigned& v) {
  if (!is_number(p) || number_tag(p) != tag::BASE) return false;
  v = fcell(p);
  return true;
}

// Character cell size in pixels: from the mode table on the IBM PC, one "pixel" per cell
// elsewhere and in the text modes.
void cell_size(unsigned& width, unsigned& height) {
  const VideoGeometry g = video_geometry();
  width = g.cell_width;
  height = g.cell_height;
}

// One coordinate of MAKE-WINDOW: the argument plus the base, else the base, else 0.
unsigned place(Ptr arg, uint16_t base_option, unsigned limit) {
  unsigned v = 0, base = kernel_word(base_option);
  small_count(arg, v);
  if (v + base < limit) return v + base;
  if (base < limit) return base;
  return 0;
}

// One extent: the argument when it fits the room left, else the default when that
// fits, else all the room (a default of 0 always means all of it).
unsigned extent(Ptr arg, uint16_t default_option, unsigned room) {
  unsigned v;
  if (small_count(arg, v) && v < room) return v;
  unsigned d = kernel_word(default_option);
  if (d != 0 && d < room) return d;
  return room;
}

Ptr truth(bool b) { return b ? T : NIL; }

Ptr prim_make_window(Args a) {
  if (a[0] == NIL && a[1] == NIL && a[2] == NIL && a[3] == NIL) {
    // Slots: 0 the list so far, 1 the next number.
    Protect p(NIL, NIL);
    for (uint16_t off : {win::WIDTH, win::HEIGHT, win::LEFT, win::TOP}) {
      p.set(1, make_int(word(off)));
      p.set(0, cons(p[1], p[0]));
    }
    return p[0];
  }
  return truth(window_set(a[0], a[1], a[2], a[3]));
}

Ptr prim_set_cursor(Args a) {
  unsigned row, column;
  if (!small_count(a[0], row) || !small_count(a[1], column)) return NIL;
  return truth(console_position(row, column));
}

Ptr prim_row(Args) { return make_int(console_row()); }
Ptr prim_column(Args) { return make_int(console_column()); }

Ptr prim_clear_screen(Args) { return truth(window_clear()); }

}  // namespace

bool window_clear() {
  if (!console_position(0, 0)) return false;
  const unsigned height = word(win::HEIGHT);
  if (!console_scroll(0, height, false)) {
    if (window_is_full_screen()) {
      switch (machine()) {
        case 3: for (const char* s = "\x1b[2J"; *s; ++s) console_send(uint8_t(*s)); break;
        case 4: platform::ti_video_clear_screen(); break;
        case 5: console_send(0x1B); console_send('E'); break;
        case 6: case 7: console_send(0x1B); console_send('J'); break;
        default: console_send(0x1A); break;  // 8 and 10
      }
      return true;
    }
    for (unsigned r = 0; r < height; ++r) {
      if (r > 0) console_newline();
      console_write_spaces(word(win::WIDTH));
    }
  }
  console_position(0, 0);
  return true;
}

namespace {

unsigned line_count(Ptr p) {
  unsigned n;
  return small_count(p, n) ? n : 1;
}

Ptr prim_insert_lines(Args a) { return truth(console_scroll(console_row(), line_count(a[0]), false)); }
Ptr prim_delete_lines(Args a) { return truth(console_scroll(console_row(), line_count(a[0]), true)); }

// Sets the window's rectangle and puts its cursor at 0, 0 (the screen's cursor stays).
void set_rectangle(Ptr row, Ptr column, Ptr rows, Ptr columns) {
  const unsigned screen_rows = word(win::SCREEN_ROWS), screen_columns = word(win::SCREEN_COLUMNS);
  const unsigned top = place(row, win::BASE_ROW, screen_rows);
  const unsigned left = place(column, win::BASE_COLUMN, screen_columns);
  const unsigned height = extent(rows, win::DEFAULT_HEIGHT, screen_rows - top);
  const unsigned width = extent(columns, win::DEFAULT_WIDTH, screen_columns - left);
  unsigned cw, ch;
  cell_size(cw, ch);
  set_word(win::TOP, top);
  set_word(win::LEFT, left);
  set_word(win::HEIGHT, height);
  set_word(win::WIDTH, width);
  set_word(win::PIXEL_LEFT, left * cw);
  set_word(win::PIXEL_TOP, top * ch);
  set_word(win::PIXEL_WIDTH, width * cw);
  set_word(win::PIXEL_HEIGHT, height * ch);
  set_word(win::ROW, 0);
  set_word(win::COLUMN, 0);
}

}  // namespace

bool window_set(Ptr row, Ptr column, Ptr rows, Ptr columns) {
  set_rectangle(row, column, rows, columns);
  return console_position(0, 0);
}

void window_reset_full_screen() { window_set(NIL, NIL, NIL, NIL); }

void window_take_screen_cursor() {
  platform::ScreenPosition p = platform::screen_cursor(sysbyte(win::OUTPUT_PAGE));
  const unsigned top = word(win::TOP), left = word(win::LEFT);
  const unsigned height = word(win::HEIGHT), width = word(win::WIDTH);
  unsigned row = p.row > top ? p.row - top : 0, column = p.column > left ? p.column - left : 0;
  if (height == 0 || width == 0) return;
  if (row >= height) row = height - 1;
  if (column >= width) column = width - 1;
  set_word(win::ROW, row);
  set_word(win::COLUMN, column);
}

void console_initial_state() {
  set_sysbyte(win::FOREGROUND, 7);
  set_sysbyte(win::BACKGROUND, 0);
  set_sysbyte(win::OUTPUT_PAGE, 0);
  set_sysbyte(win::SCROLL_DOWN, 0);
}

void console_start() {
  set_word(win::SCREEN_ROWS, kernel_word(kvar::SCREEN_ROWS));
  set_word(win::SCREEN_COLUMNS, kernel_word(kvar::SCREEN_COLUMNS));
  // The whole screen, with the cursor where the loader's output left it.
  set_rectangle(NIL, NIL, NIL, NIL);
  window_take_screen_cursor();
}

namespace {
constexpr Primitive kTable[] = {
    {"MAKE-WINDOW", prim_make_window},   {"SET-CURSOR", prim_set_cursor},
    {"ROW", prim_row},                   {"COLUMN", prim_column},
    {"CLEAR-SCREEN", prim_clear_screen}, {"INSERT-LINES", prim_insert_lines},
    {"DELETE-LINES", prim_delete_lines},
};
}  // namespace

const std::span<const Primitive> kWindowPrimitives{kTable};

}  // namespace seglisp
