// Colours, pages, video modes and drawing: FOREGROUND-COLOR .. PLOT-CIRCLE. Colours,
// pages and modes exist on the IBM PC (type 2) only, through the BIOS video services;
// drawing works wherever the cursor can be positioned, one character cell a dot in the
// text modes. Coordinates are relative to the console window and clipped to it dot by dot.
#include <cstdlib>

#include "eval/eval.h"
#include "io/console.h"
#include "memory/core/primitive.h"
#include "memory/layout.h"
#include "numbers/number.h"
#include "pc/bios.h"
#include "pc/bios_video.h"

namespace seglisp {

namespace {

uint8_t machine() { return g_seg.kernel[kvar::MACHINE_TYPE]; }
bool is_pc() { return machine() == 2; }
unsigned word(uint16_t off) { return sysvar(off); }
Ptr truth(bool b) { return b ? T : NIL; }
Ptr number(unsigned v) { return make_int(v); }
uint8_t bda(uint16_t off) { return platform::bda_byte(off); }

// A small non-negative integer.
bool small(Ptr p, unsigned& v) {
  if (!is_number(p) || number_tag(p) != tag::BASE) return false;
  v = fcell(p);
  return true;
}
// A valid value: an integer from 0 to 255.
bool valid(Ptr p, unsigned& v) { return small(p, v) && v <= 255; }

uint8_t colour_or_default(Ptr p) {
  unsigned c;
  return valid(p, c) ? uint8_t(c) : g_seg.kernel[kvar::DRAW_COLOUR];
}

// Sets a colour byte with a valid argument; the previous (else the current) value.
Ptr set_colour(Ptr arg, uint16_t off) {
  if (!is_pc()) return NIL;
  const uint8_t before = sysbyte(off);
  unsigned c;
  if (valid(arg, c)) set_sysbyte(off, uint8_t(c));
  return number(before);
}

Ptr prim_foreground_color(Args a) { return set_colour(a[0], win::FOREGROUND); }
Ptr prim_background_color(Args a) { return set_colour(a[0], win::BACKGROUND); }

Ptr prim_palette_color(Args a) {
  if (!is_pc()) return NIL;
  unsigned v;
  if (valid(a[0], v)) platform::bios_set_palette(1, uint8_t(v));
  return number(bda(platform::bda::PALETTE) >> 5 & 1);
}

Ptr prim_border_color(Args a) {
  if (!is_pc()) return NIL;
  unsigned v;
  if (valid(a[0], v)) platform::bios_set_palette(0, uint8_t(v));
  return number(bda(platform::bda::PALETTE) & 0x1F);
}

Ptr prim_display_page(Args a) {
  if (!is_pc()) return NIL;
  unsigned page;
  const bool ok = valid(a[0], page);
  if (a[1] != NIL) {
    if (ok && page < 8) {
      set_sysbyte(win::OUTPUT_PAGE, uint8_t(page));
      return number(page);
    }
    return number(sysbyte(win::OUTPUT_PAGE));
  }
  if (!ok) return number(bda(platform::bda::ACTIVE_PAGE));
  platform::bios_select_page(uint8_t(page));
  // Output follows only to a page that the BIOS took: other pages do not exist.
  if (bda(platform::bda::ACTIVE_PAGE) != page) return NIL;
  set_sysbyte(win::OUTPUT_PAGE, uint8_t(page));
  return number(page);
}

Ptr prim_video_mode(Args a) {
  if (!is_pc()) return NIL;
  unsigned mode;
  if (!valid(a[0], mode)) return number(bda(platform::bda::VIDEO_MODE) & 0x7F);
  platform::bios_set_video_mode(uint8_t(mode));
  // A mode the BIOS refused changes nothing here either: the screen stays as it is.
  if ((bda(platform::bda::VIDEO_MODE) & 0x7F) != (mode & 0x7F)) return NIL;
  platform::bios_set_palette(0, bda(platform::bda::PALETTE) & 0x1F);
  // The mode set shows page 0; output goes there too (an earlier output page may not
  // exist in the new mode, and its dots would vanish).
  set_sysbyte(win::OUTPUT_PAGE, bda(platform::bda::ACTIVE_PAGE));
  const unsigned height = word(win::HEIGHT);
  set_sysvar(win::ROW, uint16_t(height ? height - 1 : 0));
  set_sysvar(win::COLUMN, 0);
  window_take_screen_cursor();
  const VideoGeometry g = video_geometry();
  set_sysvar(win::SCREEN_COLUMNS, g.columns);
  set_sysvar(win::SCREEN_ROWS, g.rows);
  window_reset_full_screen();
  platform::CursorShape s = platform::bios_default_cursor_shape(uint8_t(mode & 0x7F));
  platform::bios_set_cursor_shape(s.start, s.end);
  window_clear();
  return number(mode);
}

// Draws one dot at window-relative (x, y); false outside the window.
bool dot(long x, long y, uint8_t colour, bool graphics) {
  if (x < 0 || y < 0) return false;
  if (graphics) {
    if (x >= long(word(win::PIXEL_WIDTH)) || y >= long(word(win::PIXEL_HEIGHT))) return false;
    platform::bios_write_pixel(sysbyte(win::OUTPUT_PAGE), unsigned(word(win::PIXEL_LEFT) + x),
                               unsigned(word(win::PIXEL_TOP) + y), colour);
    return true;
  }
  if (x > 0xFFFF || y > 0xFFFF || !console_position(unsigned(y), unsigned(x))) return false;
  const uint8_t foreground = sysbyte(win::FOREGROUND);
  set_sysbyte(win::FOREGROUND, colour);
  console_out(g_seg.kernel[kvar::DOT_CHARACTER]);
  set_sysbyte(win::FOREGROUND, foreground);
  return true;
}

bool graphics_mode() { return video_geometry().cell_width > 1; }

Ptr prim_plot_dot(Args a) {
  unsigned x, y;
  if (!small(a[0], x) || !small(a[1], y)) return NIL;
  return truth(dot(x, y, colour_or_default(a[2]), graphics_mode()));
}

Ptr prim_read_dot(Args a) {
  unsigned x, y;
  if (!small(a[0], x) || !small(a[1], y) || !graphics_mode()) return NIL;
  if (x >= word(win::PIXEL_WIDTH) || y >= word(win::PIXEL_HEIGHT)) return NIL;
  int c = platform::bios_read_pixel(sysbyte(win::OUTPUT_PAGE), word(win::PIXEL_LEFT) + x,
                                    word(win::PIXEL_TOP) + y);
  return c < 0 ? NIL : number(unsigned(c));
}

}  // namespace

void draw_line(long x1, long y1, long x2, long y2, uint8_t colour) {
  const bool graphics = graphics_mode();
  const long dx = std::labs(x2 - x1), dy = std::labs(y2 - y1);
  const long sx = x2 > x1 ? 1 : x2 < x1 ? -1 : 0, sy = y2 > y1 ? 1 : y2 < y1 ? -1 : 0;
  long x = x1, y = y1;
  if (dy < dx) {
    long e = 2 * dy - dx;
    for (;;) {
      dot(x, y, colour, graphics);
      if (x == x2) break;
      if (e <= 0) e += 2 * dy;
      else e -= 2 * (dx - dy), y += sy;
      x += sx;
    }
  } else {
    long e = 2 * dx - dy;
    for (;;) {
      dot(x, y, colour, graphics);
      if (y == y2) break;
      if (e <= 0) e += 2 * dx;
      else e -= 2 * (dy - dx), x += sx;
      y += sy;
    }
  }
}

void draw_circle(long cx, long cy, long r, uint8_t colour) {
  const bool graphics = graphics_mode();
  long x = 0, y = r, d = 3 - 2 * r;
  for (;;) {
    const long points[8][2] = {{cx + x, cy + y}, {cx - x, cy + y}, {cx - x, cy - y}, {cx + x, cy - y},
                               {cx + y, cy + x}, {cx - y, cy + x}, {cx - y, cy - x}, {cx + y, cy - x}};
    for (const auto& p : points) dot(p[0], p[1], colour, graphics);
    if (x >= y) break;
    if (d < 0) d += 4 * x + 6;
    else d += 4 * (x - y) + 10, --y;
    ++x;
  }
}

namespace {

Ptr prim_plot_line(Args a) {
  unsigned c[4];
  for (unsigned i = 0; i < 4; ++i)
    if (!small(a[i], c[i])) return NIL;
  draw_line(c[0], c[1], c[2], c[3], colour_or_default(a[4]));
  return T;
}

Ptr prim_plot_circle(Args a) {
  unsigned x, y, r;
  if (!small(a[0], x) || !small(a[1], y) || !small(a[2], r)) return NIL;
  draw_circle(x, y, r, colour_or_default(a[3]));
  return T;
}

constexpr Primitive kTable[] = {
    {"FOREGROUND-COLOR", prim_foreground_color}, {"BACKGROUND-COLOR", prim_background_color},
    {"PALETTE-COLOR", prim_palette_color},       {"BORDER-COLOR", prim_border_color},
    {"DISPLAY-PAGE", prim_display_page},         {"VIDEO-MODE", prim_video_mode},
    {"PLOT-DOT", prim_plot_dot},                 {"READ-DOT", prim_read_dot},
    {"PLOT-LINE", prim_plot_line},               {"PLOT-CIRCLE", prim_plot_circle},
};

}  // namespace

VideoGeometry video_geometry() {
  if (!is_pc()) return {80, 25, 1, 1};
  const uint8_t mode = bda(platform::bda::VIDEO_MODE) & 0x7F;
  switch (mode) {
    case 0: case 1: return {40, 25, 1, 1};
    case 2: case 3: case 7: return {80, 25, 1, 1};
    case 4: case 5: case 9: case 0x0D: return {40, 25, 8, 8};
    case 6: case 0x0A: case 0x0E: case 0x41: return {80, 25, 8, 8};
    case 8: return {20, 25, 8, 8};
    case 0x0B: case 0x0C: return {0, 0, 0, 0};
    case 0x40: case 0x42: return {80, 25, 8, 16};
    default: return {80, 25, 8, 14};
  }
}

const std::span<const Primitive> kGraphicsPrimitives{kTable};

}  // namespace seglisp
