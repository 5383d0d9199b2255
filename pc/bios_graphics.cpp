// The BIOS video services of the graphics modes: pixels in the PC's own memory layouts,
// characters drawn from the fonts, scrolling by pixel rows, the palettes, and the
// displayed page as a picture for the host.
#include <array>
#include <cstring>

#include "pc/bios.h"
#include "pc/bios_video.h"
#include "pc/display.h"
#include "pc/font.h"
#include "pc/interrupts.h"
#include "pc/pc.h"
#include "pc/vga.h"

namespace seglisp::platform {

namespace {

using L = PixelLayout;
constexpr GraphicsMode kModes[] = {
    // mode layout     width height cols rows cell pages bits banks planes page size
    {0x04, L::packed, 320, 200, 40, 25, 8, 1, 2, 2, 0, 0x4000},
    {0x05, L::packed, 320, 200, 40, 25, 8, 1, 2, 2, 0, 0x4000},
    {0x06, L::packed, 640, 200, 80, 25, 8, 1, 1, 2, 0, 0x4000},
    {0x08, L::packed, 160, 200, 20, 25, 8, 1, 4, 2, 0, 0x4000},
    {0x09, L::packed, 320, 200, 40, 25, 8, 1, 4, 4, 0, 0x8000},
    {0x0A, L::paired, 640, 200, 80, 25, 8, 1, 2, 4, 0, 0x8000},
    {0x0D, L::planar, 320, 200, 40, 25, 8, 8, 4, 0, 0x0F, 0x2000},
    {0x0E, L::planar, 640, 200, 80, 25, 8, 4, 4, 0, 0x0F, 0x4000},
    {0x0F, L::planar, 640, 350, 80, 25, 14, 2, 2, 0, 0x05, 0x8000},
    {0x10, L::planar, 640, 350, 80, 25, 14, 2, 4, 0, 0x0F, 0x8000},
    {0x11, L::planar, 640, 480, 80, 30, 16, 1, 1, 0, 0x01, 0xA000},
    {0x12, L::planar, 640, 480, 80, 30, 16, 1, 4, 0, 0x0F, 0xA000},
    {0x13, L::linear, 320, 200, 40, 25, 8, 1, 8, 0, 0, 0xFA00},
    {0x40, L::packed, 640, 400, 80, 25, 16, 1, 1, 4, 0, 0x8000},
    {0x41, L::planar, 640, 200, 80, 25, 8, 4, 4, 0, 0x0F, 0x4000},
    {0x42, L::planar, 640, 400, 80, 25, 16, 2, 4, 0, 0x0F, 0x8000},
};

const GraphicsMode* current() { return graphics_mode(bda_byte(bda::VIDEO_MODE)); }

// Where a pixel lives: a byte and the shift of its lowest bit in it.
struct Spot {
  uint8_t* byte;
  unsigned shift;
};

// The packed and paired modes: row y in bank y mod banks, bank b at b x 2000h.
uint16_t row_start(const GraphicsMode& m, unsigned y) {
  const unsigned row_bytes = unsigned(m.width) * (m.layout == PixelLayout::paired ? 2 : m.bits) / 8;
  return uint16_t((y % m.banks) * 0x2000 + (y / m.banks) * row_bytes);
}

Spot locate(const GraphicsMode& m, uint8_t page, unsigned x, unsigned y, unsigned plane) {
  switch (m.layout) {
    case PixelLayout::packed: {
      const unsigned bit = x * m.bits;
      return {platform::at(0xB800, uint16_t(row_start(m, y) + bit / 8)), 8 - m.bits - bit % 8};
    }
    case PixelLayout::paired:
      return {platform::at(0xB800, uint16_t(row_start(m, y) + x / 8 * 2 + plane)), 7 - x % 8};
    case PixelLayout::planar:
      return {video_plane(plane) + uint16_t(page * m.page_size + y * (m.width / 8) + x / 8), 7 - x % 8};
    case PixelLayout::linear:
      break;
  }
  return {platform::at(0xA000, uint16_t(y * m.width + x)), 0};
}

bool on_screen(const GraphicsMode& m, uint8_t page, unsigned x, unsigned y) {
  return x < m.width && y < m.height && page < m.pages;
}

// Sets or flips (exclusive-or) `mask` bits of a byte to `bits`.
void combine(uint8_t& byte, uint8_t mask, uint8_t bits, bool exclusive) {
  byte = exclusive ? uint8_t(byte ^ bits) : uint8_t((byte & ~mask) | bits);
}

// The planes of a bit-plane mode in order: colour bit n goes to the n-th of them.
template <class F>
void each_plane(const GraphicsMode& m, F f) {
  if (m.layout == PixelLayout::paired) {
    f(0u, 0u);
    f(1u, 1u);
    return;
  }
  unsigned n = 0;
  for (unsigned p = 0; p < 4; ++p)
    if (m.planes >> p & 1) f(p, n++);
}

// Writes a pixel of a mode known to be current, colour as the BIOS receives it.
void put(const GraphicsMode& m, uint8_t page, unsigned x, unsigned y, uint8_t colour) {
  const bool exclusive = (colour & 0x80) && m.layout != PixelLayout::linear;
  switch (m.layout) {
    case PixelLayout::packed: {
      const unsigned mask = (1u << m.bits) - 1;
      Spot s = locate(m, page, x, y, 0);
      combine(*s.byte, uint8_t(mask << s.shift), uint8_t((colour & mask) << s.shift), exclusive);
      return;
    }
    case PixelLayout::paired: case PixelLayout::planar:
      each_plane(m, [&](unsigned p, unsigned n) {
        Spot s = locate(m, page, x, y, p);
        const uint8_t bit = uint8_t(1u << s.shift);
        combine(*s.byte, bit, (colour >> n & 1) ? bit : 0, exclusive);
      });
      return;
    case PixelLayout::linear:
      *locate(m, page, x, y, 0).byte = colour;
      return;
  }
}

uint8_t get(const GraphicsMode& m, uint8_t page, unsigned x, unsigned y) {
  switch (m.layout) {
    case PixelLayout::packed: {
      Spot s = locate(m, page, x, y, 0);
      return uint8_t(*s.byte >> s.shift & ((1u << m.bits) - 1));
    }
    case PixelLayout::paired: case PixelLayout::planar: {
      uint8_t c = 0;
      each_plane(m, [&](unsigned p, unsigned n) {
        Spot s = locate(m, page, x, y, p);
        c = uint8_t(c | (*s.byte >> s.shift & 1) << n);
      });
      return c;
    }
    case PixelLayout::linear:
      break;
  }
  return *locate(m, page, x, y, 0).byte;
}

// The value a pixel gives the attribute controller: planar pixels take the bits of
// every plane (those the plane enable register passes), so a plane that a program wrote
// besides the mode's own shows.
uint8_t shown_value(const GraphicsMode& m, uint8_t page, unsigned x, unsigned y) {
  if (m.layout != PixelLayout::planar) return get(m, page, x, y);
  uint8_t v = 0;
  for (unsigned p = 0; p < 4; ++p) {
    Spot s = locate(m, page, x, y, p);
    v = uint8_t(v | (*s.byte >> s.shift & 1) << p);
  }
  return uint8_t(v & vga_attribute(attr::PLANE_ENABLE));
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

// The host colours of the values 0..n-1 as the palette registers and the DAC give them.
struct Colours {
  uint8_t rgb[256][3];
  Colours(bool all256) {
    for (unsigned v = 0; v < (all256 ? 256u : 16u); ++v)
      all256 ? vga_rgb_256(uint8_t(v), rgb[v]) : vga_rgb(uint8_t(v), rgb[v]);
  }
};

// The palette registers of the CGA-compatible modes from the colour register 0040:0066,
// as the BIOS sets them: in the 4-colour modes the background (bits 0-3), the palette
// (bit 5; mode 5 has its own) and the intensity of colours 1-3 (bit 4); in the 2-colour
// modes the foreground (bits 0-3).
void load_cga_palette(const GraphicsMode& m) {
  const uint8_t reg = bda_byte(bda::PALETTE);
  if (m.bits == 2 && m.layout != PixelLayout::planar) {
    static constexpr uint8_t kPalette[3][3] = {{2, 4, 6}, {3, 5, 7}, {3, 4, 7}};
    const int which = m.mode == 5 ? 2 : (reg & 0x20) ? 1 : 0;
    const uint8_t bright = (reg & 0x10) ? 8 : 0;
    set_vga_attribute(0, kEgaColour[reg & 0x0F]);
    for (int i = 0; i < 3; ++i) set_vga_attribute(uint8_t(i + 1), kEgaColour[kPalette[which][i] | bright]);
  } else if (m.bits == 1 && m.layout == PixelLayout::packed) {
    set_vga_attribute(0, 0);
    set_vga_attribute(1, kEgaColour[reg & 0x0F]);
  }
}

}  // namespace

const GraphicsMode* graphics_mode(uint8_t mode) {
  mode &= 0x7F;
  for (const GraphicsMode& m : kModes)
    if (m.mode == mode) return &m;
  return nullptr;
}

const uint8_t* glyph_8x8(uint8_t code) {
  if (code < 0x80) return &kFont8x8[code * 8];
  const uint8_t* v = platform::at(0, 0x1F * 4);
  const uint16_t off = uint16_t(v[0] | v[1] << 8), seg = uint16_t(v[2] | v[3] << 8);
  // No table of the program's (the vector null, or the ROM's entry it has at power-on):
  // the ROM's own font.
  if ((off == 0 && seg == 0) || rom_entry_at(seg, off) >= 0) return &kFont8x8[code * 8];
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
  set_bda_byte(bda::PALETTE, m.bits == 1 && m.layout == PixelLayout::packed ? 0x3F : 0x30);
  vga_mode_set(m.mode, &m);
  load_cga_palette(m);
  if (!keep) {
    switch (m.layout) {
      case PixelLayout::packed: case PixelLayout::paired:
        std::memset(platform::at(0xB800, 0), 0, m.page_size);
        break;
      case PixelLayout::planar:
        for (unsigned p = 0; p < 4; ++p) std::memset(video_plane(p), 0, 0x10000);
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
  // The registers the value reaches: the CGA modes' palette, the background of the
  // 16-colour modes, the border.
  const GraphicsMode* m = current();
  if (m && m->layout != PixelLayout::planar && m->layout != PixelLayout::linear) {
    load_cga_palette(*m);
  } else if (id == 0) {
    if (m && m->layout == PixelLayout::planar && m->bits == 4) set_vga_attribute(0, kEgaColour[value & 0x0F]);
    set_vga_attribute(attr::OVERSCAN, kEgaColour[value & 0x0F]);
  }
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
  if (m->layout != PixelLayout::linear) colour &= uint8_t((1u << m->bits) - 1);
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
  if (const GraphicsMode* m = graphics_mode(mode)) {
    const Colours colours(m->layout == PixelLayout::linear);
    pic.width = m->width;
    pic.height = m->height;
    pic.rgb.resize(size_t(pic.width) * pic.height * 3);
    uint8_t* out = pic.rgb.data();
    for (unsigned y = 0; y < m->height; ++y)
      for (unsigned x = 0; x < m->width; ++x, out += 3)
        std::memcpy(out, colours.rgb[shown_value(*m, page, x, y)], 3);
    return pic;
  }
  if (!is_text_mode(mode)) return pic;
  // Text: each cell its glyph in the attribute's colours (8x14 on the monochrome screen);
  // bit 7 of the attribute blinks, or with blinking off brightens the background.
  const Colours colours(false);
  const uint8_t background_mask = vga_blinking() ? 0x07 : 0x0F;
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
      const uint8_t* fg = colours.rgb[a & 0x0F];
      const uint8_t* bg = colours.rgb[a >> 4 & background_mask];
      for (unsigned y = 0; y < ch; ++y)
        for (unsigned b = 0; b < 8; ++b) {
          uint8_t* o = &pic.rgb[((r * ch + y) * size_t(pic.width) + c * 8 + b) * 3];
          std::memcpy(o, (g[y] & (0x80 >> b)) ? fg : bg, 3);
        }
    }
  return pic;
}

}  // namespace seglisp::platform
