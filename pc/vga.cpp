// The colour adapter's registers, its colour table and its plane memory (see vga.h).
#include "pc/vga.h"

#include <algorithm>
#include <cstring>

#include "pc/bios_video.h"
#include "pc/display.h"

namespace seglisp::platform {

// Keeps the colour adapter's state in one static object, built on first use, that mode setting,
// port access, colour lookup and plane access share. A mode set reloads the palette and graphics
// controller and usually the DAC, and port writes then change single registers. Colour lookups
// read the current registers at each call instead of caching a result, and port writes that alter
// shown colours, like processor writes to the planes, end in display_changed. Order matters for
// plane access: a processor read fills the latches that the next write merges with its data.
bool g_planar_window = false;

const uint8_t kEgaColour[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

namespace {

// Sequencer registers used here: 2 the map mask, 4 the memory mode.
constexpr uint8_t kSeqMapMask = 2, kSeqCount = 5;
// Graphics controller registers.
enum : uint8_t {
  GC_SET_RESET, GC_ENABLE_SET_RESET, GC_COLOUR_COMPARE, GC_ROTATE, GC_READ_MAP, GC_MODE,
  GC_MISC, GC_DONT_CARE, GC_BIT_MASK, GC_COUNT
};

struct Vga {
  std::array<std::array<uint8_t, 0x10000>, 4> planes{};
  uint8_t latch[4] = {};
  uint8_t seq_index = 0, seq[kSeqCount] = {0x03, 0x00, 0x0F, 0x00, 0x06};
  uint8_t gc_index = 0, gc[GC_COUNT] = {0, 0, 0, 0, 0, 0x10, 0x0E, 0, 0xFF};
  uint8_t attr_index = 0;
  bool attr_data_next = false;  // the flip-flop of 3C0h: index first, then data
  uint8_t attr[attr::kCount] = {};
  std::array<std::array<uint8_t, 3>, 256> dac{};
  uint8_t dac_mask = 0xFF;
  // dac_part counts 0 to 2 within a red, green, blue triple and serves both directions. The two
  // indices are separate bytes, so stepping past entry 255 wraps to 0.
  uint8_t dac_write = 0, dac_read = 0, dac_part = 0;
  bool dac_reading = false;  // the last index set was for reading (3C7h)
};

constexpr uint8_t kCgaRgb[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};

using Dac = std::array<std::array<uint8_t, 3>, 256>;

// The 256-colour table of mode 0x13: the 16 colours, a grey ramp, then 9 rings of 24 hues
// (3 brightnesses by 3 saturations), then black.
Dac make_256_colour_table() {
  Dac p{};
  // Scales 8 bits to 6 exactly for these colours: 0x55 gives 21, 0xAA gives 42 and 0xFF gives 63.
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 3; ++k) p[i][k] = uint8_t(kCgaRgb[i][k] * 63 / 255);
  constexpr uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) p[16 + i] = {grey[i], grey[i], grey[i]};
  constexpr uint8_t ramps[9][5] = {{0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                                   {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                   {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  // Each ring adds 6 moves of 4 steps, 24 entries, so nine rings fill 32 to 247. Entries 248 to
  // 255 keep the zeros of the initialiser, which is the closing black.
  int n = 32;
  for (const auto& v : ramps) {
    // Around the colour wheel from blue: one component rises or falls in four steps.
    int c[3] = {0, 0, 4};  // indices into v for red, green, blue
    // Each pair is a component and its direction. Red rises (blue to magenta), blue falls (to
    // red), green rises (to yellow), red falls (to green), blue rises (to cyan) and green falls
    // back to blue. The indices therefore stay within 0 to 4.
    constexpr int moves[6][2] = {{0, +1}, {2, -1}, {1, +1}, {0, -1}, {2, +1}, {1, -1}};
    for (const auto& m : moves)
      for (int s = 0; s < 4; ++s) {
        p[n++] = {v[c[0]], v[c[1]], v[c[2]]};
        c[m[0]] += m[1];
      }
  }
  return p;
}

// The 64-colour table: bits 2, 1, 0 give two thirds of red, green, blue, bits 5, 4, 3 one
// third. The monochrome table: bit 3 is the normal grey, bit 4 adds the intensity.
Dac make_64_colour_table(bool mono) {
  Dac p{};
  for (int i = 0; i < 64; ++i) {
    if (mono) {
      const uint8_t g = uint8_t((i & 0x08 ? 42 : 0) + (i & 0x10 ? 21 : 0));
      p[i] = {g, g, g};
    } else {
      // Register value 0x14 has bits 4 and 2 set: red gets 42 from bit 2, green 21 from bit 4 and
      // blue nothing, which is the CGA brown.
      for (int k = 0; k < 3; ++k)
        p[i][k] = uint8_t((i >> (2 - k) & 1) * 42 + (i >> (5 - k) & 1) * 21);
    }
  }
  return p;
}

const Dac& table_256() {
  static const Dac t = make_256_colour_table();
  return t;
}
const Dac& table_64(bool mono) {
  static const Dac colour = make_64_colour_table(false), grey = make_64_colour_table(true);
  return mono ? grey : colour;
}

// The adapter as it comes up: the 256-colour table under the 64 colours of the text mode.
Vga& vga() {
  static Vga v;
  // The static initialiser runs the set-up once, on the first call. Later calls must not repeat
  // it, since it would overwrite what programs have loaded.
  static const bool ready = [] {
    v.dac = table_256();
    std::copy(table_64(false).begin(), table_64(false).begin() + 64, v.dac.begin());
    std::memcpy(v.attr, kEgaColour, 16);
    v.attr[attr::MODE_CONTROL] = 0x08;
    v.attr[attr::PLANE_ENABLE] = 0x0F;
    return true;
  }();
  (void)ready;
  return v;
}

// Full scale maps to full scale: 21, 42 and 63 give 85, 170 and 255. The argument must not exceed
// 63, or the result is cut to a byte; the DAC setters mask their input to keep this.
uint8_t to8(uint8_t six) { return uint8_t(six * 255 / 63); }

// The pixel mask is applied to the index here, at lookup, so changing it alters the shown colours
// without touching the table.
void rgb_of_dac(uint8_t index, uint8_t (&out)[3]) {
  const auto& c = vga().dac[index & vga().dac_mask];
  for (int k = 0; k < 3; ++k) out[k] = to8(c[k]);
}

// Just the low three bits of n count, so callers can pass the whole rotate register with its
// function bits. 0x81 rotated by 1 gives 0xC0.
uint8_t rotate_right(uint8_t v, unsigned n) {
  n &= 7;
  return n ? uint8_t(v >> n | v << (8 - n)) : v;
}

}  // namespace

uint8_t grey_of(uint8_t red, uint8_t green, uint8_t blue) {
  // The weights add up to 256, so the shift by 8 divides by their sum, and 0x80 rounds to nearest.
  // White (63, 63, 63) stays 63 and green 42 alone gives 25. Larger inputs are capped at 63 to fit
  // a DAC component.
  const unsigned g = (77u * red + 151u * green + 28u * blue + 0x80) >> 8;
  return uint8_t(g > 63 ? 63 : g);
}

void vga_mode_set(uint8_t mode, const GraphicsMode* m) {
  Vga& v = vga();
  // Drops bit 7 of the mode number, which in a BIOS mode set asks for memory not to be cleared, so
  // that the comparisons below see the bare mode.
  mode &= 0x7F;
  const bool planar = m && m->layout == PixelLayout::planar;
  g_planar_window = planar;
  v.seq[kSeqMapMask] = 0x0F;
  // Zeroing first leaves write mode 0, read mode 0, no rotation and no set/reset. The bit mask
  // must then go back to 0xFF, because with 0 a processor write would store just the latches.
  std::memset(v.gc, 0, sizeof v.gc);
  v.gc[GC_DONT_CARE] = 0x0F;
  v.gc[GC_BIT_MASK] = 0xFF;
  v.gc[GC_MISC] = !m ? (mode == 7 ? 0x0A : 0x0E) : planar || m->layout == PixelLayout::linear ? 0x05 : 0x0F;
  if (m && m->layout == PixelLayout::linear) v.gc[GC_MODE] = 0x40;
  else if (!planar) v.gc[GC_MODE] = 0x10;  // odd/even
  // Makes the next write to 3C0h an index, even if a program stopped halfway through an index and
  // data pair.
  v.attr_data_next = false;

  const bool mono = mode == 7 || mode == 0x0F;
  uint8_t* pal = v.attr;
  if (mode == 7) {
    // Through the monochrome table, 8 gives grey 42, 0x10 gives 21 and 0x18 gives 63, so
    // attributes 1 to 7 are normal and 9 to 15 bright.
    const uint8_t p[16] = {0, 8, 8, 8, 8, 8, 8, 8, 0x10, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18};
    std::memcpy(pal, p, 16);
  } else if (mode == 0x0F) {
    const uint8_t p[16] = {0, 8, 0, 0, 0x18, 0x18, 0, 0, 0, 8, 0, 0, 0, 0x18, 0, 0};
    std::memcpy(pal, p, 16);
  } else if (m && m->layout == PixelLayout::linear) {
    // An identity palette lets vga_rgb_256 rebuild the pixel value unchanged from its two halves.
    for (uint8_t i = 0; i < 16; ++i) pal[i] = i;
  } else if (m && m->planes == 0x01) {
    pal[0] = 0;
    // With a single plane, any nonzero register index shows as 0x3F, white in the 64-colour table.
    std::memset(pal + 1, 0x3F, 15);
  } else {
    std::memcpy(pal, kEgaColour, 16);  // the 4- and 2-colour modes set theirs from 0Bh
  }
  // Bit 3 is set for text modes alone, so vga_blinking is false after a graphics mode set. Bit 7
  // is clear in each case, so vga_rgb starts with all six palette bits in use.
  pal[attr::MODE_CONTROL] = !m ? (mode == 7 ? 0x0E : 0x08) : m->layout == PixelLayout::linear ? 0x41 : 0x01;
  pal[attr::OVERSCAN] = 0;
  pal[attr::PLANE_ENABLE] = planar ? m->planes : 0x0F;
  pal[0x13] = 0;
  // Zero keeps the DAC index of vga_rgb below 64, inside the part of the table that is loaded for
  // the 16-colour modes.
  pal[attr::COLOUR_SELECT] = 0;

  // The CGA's mode select byte of the modes it has (0040:0065); bit 5 is blinking.
  constexpr uint8_t kModeSelect[8] = {0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E, 0x29};
  if (mode < 8) set_bda_byte(bda::MODE_CONTROL, kModeSelect[mode]);

  const uint8_t flags = bda_byte(0x89);
  if (!(flags & 0x08)) {
    const bool all = m && m->layout == PixelLayout::linear;
    const Dac& table = all ? table_256() : table_64(mono);
    // Modes other than the linear ones reload just the first 64 entries; entries 64 to 255 keep
    // what they held.
    const unsigned n = all ? 256 : 64;
    for (unsigned i = 0; i < n; ++i) {
      const auto& c = table[i];
      if (flags & 0x02) {
        const uint8_t g = grey_of(c[0], c[1], c[2]);
        v.dac[i] = {g, g, g};
      } else {
        v.dac[i] = c;
      }
    }
    v.dac_mask = 0xFF;
  }
}

uint8_t vga_attribute(uint8_t index) { return index < attr::kCount ? vga().attr[index] : 0; }
void set_vga_attribute(uint8_t index, uint8_t value) {
  // Palette registers hold 6 bits, the others the whole byte. An index past the last register is
  // ignored, which matters because 3C0h can select up to 0x1F.
  if (index < attr::kCount) vga().attr[index] = index < 16 ? uint8_t(value & 0x3F) : value;
}

std::array<uint8_t, 3> vga_dac(uint8_t index) { return vga().dac[index]; }
void set_vga_dac(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  vga().dac[index] = {uint8_t(red & 0x3F), uint8_t(green & 0x3F), uint8_t(blue & 0x3F)};
}

// The DAC index of a palette register: bits 7-6 (and with P5-4 select also 5-4) from
// the colour select register.
void vga_rgb(uint8_t value, uint8_t (&out)[3]) {
  const Vga& v = vga();
  const uint8_t sel = v.attr[attr::COLOUR_SELECT];
  uint8_t index = uint8_t(v.attr[value & 0x0F] & 0x3F);
  // With bit 7 of the mode control, the colour select register replaces bits 5-4. For palette
  // value 0x14 and select 5, this line gives 0x14 and the next adds 0x40, so DAC entry 0x54 is
  // used.
  if (v.attr[attr::MODE_CONTROL] & 0x80) index = uint8_t((index & 0x0F) | (sel & 3) << 4);
  index = uint8_t(index | (sel & 0x0C) << 4);
  rgb_of_dac(index, out);
}

// Each half of the byte goes through its palette register, the low four bits of the two
// making the index.
void vga_rgb_256(uint8_t value, uint8_t (&out)[3]) {
  const Vga& v = vga();
  rgb_of_dac(uint8_t((v.attr[value >> 4] & 0x0F) << 4 | (v.attr[value & 0x0F] & 0x0F)), out);
}

bool vga_blinking() { return vga().attr[attr::MODE_CONTROL] & 0x08; }

// The pointer stays valid for the whole run, as the planes are static. Writes through it bypass
// the latches, the masks and display_changed.
uint8_t* video_plane(unsigned plane) { return vga().planes[plane & 3].data(); }

void vga_reset_flip_flop() { vga().attr_data_next = false; }

bool vga_port_in(uint16_t port, uint8_t& value) {
  Vga& v = vga();
  switch (port) {
    case 0x3C0: value = v.attr_index; return true;
    case 0x3C1: value = vga_attribute(v.attr_index & 0x1F); return true;
    case 0x3C4: value = v.seq_index; return true;
    case 0x3C5: value = v.seq_index < kSeqCount ? v.seq[v.seq_index] : 0xFF; return true;
    case 0x3C6: value = v.dac_mask; return true;
    case 0x3C7: value = v.dac_reading ? 3 : 0; return true;
    case 0x3C8: value = v.dac_write; return true;
    case 0x3C9: {
      // Three reads deliver red, green and blue of one entry, then the index moves on, so a
      // program can read a run of entries after setting the index once.
      value = v.dac[v.dac_read][v.dac_part];
      if (++v.dac_part == 3) {
        v.dac_part = 0;
        ++v.dac_read;
      }
      return true;
    }
    case 0x3CE: value = v.gc_index; return true;
    case 0x3CF: value = v.gc_index < GC_COUNT ? v.gc[v.gc_index] : 0xFF; return true;
    default: return false;
  }
}

bool vga_port_out(uint16_t port, uint8_t value) {
  Vga& v = vga();
  switch (port) {
    case 0x3C0:
      if (v.attr_data_next) set_vga_attribute(v.attr_index & 0x1F, value);
      else v.attr_index = value & 0x3F;
      v.attr_data_next = !v.attr_data_next;
      display_changed();
      return true;
    case 0x3C4: v.seq_index = value; return true;
    case 0x3C5: if (v.seq_index < kSeqCount) v.seq[v.seq_index] = value; return true;
    case 0x3C6: v.dac_mask = value; display_changed(); return true;
    case 0x3C7: v.dac_read = value; v.dac_part = 0; v.dac_reading = true; return true;
    case 0x3C8: v.dac_write = value; v.dac_part = 0; v.dac_reading = false; return true;
    case 0x3C9: {
      // Each component is stored at once, so a triple that is partly written already affects the
      // shown colour.
      v.dac[v.dac_write][v.dac_part] = value & 0x3F;
      if (++v.dac_part == 3) {
        v.dac_part = 0;
        ++v.dac_write;
      }
      display_changed();
      return true;
    }
    case 0x3CE: v.gc_index = value; return true;
    case 0x3CF: if (v.gc_index < GC_COUNT) v.gc[v.gc_index] = value; return true;
    default: return false;
  }
}

uint8_t vga_memory_read(uint16_t offset) {
  Vga& v = vga();
  // All four latches load whatever the read mode or read map, because a following write may need
  // any of them.
  for (unsigned p = 0; p < 4; ++p) v.latch[p] = v.planes[p][offset];
  if (!(v.gc[GC_MODE] & 0x08)) return v.latch[v.gc[GC_READ_MAP] & 3];
  // Colour compare: a bit is set where every plane that counts matches the colour.
  uint8_t differ = 0;
  // Collects the bits that differ in any plane taking part. With no plane selected nothing
  // differs, and the result is 0xFF.
  for (unsigned p = 0; p < 4; ++p)
    if (v.gc[GC_DONT_CARE] >> p & 1)
      differ = uint8_t(differ | (v.latch[p] ^ ((v.gc[GC_COLOUR_COMPARE] >> p & 1) ? 0xFF : 0x00)));
  return uint8_t(~differ);
}

void vga_memory_write(uint16_t offset, uint8_t value) {
  Vga& v = vga();
  const uint8_t map_mask = v.seq[kSeqMapMask];
  const unsigned write_mode = v.gc[GC_MODE] & 3;
  // Write mode 1 ignores the processor's byte, the bit mask and the function. A read at one offset
  // and a write at another thus copies eight pixels in all enabled planes.
  if (write_mode == 1) {
    for (unsigned p = 0; p < 4; ++p)
      if (map_mask >> p & 1) v.planes[p][offset] = v.latch[p];
    display_changed();
    return;
  }
  const uint8_t rotated = rotate_right(value, v.gc[GC_ROTATE]);
  const unsigned function = v.gc[GC_ROTATE] >> 3 & 3;
  uint8_t mask = v.gc[GC_BIT_MASK];
  // In write mode 3 the rotated byte narrows the bit mask, and the data comes from set/reset in
  // the switch below.
  if (write_mode == 3) mask &= rotated;
  for (unsigned p = 0; p < 4; ++p) {
    if (!(map_mask >> p & 1)) continue;
    uint8_t d;
    const uint8_t set_reset = (v.gc[GC_SET_RESET] >> p & 1) ? 0xFF : 0x00;
    switch (write_mode) {
      case 0: d = (v.gc[GC_ENABLE_SET_RESET] >> p & 1) ? set_reset : rotated; break;
      case 2: d = (value >> p & 1) ? 0xFF : 0x00; break;
      default: d = set_reset; break;
    }
    const uint8_t l = v.latch[p];
    switch (function) {
      case 1: d &= l; break;
      case 2: d |= l; break;
      case 3: d ^= l; break;
      default: break;
    }
    // Bits outside the mask come from the latch, not from the plane, so a program must read the
    // same offset first to preserve them. In write mode 2 with value 5, mask 0x80 and function 0,
    // planes 0 and 2 get bit 7 set, planes 1 and 3 get it cleared, and the other seven bits are
    // the latched ones.
    v.planes[p][offset] = uint8_t((d & mask) | (l & ~mask));
  }
  display_changed();
}

}  // namespace seglisp::platform
