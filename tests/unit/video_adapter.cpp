// The video adapter below the drawing primitives: the further BIOS graphics modes in
// their memory layouts, the palette and colour table services and ports, and the
// processor's access to the planes through the graphics controller.
#include <gtest/gtest.h>

#include <array>

#include "pc/bios.h"
#include "pc/bios_video.h"
#include "pc/bus.h"
#include "pc/interrupts.h"
#include "pc/pc.h"
#include "pc/vga.h"

using namespace seglisp::platform;

namespace {

using Rgb = std::array<uint8_t, 3>;

Rgb shown(unsigned x, unsigned y) {
  const Picture p = screen_picture();
  const uint8_t* o = &p.rgb[(size_t(y) * p.width + x) * 3];
  return {o[0], o[1], o[2]};
}

Registers video(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t es = 0) {
  Registers r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  r.es = es;
  serve_rom_interrupt(0x10, r);
  return r;
}

class VideoAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_bda_byte(0x89, 0);
    bios_set_video_mode(3);
  }
  void TearDown() override {
    set_bda_byte(0x89, 0);
    bios_set_video_mode(3);
  }
};

// Each mode's pixel lands in the byte its layout gives, reads back, and shows in the
// mode's colours.
TEST_F(VideoAdapterTest, further_modes_keep_pixels_in_their_own_layouts) {
  struct Case {
    uint8_t mode;
    unsigned width, height, x, y;
    uint8_t colour;
    const uint8_t* byte;  // where the pixel's bits are (bit 0 of the colour for planes)
    uint8_t value;        // that byte afterwards
    Rgb rgb;
  };
  const Case cases[] = {
      // 160x200, two pixels a byte, rows in 2 banks: row 5 is the third of bank 1.
      {0x08, 160, 200, 3, 5, 0x0C, at(0xB800, 0x2000 + 2 * 80 + 1), 0x0C, {0xFF, 0x55, 0x55}},
      // 320x200, 4 banks of 160-byte rows: row 7 is the second of bank 3.
      {0x09, 320, 200, 2, 7, 0x09, at(0xB800, 0x6000 + 160 + 1), 0x90, {0x55, 0x55, 0xFF}},
      // 640x200 in byte pairs: colour 2 is bit 1, in the odd byte.
      {0x0A, 640, 200, 9, 2, 2, at(0xB800, 0x4000 + 3), 0x40, {0xFF, 0x55, 0xFF}},
      // Monochrome 640x350: colour bit 1 lies in plane 2; 3 is the bright one.
      {0x0F, 640, 350, 8, 1, 3, video_plane(2) + 81, 0x80, {0xFF, 0xFF, 0xFF}},
      {0x40, 640, 400, 0, 3, 1, at(0xB800, 0x6000), 0x80, {0xFF, 0xFF, 0xFF}},
      {0x41, 640, 200, 639, 199, 5, video_plane(2) + 199 * 80 + 79, 0x01, {0xAA, 0x00, 0xAA}},
      {0x42, 640, 400, 1, 399, 0x0E, video_plane(1) + 399 * 80, 0x40, {0xFF, 0xFF, 0x55}},
  };
  for (const Case& c : cases) {
    bios_set_video_mode(c.mode);
    ASSERT_EQ(bios_video_mode(), c.mode);
    const Picture p = screen_picture();
    EXPECT_EQ(p.width, c.width) << int(c.mode);
    EXPECT_EQ(p.height, c.height) << int(c.mode);
    bios_write_pixel(0, c.x, c.y, c.colour);
    EXPECT_EQ(*c.byte, c.value) << int(c.mode);
    EXPECT_EQ(bios_read_pixel(0, c.x, c.y), c.colour) << int(c.mode);
    EXPECT_EQ(bios_read_pixel(0, c.x + 1 < c.width ? c.x + 1 : c.x - 1, c.y), 0) << int(c.mode);
    EXPECT_EQ(shown(c.x, c.y), c.rgb) << int(c.mode);
    EXPECT_EQ(bios_read_pixel(0, c.width, 0), -1) << int(c.mode);
    // Bit 7 combines by exclusive-or: the same colour again clears the pixel.
    bios_write_pixel(0, c.x, c.y, uint8_t(c.colour | 0x80));
    EXPECT_EQ(bios_read_pixel(0, c.x, c.y), 0) << int(c.mode);
  }
  // Mode 0x0F's colour 1 is the normal grey; the modes the table leaves empty are refused.
  bios_set_video_mode(0x0F);
  bios_write_pixel(0, 0, 0, 1);
  EXPECT_EQ(shown(0, 0), (Rgb{0xAA, 0xAA, 0xAA}));
  bios_set_video_mode(0x0B);
  EXPECT_EQ(bios_video_mode(), 0x0F);
}

TEST_F(VideoAdapterTest, characters_and_scrolling_in_a_paired_mode) {
  bios_set_video_mode(0x0A);
  bios_set_cursor_position(0, 1, 2);
  bios_write_cell(0xDB, 3, 0, 1);  // the full block in colour 3
  for (unsigned y = 8; y < 16; ++y)
    for (unsigned x = 16; x < 24; ++x) ASSERT_EQ(bios_read_pixel(0, x, y), 3) << x << "," << y;
  EXPECT_EQ(bios_read_pixel(0, 24, 8), 0);
  bios_scroll(true, 1, 0, 0, 0, 24, 79);
  EXPECT_EQ(bios_read_pixel(0, 16, 0), 3);
  EXPECT_EQ(bios_read_pixel(0, 16, 8), 0);
}

TEST_F(VideoAdapterTest, palette_registers_through_the_bios_and_the_ports) {
  bios_set_video_mode(0x12);
  bios_write_pixel(0, 0, 0, 1);
  EXPECT_EQ(shown(0, 0), (Rgb{0, 0, 0xAA}));
  video(0x1000, 0x3F01);  // register 1 = 3Fh, white
  EXPECT_EQ(video(0x1007, 0x0001).bh(), 0x3F);
  EXPECT_EQ(shown(0, 0), (Rgb{0xFF, 0xFF, 0xFF}));
  // All 17 registers from memory and back.
  uint8_t* table = at(0x5000, 0);
  for (int i = 0; i < 17; ++i) table[i] = uint8_t(i == 1 ? 0x04 : i);
  video(0x1002, 0, 0, 0, 0x5000);
  EXPECT_EQ(video(0x1008).bh(), 16);
  EXPECT_EQ(shown(0, 0), (Rgb{0xAA, 0, 0}));
  video(0x1001, 0x0900);
  video(0x1009, 0, 0, 0x20, 0x5000);
  EXPECT_EQ(table[0x20 + 1], 4);
  EXPECT_EQ(table[0x20 + 16], 9);
  // The attribute controller's flip-flop: a status read starts at the index again.
  port_out8(0x3C0, 0x05);  // leaves the flip-flop at data
  port_in8(0x3DA);
  port_out8(0x3C0, 0x01);
  port_out8(0x3C0, 0x02);
  EXPECT_EQ(vga_attribute(1), 0x02);
  port_out8(0x3C0, 0x01);
  EXPECT_EQ(port_in8(0x3C1), 0x02);
  // A mode set loads the mode's registers again.
  bios_set_video_mode(0x12);
  EXPECT_EQ(vga_attribute(1), 0x01);
  EXPECT_EQ(vga_attribute(6), 0x14);
}

TEST_F(VideoAdapterTest, the_colour_table_its_pages_and_the_sum_to_greys) {
  bios_set_video_mode(0x12);
  bios_write_pixel(0, 0, 0, 15);  // palette register 15 is 3Fh
  video(0x1010, 0x003F, 0x0010, 0x2000);  // DAC 3Fh = (32, 0, 16)
  const Registers r = video(0x1015, 0x003F);
  EXPECT_EQ(r.dh(), 32);
  EXPECT_EQ(r.ch(), 0);
  EXPECT_EQ(r.cl(), 16);
  EXPECT_EQ(shown(0, 0), (Rgb{32 * 255 / 63, 0, 16 * 255 / 63}));
  // Blocks from and to memory, 3 bytes an entry.
  uint8_t* table = at(0x5000, 0);
  const uint8_t rgb[6] = {63, 0, 0, 0, 63, 0};
  std::copy(rgb, rgb + 6, table);
  video(0x1012, 0x0040, 2, 0, 0x5000);
  video(0x1017, 0x003F, 3, 0x10, 0x5000);
  const uint8_t want[9] = {32, 0, 16, 63, 0, 0, 0, 63, 0};
  EXPECT_TRUE(std::equal(want, want + 9, table + 0x10));
  // The same through the ports.
  port_out8(0x3C7, 0x40);
  EXPECT_EQ(port_in8(0x3C9), 63);
  EXPECT_EQ(port_in8(0x3C9), 0);
  EXPECT_EQ(port_in8(0x3C9), 0);
  EXPECT_EQ(port_in8(0x3C9), 0);  // entry 41h follows
  EXPECT_EQ(port_in8(0x3C9), 63);
  port_out8(0x3C8, 0x3F);
  for (uint8_t v : {1, 2, 3}) port_out8(0x3C9, v);
  EXPECT_EQ(vga_dac(0x3F), (Rgb{1, 2, 3}));
  // Colour pages: 16 pages of 16 entries, page 4 shows pixel 1 from entry 41h.
  bios_write_pixel(0, 1, 0, 1);
  video(0x1013, 0x0100);
  video(0x1013, 0x0401);
  const Registers page = video(0x101A);
  EXPECT_EQ(page.bl(), 1);
  EXPECT_EQ(page.bh(), 4);
  EXPECT_EQ(shown(1, 0), (Rgb{0, 0xFF, 0}));
  // Sums: 30% red, 59% green, 11% blue.
  const Rgb after = vga_dac(0x42);
  video(0x101B, 0x0040, 2);
  EXPECT_EQ(vga_dac(0x40), (Rgb{19, 19, 19}));
  EXPECT_EQ(vga_dac(0x41), (Rgb{37, 37, 37}));
  EXPECT_EQ(vga_dac(0x42), after);  // not in the count
  // With summing turned on (12h, BL = 33h) the colours set and the mode set's are grey.
  Registers on = video(0x1200, 0x0033);
  EXPECT_EQ(on.al(), 0x12);
  EXPECT_EQ(bda_byte(0x89) & 0x02, 0x02);
  video(0x1010, 0x0001, 0, 0x3F00);
  EXPECT_EQ(vga_dac(1), (Rgb{19, 19, 19}));
  bios_set_video_mode(0x12);
  EXPECT_EQ(vga_dac(4), (Rgb{13, 13, 13}));  // red (42, 0, 0)
  video(0x1201, 0x0033);
  // Default loading off (BL = 31h): the mode set keeps the table.
  video(0x1201, 0x0031);
  video(0x1010, 0x0004, 0x0101, 0x0100);
  bios_set_video_mode(0x10);
  EXPECT_EQ(vga_dac(4), (Rgb{1, 1, 1}));
}

TEST_F(VideoAdapterTest, blinking_or_bright_backgrounds_in_text_modes) {
  uint8_t* cell = at(0xB800, 0);
  cell[0] = ' ';
  cell[1] = 0xC0;  // background 12
  EXPECT_EQ(shown(0, 0), (Rgb{0xAA, 0, 0}));  // blinking: the background is 4
  video(0x1003, 0x0000);
  EXPECT_EQ(bda_byte(bda::MODE_CONTROL) & 0x20, 0);
  EXPECT_EQ(shown(0, 0), (Rgb{0xFF, 0x55, 0x55}));
  video(0x1003, 0x0001);
  EXPECT_EQ(bda_byte(bda::MODE_CONTROL) & 0x20, 0x20);
  EXPECT_EQ(shown(0, 0), (Rgb{0xAA, 0, 0}));
}

// The graphics controller between the processor and the planes: each case programs the
// registers, reads the byte (filling the latches) and writes a value to it.
TEST_F(VideoAdapterTest, processor_writes_go_through_the_graphics_controller) {
  struct Case {
    const char* what;
    std::array<uint8_t, 9> gc;  // registers 0..8
    uint8_t map_mask, value;
    std::array<uint8_t, 4> before, after;  // the byte in planes 0..3
  };
  constexpr std::array<uint8_t, 9> kPlain = {0, 0, 0, 0, 0, 0, 0x05, 0x0F, 0xFF};
  auto gc = [&](std::initializer_list<std::pair<int, uint8_t>> changes) {
    std::array<uint8_t, 9> g = kPlain;
    for (auto [i, v] : changes) g[size_t(i)] = v;
    return g;
  };
  const Case cases[] = {
      {"mode 0 plain", kPlain, 0x0F, 0x3C, {0, 0xFF, 0, 0}, {0x3C, 0x3C, 0x3C, 0x3C}},
      {"map mask", kPlain, 0x05, 0x3C, {0, 0xFF, 0, 0}, {0x3C, 0xFF, 0x3C, 0}},
      {"set/reset", gc({{0, 0x0A}, {1, 0x0F}}), 0x0F, 0x00, {0x11, 0, 0, 0}, {0, 0xFF, 0, 0xFF}},
      {"set/reset on two planes", gc({{0, 0x01}, {1, 0x03}}), 0x0F, 0x55, {}, {0xFF, 0, 0x55, 0x55}},
      {"bit mask keeps the latches", gc({{8, 0x0F}}), 0x0F, 0xFF, {0xF0, 0, 0x80, 0x33}, {0xFF, 0x0F, 0x8F, 0x3F}},
      {"rotate", gc({{3, 0x04}}), 0x01, 0x0F, {}, {0xF0, 0, 0, 0}},
      {"and", gc({{3, 0x08}}), 0x0F, 0x0F, {0xFF, 0x3C, 0, 0xF0}, {0x0F, 0x0C, 0, 0}},
      {"or", gc({{3, 0x10}}), 0x0F, 0x0F, {0xFF, 0x30, 0, 0xF0}, {0xFF, 0x3F, 0x0F, 0xFF}},
      {"xor", gc({{3, 0x18}}), 0x0F, 0x0F, {0xFF, 0x3C, 0, 0xF0}, {0xF0, 0x33, 0x0F, 0xFF}},
      {"mode 1 copies the latches", gc({{5, 0x01}}), 0x0F, 0x00, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"mode 2 colour", gc({{5, 0x02}, {8, 0x81}}), 0x0F, 0x06, {}, {0, 0x81, 0x81, 0}},
      {"mode 3 masks by the value", gc({{0, 0x09}, {5, 0x03}, {8, 0xF0}}), 0x0F, 0x3C, {},
       {0x30, 0, 0, 0x30}},
  };
  bios_set_video_mode(0x12);
  for (const Case& c : cases) {
    for (unsigned p = 0; p < 4; ++p) video_plane(p)[100] = c.before[p];
    for (uint8_t i = 0; i < 9; ++i) port_out16(0x3CE, uint16_t(c.gc[i] << 8 | i));
    port_out16(0x3C4, uint16_t(c.map_mask << 8 | 2));
    bus_read8(0xA0000 + 100);
    bus_write8(0xA0000 + 100, c.value);
    for (unsigned p = 0; p < 4; ++p) EXPECT_EQ(video_plane(p)[100], c.after[p]) << c.what << " plane " << p;
  }
}

TEST_F(VideoAdapterTest, processor_reads_by_map_or_by_colour_compare) {
  bios_set_video_mode(0x12);
  for (unsigned x = 0; x < 8; ++x) bios_write_pixel(0, x, 0, uint8_t(x));
  port_out16(0x3CE, 0x0204);  // read map 2
  EXPECT_EQ(bus_read8(0xA0000), 0x0F);  // colours 4..7
  port_out16(0x3CE, 0x0805);  // read mode 1
  port_out16(0x3CE, 0x0502);  // colour 5
  EXPECT_EQ(bus_read8(0xA0000), 0x04);
  port_out16(0x3CE, 0x0507);  // only planes 0 and 2 count: 5 and 7
  EXPECT_EQ(bus_read8(0xA0000), 0x05);
  // Outside the planar modes A000h is memory again.
  bios_set_video_mode(0x13);
  bus_write8(0xA0000, 0x77);
  EXPECT_EQ(*at(0xA000, 0), 0x77);
  EXPECT_EQ(bios_read_pixel(0, 0, 0), 0x77);
}

}  // namespace
