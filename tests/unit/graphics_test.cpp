// Colours, video modes and drawing on the emulated PC's video memory: the pixels are read
// back from the memory layouts of the modes, not through the drawing code.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "eval/eval.h"
#include "io/console.h"
#include "memory/layout.h"
#include "memory/memory.h"
#include "memory/startup.h"
#include "numbers/number.h"
#include "pc/bios.h"
#include "pc/bios_video.h"
#include "pc/display.h"
#include "pc/font.h"
#include "pc/pc.h"
#include "pc/vga.h"
#include "tests/unit/primitive_call.h"

namespace seglisp {
namespace {

using Dots = std::set<std::pair<unsigned, unsigned>>;

class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh_start(); }
  void TearDown() override { platform::display_configure(1, 24, platform::HostDisplay::stream); }

  void machine(uint8_t type) {
    g_seg.kernel[kvar::MACHINE_TYPE] = type;
    g_seg.kernel[kvar::DRAW_COLOUR] = 15;
    g_seg.kernel[kvar::DOT_CHARACTER] = 0x2E;
    set_kernel_word(kvar::SCREEN_ROWS, 25);
    set_kernel_word(kvar::SCREEN_COLUMNS, type == 2 ? 80 : 79);
    platform::bios_set_video_mode(3);
    platform::display_configure(type, 25, platform::HostDisplay::emulated);
    console_start();
  }

  static constexpr int kNil = test::kNilArg, kSymbol = test::kSymbolArg;
  template <class... P>
  Ptr prim(const char* name, P... args) {
    return test::call_primitive(name, args...);
  }
  static int num(Ptr p) { return p == NIL ? -1 : int(fcell(p)); }

  // The pixels of mode 4 straight from B800h: even rows in the first bank, odd in the second.
  static unsigned cga4(unsigned x, unsigned y) {
    const uint8_t b = *platform::at(0xB800, uint16_t((y & 1) * 0x2000 + (y / 2) * 80 + x / 4));
    return b >> (6 - 2 * (x % 4)) & 3;
  }
  static Dots lit_cga4() {
    Dots d;
    for (unsigned y = 0; y < 200; ++y)
      for (unsigned x = 0; x < 320; ++x)
        if (cga4(x, y)) d.insert({x, y});
    return d;
  }
  static Dots lit_vga(unsigned width = 320, unsigned height = 200) {
    Dots d;
    for (unsigned y = 0; y < height; ++y)
      for (unsigned x = 0; x < width; ++x)
        if (*platform::at(0xA000, uint16_t(y * 320 + x))) d.insert({x, y});
    return d;
  }
};

TEST_F(GraphicsTest, colour_page_and_mode_primitives_are_nil_on_other_machine_types) {
  machine(3);
  for (const char* name : {"FOREGROUND-COLOR", "BACKGROUND-COLOR", "PALETTE-COLOR", "BORDER-COLOR",
                           "VIDEO-MODE", "DISPLAY-PAGE"})
    EXPECT_EQ(prim(name, 1), NIL) << name;
  EXPECT_EQ(prim("READ-DOT", 0, 0), NIL);
}

TEST_F(GraphicsTest, colours_return_the_previous_value_and_ignore_invalid_ones) {
  machine(2);
  EXPECT_EQ(num(prim("FOREGROUND-COLOR", 14)), 7);
  EXPECT_EQ(num(prim("FOREGROUND-COLOR")), 14);
  EXPECT_EQ(num(prim("FOREGROUND-COLOR", 256)), 14);
  EXPECT_EQ(num(prim("FOREGROUND-COLOR", kSymbol)), 14);
  EXPECT_EQ(num(prim("BACKGROUND-COLOR", 1)), 0);
  EXPECT_EQ(sysbyte(win::BACKGROUND), 1);
  // The CGA colour register: border bits 0-4, palette bit 5 of 0040:0066.
  EXPECT_EQ(num(prim("BORDER-COLOR", 0x15)), 0x15);
  EXPECT_EQ(num(prim("PALETTE-COLOR", 0)), 0);
  EXPECT_EQ(platform::bda_byte(platform::bda::PALETTE), 0x15);
  EXPECT_EQ(num(prim("PALETTE-COLOR", 1)), 1);
  EXPECT_EQ(num(prim("BORDER-COLOR")), 0x15);
}

TEST_F(GraphicsTest, text_mode_dots_are_cells_in_the_colour_and_cannot_be_read) {
  machine(2);
  ASSERT_EQ(prim("MAKE-WINDOW", 2, 3, 10, 20), T);
  EXPECT_EQ(prim("PLOT-DOT", 10, 5, 4), T);
  const uint8_t* cell = platform::at(0xB800, uint16_t(2 * ((2 + 5) * 80 + 3 + 10)));
  EXPECT_EQ(cell[0], '.');
  EXPECT_EQ(cell[1], 0x04);
  EXPECT_EQ(sysbyte(win::FOREGROUND), 7);  // restored
  EXPECT_EQ(prim("READ-DOT", 10, 5), NIL);
  EXPECT_EQ(prim("PLOT-DOT", 20, 0, 4), NIL);  // the window's width
  EXPECT_EQ(prim("PLOT-DOT", -1, 0, 4), NIL);
  EXPECT_EQ(prim("PLOT-DOT", kSymbol, 0), NIL);
}

TEST_F(GraphicsTest, mode_4_is_40_columns_of_320_by_200_pixels_in_interleaved_banks) {
  machine(2);
  EXPECT_EQ(num(prim("VIDEO-MODE", 4)), 4);
  EXPECT_EQ(num(prim("VIDEO-MODE")), 4);
  EXPECT_EQ(platform::bda_byte(platform::bda::VIDEO_MODE), 4);
  EXPECT_EQ(sysvar(win::SCREEN_COLUMNS), 40);
  EXPECT_EQ(sysvar(win::WIDTH), 40);
  EXPECT_EQ(sysvar(win::PIXEL_WIDTH), 320);
  EXPECT_EQ(sysvar(win::PIXEL_HEIGHT), 200);
  EXPECT_EQ(console_row(), 0u);
  // Row 1 lies in the odd bank at 2000h, leftmost pixel in bits 7-6.
  EXPECT_EQ(prim("PLOT-DOT", 0, 1, 2), T);
  EXPECT_EQ(*platform::at(0xB800, 0x2000), 0x80);
  EXPECT_EQ(num(prim("READ-DOT", 0, 1)), 2);
  EXPECT_EQ(prim("PLOT-DOT", 320, 0, 1), NIL);
  EXPECT_EQ(prim("PLOT-DOT", 319, 199, 1), T);
  EXPECT_EQ(cga4(319, 199), 1u);
  // Bit 7: exclusive-or.
  EXPECT_EQ(prim("PLOT-DOT", 319, 199, 0x83), T);
  EXPECT_EQ(cga4(319, 199), 2u);
  // A mode the BIOS does not have changes nothing.
  EXPECT_EQ(prim("VIDEO-MODE", 0x0B), NIL);
  EXPECT_EQ(num(prim("VIDEO-MODE")), 4);
  EXPECT_EQ(cga4(319, 199), 2u);
}

TEST_F(GraphicsTest, lines_follow_bresenham_with_both_end_points) {
  machine(2);
  prim("VIDEO-MODE", 4);
  EXPECT_EQ(prim("PLOT-LINE", 0, 0, 3, 1, 3), T);
  EXPECT_EQ(lit_cga4(), (Dots{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
  struct Case {
    int x1, y1, x2, y2;
    Dots dots;
  };
  const Case cases[] = {
      {3, 1, 0, 0, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},   // backwards: its own rounding
      {0, 0, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},           // equal lengths: y major
      {5, 5, 5, 5, {{5, 5}}},
      {0, 3, 1, 0, {{0, 3}, {0, 2}, {1, 1}, {1, 0}}},   // steep, up
      {10, 0, 10, 2, {{10, 0}, {10, 1}, {10, 2}}},
  };
  for (const Case& c : cases) {
    prim("VIDEO-MODE", 4);
    prim("PLOT-LINE", c.x1, c.y1, c.x2, c.y2, 1);
    EXPECT_EQ(lit_cga4(), c.dots) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
  EXPECT_EQ(prim("PLOT-LINE", 0, 0, kSymbol, 1), NIL);
}

TEST_F(GraphicsTest, circles_by_the_midpoint_method_and_radius_zero) {
  machine(2);
  prim("VIDEO-MODE", 0x13);
  EXPECT_EQ(prim("PLOT-CIRCLE", 50, 50, 0, 9), T);
  EXPECT_EQ(lit_vga(), (Dots{{50, 50}}));
  prim("VIDEO-MODE", 0x13);
  prim("PLOT-CIRCLE", 50, 50, 3, 9);
  // x=0,y=3 d=-3; x=1,y=3 d=3; x=2,y=2: stop.
  Dots want;
  for (auto [a, b] : {std::pair{0, 3}, {1, 3}, {2, 2}})
    for (int sx : {-1, 1})
      for (int sy : {-1, 1}) {
        want.insert({unsigned(50 + sx * a), unsigned(50 + sy * b)});
        want.insert({unsigned(50 + sx * b), unsigned(50 + sy * a)});
      }
  EXPECT_EQ(lit_vga(), want);
  // Dots off the window's left or top are skipped, the others drawn.
  prim("VIDEO-MODE", 0x13);
  EXPECT_EQ(prim("PLOT-CIRCLE", 0, 0, 2, 9), T);
  EXPECT_EQ(lit_vga(), (Dots{{0, 2}, {2, 0}, {1, 2}, {2, 1}}));
  // In mode 0x13 the colour has 8 bits: no exclusive-or.
  prim("PLOT-DOT", 7, 7, 0x83);
  EXPECT_EQ(*platform::at(0xA000, 7 * 320 + 7), 0x83);
}

TEST_F(GraphicsTest, a_window_clips_dot_by_dot_at_its_pixel_size) {
  machine(2);
  prim("VIDEO-MODE", 6);
  ASSERT_EQ(prim("MAKE-WINDOW", 1, 5, 3, 10), T);
  EXPECT_EQ(sysvar(win::PIXEL_WIDTH), 80);
  EXPECT_EQ(sysvar(win::PIXEL_LEFT), 40);
  EXPECT_EQ(prim("PLOT-LINE", 0, 0, 200, 0, 1), T);
  for (unsigned x = 0; x < 640; ++x) {
    const uint8_t b = *platform::at(0xB800, uint16_t(0x2000 * (8 & 1) + 4 * 80 + x / 8));
    EXPECT_EQ(b >> (7 - x % 8) & 1, x >= 40 && x < 120 ? 1 : 0) << x;
  }
  EXPECT_EQ(prim("PLOT-DOT", 80, 0), NIL);
  EXPECT_EQ(prim("READ-DOT", 80, 0), NIL);
  EXPECT_EQ(num(prim("READ-DOT", 79, 0)), 1);
}

TEST_F(GraphicsTest, planar_modes_pages_and_the_mode_table) {
  machine(2);
  EXPECT_EQ(num(prim("VIDEO-MODE", 0x0D)), 0x0D);
  EXPECT_EQ(num(prim("DISPLAY-PAGE", 3, 1)), 3);  // output page only
  EXPECT_EQ(platform::bda_byte(platform::bda::ACTIVE_PAGE), 0);
  prim("PLOT-DOT", 9, 0, 0x0B);
  // Page 3 starts at 3 x 2000h in each plane; colour bit n lies in plane n.
  for (unsigned p = 0; p < 4; ++p)
    EXPECT_EQ(platform::video_plane(p)[0x6000 + 1], (0x0B >> p & 1) ? 0x40 : 0) << p;
  EXPECT_EQ(num(prim("READ-DOT", 9, 0)), 0x0B);
  EXPECT_EQ(num(prim("DISPLAY-PAGE", 8, 1)), 3);
  EXPECT_EQ(num(prim("DISPLAY-PAGE", 2)), 2);
  EXPECT_EQ(sysbyte(win::OUTPUT_PAGE), 2);
  EXPECT_EQ(num(prim("DISPLAY-PAGE")), 2);
  EXPECT_EQ(prim("DISPLAY-PAGE", 9), NIL);  // mode 0x0D has 8 pages
  EXPECT_EQ(sysbyte(win::OUTPUT_PAGE), 2);

  struct Row {
    int mode, columns, pixel_width, pixel_height;
  };
  for (Row r : {Row{0x0E, 80, 640, 200}, Row{0x10, 80, 640, 350}, Row{0x12, 80, 640, 350},
                Row{0x13, 80, 640, 350}, Row{6, 80, 640, 200}, Row{1, 40, 40, 25}, Row{7, 80, 80, 25},
                Row{8, 20, 160, 200}, Row{9, 40, 320, 200}, Row{0x0A, 80, 640, 200},
                Row{0x0F, 80, 640, 350}, Row{0x40, 80, 640, 400}, Row{0x41, 80, 640, 200},
                Row{0x42, 80, 640, 400}}) {
    EXPECT_EQ(num(prim("VIDEO-MODE", r.mode)), r.mode);
    EXPECT_EQ(sysvar(win::SCREEN_COLUMNS), r.columns) << r.mode;
    EXPECT_EQ(sysvar(win::PIXEL_WIDTH), r.pixel_width) << r.mode;
    EXPECT_EQ(sysvar(win::PIXEL_HEIGHT), r.pixel_height) << r.mode;
    const platform::CursorShape s = platform::bios_cursor_shape();
    EXPECT_EQ(s.start, r.mode == 7 || r.mode >= 0x0F ? 11 : 6) << r.mode;
    // The window's last dot is on the mode's screen (in text modes, a cell), except in
    // mode 0x13, whose table row is larger than its 320 by 200 pixels.
    EXPECT_EQ(prim("PLOT-DOT", r.pixel_width - 1, r.pixel_height - 1, 1), T) << r.mode;
    if (r.pixel_width > 80 && r.mode != 0x13) {
      EXPECT_EQ(num(prim("READ-DOT", r.pixel_width - 1, r.pixel_height - 1)), 1) << r.mode;
    }
  }
  // The mode set makes page 0 the output page again; the table gives mode 0x12 350 rows.
  prim("VIDEO-MODE", 0x12);
  EXPECT_EQ(sysbyte(win::OUTPUT_PAGE), 0);
  EXPECT_EQ(prim("PLOT-DOT", 639, 479, 9), NIL);
  EXPECT_EQ(platform::bios_read_pixel(0, 639, 479), 0);
  prim("PLOT-DOT", 639, 349, 9);
  EXPECT_EQ(platform::bios_read_pixel(0, 639, 349), 9);
}

TEST_F(GraphicsTest, characters_in_graphics_modes_are_glyphs_in_the_colours) {
  machine(2);
  prim("VIDEO-MODE", 4);
  prim("FOREGROUND-COLOR", 3);
  console_out('A');
  for (unsigned y = 0; y < 8; ++y)
    for (unsigned x = 0; x < 8; ++x)
      EXPECT_EQ(cga4(x, y), (platform::kFont8x8['A' * 8 + y] >> (7 - x) & 1) ? 3u : 0u) << x << "," << y;
  // On a background colour the whole cell is filled, the glyph in the foreground.
  prim("BACKGROUND-COLOR", 1);
  prim("FOREGROUND-COLOR", 2);
  console_out('A');
  for (unsigned y = 0; y < 8; ++y)
    for (unsigned x = 0; x < 8; ++x)
      EXPECT_EQ(cga4(8 + x, y), (platform::kFont8x8['A' * 8 + y] >> (7 - x) & 1) ? 2u : 1u);
  // Characters 128-255 come through the interrupt 1Fh vector.
  uint8_t* v = platform::at(0, 0x7C);
  v[0] = 0x00; v[1] = 0x10; v[2] = 0x00; v[3] = 0x20;  // 2000:1000
  platform::at(0x2000, 0x1000 + 8 * (0xB0 - 0x80))[0] = 0xA5;
  EXPECT_EQ(platform::glyph_8x8(0xB0)[0], 0xA5);
  v[0] = v[1] = v[2] = v[3] = 0;
  // A line feed at the bottom scrolls pixel rows: the row of the A's moves up by 8.
  prim("BACKGROUND-COLOR", 0);
  console_position(24, 0);
  console_out('\r');
  console_out('\n');
  EXPECT_EQ(cga4(8, 0), 0u);
}

TEST_F(GraphicsTest, the_fonts_hold_the_pc_character_set) {
  const uint8_t cedilla[8] = {0x78, 0xCC, 0xC0, 0xCC, 0x78, 0x18, 0x0C, 0x78};
  for (int r = 0; r < 8; ++r) {
    EXPECT_EQ(platform::kFont8x8[0x80 * 8 + r], cedilla[r]);
    EXPECT_EQ(platform::kFont8x8[0xDB * 8 + r], 0xFF);
    EXPECT_EQ(platform::kFont8x8[0xFF * 8 + r], 0);
  }
  // Glyphs 7 and 8 cover a cell together, in every font.
  for (auto [font, h] : {std::pair{platform::kFont8x8, 8}, {platform::kFont8x14, 14}, {platform::kFont8x16, 16}})
    for (int r = 0; r < h; ++r) EXPECT_EQ(font[7 * h + r] ^ font[8 * h + r], 0xFF) << h << " " << r;
}

}  // namespace
}  // namespace seglisp
