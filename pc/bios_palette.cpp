// The BIOS's palette and colour table services on the adapter's registers (pc/vga.h).
// The 17-byte register tables (16 palette registers and the border) and the 3-byte DAC
// entries are read from and written to the caller's memory at ES:DX through the bus.
#include "pc/bios_video.h"
#include "pc/bus.h"
#include "pc/display.h"
#include "pc/interrupts.h"
#include "pc/vga.h"

namespace seglisp::platform {

namespace {

constexpr uint16_t kVgaFlags = 0x89;  // bit 1 sum to greys, bit 3 keep the colours at mode sets

uint32_t table_at(const Registers& r, unsigned i) { return linear_address(r.es, uint16_t(r.dx + i)); }

bool summing() { return bda_byte(kVgaFlags) & 0x02; }

void set_dac(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  if (summing()) red = green = blue = grey_of(red & 0x3F, green & 0x3F, blue & 0x3F);
  set_vga_dac(index, red, green, blue);
}

void set_blinking(bool on) {
  uint8_t mc = vga_attribute(attr::MODE_CONTROL);
  set_vga_attribute(attr::MODE_CONTROL, uint8_t(on ? mc | 0x08 : mc & ~0x08));
  const uint8_t b = bda_byte(bda::MODE_CONTROL);
  set_bda_byte(bda::MODE_CONTROL, uint8_t(on ? b | 0x20 : b & ~0x20));
}

}  // namespace

void bios_palette_services(Registers& r) {
  switch (r.al()) {
    case 0x00:
      if (r.bl() < attr::kCount) set_vga_attribute(r.bl(), r.bh());
      break;
    case 0x01: set_vga_attribute(attr::OVERSCAN, r.bh()); break;
    case 0x02:
      for (uint8_t i = 0; i < 16; ++i) set_vga_attribute(i, bus_read8(table_at(r, i)));
      set_vga_attribute(attr::OVERSCAN, bus_read8(table_at(r, 16)));
      break;
    case 0x03:
      if (r.bl() <= 1) set_blinking(r.bl() == 1);
      break;
    case 0x07:
      if (r.bl() < attr::kCount) r.set_bh(vga_attribute(r.bl()));
      return;
    case 0x08: r.set_bh(vga_attribute(attr::OVERSCAN)); return;
    case 0x09:
      for (uint8_t i = 0; i < 16; ++i) bus_write8(table_at(r, i), vga_attribute(i));
      bus_write8(table_at(r, 16), vga_attribute(attr::OVERSCAN));
      return;
    case 0x10: set_dac(uint8_t(r.bx), r.dh(), r.ch(), r.cl()); break;
    case 0x12:
      for (unsigned i = 0; i < r.cx && r.bx + i < 256; ++i)
        set_dac(uint8_t(r.bx + i), bus_read8(table_at(r, 3 * i)), bus_read8(table_at(r, 3 * i + 1)),
                bus_read8(table_at(r, 3 * i + 2)));
      break;
    case 0x13: {
      // Paging of the DAC by the colour select register: BL = 0 chooses 4 pages of 64
      // (BH = 0) or 16 of 16 (BH = 1), BL = 1 the page BH. Mode 0x13 uses the whole table.
      if ((bda_byte(bda::VIDEO_MODE) & 0x7F) == 0x13) return;
      const uint8_t mc = vga_attribute(attr::MODE_CONTROL);
      if (r.bl() == 0) {
        set_vga_attribute(attr::MODE_CONTROL, uint8_t((mc & 0x7F) | (r.bh() & 1) << 7));
      } else if (r.bl() == 1) {
        set_vga_attribute(attr::COLOUR_SELECT, (mc & 0x80) ? uint8_t(r.bh() & 0x0F) : uint8_t((r.bh() & 3) << 2));
      }
      break;
    }
    case 0x15: {
      const auto c = vga_dac(uint8_t(r.bx));
      r.set_dh(c[0]);
      r.set_ch(c[1]);
      r.set_cl(c[2]);
      return;
    }
    case 0x17:
      for (unsigned i = 0; i < r.cx && r.bx + i < 256; ++i) {
        const auto c = vga_dac(uint8_t(r.bx + i));
        for (unsigned k = 0; k < 3; ++k) bus_write8(table_at(r, 3 * i + k), c[k]);
      }
      return;
    case 0x18: vga_port_out(0x3C6, r.bl()); break;
    case 0x19: {
      uint8_t mask = 0xFF;
      vga_port_in(0x3C6, mask);
      r.set_bl(mask);
      return;
    }
    case 0x1A: {
      const uint8_t mc = vga_attribute(attr::MODE_CONTROL), sel = vga_attribute(attr::COLOUR_SELECT);
      r.set_bl(mc >> 7);
      r.set_bh((mc & 0x80) ? uint8_t(sel & 0x0F) : uint8_t(sel >> 2 & 3));
      return;
    }
    case 0x1B:
      for (unsigned i = 0; i < r.cx && r.bx + i < 256; ++i) {
        const auto c = vga_dac(uint8_t(r.bx + i));
        const uint8_t g = grey_of(c[0], c[1], c[2]);
        set_vga_dac(uint8_t(r.bx + i), g, g, g);
      }
      break;
    default: return;
  }
  display_changed();
}

void bios_video_configuration(Registers& r) {
  if (r.ah() == 0x1A) {
    if (r.al() == 0x00) {
      r.set_al(0x1A);
      r.bx = 0x0008;  // a VGA with a colour display, no second one
    }
    return;
  }
  // AL = 0 turns summing on, but turns the default colours' loading on by clearing its bit.
  if ((r.bl() != 0x31 && r.bl() != 0x33) || r.al() > 1) return;
  const uint8_t bit = r.bl() == 0x33 ? 0x02 : 0x08;
  const bool set = r.bl() == 0x33 ? r.al() == 0 : r.al() == 1;
  const uint8_t flags = bda_byte(kVgaFlags);
  set_bda_byte(kVgaFlags, uint8_t(set ? flags | bit : flags & ~bit));
  r.set_al(0x12);
}

}  // namespace seglisp::platform
