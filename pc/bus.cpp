// Memory and port access for programs: addresses wrap at 1 MiB, the ROM ignores writes,
// and the ports the PC has answer from their emulated devices.
#include "pc/bus.h"

#include <chrono>

#include "pc/pc.h"
#include "pc/vga.h"

namespace seglisp::platform {
namespace {

struct VideoPorts {
  uint8_t crtc_index = 0;
  uint8_t crtc[18] = {0x71, 0x50, 0x5A, 0x0A, 0x1F, 0x06, 0x19, 0x1C, 0x02, 0x07,
                      0x06, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  uint8_t mode_control = 0x29;  // 80-column text, video on, blink
  uint8_t colour_select = 0x30;
  bool display_toggle = false;
};
VideoPorts g_video;
uint8_t g_scan_code = 0;

// Status of the colour adapter: bit 0 toggles at every read (programs wait for it to
// change), bit 3 is on during the vertical retrace, 1.25 ms of every 60 Hz frame.
uint8_t video_status() {
  g_video.display_toggle = !g_video.display_toggle;
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now().time_since_epoch()).count();
  bool retrace = us % 16683 >= 15433;
  return uint8_t(0xF0 | (g_video.display_toggle || retrace ? 1 : 0) | (retrace ? 8 : 0));
}

}  // namespace

// In a planar mode the window A000:0000..FFFF is the adapter's planes, reached through
// its graphics controller.
uint8_t bus_read8(uint32_t address) {
  address &= kAddressMask;
  if (g_planar_window && (address >> 16) == 0xA) return vga_memory_read(uint16_t(address));
  return memory()[address];
}

uint64_t g_bus_writes = 0;

void bus_write8(uint32_t address, uint8_t value) {
  ++g_bus_writes;
  address &= kAddressMask;
  if (g_planar_window && (address >> 16) == 0xA) vga_memory_write(uint16_t(address), value);
  else if (address < kRomStart) memory()[address] = value;
}

uint16_t bus_read16(uint32_t address) {
  return uint16_t(bus_read8(address) | bus_read8(address + 1) << 8);
}

void bus_write16(uint32_t address, uint16_t value) {
  bus_write8(address, uint8_t(value));
  bus_write8(address + 1, uint8_t(value >> 8));
}

uint8_t port_in8(uint16_t port) {
  switch (port) {
    case 0x40: case 0x41: case 0x42: case 0x43: return timer_in(port);
    case 0x60: return g_scan_code;
    case 0x61: return speaker_gate_in();
    case 0x3D4: return g_video.crtc_index;
    case 0x3D5: return g_video.crtc_index < 18 ? g_video.crtc[g_video.crtc_index] : 0xFF;
    case 0x3D8: return g_video.mode_control;
    case 0x3D9: return g_video.colour_select;
    case 0x3BA: case 0x3DA: vga_reset_flip_flop(); return video_status();
    default: {
      uint8_t v;
      return vga_port_in(port, v) ? v : 0xFF;
    }
  }
}

void port_out8(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x40: case 0x41: case 0x42: case 0x43: timer_out(port, value); break;
    case 0x61: speaker_gate_out(value); break;
    case 0x3D4: g_video.crtc_index = value; break;
    case 0x3D5: if (g_video.crtc_index < 18) g_video.crtc[g_video.crtc_index] = value; break;
    case 0x3D8: g_video.mode_control = value; break;
    case 0x3D9: g_video.colour_select = value; break;
    default: vga_port_out(port, value); break;
  }
}

uint16_t port_in16(uint16_t port) {
  uint8_t low = port_in8(port);
  return uint16_t(low | port_in8(uint16_t(port + 1)) << 8);
}

void port_out16(uint16_t port, uint16_t value) {
  port_out8(port, uint8_t(value));
  port_out8(uint16_t(port + 1), uint8_t(value >> 8));
}

uint8_t crtc_register(uint8_t index) { return index < 18 ? g_video.crtc[index] : 0xFF; }
void set_crtc_register(uint8_t index, uint8_t value) {
  if (index < 18) g_video.crtc[index] = value;
}
void set_keyboard_scan_code(uint8_t code) { g_scan_code = code; }

}  // namespace seglisp::platform
