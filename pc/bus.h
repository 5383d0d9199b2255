// The emulated PC's buses as programs see them: the 1 MiB memory, where addresses wrap at
// 1 MiB as on the 8086, the ROM at F000:0000 ignores writes and, in the planar video
// modes, A000:0000..FFFF is the adapter's plane memory (pc/vga.h); and the I/O ports.
// Every access from Lisp (MEMORY, SNAPSHOT, PORTIO) and from the user's machine code goes
// through here, so nothing outside the emulated memory is ever touched.
#pragma once
#include <cstdint>

namespace seglisp::platform {

constexpr uint32_t kAddressMask = 0xFFFFF;
constexpr uint32_t kRomStart = 0xF0000;

inline uint32_t linear_address(uint16_t segment, uint16_t offset) {
  return ((uint32_t(segment) << 4) + offset) & kAddressMask;
}

uint8_t bus_read8(uint32_t address);
void bus_write8(uint32_t address, uint8_t value);
// How many writes programs have made through the bus: what the kernel keeps on the side
// about its own memory is stale once this count moves.
extern uint64_t g_bus_writes;
inline uint64_t bus_write_count() { return g_bus_writes; }
// Little-endian words, byte by byte, so a word at the top of memory wraps to address 0.
uint16_t bus_read16(uint32_t address);
void bus_write16(uint32_t address, uint16_t value);

// Ports: the timer (0x40-0x43), the speaker gate (0x61), the keyboard data port (0x60),
// the colour adapter's registers (0x3C0-0x3CF as in pc/vga.h, 0x3D4/0x3D5, 0x3D8, 0x3D9,
// 0x3DA); every other port reads 0xFF and ignores writes. Word access is two byte accesses, port then port + 1.
uint8_t port_in8(uint16_t port);
void port_out8(uint16_t port, uint8_t value);
uint16_t port_in16(uint16_t port);
void port_out16(uint16_t port, uint16_t value);

// The colour adapter's CRT controller registers (index 0..17), as last written.
uint8_t crtc_register(uint8_t index);
void set_crtc_register(uint8_t index, uint8_t value);
// The scan code the keyboard last sent (what port 0x60 reads).
void set_keyboard_scan_code(uint8_t code);

// ---- Timer and speaker (timer.cpp) ----
constexpr uint32_t kTimerClockHz = 1193182;
uint8_t timer_in(uint16_t port);
void timer_out(uint16_t port, uint8_t value);
uint8_t speaker_gate_in();
void speaker_gate_out(uint8_t value);
// The frequency the speaker sounds now, in hertz (0 when silent).
double speaker_frequency();
// Waits about `ms` milliseconds (the kernel's calibrated busy loop).
void delay_ms(unsigned ms);

}  // namespace seglisp::platform
