// The 256 colours of mode 0x13 after a mode set, as the screen's picture shows them: the
// 16 CGA colours, 16 greys, three intensities of three saturations of 24 hues that walk
// the colour circle from blue one component at a time, and 8 blacks.
#include <gtest/gtest.h>

#include <array>

#include "pc/bios.h"
#include "pc/bios_video.h"
#include "pc/pc.h"

namespace seglisp::platform {
namespace {

using Rgb = std::array<int, 3>;

std::array<Rgb, 256> mode_13_colours() {
  bios_set_video_mode(0x13);
  for (unsigned c = 0; c < 256; ++c) bios_write_pixel(0, c, 0, uint8_t(c));
  const Picture p = screen_picture();
  std::array<Rgb, 256> out{};
  for (unsigned c = 0; c < 256; ++c)
    for (int k = 0; k < 3; ++k) out[c][k] = p.rgb[c * 3 + k];
  bios_set_video_mode(3);
  return out;
}

// A 6-bit DAC value as 8 bits, to within the rounding of the conversion.
void expect_dac(const Rgb& got, int r, int g, int b, unsigned index) {
  const int want[3] = {r, g, b};
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k] * 255 / 63, 2) << "colour " << index << " part " << k;
}

TEST(VgaPalette, Mode13DefaultColoursFollowTheirStructure) {
  const auto c = mode_13_colours();
  // The CGA colours: components 0, 2/3 and full, brown with half green, bright ones a third higher.
  const int cga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
                          {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                          {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (unsigned i = 0; i < 16; ++i) expect_dac(c[i], cga[i][0], cga[i][1], cga[i][2], i);
  // Greys from black (0x10) to white (0x1F), rising.
  const int grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (unsigned i = 0; i < 16; ++i) expect_dac(c[16 + i], grey[i], grey[i], grey[i], 16 + i);
  // Each intensity has its rings of 24 hues, the strongest saturation first. A ring's
  // five levels run from its least to its full value; from blue it goes to magenta,
  // red, yellow, green and cyan, four steps each, one component moving by one level.
  const int levels[3][3][5] = {{{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63}},
                               {{0, 7, 14, 21, 28}, {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28}},
                               {{0, 4, 8, 12, 16}, {8, 10, 12, 14, 16}, {11, 12, 13, 15, 16}}};
  const int corners[6][3] = {{0, 0, 4}, {4, 0, 4}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 4, 4}};
  for (unsigned group = 0; group < 3; ++group)
    for (unsigned ring = 0; ring < 3; ++ring) {
      const unsigned base = 32 + group * 72 + ring * 24;
      const int* v = levels[group][ring];
      for (unsigned h = 0; h < 24; ++h) {
        const int* from = corners[h / 4];
        const int* to = corners[(h / 4 + 1) % 6];
        int at[3];
        for (int k = 0; k < 3; ++k) at[k] = from[k] + (to[k] - from[k]) * int(h % 4) / 4;
        expect_dac(c[base + h], v[at[0]], v[at[1]], v[at[2]], base + h);
      }
    }
  for (unsigned i = 248; i < 256; ++i) expect_dac(c[i], 0, 0, 0, i);
  // A few by number: 0x20 blue, 0x28 red, 0x2C yellow, 0x30 green, 0x34 cyan.
  EXPECT_EQ(c[0x20], (Rgb{0, 0, 255}));
  EXPECT_EQ(c[0x28], (Rgb{255, 0, 0}));
  EXPECT_EQ(c[0x2C], (Rgb{255, 255, 0}));
  EXPECT_EQ(c[0x30], (Rgb{0, 255, 0}));
  EXPECT_EQ(c[0x34], (Rgb{0, 255, 255}));
  EXPECT_EQ(c[0x0F], (Rgb{255, 255, 255}));
}

}  // namespace
}  // namespace seglisp::platform
