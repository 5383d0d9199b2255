// The BIOS video services of the graphics modes: pixels in the PC's own memory layouts,
// characters drawn from the fonts, scrolling by pixel rows, the palettes, and the
// displayed page as a picture for the host.
#include <array>
#include <cstring>

#include "pc/bios.h"
#include "pc/bios_video.h"
#include "pc/display.h"
#include "pc/font.h"
#include "pc/pc.h"

namespace seglisp::platform {

namespace {

constexpr GraphicsMode kModes[] = {
    {0x04, PixelLayout::cga4, 320, 200, 40, 25, 8, 1, 1, 0x4000},
    {0x05, PixelLayout::cga4, 320, 200, 40, 25, 8, 1, 1, 0x4000},
    {0x06, PixelLayout::cga2, 640, 200, 80, 25, 8, 1, 1, 0x4000},
    {0x0D, PixelLayout::planar, 320, 200, 40, 25, 8, 8, 4, 0x2000},
    {0x0E, PixelLayout::planar, 640, 200, 80, 25, 8, 4, 4, 0x4000},
    {0x10, PixelLayout::planar, 640, 350, 80, 25, 14, 2, 4, 0x8000},
    {0x11, PixelLayout::planar, 640, 480, 80, 30, 16, 1, 1, 0xA000},
    {0x12, PixelLayout::planar, 640, 480, 80, 30, 16, 1, 4, 0xA000},
    {0x13, PixelLayout::linear, 320, 200, 40, 25, 8, 1, 1, 0xFA00},
};

std::array<std::array<uint8_t, 0x10000>, 4> g_planes{};

constexpr uint8_t kCgaRgb[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};

// The VGA's 256-colour palette after a mode set, as 6-bit DAC values: the 16 colours, a
// grey ramp, then 9 rings of 24 hues (3 brightnesses by 3 saturations), then black.
std::array<std::array<uint8_t, 3>, 256> make_vga_palette() {
  std::array<std::array<uint8_t, 3>, 256> p{};
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 3; ++k) p[i][k] = uint8_t(kCgaRgb[i][k] * 63 / 255);
  constexpr uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) p[16 + i] = {grey[i], grey[i], grey[i]};
  constexpr uint8_t ramps[9][5] = {{0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                                   {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                   {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  int n = 32;
  for (const auto& v : ramps) {
    // Around the colour wheel from blue: one component rises or falls in four steps.
    int c[3] = {0, 0, 4};  // indices into v for red, green, blue
    constexpr int moves[6][2] = {{0, +1}, {2, -1}, {1, +1}, {0, -1}, {2, +1}, {1, -1}};
    for (const auto& m : moves)
      for (int s = 0; s < 4; ++s) {
        p[n++] = {v[c[0]], v[c[1]], v[c[2]]};
        c[m[0]] += m[1];
      }
  }
  return p;
}
const auto kVgaPalette = make_vga_palette();

const GraphicsMode* current() { return graphics_mode(bda_byte(bda::VIDEO_MODE)); }

// Where a pixel lives: a byte and the shift of its bits in it.
struct Spot {
  uint8_t* byte;
  unsigned shift;
};

Spot locate(const GraphicsMode& m, uint8_t page, unsigned x, unsigned y, unsigned plane) {
  switch (m.layout) {
    case PixelLayout::cga4:
      return {platform::at(0xB800, uint16_t((y & 1) * 0x2000 + (y >> 1) * 80 + x / 4)),
              6 - 2 * (x % 4)};
    case PixelLayout::cga2:
      return {platform::at(0xB800, uint16_t((y & 1) * 0x2000 + (y >> 1) * 80 + x / 8)), 7 - x % 8};
    case PixelLayout::planar:
      return {&g_planes[plane][uint16_t(page * m.page_size + y * (m.width / 8) + x / 8)], 7 - x % 8};
    case PixelLayout::linear:
      break;
  }
  return {platform::at(0xA000, uint16_t(y * m.width + x)), 0};
}

bool on_screen(const GraphicsMode& m, uint8_t page, unsigned x, unsigned y) {
  return x < m.width && y < m.height && page < m.pages;
}

// Writes a pixel of a mode known to be current, colour as the BIOS receives it.
void put(const GraphicsMode& m, uint8_t page, unsigned x, unsigned y, uint8_t colour) {
  const bool exclusive = (colour & 0x80) && m.layout != PixelLayout::linear;
  switch (m.layout) {
    case PixelLayout::cga4: case PixelLayout::cga2: {
      const unsigned mask = m.layout == PixelLayout::cga4 ? 3 : 1;
      Spot s = locate(m, page, x, y, 0);
      const uint8_t bits = uint8_t((colour & mask) << s.shift);
      *s.byte = exclusive ? uint8_t(*s.byte ^ bits) : uint8_t((*s.byte & ~(mask << s.shift)) | bits);
      return;
    }
    case PixelLayout::planar:
      for (unsigned p = 0; p < m.planes; ++p) {
        Spot s = locate(m, page, x, y, p);
        const uint8_t bit = uint8_t(1u << s.shift);
        const bool on = colour >> p & 1;
        if (exclusive) {
          if (on) *s.byte ^= bit;
        } else {
          *s.byte = on ? uint8_t(*s.byte | bit) : uint8_t(*s.byte & ~bit);
        }
      }
      return;
    case PixelLayout::linear:
      *locate(m, page, x, y, 0).byte = colour;
      return;
  }
}

uint8_t get(const GraphicsMode& m, uint8_t page, unsigned x, unsigned y) {
  switch (m.layout) {
    case PixelLayout::cga4: {
      Spot s = locate(m, page, x, y, 0);
      return uint8_t(*s.byte >> s.shift & 3);
    }
    case PixelLayout::cga2: {
      Spot s = locate(m, page, x, y, 0);
      return uint8_t(*s.byte >> s.shift & 1);
    }
    case PixelLayout::planar: {
      uint8_t c = 0;
      for (unsigned p = 0; p < m.planes; ++p) {
        Spot s = locate(m, page, x, y, p);
        c = uint8_t(c | (*s.byte >> s.shift & 1) << p);
      }
      return c;
    }
    case PixelLayout::linear:
      break;
  }
  return *locate(m, page, x, y, 0).byte;
}

void note_change(uint8_t page) {
  if (page == bda_byte(bda::ACTIVE_PAGE)) display_changed();
}

const uint8_t* glyph(const GraphicsMode& m, uint8_t code) {
  switch (m.char_height) {
    case 14: return &kFont8x14[code * 14];
    case 16: return &kFont8x16[code * 16];
    default: return glyph_8x8(code);
  }
}

// The colour a pixel value shows in the current mode.
const uint8_t* rgb_of(const GraphicsMode& m, uint8_t v, uint8_t (&scratch)[3]) {
  const uint8_t reg = bda_byte(bda::PALETTE);
  switch (m.layout) {
    case PixelLayout::cga4: {
      if (v == 0) return kCgaRgb[reg & 0x0F];
      const uint8_t bright = (reg & 0x10) ? 8 : 0;
      static constexpr uint8_t kPalette[3][3] = {{2, 4, 6}, {3, 5, 7}, {3, 4, 7}};
      const int which = m.mode == 5 ? 2 : (reg & 0x20) ? 1 : 0;
      return kCgaRgb[kPalette[which][v - 1] | bright];
    }
    case PixelLayout::cga2:
      return v ? kCgaRgb[reg & 0x0F] : kCgaRgb[0];
    case PixelLayout::planar:
      if (m.planes == 1) return v ? kCgaRgb[15] : kCgaRgb[0];
      return kCgaRgb[v & 0x0F];
    case PixelLayout::linear:
      break;
  }
  for (int k = 0; k < 3; ++k) scratch[k] = uint8_t(kVgaPalette[v][k] * 255 / 63);
  return scratch;
}

}  // namespace

const GraphicsMode* graphics_mode(uint8_t mode) {
  mode &= 0x7F;
  for (const GraphicsMode& m : kModes)
    if (m.mode == mode) return &m;
  return nullptr;
}

uint8_t* video_plane(unsigned plane) { return g_planes[plane & 3].data(); }

const uint8_t* glyph_8x8(uint8_t code) {
  if (code < 0x80) return &kFont8x8[code * 8];
  const uint8_t* v = platform::at(0, 0x1F * 4);
  const uint16_t off = uint16_t(v[0] | v[1] << 8), seg = uint16_t(v[2] | v[3] << 8);
  if (off == 0 && seg == 0) return &kFont8x8[code * 8];
  return platform::at(seg, uint16_t(off + (code - 0x80) * 8));
}

void graphics_set_mode(const GraphicsMode& m, bool keep) {
  set_bda_byte(bda::VIDEO_MODE, m.mode);
  set_bda_word(bda::COLUMNS, m.columns);
  set_bda_word(bda::PAGE_SIZE, m.page_size);
  set_bda_word(bda::PAGE_OFFSET, 0);
  set_bda_byte(bda::ACTIVE_PAGE, 0);
  for (uint8_t p = 0; p < 8; ++p) bios_set_cursor_position(p, 0, 0);
  set_bda_word(bda::CRTC_PORT, 0x3D4);
  set_bda_byte(bda::ROWS_MINUS_ONE, uint8_t(m.rows - 1));
  set_bda_word(bda::CHARACTER_HEIGHT, m.char_height);
  set_bda_byte(bda::PALETTE, m.mode == 6 ? 0x3F : 0x30);
  if (!keep) {
    switch (m.layout) {
      case PixelLayout::cga4: case PixelLayout::cga2:
        std::memset(platform::at(0xB800, 0), 0, 0x4000);
        break;
      case PixelLayout::planar:
        for (auto& p : g_planes) p.fill(0);
        break;
      case PixelLayout::linear:
        std::memset(platform::at(0xA000, 0), 0, 0xFA00);
        break;
    }
  }
}

void bios_set_palette(uint8_t id, uint8_t value) {
  uint8_t reg = bda_byte(bda::PALETTE);
  if (id == 0) reg = uint8_t((reg & 0xE0) | (value & 0x1F));
  else if (id == 1) reg = uint8_t((reg & ~0x20) | (value & 1) << 5);
  else return;
  set_bda_byte(bda::PALETTE, reg);
  display_changed();
}

void bios_write_pixel(uint8_t page, unsigned x, unsigned y, uint8_t colour) {
  const GraphicsMode* m = current();
  if (!m || !on_screen(*m, page, x, y)) return;
  put(*m, page, x, y, colour);
  note_change(page);
}

int bios_read_pixel(uint8_t page, unsigned x, unsigned y) {
  const GraphicsMode* m = current();
  if (!m || !on_screen(*m, page, x, y)) return -1;
  return get(*m, page, x, y);
}

void graphics_draw_character(uint8_t page, unsigned row, unsigned column, uint8_t code,
                             uint8_t colour) {
  const GraphicsMode* m = current();
  if (!m || page >= m->pages || row >= m->rows || column >= m->columns) return;
  const uint8_t* g = glyph(*m, code);
  const bool exclusive = (colour & 0x80) && m->layout != PixelLayout::linear;
  for (unsigned r = 0; r < m->char_height; ++r) {
    const unsigned y = row * m->char_height + r;
    if (y >= m->height) break;
    for (unsigned b = 0; b < 8; ++b) {
      const unsigned x = column * 8 + b;
      if (g[r] & (0x80 >> b)) put(*m, page, x, y, colour);
      else if (!exclusive) put(*m, page, x, y, 0);
    }
  }
  note_change(page);
}

void graphics_scroll(bool up, unsigned n, uint8_t fill, unsigned top, unsigned left,
                     unsigned bottom, unsigned right) {
  const GraphicsMode* m = current();
  if (!m) return;
  const uint8_t page = bda_byte(bda::ACTIVE_PAGE);
  const unsigned ch = m->char_height;
  const unsigned x0 = left * 8, x1 = std::min<unsigned>((right + 1) * 8, m->width);
  const unsigned y0 = top * ch, y1 = std::min<unsigned>((bottom + 1) * ch, m->height);
  if (x0 >= x1 || y0 >= y1) return;
  const unsigned span = (y1 - y0), shift = n * ch;
  uint8_t colour = fill;
  if (m->layout == PixelLayout::cga4) colour &= 3;
  else if (m->layout == PixelLayout::cga2) colour &= 1;
  else if (m->layout == PixelLayout::planar) colour &= 0x0F;
  auto row = [&](unsigned i) { return up ? y0 + i : y1 - 1 - i; };
  for (unsigned i = 0; i < span; ++i) {
    const unsigned y = row(i);
    const bool from_inside = n != 0 && i + shift < span;
    const unsigned from = from_inside ? row(i + shift) : 0;
    for (unsigned x = x0; x < x1; ++x)
      put(*m, page, x, y, from_inside ? get(*m, page, x, from) : colour);
  }
  note_change(page);
}

Picture screen_picture() {
  Picture pic;
  const uint8_t mode = bda_byte(bda::VIDEO_MODE) & 0x7F;
  const uint8_t page = bda_byte(bda::ACTIVE_PAGE);
  uint8_t scratch[3];
  if (const GraphicsMode* m = graphics_mode(mode)) {
    pic.width = m->width;
    pic.height = m->height;
    pic.rgb.resize(size_t(pic.width) * pic.height * 3);
    uint8_t* out = pic.rgb.data();
    for (unsigned y = 0; y < m->height; ++y)
      for (unsigned x = 0; x < m->width; ++x, out += 3)
        std::memcpy(out, rgb_of(*m, get(*m, page, x, y), scratch), 3);
    return pic;
  }
  if (!is_text_mode(mode)) return pic;
  // Text: each cell its glyph in the attribute's colours (8x14 on the monochrome screen).
  const unsigned cols = bda_word(bda::COLUMNS) ? bda_word(bda::COLUMNS) : 80;
  const unsigned rows = screen_rows(), ch = mode == 7 ? 14 : 8;
  const uint8_t* cells = platform::at(video_segment(mode), uint16_t(page * bda_word(bda::PAGE_SIZE)));
  pic.width = cols * 8;
  pic.height = rows * ch;
  pic.rgb.resize(size_t(pic.width) * pic.height * 3);
  for (unsigned r = 0; r < rows; ++r)
    for (unsigned c = 0; c < cols; ++c) {
      const uint8_t code = cells[2 * (r * cols + c)], a = cells[2 * (r * cols + c) + 1];
      const uint8_t* g = ch == 14 ? &kFont8x14[code * 14] : glyph_8x8(code);
      const uint8_t* fg = kCgaRgb[a & 0x0F];
      const uint8_t* bg = kCgaRgb[a >> 4 & 0x07];
      for (unsigned y = 0; y < ch; ++y)
        for (unsigned b = 0; b < 8; ++b) {
          uint8_t* o = &pic.rgb[((r * ch + y) * size_t(pic.width) + c * 8 + b) * 3];
          std::memcpy(o, (g[y] & (0x80 >> b)) ? fg : bg, 3);
        }
    }
  return pic;
}

}  // namespace seglisp::platform
