// The colour adapter's own registers and memory: the sequencer (3C4h/3C5h), the graphics
// controller (3CEh/3CFh), the attribute controller with its 16 palette registers (3C0h,
// 3C1h), the colour lookup table of 256 red, green and blue values of 6 bits (the DAC,
// 3C6h..3C9h), and the four 64 KB planes that the planar modes keep their pixels in.
//
// Every colour shown on the host (pictures, PNG files) goes pixel value -> palette
// register -> DAC entry, so a program that reprograms either sees the change. The
// processor reaches the planes only through the graphics controller, in the window
// A000:0000..FFFF while a planar mode is set: reads fill the four latches, writes combine
// the processor's byte, the set/reset value, the latches and the bit mask in the
// controller's write mode, and go to the planes the map mask enables. The BIOS pixel
// services work on the same planes directly.
#pragma once
#include <array>
#include <cstdint>

namespace seglisp::platform {

struct GraphicsMode;

// Attribute controller registers: 0..15 the palette, then these.
namespace attr {
constexpr uint8_t MODE_CONTROL = 0x10;  // bit 3 blink (else bright backgrounds), bit 7 P5-4 select
constexpr uint8_t OVERSCAN = 0x11;      // the border
constexpr uint8_t PLANE_ENABLE = 0x12;  // planes that make up a pixel's value
constexpr uint8_t COLOUR_SELECT = 0x14; // the high bits of the DAC index
constexpr uint8_t kCount = 0x15;
}  // namespace attr

// The 16 CGA colours as the 6-bit palette register values of a 64-colour table.
extern const uint8_t kEgaColour[16];

// Loads what a mode set loads: the controllers' registers, the palette registers for the
// mode (text modes with `graphics` nullptr), and, unless the data area byte 0040:0089 has
// bit 3, the DAC's table, summed to greys when it has bit 1. The window at A000h goes to
// the planes exactly when the mode is planar.
void vga_mode_set(uint8_t mode, const GraphicsMode* graphics);

uint8_t vga_attribute(uint8_t index);
void set_vga_attribute(uint8_t index, uint8_t value);
std::array<uint8_t, 3> vga_dac(uint8_t index);
// Sets a DAC entry; each value is cut to 6 bits.
void set_vga_dac(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
// The grey of a colour as the BIOS sums it: 30% red, 59% green, 11% blue.
uint8_t grey_of(uint8_t red, uint8_t green, uint8_t blue);

// The host colour (8 bits a component) of a 4-bit pixel or attribute value through its
// palette register and the DAC, and of a 256-colour pixel value.
void vga_rgb(uint8_t value, uint8_t (&out)[3]);
void vga_rgb_256(uint8_t value, uint8_t (&out)[3]);
// True when the attribute controller blinks (bit 7 of a text attribute is not a bright
// background).
bool vga_blinking();

// The four planes (64 KB each).
uint8_t* video_plane(unsigned plane);

// Ports 3C0h..3CFh; 3BAh and 3DAh reads reset the attribute controller's index flip-flop.
bool vga_port_in(uint16_t port, uint8_t& value);
bool vga_port_out(uint16_t port, uint8_t value);
void vga_reset_flip_flop();

// The processor's access to A000:offset while the planar window is open.
extern bool g_planar_window;
uint8_t vga_memory_read(uint16_t offset);
void vga_memory_write(uint16_t offset, uint8_t value);

}  // namespace seglisp::platform

namespace seglisp::platform {

struct Registers;
// Interrupt 10h, AH = 10h: the palette registers (AL = 00h..03h, 07h..09h), the DAC
// (10h, 12h, 13h, 15h, 17h, 18h, 19h, 1Ah) and the sum to greys (1Bh), as a VGA BIOS does.
void bios_palette_services(Registers& r);
// AH = 12h, BL = 31h (AL = 0/1: load the default colours at mode sets or not; bit 3 of
// 0040:0089 set means not) and 33h (AL = 0/1: sum colours to greys or not; bit 1 set
// means sum), AL = 12h as the answer.
// AH = 1Ah, AL = 00h: the display combination, a colour VGA.
void bios_video_configuration(Registers& r);

}  // namespace seglisp::platform
